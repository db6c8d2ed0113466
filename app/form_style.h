#pragma once

#include <QIcon>
#include <QString>
#include <vector>

// One of Qt's own PNG images at one size: a square file of `size` pixels.
struct PngFile {
    int size;
    QString path;
};

// Qt's own PNG images of one picture as an icon, each file read as PNG, and
// only when a size it serves is first drawn. Reading them through QIcon's
// file route would first offer every installed image plugin (SVG, GIF, JPEG,
// ...) the file, loading each with its libraries, and would decode every
// size at once: milliseconds before the window's first frame. Files that are
// missing are skipped; the icon is null when none is there.
QIcon PngIcon(std::vector<PngFile> files);

// Makes the application's style (whatever the desktop or -style chose) a
// proxy for it that differs in one thing: the menu bar's overflow button gets
// its icon when it is first drawn, not when the menu bar is made. That button
// shows only when the menus do not fit, which they always do in this window,
// and making the icon would read an image file through all image plugins.
// Also has the image Qt's Fusion style draws group frames from read as PNG,
// for the same reason.
void InstallFormStyle();
