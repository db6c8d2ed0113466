// The menu bar's extension arrow, read only when drawn, must draw exactly
// what Qt's style draws, at any scale.
#include <QStyle>
#include <gtest/gtest.h>

#include "app/deferred_icons.h"
#include "app_test_support.h"

namespace {

QImage Drawn(const QIcon& icon, int size, qreal scale) { return icon.pixmap(QSize(size, size), scale).toImage(); }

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
