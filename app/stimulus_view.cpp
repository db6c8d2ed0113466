#include "app/stimulus_view.h"

#include <QImage>
#include <QPainter>

StimulusView::StimulusView(QWidget* parent) : QWidget(parent) {}

void StimulusView::setImage(const stereopair::StimulusImage* image) {
    image_ = image;
    update();
}

void StimulusView::paintEvent(QPaintEvent*) {
    if (!image_ || !image_->created()) return;
    // The buffer's words are already Format_RGB32 pixels: wrap, don't copy.
    const QImage pixels(reinterpret_cast<const uchar*>(image_->data()), stereopair::kImageSide,
                        stereopair::kImageSide, stereopair::kImageSide * 4, QImage::Format_RGB32);
    QPainter painter(this);
    painter.drawImage(0, 0, pixels);
}
