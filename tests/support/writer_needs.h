#pragma once

// What a writer test needs of the system's own calls, which a portable build
// (-DSTEREOPAIR_PORTABLE=ON) leaves out: such a test, or row, is skipped with
// the reason instead of passing for what it does not check.

#include <string>

#include "export/writer_features.h"

namespace stereopair::testing {

enum class Need { UnnamedFiles, DescriptorLinks, Attributes, InodeFlags, AppendOnlyFolders };

// Empty when this build has it; otherwise why the test cannot hold.
inline std::string Missing(Need need) {
    const WriterFeatures has = BuiltWriterFeatures();
    switch (need) {
        case Need::UnnamedFiles:
            return has.unnamedFiles ? "" : "needs unnamed files (O_TMPFILE with linkat), left out of this build";
        case Need::DescriptorLinks:
            return has.descriptorLinks ? "" : "needs /proc's links told apart (fstatfs), left out of this build";
        case Need::Attributes:
            return has.attributes ? "" : "needs the extended attribute calls, left out of this build";
        case Need::InodeFlags:
            return has.inodeFlags ? "" : "needs inode flags (FS_IOC_GETFLAGS), left out of this build";
        case Need::AppendOnlyFolders:
            return has.appendOnlyFolders ? "" : "needs append-only folders seen (statx), left out of this build";
    }
    return "";
}

}  // namespace stereopair::testing
