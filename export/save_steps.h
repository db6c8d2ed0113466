#pragma once

// What file_writer.cpp, the writer's one skeleton, asks of the platform's
// file (file_writer_posix.cpp, file_writer_windows.cpp), and what it gives
// them: they supply the system's calls, the order of the steps is here.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "export/file_writer.h"

namespace stereopair {

// What became of one try to put the bytes under the name.
enum class SaveOutcome {
    Done,     // the file holds the bytes
    Retry,    // another save changed the entry meanwhile: look at the name again
};

// What a save writes: `size` bytes, which the source gives piece by piece.
struct Content {
    std::size_t bytes;
    const ByteSource& source;
    std::size_t size() const { return bytes; }
};

// One try, by the platform: a new file, a replaced one, or the file written
// in place through WriteInPlace. Throws the write or creation error.
SaveOutcome SaveOnce(const std::string& fileName, const Content& bytes, std::size_t heldBack,
                     const WriteSome& writeSome);

// Writes every byte through `write` (and `writeSome`, when given) or says it
// could not; `written` is how far it got.
bool WriteAll(const SystemWrite& write, const Content& bytes, const WriteSome& writeSome, std::size_t& written);

// A file on disk as WriteInPlace changes it, by the platform's calls.
class InPlaceFile {
public:
    enum class Lock { Taken, HeldByAnother, Unsupported };

    virtual ~InPlaceFile() = default;
    // Without waiting: the waiting is WriteInPlace's. The lock lasts as
    // long as the file is open.
    virtual Lock tryLock() = 0;
    // Makes sure of room for `size` bytes before any byte changes; false,
    // with the file as it was, when the disk has not got it.
    virtual bool reserve(std::size_t size) = 0;
    virtual long write(std::span<const std::uint8_t> bytes) = 0;
    virtual bool rewind() = 0;
    virtual bool cut(std::size_t size) = 0;  // the file ends after `size` bytes
    virtual bool sync() = 0;
};

// Two saves of one file take turns, and another program's lock is waited
// for, InPlaceLockWait() at most: then the write error. The room is made
// sure of first (else the creation error), the first `heldBack` bytes are
// zeros until the others are on disk, and what is left of the old content
// after the bytes written is cut. True when every byte was written; the
// caller syncs once more after its own last changes.
bool WriteInPlace(const std::string& fileName, InPlaceFile& file, const Content& bytes,
                  std::size_t heldBack, const WriteSome& writeSome);

}  // namespace stereopair
