/*
 * Turns the build's feature macros, each compared with zero, into a WriterFeatures value that is
 * settled at compile time.
 */
#include "export/writer_features.h"

namespace stereopair {

WriterFeatures BuiltWriterFeatures() {
    return {
        .unnamedFiles = STEREOPAIR_HAVE_O_TMPFILE != 0,
        .descriptorLinks = STEREOPAIR_HAVE_PROC_LINKS != 0,
        .attributes = STEREOPAIR_HAVE_XATTR != 0,
        .inodeFlags = STEREOPAIR_HAVE_INODE_FLAGS != 0,
        .appendOnlyFolders = STEREOPAIR_HAVE_STATX != 0,
    };
}

}  // namespace stereopair
