#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

class QStyle;

// Qt's own close glyph, read straight from its images: asking the style
// first searches the desktop's icon theme, which costs more than building the
// rest of the window's chrome.

// The glyph's images. Safe on any thread, before the application object too,
// so start-up can read them beside Qt's own work.
std::vector<QImage> ReadCloseGlyph();

// The glyph as an icon, or the style's close icon when there are no images.
QIcon CloseGlyphIcon(const std::vector<QImage>& images, const QStyle& style);
