#pragma once

#include <QIcon>
#include <QProxyStyle>
#include <functional>

// An icon made by `make` the first time it is drawn, measured or asked about.
// Qt reads every image of an icon when the icon is made.
QIcon DeferredIcon(std::function<QIcon()> make);

// The application's style, with the tool-bar extension arrows read only when
// shown. Every menu bar makes one as it is built, and reading its images
// costs more than building the rest of the window's chrome, yet it shows only
// when the menus do not fit on the bar.
class DeferredIconStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
