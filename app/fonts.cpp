#include "app/fonts.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QWidget>
#include <cmath>
#include <vector>

namespace {

struct LookAlikes {
    QString design;
    QStringList families;  // in the order they are preferred
};

const std::vector<LookAlikes>& Table() {
    static const std::vector<LookAlikes> table = {
        {QStringLiteral("ＭＳ Ｐゴシック"), {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")}},
        {QStringLiteral("Impact"), {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")}},
    };
    return table;
}

const LookAlikes* DesignOf(const QString& family) {
    for (const LookAlikes& row : Table())
        if (row.design.compare(family, Qt::CaseInsensitive) == 0) return &row;
    return nullptr;
}

const QStringList& Installed() {
    static const QStringList families = QFontDatabase::families();
    return families;
}

constexpr QFont::HintingPreference kFormHinting = QFont::PreferFullHinting;

// Swaps a form font for its FormFont when it is set: the widget's own
// reaction to the change, laying out its text, then sees the installed font.
class FormFontSwap : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FontChange || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        const QFont& set = widget->font();
        const QFont drawn = FormFont(set);
        if (drawn.family() == set.family() && drawn.hintingPreference() == set.hintingPreference()) return false;
        widget->setFont(drawn);  // sends the change for the font that stays
        return true;
    }
};

}  // namespace

QString InstalledFamily(const QString& family, const QStringList& installed) {
    const LookAlikes* row = DesignOf(family);
    if (!row || installed.contains(family, Qt::CaseInsensitive)) return family;
    for (const QString& lookAlike : row->families)
        if (installed.contains(lookAlike, Qt::CaseInsensitive)) return lookAlike;
    return family;
}

QFont FormFont(QFont font) {
    if (!DesignOf(font.family())) return font;
    font.setFamilies({InstalledFamily(font.family(), Installed())});
    font.setHintingPreference(kFormHinting);
    return font;
}

void InstallFonts() {
    // A font that still names a design family finds the same look-alikes.
    for (const LookAlikes& row : Table()) QFont::insertSubstitutions(row.design, row.families);
    QFont windowFont(QStringLiteral("ＭＳ Ｐゴシック"));
    windowFont.setPixelSize(12);
    QApplication::setFont(FormFont(windowFont));
}

FormFontsWhileBuilding::FormFontsWhileBuilding() : swap_(std::make_unique<FormFontSwap>()) {
    QCoreApplication::instance()->installEventFilter(swap_.get());
}

FormFontsWhileBuilding::~FormFontsWhileBuilding() = default;  // deleting the filter removes it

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
