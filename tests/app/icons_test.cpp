// The window's icons as start-up reads them: the close glyph read on another
// thread before the window exists, and the menu bar's extension arrow read
// only when drawn. Each must draw exactly what Qt's style draws, at any scale.
#include <QStyle>
#include <future>
#include <gtest/gtest.h>

#include "app/close_glyph.h"
#include "app/deferred_icons.h"
#include "app_test_support.h"

namespace {

QImage Drawn(const QIcon& icon, int size, qreal scale) { return icon.pixmap(QSize(size, size), scale).toImage(); }

TEST(Icons, CloseGlyphReadOnAnotherThreadDrawsTheStylesCloseIcon) {
    QApplication& application = TestApplication();
    const std::vector<QImage> images = std::async(std::launch::async, ReadCloseGlyph).get();
    ASSERT_FALSE(images.empty());
    const QIcon glyph = CloseGlyphIcon(images, *application.style());
    const QIcon expected = application.style()->standardIcon(QStyle::SP_DialogCloseButton);
    for (const qreal scale : {1.0, 1.5, 2.0}) EXPECT_EQ(Drawn(glyph, 16, scale), Drawn(expected, 16, scale)) << scale;
}

TEST(Icons, CloseGlyphWithoutImagesIsTheStylesCloseIcon) {
    QApplication& application = TestApplication();
    const QIcon expected = application.style()->standardIcon(QStyle::SP_DialogCloseButton);
    EXPECT_EQ(Drawn(CloseGlyphIcon({}, *application.style()), 16, 1.0), Drawn(expected, 16, 1.0));
}

TEST(Icons, DeferredExtensionArrowsDrawAsTheBaseStylesAtEveryScale) {
    TestApplication();
    DeferredIconStyle style;
    for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon deferred = style.standardIcon(which);
        const QIcon expected = style.baseStyle()->standardIcon(which);
        EXPECT_FALSE(deferred.isNull());
        EXPECT_EQ(deferred.availableSizes(), expected.availableSizes());
        for (const qreal scale : {1.0, 1.25, 2.0}) {
            for (const int size : {8, 16}) EXPECT_EQ(Drawn(deferred, size, scale), Drawn(expected, size, scale));
        }
    }
    // Any other icon is the base style's own.
    EXPECT_EQ(Drawn(style.standardIcon(QStyle::SP_DialogCloseButton), 16, 1.0),
              Drawn(style.baseStyle()->standardIcon(QStyle::SP_DialogCloseButton), 16, 1.0));
}

}  // namespace
