#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

// Where Qt keeps its catalogues (QLibraryInfo's translations path).
QString QtTranslationsFolder();

// Qt's own texts (the save dialogs' captions and buttons, the error box's
// button) in Japanese, like the menu and the messages, from Qt's catalogue in
// `folder`. Returns the installed translator (owned by the application), or
// nullptr when the catalogue is not there: Qt's texts then stay English.
QTranslator* InstallQtJapanese(QCoreApplication& application, const QString& folder = QtTranslationsFolder());
