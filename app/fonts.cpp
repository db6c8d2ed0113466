#include "app/fonts.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QWidget>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>

#include "window/fonts.h"
#include "window/title.h"

namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Whether a family is installed, named in any case. The installed families
// are read and lowered once.
bool IsInstalled(std::string_view family) {
    static const std::unordered_set<std::string> lowered = [] {
        std::unordered_set<std::string> names;
        for (const QString& name : QFontDatabase::families()) names.insert(stereopair::LowerCase(name.toStdString()));
        return names;
    }();
    return lowered.contains(stereopair::LowerCase(family));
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

QFont FormFont(QFont font) {
    const std::string family = font.family().toStdString();
    if (!stereopair::DesignFont(family)) return font;
    font.setFamilies({FromUtf8(stereopair::InstalledFamily(family, IsInstalled))});
    font.setHintingPreference(kFormHinting);
    return font;
}

void InstallFonts() {
    // A font that still names a design family finds the same look-alikes.
    for (const stereopair::FontLookAlikes& row : stereopair::kFontLookAlikes) {
        QStringList lookAlikes;
        for (const std::string_view family : row.lookAlikes) lookAlikes.append(FromUtf8(family));
        QFont::insertSubstitutions(FromUtf8(row.design), lookAlikes);
    }
    QFont windowFont(FromUtf8(stereopair::kWindowFontFamily));
    windowFont.setPixelSize(stereopair::kWindowFontPixels);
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
