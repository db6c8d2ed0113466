/*
 * Finds Qt's translation folder and installs the Japanese catalogue from it or from a given
 * folder.
 */
#include "app/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

QTranslator* InstallQtJapanese(QCoreApplication& application, const QString& folder) {
    auto* translator = new QTranslator(&application);
    // Japanese whatever the desktop's locale: the program's own texts are.
    if (!translator->load(QStringLiteral("qtbase_ja"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        // Without this the application would own the unused translator until it exits.
        delete translator;
        return nullptr;
    }
    return translator;
}
