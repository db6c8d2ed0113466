#pragma once

#include <thread>

// Work the first frame waits for, done on a second core while the main
// thread is busy with something else:
// - the font configuration (about 10 ms of parsing it and mapping the font
//   caches), loaded while Qt connects to the display;
// - Qt's image format plugins, which the first icon the window builds (the
//   menu bar's) would otherwise load on the main thread, loaded while the
//   window's controls are made.
// Create it before the application object and call applicationReady() right
// after it.
class StartUpPreload {
public:
    StartUpPreload();
    ~StartUpPreload();
    StartUpPreload(const StartUpPreload&) = delete;
    StartUpPreload& operator=(const StartUpPreload&) = delete;

    void applicationReady();

private:
    std::thread fontConfiguration_;
    std::thread imagePlugins_;
};
