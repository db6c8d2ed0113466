#pragma once

class QWidget;

// The form names Windows fonts; these map them to the installed look-alikes
// (IPA P Gothic for "ＭＳ Ｐゴシック", Liberation Sans Narrow for "Impact").
// The window's font also becomes the application's: every widget starts with
// it before the form sets its own, so no third font is loaded for nothing.
void InstallFonts();

// The layout is in pixels at 96 dpi, so every font the form sets is held at
// its pixel height there, whatever the screen's dpi.
void UseDesignPixelSizes(QWidget* root);
