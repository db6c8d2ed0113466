#pragma once

#include <sys/stat.h>

#include <string>

#include "export/descriptor.h"

namespace stereopair {

// The entry a path names for writing: the folder that holds it, open, and the
// entry's own name in it. Everything done to the file afterwards is relative
// to the folder, so a long path costs nothing more than its folder did and a
// link swapped in along the way is not followed by accident.
struct WriteTarget {
    Descriptor folder;  // opened only to work in (O_PATH)
    std::string name;   // one component, never "." or ".."
    // The name is one of /proc's links to what a descriptor holds
    // (/proc/self/fd/N, reached by /dev/stdout or /dev/fd/N): it is opened by
    // following it as the kernel does, never by its text, and it has no
    // folder entry of its own to replace.
    bool throughDescriptor = false;
};

// Walks `path` one component at a time as the kernel would, following
// symbolic links, except that in a folder anyone may write but only owners
// may clean up (sticky and world-writable, like /tmp) a link is followed only
// when it belongs to whoever runs this or to the folder's owner. That is the
// kernel's rule under fs.protected_symlinks, kept whatever that setting says,
// for every link on the way and whether or not the file exists: nobody else
// can make a save or a record write to a file of their choosing. A link in
// /proc (/proc/self/fd/N, /proc/self/cwd) is not text to walk but the file
// it stands for, which the kernel reaches however it was named.
//
// The last component may be missing (the file is then to be created) or
// anything else; nothing is opened but folders. False, with errno set, when
// the path cannot name a file to write (EACCES for a refused link, ELOOP
// for too many links, EISDIR for a folder, ENOENT, ENOTDIR, ...).
bool ResolveWriteTarget(const std::string& path, WriteTarget& target);

// In a folder anyone may write but only owners may clean up (sticky and
// writable by group or others, like /tmp), an existing file or named pipe is
// written only when it is the writer's or the folder owner's: otherwise
// another user could plant it there and change or hold up what is written.
// That is the kernel's rule for creating opens under fs.protected_regular=2
// and fs.protected_fifos=2, kept whatever those settings say. True when
// `entry`, in `folder`, is such a planted file.
bool PlantedInSharedFolder(int folder, const struct stat& entry);

}  // namespace stereopair
