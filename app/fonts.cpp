#include "app/fonts.h"

#include <QApplication>
#include <QFont>
#include <QWidget>
#include <cmath>

void InstallFonts() {
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")});
    QFont::insertSubstitutions(QStringLiteral("Impact"),
                               {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
    QFont windowFont(QStringLiteral("ＭＳ Ｐゴシック"));
    windowFont.setPixelSize(12);
    QApplication::setFont(windowFont);
}

namespace {
void UseDesignPixelSize(QWidget* widget) {
    QFont font = widget->font();
    if (font.pointSizeF() <= 0) return;
    font.setPixelSize(static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0)));
    widget->setFont(font);
}
}  // namespace

void UseDesignPixelSizes(QWidget* root) {
    if (root->logicalDpiY() == 96) return;  // the point sizes already give the design heights
    if (root->testAttribute(Qt::WA_SetFont)) UseDesignPixelSize(root);
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (child->testAttribute(Qt::WA_SetFont)) UseDesignPixelSize(child);
    }
}
