/*
 * These are startup helpers. ensureRuntimeFolder supplies a private XDG_RUNTIME_DIR when the
 * session gives none. installQtTranslations loads Qt's German texts from the first folder that
 * holds them.
 */
#include "core/common/appstart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTranslator>

namespace opx {

std::unique_ptr<QTemporaryDir> ensureRuntimeFolder()
{
    // A runtime folder set by the session is left as it is.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return nullptr;
    // QTemporaryDir makes the folder under a random name with mode 0700.
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/opx-runtime-XXXXXX"));
    if (!dir->isValid())
        return nullptr;
    // qputenv changes the environment, so the programs this process starts inherit the folder too.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir->path()));
    return dir;
}

QStringList qtTranslationFolders()
{
    // OPX_TRANSLATIONS_FROM_BIN is joined to the program's folder, and cleanPath resolves any
    // "..".
    return {QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                            QStringLiteral(OPX_TRANSLATIONS_FROM_BIN)),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString installQtTranslations(QTranslator& translator, const QStringList& folders)
{
    const QLocale german(QLocale::German, QLocale::Austria);
    for (const QString& folder : folders) {
        // Tries qtbase_de_AT.qm, then qtbase_de.qm.
        if (translator.load(german, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(&translator);
            return folder;
        }
    }
    return {};
}

}  // namespace opx
