#pragma once

namespace stereopair {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes one of them and receives what was
// meant for standard output or error (a library's warnings, say). Called
// first thing in every program.
void OpenStandardDescriptors();

}  // namespace stereopair
