#pragma once

#include <string>

namespace stereopair {

// Whether Windows takes `fileName` for a device though it names more than
// the device: "nul.bmp", "NUL.left.bmp", "aux.txt", "C:\\x\\com1.log" are the
// devices NUL, AUX and COM1 themselves, so a file written there would be
// no file at all. The bare names are the devices and are not counted; a
// path in the "\\?\" or "\\.\" form means what it says.
bool DeviceNameWithMore(const std::string& fileName);

// Whether the system would drop something from the name's last part: dots
// and spaces at its end ("pic.bmp.", "pic.bmp ") are cut, so another file
// than the one named would be written.
bool EndsInDotOrSpace(const std::string& fileName);

}  // namespace stereopair
