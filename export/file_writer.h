#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "stimulus/errors.h"

namespace stereopair {

// The file could not be opened, created or given room under its name; nothing was written.
class FileCreateError : public ActionError {
public:
    explicit FileCreateError(std::string_view fileName);
};

// A write fell short.
class StreamWriteError : public ActionError {
public:
    StreamWriteError();
};

// Writes some of the bytes to an open descriptor, as write(2) does: the count
// written, or -1 with errno set. Tests pass one that runs out of space.
using WriteSome = std::function<long(int fd, const void* data, std::size_t size)>;

// Makes `bytes` the whole content of the file `fileName` (used unchanged, no
// extension added), with the rights of whoever runs it: a file they may not
// open for writing is not replaced.
//
// - A new name: the bytes go to an unnamed file in the folder, which takes the
//   name once all of them are on disk; nothing is left behind on a failure or
//   when the process is killed.
// - A regular file with one name: replaced whole the same way, the new file
//   first given the old one's owner, group, mode, extended attributes and ACL;
//   on any failure the old file is untouched.
// - A regular file that cannot be replaced so (more than one name, a folder
//   they may not write or that is append-only, an owner or attribute they
//   cannot give a new file, a file mounted over the name): written in place,
//   after reserving room for the bytes, so a full disk fails before anything
//   changes. If a write falls short after that, the file holds the bytes
//   written so far and nothing after them. A save that raced with another and
//   wrote a file the name no longer stands for fails.
// - A device or a named pipe: opened and written as it is. A pipe without a
//   reader cannot be opened; a reader that leaves makes the write fall short.
//
// Symbolic links are followed (ResolveWriteTarget), also to a file that does
// not exist yet, which is then created; a link stays a link.
void WriteFileReplacing(const std::string& fileName, std::span<const std::uint8_t> bytes,
                        const WriteSome& writeSome = {});

}  // namespace stereopair
