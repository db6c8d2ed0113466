#pragma once

#include <thread>

// Loads the font configuration on a second core while Qt connects to the
// display. The window's first text waits for it (about 10 ms of parsing the
// configuration and mapping the font caches); done here it overlaps the
// connection instead. Create it before the application object, wait() before
// the window is built.
class FontConfigurationPreload {
public:
    FontConfigurationPreload();
    ~FontConfigurationPreload();
    FontConfigurationPreload(const FontConfigurationPreload&) = delete;
    FontConfigurationPreload& operator=(const FontConfigurationPreload&) = delete;

    void wait();

private:
    std::thread loader_;
};
