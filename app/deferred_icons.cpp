/*
 * An icon engine holds a factory function and runs it on the first call that needs the real icon,
 * then forwards that call and later ones to the result. The style hands out such icons for the
 * tool-bar extension arrows and passes other requests straight to its base.
 */
#include "app/deferred_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <memory>
#include <optional>

namespace {

class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : made_(std::make_shared<Made>(std::move(make))) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, 1.0, mode, state);
    }
    // `size` is in device pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // QIcon::pixmap wants a logical size: 32x32 device pixels at scale 2 asks for 16x16 at
        // ratio 2, which is 32x32 again.
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("deferred"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    struct Made {
        std::function<QIcon()> make;
        std::optional<QIcon> icon;
    };

    const QIcon& icon() {
        // The optional, not the icon's nullness, marks it as made, so a factory that returns a
        // null icon is not run again.
        if (!made_->icon) made_->icon = made_->make();
        return *made_->icon;
    }

    // Shared by copies, so the icon is made once however often it is copied.
    std::shared_ptr<Made> made_;
};

}  // namespace

QIcon DeferredIcon(std::function<QIcon()> make) { return QIcon(new DeferredIconEngine(std::move(make))); }

QIcon DeferredIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                      const QWidget* widget) const {
    const bool extension = standardIcon == SP_ToolBarHorizontalExtensionButton ||
                           standardIcon == SP_ToolBarVerticalExtensionButton;
    // The lambda outlives this call and keeps neither option nor widget, so a request with an
    // option is answered at once.
    if (!extension || option) return QProxyStyle::standardIcon(standardIcon, option, widget);
    // This style may be gone by the time the arrow shows (the application's
    // style replaced); the style in use then draws it.
    return DeferredIcon([self = QPointer<const DeferredIconStyle>(this), standardIcon] {
        // Asking the base style matters: this style's own standardIcon would return another
        // deferred icon, and drawing it would recurse without end.
        return self ? self->baseStyle()->standardIcon(standardIcon) : QApplication::style()->standardIcon(standardIcon);
    });
}
