#pragma once

#include <future>
#include <memory>
#include <string>

#include "stimulus/session.h"

// The part of start-up that owes nothing to the display, begun on a second
// core before Qt connects to it: reading the desktop's font configuration,
// which Qt would otherwise read when it lays out the first text, and making
// the session with its image memory and its start-up pair.
class EarlyStart {
public:
    explicit EarlyStart(stereopair::ImageSaver* saver);

    struct Prepared {
        std::unique_ptr<stereopair::Session> session;  // the start-up pair painted
        std::string startUpFailure;  // the message of the error that ended that; empty if none
    };

    // Waits for the work and hands it over; once only.
    Prepared take();

private:
    std::future<Prepared> prepared_;
};
