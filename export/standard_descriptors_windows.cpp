#include "export/standard_descriptors.h"

#include <fcntl.h>
#include <io.h>

namespace stereopair {

// The C library's descriptors 0, 1 and 2 that have no file get NUL, so
// that no file opened later takes one of them. A window program's standard
// handles stay as they are: its messages still find the console it was
// started from.
void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) >= 0) continue;
        const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened < 0) continue;
        if (opened != fd) {
            _dup2(opened, fd);
            _close(opened);
        }
    }
}

}  // namespace stereopair
