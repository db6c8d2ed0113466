#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "stimulus/errors.h"

namespace stereopair {

// The file could not be created under its name; nothing was replaced.
class FileCreateError : public ActionError {
public:
    explicit FileCreateError(std::string_view fileName);
};

// A write fell short; nothing was replaced.
class StreamWriteError : public ActionError {
public:
    StreamWriteError();
};

// Writes some of the bytes to an open descriptor, as write(2) does: the count
// written, or -1 with errno set. Tests pass one that runs out of space.
using WriteSome = std::function<long(int fd, const void* data, std::size_t size)>;

// Makes `bytes` the whole content of the file `fileName` (used unchanged, no
// extension added). The bytes go to a temporary file in the same folder,
// which takes the name only once all of them are on disk; on any failure the
// old file keeps its content and the temporary file is removed. A symbolic
// link is written through, as opening the name would.
void WriteFileReplacing(const std::string& fileName, std::span<const std::uint8_t> bytes,
                        const WriteSome& writeSome = {});

}  // namespace stereopair
