#pragma once

#include <chrono>

namespace stereopair {

// How long a save waits for another process's lock on a file it writes in
// place (5 s) before it gives up with the write error. Tests shorten it.
std::chrono::milliseconds InPlaceLockWait();
void SetInPlaceLockWait(std::chrono::milliseconds wait);

}  // namespace stereopair
