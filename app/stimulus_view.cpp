#include "app/stimulus_view.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

StimulusView::StimulusView(QWidget* parent) : QWidget(parent) {}

void StimulusView::setImage(const stereopair::StimulusImage* image) {
    image_ = image;
    update();
}

void StimulusView::paintEvent(QPaintEvent*) {
    if (!image_ || !image_->created()) return;
    // The buffer's words are already Format_RGB32 pixels: wrap, don't copy.
    const int width = image_->width(), height = image_->height();
    const QImage pixels(reinterpret_cast<const uchar*>(image_->data()), width, height, qsizetype{width} * 4,
                        QImage::Format_RGB32);
    QPainter painter(this);
    // Work in screen pixels: at a fractional scale the control's corner may
    // fall inside a screen pixel, and a non-whole scale would copy image
    // pixels to one or two screen pixels unevenly. Start at the first whole
    // screen pixel inside the control and enlarge by a whole factor.
    const QTransform toDevice = painter.deviceTransform();
    const QRectF span = toDevice.mapRect(QRectF(rect()));
    const double left = std::ceil(span.left() - 1e-6), top = std::ceil(span.top() - 1e-6);
    const double room = std::min(std::floor(span.right() + 1e-6) - left, std::floor(span.bottom() + 1e-6) - top);
    const int k = std::max(1, static_cast<int>(room) / std::max(width, height));
    painter.setWorldTransform(QTransform::fromScale(k, k) * QTransform::fromTranslate(left, top) * toDevice.inverted());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(0, 0, pixels);
}
