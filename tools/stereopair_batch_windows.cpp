// The batch tool's entry on Windows: arguments come as UTF-16 and become
// UTF-8 (an unpaired surrogate as bytes that are no UTF-8); output goes to a
// console as text and elsewhere as UTF-8 bytes.
// The rest is the Linux program's, texts and exit statuses alike.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "export/standard_descriptors.h"
#include "export/windows_text.h"
#include "tools/batch_script.h"

int wmain(int argc, wchar_t** argv) {
    stereopair::OpenStandardDescriptors();
    // Standard input is a script's bytes, with no line ends changed.
    _setmode(_fileno(stdin), _O_BINARY);
    stereopair::StandardStreamBuffer out(1), errors(2);
    std::streambuf* const outBefore = std::cout.rdbuf(&out);
    std::streambuf* const errorsBefore = std::cerr.rdbuf(&errors);
    std::vector<std::string> arguments;
    // A name with an unpaired surrogate stays unlike any other, and is refused.
    for (int i = 1; i < argc; ++i) arguments.push_back(stereopair::Utf8Name(argv[i]));
    const int status = stereopair::RunBatchCommand(arguments);
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(outBefore);
    std::cerr.rdbuf(errorsBefore);
    return status;
}
