/*
 * Loads Qt's base catalogue for Korean and installs it, logging a warning when none is found.
 */
#include "app/qt_translation.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool install_qt_korean_translation(QCoreApplication &app)
{
    // installTranslator takes no ownership; as a child of app the translator stays alive while it
    // is in use.
    auto *translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Korean, QLocale::SouthKorea),
                          QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          folder)) {
        applog::warning(QStringLiteral("Qt's Korean translation is not in %1").arg(folder));
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
