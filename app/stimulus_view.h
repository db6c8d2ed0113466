#pragma once

#include <QWidget>

#include "stimulus/image.h"

// Shows one stimulus image from its top-left corner, each image pixel as a
// block of k x k screen pixels for one whole k, never smoothed: k is the
// largest that fits the control at the screen's scale factor (1 at scales
// below 2, so a 1.5x screen shows the image 1:1 in a larger control). Until
// the image's bitmap exists it paints nothing, so the window's background
// shows through.
class StimulusView : public QWidget {
    Q_OBJECT
public:
    explicit StimulusView(QWidget* parent = nullptr);

    void setImage(const stereopair::StimulusImage* image);
    const stereopair::StimulusImage* image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const stereopair::StimulusImage* image_ = nullptr;
};
