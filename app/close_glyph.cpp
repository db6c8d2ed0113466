/*
 * Reading yields QImages, which need no application object; CloseGlyphIcon turns them into
 * pixmaps, so it belongs on the GUI thread.
 */
#include "app/close_glyph.h"

#include <QPixmap>
#include <QStyle>

std::vector<QImage> ReadCloseGlyph() {
    std::vector<QImage> images;
    for (int size : {16, 32, 128}) {
        QImage image(QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-close-%1.png").arg(size));
        // A size that fails to load is skipped.
        if (!image.isNull()) images.push_back(std::move(image));
    }
    return images;
}

QIcon CloseGlyphIcon(const std::vector<QImage>& images, const QStyle& style) {
    if (images.empty()) return style.standardIcon(QStyle::SP_DialogCloseButton);
    QIcon glyph;
    for (const QImage& image : images) glyph.addPixmap(QPixmap::fromImage(image));
    return glyph;
}
