/*
 * Judges a file name by its last part, from the text alone and without asking the system: whether
 * Windows would open a device in its place, or would cut dots or spaces off its end.
 */
#include "export/windows_devices.h"

#include <algorithm>

namespace stereopair {

bool DeviceNameWithMore(const std::string& fileName) {
    if (fileName.starts_with("\\\\?\\") || fileName.starts_with("\\\\.\\")) return false;
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    std::string last = fileName.substr(fileName.find_last_of("\\/") + 1);
    if (last.size() >= 2 && last[1] == ':') last.erase(0, 2);  // "C:nul.bmp"
    const std::size_t end = std::min(last.find('.'), last.find(':'));
    if (end == std::string::npos) return false;
    std::string base = last.substr(0, end);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices)
        if (base == device) return true;
    if (base.size() < 4 || (!base.starts_with("COM") && !base.starts_with("LPT"))) return false;
    const std::string digit = base.substr(3);
    // The superscript digits take two bytes each in UTF-8, hence the comparison as strings.
    // "COM10" leaves "10" and is no device.
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\u00b9" || digit == "\u00b2" ||
           digit == "\u00b3";
}

bool EndsInDotOrSpace(const std::string& fileName) {
    if (fileName.starts_with("\\\\?\\")) return false;
    const std::string last = fileName.substr(fileName.find_last_of("\\/") + 1);
    if (last.empty() || last == "." || last == "..") return false;  // a folder: refused as one
    return last.back() == '.' || last.back() == ' ';
}

}  // namespace stereopair
