#include "app/form_style.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QWidget>

QIcon PngIcon(const QStringList& files) {
    QIcon icon;
    for (const QString& file : files) {
        if (!QFile::exists(file)) continue;
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

namespace {

// A style's standard icon, asked of the style only when it is first needed.
class LaterStyleIcon : public QIconEngine {
public:
    LaterStyleIcon(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(const_cast<QStyle*>(style)), which_(which), widget_(const_cast<QWidget*>(widget)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("LaterStyleIcon"); }
    QIconEngine* clone() const override { return new LaterStyleIcon(*this); }

private:
    const QIcon& icon() {
        if (!made_) {
            made_ = true;
            // A style set since then has taken this one's place.
            const QStyle* style = style_ ? style_.data() : QApplication::style();
            icon_ = style->standardIcon(which_, nullptr, widget_.data());
        }
        return icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<QWidget> widget_;  // gone by then, the style takes the application's direction
    bool made_ = false;
    QIcon icon_;
};

class FormStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton && !option)
            return QIcon(new LaterStyleIcon(baseStyle(), which, widget));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

}  // namespace

void InstallFormStyle() {
    // The proxy takes the chosen style over, so the application keeps it.
    QApplication::setStyle(new FormStyle(QApplication::style()));
}

std::future<void> LoadImagePluginsAside() {
    return std::async(std::launch::async, [] {
        // A PNG signature and nothing else: with no name and no format to go
        // by, the reader asks every plugin whether it can read it.
        QByteArray signature("\x89PNG\r\n\x1a\n", 8);
        QBuffer buffer(&signature);
        buffer.open(QIODevice::ReadOnly);
        QImageReader(&buffer).canRead();
    });
}
