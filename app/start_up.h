#pragma once

#include <thread>

// Loads the font configuration on a second core while Qt connects to the
// display. The window's first text waits for it (about 10 ms of parsing the
// configuration and mapping the font caches); an empty window never loads
// it. Create it before the application object and call applicationReady()
// right after it.
class StartUpPreload {
public:
    StartUpPreload();
    ~StartUpPreload();
    StartUpPreload(const StartUpPreload&) = delete;
    StartUpPreload& operator=(const StartUpPreload&) = delete;

    void applicationReady();

private:
    std::thread fontConfiguration_;
};
