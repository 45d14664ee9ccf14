/*
 * Resolves the three exchange folders: a non-blank stored setting, or else a fixed subfolder of
 * the context's home folder. storedFolder reads parameters 203 and 504 or the diskette-path
 * setting. folderPath maps the drive letters of the first two through mapDrivePath. prepareFolder
 * creates the default folder through ensurePrivateFolder and checks that it can be written before
 * use.
 */
#include "core/common/folders.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/files.h"
#include "core/common/privatefile.h"
#include "core/common/prompter.h"
#include "core/data/params.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace opx {

QString defaultFolder(const AppContext& ctx, ExchangeFolder which)
{
    switch (which) {
        case ExchangeFolder::EldaSend:
            return QDir(ctx.home()).filePath(QStringLiteral("ELDA/senden"));
        case ExchangeFolder::EldaReceive:
            return QDir(ctx.home()).filePath(QStringLiteral("ELDA/empfangen"));
        case ExchangeFolder::Copies:
            break;
    }
    // Copies is handled after the switch so that every enum value returns a path.
    return QDir(ctx.home()).filePath(QStringLiteral("Kopien"));
}

QString storedFolder(const AppContext& ctx, ExchangeFolder which)
{
    switch (which) {
        case ExchangeFolder::EldaSend:
            return ctx.params().get(203);
        case ExchangeFolder::EldaReceive:
            return ctx.params().get(504);
        case ExchangeFolder::Copies:
            break;
    }
    return ctx.setting(setting::DiskettePath);
}

QString folderPath(const AppContext& ctx, ExchangeFolder which)
{
    const QString stored = storedFolder(ctx, which);
    // A setting of only whitespace counts as unset.
    if (stored.trimmed().isEmpty())
        return defaultFolder(ctx, which);
    // The copy target is itself what drive "a:" stands for.
    if (which == ExchangeFolder::Copies)
        return stored;
    // Empty when the stored path names a drive other than "a:" or "c:", or one that is not set up.
    return mapDrivePath(ctx, stored);
}

bool folderExistsHere(const AppContext& ctx, const QString& stored)
{
    if (stored.trimmed().isEmpty())
        return false;
    const QString local = mapDrivePath(ctx, stored);
    // An unknown drive maps to empty text, so "p:\x" gives false without touching the disk.
    return !local.isEmpty() && QFileInfo(local).isDir();
}

bool prepareFolder(AppContext& ctx, ExchangeFolder which)
{
    // A folder the user set is accepted here without any check.
    if (!storedFolder(ctx, which).trimmed().isEmpty())
        return true;
    const QString folder = defaultFolder(ctx, which);
    const QString shown = QDir::toNativeSeparators(folder);
    try {
        ensurePrivateFolder(folder);
    } catch (const OpxError& e) {
        ctx.prompter().warning(QStringLiteral("Hinweis"), e.text());
        return false;
    }
    // Both write and search permission are needed to create files inside the folder; access tests
    // them for the real user.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
        ctx.prompter().warning(QStringLiteral("Hinweis"),
                               QStringLiteral("In das Verzeichnis %1 kann nicht geschrieben werden.").arg(shown));
        return false;
    }
    return true;
}

}  // namespace opx
