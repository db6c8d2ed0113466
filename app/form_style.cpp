#include "app/form_style.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <utility>

namespace {
QImage ReadPng(const QString& file) {
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// An icon whose pictures are made when a size is first asked for; `icon`
// gives them for a size in device pixels.
class LaterIcon : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        icon(rect.size() * scale).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon(size).pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon(size * scale).pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon(size).actualSize(size, mode, state);
    }

protected:
    virtual const QIcon& icon(const QSize& wanted) = 0;
};

// Reads each file the first time a size it serves is asked for: the
// smallest file at least that large in device pixels, else the largest.
class PngFilesIcon : public LaterIcon {
public:
    explicit PngFilesIcon(std::vector<PngFile> files) : files_(std::move(files)) {
        std::sort(files_.begin(), files_.end(), [](const PngFile& a, const PngFile& b) { return a.size < b.size; });
        read_.resize(files_.size());
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const PngFile& file : files_) sizes.append(QSize(file.size, file.size));
        return sizes;
    }
    bool isNull() override { return files_.empty(); }
    QString key() const override { return QStringLiteral("PngFilesIcon"); }
    QIconEngine* clone() const override { return new PngFilesIcon(*this); }

protected:
    const QIcon& icon(const QSize& wanted) override {
        const int side = std::max(wanted.width(), wanted.height());
        std::size_t pick = 0;
        while (pick + 1 < files_.size() && files_[pick].size < side) ++pick;
        if (!files_.empty() && !read_[pick]) {
            read_[pick] = true;
            const QImage image = ReadPng(files_[pick].path);
            if (!image.isNull()) icon_.addPixmap(QPixmap::fromImage(image));
        }
        return icon_;
    }

private:
    std::vector<PngFile> files_;
    std::vector<bool> read_;
    QIcon icon_;  // the files read so far
};

// A style's standard icon, asked of the style only when it is first needed.
class LaterStyleIcon : public LaterIcon {
public:
    LaterStyleIcon(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(const_cast<QStyle*>(style)), which_(which), widget_(const_cast<QWidget*>(widget)) {}

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon({}).availableSizes(mode, state);
    }
    bool isNull() override { return icon({}).isNull(); }
    QString key() const override { return QStringLiteral("LaterStyleIcon"); }
    QIconEngine* clone() const override { return new LaterStyleIcon(*this); }

protected:
    const QIcon& icon(const QSize&) override {
        if (!made_) {
            made_ = true;
            // A style set since then has taken this one's place.
            const QStyle* style = style_ ? style_.data() : QApplication::style();
            icon_ = style->standardIcon(which_, nullptr, widget_.data());
        }
        return icon_;
    }

private:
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

// QPixmap::load's cache key for a file: its path, time and size, and the
// pixmap type, each number written byte by byte from the lowest, low digit
// first.
template <typename Number>
QString KeyDigits(Number value) {
    static const char digits[] = "0123456789abcdef";
    QString text;
    for (std::size_t byte = 0; byte < sizeof value; ++byte) {
        const auto bits = static_cast<unsigned>((static_cast<std::uint64_t>(value) >> (8 * byte)) & 0xFFu);
        text += QLatin1Char(digits[bits & 0xFu]);
        text += QLatin1Char(digits[bits >> 4]);
    }
    return text;
}

QString PixmapCacheKey(const QString& file) {
    const QFileInfo info(file);
    constexpr unsigned kPixmapType = 0;
    return QStringLiteral("qt_pixmap") + info.absoluteFilePath() +
           KeyDigits(static_cast<unsigned>(info.lastModified().toSecsSinceEpoch())) +
           KeyDigits(static_cast<std::uint64_t>(info.size())) + KeyDigits(kPixmapType);
}

}  // namespace

QIcon PngIcon(std::vector<PngFile> files) {
    std::erase_if(files, [](const PngFile& file) { return !QFile::exists(file.path); });
    if (files.empty()) return {};
    return QIcon(new PngFilesIcon(std::move(files)));
}

void InstallFormStyle() {
    // The proxy takes the chosen style over, so the application keeps it.
    QApplication::setStyle(new FormStyle(QApplication::style()));

    // Fusion draws group frames from this image, read without its format,
    // which first loads every image plugin with its libraries. Read as PNG
    // and cached where QPixmap::load looks first, it is taken from there; if
    // Qt ever keys its cache otherwise, the plugins load as before.
    const QString groupFrame = QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");
    const QImage frame = ReadPng(groupFrame);
    if (!frame.isNull()) QPixmapCache::insert(PixmapCacheKey(groupFrame), QPixmap::fromImage(frame));
}
