#pragma once

// The real program on an X server, seen from outside: its window's place
// and what the screen shows.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "stimulus/image.h"
#include "xwd_image.h"

class QProcess;

// Fails the test unless the program under test is named (STEREOPAIR_PROGRAM)
// and a display is there (with_xvfb.sh gives one).
void ExpectProgramOnScreen();

// The pair the program shows at start, as the session paints it.
stereopair::StimulusPair StartUpPair();

// Starts the program under test (STEREOPAIR_PROGRAM) with `arguments` on the
// test's own X server, with NAME=VALUE pairs added to its environment.
void StartOnScreen(QProcess& process, const QStringList& arguments = {}, const QStringList& environment = {});

// A tool's standard output, or nothing if it failed.
std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments);

struct WindowPlace {
    QString id;
    int x = 0, y = 0, width = 0, height = 0;
    // The client area (781 x 504) sits under the menu bar, at the window's bottom.
    int clientLeft() const { return x; }
    int clientTop() const { return y + height - 504; }
};

// The top-level window of that name, if it is on screen.
std::optional<WindowPlace> FindWindow(const QString& name);

// The whole screen, through `xwd`.
std::optional<XwdImage> Screenshot(std::string* whyNot = nullptr);

// How many pixels of `image` differ from the screen at (left, top).
int Differing(const XwdImage& screen, int left, int top, const stereopair::StimulusImage& image);
