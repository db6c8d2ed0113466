#pragma once

class QWidget;

// The form names Windows fonts; these map them to the installed look-alikes
// (IPA P Gothic for "ＭＳ Ｐゴシック", Liberation Sans Narrow for "Impact").
void InstallFontSubstitutes();

// The layout is in pixels at 96 dpi, so every font the form sets is held at
// its pixel height there, whatever the screen's dpi.
void UseDesignPixelSizes(QWidget* root);
