#pragma once

#include <future>
#include <memory>

#include "stimulus/session.h"

// The part of start-up that owes nothing to the display, begun on a second
// core before Qt connects to it: reading the desktop's font configuration,
// which Qt would otherwise read when it lays out the first text, and making
// the session with its image memory.
class EarlyStart {
public:
    explicit EarlyStart(stereopair::ImageSaver* saver);

    // Waits for the work and hands the session over; once only.
    std::unique_ptr<stereopair::Session> takeSession();

private:
    std::future<std::unique_ptr<stereopair::Session>> session_;
};
