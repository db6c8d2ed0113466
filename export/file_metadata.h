#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stereopair {

// What a file is to everyone but its content: owner and group, mode,
// extended attributes (the access ACL among them) and the inode flags that
// say how to keep it. Read from an old file and given to the new one that
// replaces it; each step is false when the new file cannot take it, so the
// old file can be written in place instead and keep all of it.
class FileMetadata {
public:
    // False when some of it cannot be read (and so could not be given).
    bool read(int fd, const struct stat& about);

    // Owner and group, first: a change of owner clears the set-id bits.
    bool giveOwner(int fd) const;
    // The inode flags, before the first byte, as compression and copy on write need.
    bool giveFlags(int fd) const;
    // The mode, once every byte is written (a write by anyone but root clears
    // the set-id bits), then exactly the old file's attributes and ACL, which
    // the mode alone would lose; a folder's default ACL given to the new file
    // goes.
    bool giveModeAndAttributes(int fd) const;

private:
    struct stat about_ {};
    std::vector<std::pair<std::string, std::vector<char>>> attributes_;
    std::optional<int> flags_;  // none where the file system has none
};

// A folder where entries can be added but not removed or renamed (chattr +a).
bool AppendOnlyFolder(int folder);

// The set-id bits of a file of one's own, which the kernel clears when
// anyone but root writes it, given back after a write in place.
void KeepSetIdBits(int fd, const struct stat& before);

}  // namespace stereopair
