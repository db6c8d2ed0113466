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

// The system's own write to the file being saved, at its current position:
// the count of `bytes` written, or -1 with errno set.
using SystemWrite = std::function<long(std::span<const std::uint8_t> bytes)>;

// How bytes reach the file: handed each run of bytes and the system's write
// for it, returns what that write would. Tests pass one that runs out of
// space or ends the process halfway; the platform's handles stay hidden.
using WriteSome = std::function<long(std::span<const std::uint8_t> bytes, const SystemWrite& write)>;

// Makes `bytes` the whole content of the file `fileName` (used unchanged, no
// extension added), with the rights of whoever runs it: a file they may not
// open for writing is not replaced. `heldBack` is how many of the first bytes
// make the file readable as what it is (a BMP's 54-byte header): a save
// written in place writes them last.
//
// - A new name: the bytes go to a new file in the folder (TemporaryFile),
//   which takes the name once all of them are on disk; nothing is left
//   behind on a failure or when the process is killed.
// - A regular file with one name: replaced whole the same way, the new file
//   first given the old one's owner, group, mode, extended attributes, ACL
//   and inode flags (FileMetadata); on any failure the old file is untouched.
// - A regular file that cannot be replaced so (more than one name, a folder
//   they may not write or that is append-only, an owner, attribute or flag
//   they cannot give a new file, a file mounted over the name, a file reached
//   through /dev/fd/N): written in place, after another save's or reader's
//   lock is let go (5 s at most, then the write error) and room is reserved
//   for the bytes, so a full disk fails before anything changes. Its first
//   `heldBack` bytes are zeros until every other byte is on disk, so a save
//   cut short leaves no picture rather than one mixing two. If a write
//   falls short, the file holds the bytes written so far and nothing after
//   them. A save that raced with another and wrote a file the name no longer
//   stands for fails.
// - A device or a named pipe: opened and written as it is. A pipe without a
//   reader cannot be opened; a reader that leaves makes the write fall short.
// - Another user's regular file or named pipe in a sticky folder that a group
//   or anyone may write (PlantedInSharedFolder): not written at all.
//
// Symbolic links are followed (ResolveWriteTarget), also to a file that does
// not exist yet, which is then created; a link stays a link. /dev/stdout and
// /dev/fd/N stand for what the descriptor holds.
//
// On Windows the same, with these differences (docs/windows.md):
// - A file is replaced whole by a new one given its hidden, system and
//   not-indexed attributes and its access rules, in one step
//   (MoveFileExW, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). Its
//   owner is not passed on, and a file with streams of its own beside its
//   content is written in place rather than lose them. A file another
//   program has open, even sharing it for deleting, cannot be renamed over,
//   and is written in place too.
// - A read-only file is refused with the creation error even where the
//   system would let it be opened for writing (wine as root).
// - The new file is deleted by the system if the process ends before it is
//   whole. A process ended between its last write and its taking the name (a
//   few calls) leaves it as `.stereopair-PID-N.tmp` beside the name, as
//   SIGKILL can on Linux; the name always holds a whole file.
// - A save in place that finds the name standing for another file once it
//   has written fails with the write error, as on Linux.
// - Saves of one file take turns keyed on what it is (volume and file
//   index), so the long name and the 8.3 one are one file; a turn is waited
//   for 5 s at most, as another program's lock is, then the write error.
// - Room is made sure of by counting the free space as well as asking for a
//   reservation, which some file systems (wine's) grant and do not keep.
// - A device's name with an extension ("nul.bmp", "aux.txt") is refused with
//   the creation error: the system would take it for the device and write
//   no file. The bare names (NUL, CON) are the devices and are written. A
//   name ending in a dot or a space ("pic.bmp.") is refused too: the system
//   would cut them and write another file than the one named.
void WriteFileReplacing(const std::string& fileName, std::span<const std::uint8_t> bytes, std::size_t heldBack,
                        const WriteSome& writeSome = {});

// The bytes of a file from `offset` on, as many as `into` holds. A save asks
// for them a piece at a time (1 MB at most), and from the start again when
// it begins again, so that the whole file need never be in memory.
using ByteSource = std::function<void(std::size_t offset, std::span<std::uint8_t> into)>;

// The same, for a file of `size` bytes that `source` gives.
void WriteFileReplacing(const std::string& fileName, std::size_t size, const ByteSource& source,
                        std::size_t heldBack, const WriteSome& writeSome = {});

}  // namespace stereopair
