#pragma once

namespace stereopair {

// Which of the system's own calls this build of the writer uses. Each has a
// portable fallback, which -DSTEREOPAIR_PORTABLE=ON forces; tests that need
// one of them say so and are skipped where it is missing.
struct WriterFeatures {
    bool unnamedFiles;       // O_TMPFILE and linkat: nothing left behind even by SIGKILL
    bool descriptorLinks;    // /proc told apart (fstatfs): /dev/fd/N followed to what it holds
    bool attributes;         // the xattr calls: attributes and ACLs kept on a replace
    bool inodeFlags;         // FS_IOC_GETFLAGS/SETFLAGS: chattr flags kept on a replace
    bool appendOnlyFolders;  // statx: an append-only folder is seen, and its file written in place
};

WriterFeatures BuiltWriterFeatures();

}  // namespace stereopair
