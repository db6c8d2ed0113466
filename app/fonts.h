#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>

class QObject;
class QWidget;

// The form names Windows fonts; each is drawn in the first installed of the
// font itself and its look-alikes (window/fonts.h). Qt resolves a
// family that is not installed through a fontconfig fallback search for
// every script of every text it first lays out, which cost more than the
// rest of building the window; naming the installed family skips it.

// A form font as it is drawn: in its installed family, hinted fully, as
// Windows draws the form. The desktop's usual light hinting runs FreeType's
// auto-hinter, whose first use on the Japanese font costs milliseconds.
QFont FormFont(QFont font);

// Makes the window's font the application's: every widget starts with it
// before the form sets its own, so no third font is loaded for nothing.
// Reads the installed families; after the application object is made.
void InstallFonts();

// While one lives, a font the form sets is replaced by its FormFont as it
// is set, before any widget lays out text in it.
class FormFontsWhileBuilding {
public:
    FormFontsWhileBuilding();
    ~FormFontsWhileBuilding();
    FormFontsWhileBuilding(const FormFontsWhileBuilding&) = delete;
    FormFontsWhileBuilding& operator=(const FormFontsWhileBuilding&) = delete;

private:
    std::unique_ptr<QObject> swap_;
};

// The layout is in pixels at 96 dpi, so every font the form sets is held at
// its pixel height there, whatever the screen's dpi.
void UseDesignPixelSizes(QWidget* root);
