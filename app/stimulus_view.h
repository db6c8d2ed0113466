#pragma once

#include <QWidget>

#include "stimulus/image.h"

// Shows one stimulus image 1:1 from its top-left corner. Until the image's
// bitmap exists it paints nothing, so the window's background shows through.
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
