#pragma once

#include <QImage>
#include <future>
#include <memory>
#include <vector>

#include "stimulus/session.h"

// The part of start-up that owes nothing to the display, begun on a second
// core before Qt connects to it: reading the desktop's font configuration,
// which Qt would otherwise read when it lays out the first text; making the
// session with its image memory; and reading the close glyph, the first image
// the window would otherwise read, which costs Qt a search for image plugins.
class EarlyStart {
public:
    explicit EarlyStart(stereopair::ImageSaver* saver);

    struct Made {
        std::unique_ptr<stereopair::Session> session;
        std::vector<QImage> closeGlyph;
    };
    // Waits for the work and hands it over; once only.
    Made take();

private:
    std::future<Made> made_;
};
