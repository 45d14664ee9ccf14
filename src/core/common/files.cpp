/*
 * Maps paths that start with "a:" or "c:" onto the context's diskette and root folders, and reads
 * and writes whole Windows-1252 text files. Failures become OpxError values through fileError,
 * which inspects the path to choose an error number and a German message. The fnc functions hand
 * these to guarded with the error log; fncStringtoFile instead shows them in a prompter box.
 * fncCheckFolder2 checks the drive letter, the drive's readiness and the folder's existence in
 * that order, warning at the first failure unless silent.
 */
#include "core/common/files.h"

#include "core/common/codepage.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace opx {

// Causes are tested from the broadest down, so writing "/no/such/dir/f.txt" reports PathNotFound
// even though the file is absent too.
OpxError fileError(const QFileDevice& file, FileAccess access)
{
    const QFileInfo info(file.fileName());
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    const QFileInfo dir(info.absolutePath());
    if (!dir.isDir())
        return {err::PathNotFound, QStringLiteral("Pfad nicht gefunden: ") + shown};
    if (access == FileAccess::Read && !info.exists())
        return {err::FileNotFound, QStringLiteral("Datei nicht gefunden: ") + shown};
    // A folder at the path is not judged by its permission bits and falls through to the later
    // checks.
    if (info.exists() && !info.isDir() && !(access == FileAccess::Read ? info.isReadable() : info.isWritable()))
        return {err::PermissionDenied, QStringLiteral("Zugriff verweigert: ") + shown};
    if (access == FileAccess::Write && !info.exists() && !dir.isWritable())
        return {err::PermissionDenied, QStringLiteral("Zugriff verweigert: ") + shown};
    // ResourceError is the only device error mapped to a full disk; anything else ends in the
    // general access error.
    if (file.error() == QFileDevice::ResourceError)
        return {err::DiskFull, QStringLiteral("Datenträger voll: ") + shown};
    return {err::PathFileAccess, QStringLiteral("Fehler beim Zugriff auf Pfad/Datei: ") + shown};
}

std::optional<QChar> driveLetterOf(const QString& path)
{
    // Only an ASCII letter followed by ':' counts, so "ä:" and "1:" are no drives and "C" alone is
    // too short.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() && path.at(0).unicode() < 128)
        return path.at(0);
    return std::nullopt;
}

namespace {

QString driveRoot(const AppContext& ctx, QChar letter)
{
    // Lowercasing makes "C:" and "c:" the same drive; any other letter has no root and yields
    // empty text.
    switch (letter.toLower().unicode()) {
        case 'c':
            return ctx.root();
        case 'a':
            return ctx.diskettePath();
        default:
            return {};
    }
}

bool driveExists(QChar letter)
{
    const char16_t l = letter.toLower().unicode();
    // Lists the same two letters as driveRoot but needs no context, so fncCheckFolder2 can tell an
    // unknown letter from a known drive whose folder is missing.
    return l == u'c' || l == u'a';
}

void writeWhole(const QString& path, const QString& text)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old content in place.
    QSaveFile file(path);
    const QByteArray bytes = toCp1252(text);
    if (!file.open(QIODevice::WriteOnly))
        throw fileError(file, FileAccess::Write);
    // A short write and a failed commit are both errors; only the commit makes the new content
    // visible.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw fileError(file, FileAccess::Write);
}

}  // namespace

QString mapDrivePath(const AppContext& ctx, const QString& path)
{
    const auto letter = driveLetterOf(path);
    if (!letter)
        return path;
    const QString base = driveRoot(ctx, *letter);
    if (base.isEmpty())
        return {};
    // With root "/opt/opx", "c:\daten\x.txt" gives rest "daten/x.txt" and "/opt/opx/daten/x.txt".
    // Leading slashes are stripped because QDir::filePath returns an absolute rest unchanged, and
    // "c:" or "c:\" alone give the root itself.
    QString rest = path.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return rest.isEmpty() ? base : QDir(base).filePath(rest);
}

bool fncFileWrite(AppContext& ctx, const QString& path, const QString& text)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncFileWrite"), false, [&] {
        writeWhole(path, text);
        return true;
    });
}

QString fncFiletoString(AppContext& ctx, const QString& path)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncFiletoString"), QString(), [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw fileError(file, FileAccess::Read);
        const QByteArray bytes = file.readAll();
        // readAll does not report failure itself; the device's error state shows whether the
        // content is complete.
        if (file.error() != QFileDevice::NoError)
            throw fileError(file, FileAccess::Read);
        return fromCp1252(bytes);
    });
}

bool fncStringtoFile(AppContext& ctx, const QString& path, const QString& text)
{
    // Unlike fncFileWrite, the error is caught here and its number and text are shown in a
    // critical box.
    try {
        writeWhole(path, text);
        return true;
    } catch (const OpxError& e) {
        ctx.prompter().critical(QStringLiteral("ZOR3 - Fehler!"),
                                QStringLiteral("Erstellung der Datei ") + QDir::toNativeSeparators(path) +
                                    QStringLiteral(" nicht möglich!\nFehler: ") + QString::number(e.number()) +
                                    QLatin1Char('\n') + e.text());
        return false;
    }
}

bool fncCreateFolder(AppContext& ctx, const QString& path)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncCreateFolder"), false, [&] {
        // Unlike the read and write functions, the path goes through mapDrivePath, so "c:\neu" is
        // created under the root folder.
        const QString native = mapDrivePath(ctx, path);
        const QFileInfo info(native);
        if (info.isDir())
            return true;
        // An empty mapped path (an unknown or unset drive) is reported like a failed mkdir, naming
        // the path as given. Only one level is made, so a missing parent ends in PathNotFound.
        if (native.isEmpty() || !QDir().mkdir(native)) {
            const QString shown = QDir::toNativeSeparators(native.isEmpty() ? path : info.absoluteFilePath());
            if (!QFileInfo(info.absolutePath()).isDir())
                throw OpxError(err::PathNotFound, QStringLiteral("Pfad nicht gefunden: ") + shown);
            // Something that is not a folder already occupies the name.
            if (info.exists())
                throw OpxError(err::PathFileAccess,
                               QStringLiteral("Eine Datei dieses Namens besteht bereits: ") + shown);
            throw OpxError(err::PathFileAccess, QStringLiteral("Das Verzeichnis kann nicht angelegt werden: ") + shown);
        }
        return true;
    });
}

bool fncDriveReady(const AppContext& ctx, QChar letter)
{
    const QString base = driveRoot(ctx, letter);
    if (base.isEmpty())
        return false;
    const QFileInfo info(base);
    // Listing a folder needs both read and execute permission.
    return info.isDir() && info.isReadable() && info.isExecutable();
}

bool fncCheckFolder2(AppContext& ctx, const QString& path, bool silent)
{
    // warn always returns false, so each check can return its result directly.
    auto warn = [&](const QString& text) {
        if (!silent)
            ctx.prompter().warning(QStringLiteral("Hinweis"), text);
        return false;
    };
    QString native = path;
    // The drive is checked before mapping so that the warning names the actual cause; a path
    // without a letter is checked as it is given.
    if (const auto letter = driveLetterOf(path)) {
        if (!driveExists(*letter))
            return warn(QStringLiteral("Laufwerk '") + *letter + QStringLiteral("' nicht vorhanden!"));
        if (!fncDriveReady(ctx, *letter))
            return warn(QStringLiteral("Laufwerk '") + *letter +
                        QStringLiteral("' nicht bereit! (Ev. ist kein Datenträger eingelegt)"));
        native = mapDrivePath(ctx, path);
    }
    if (!native.isEmpty() && QFileInfo(native).isDir())
        return true;
    return warn(QStringLiteral("Das Verzeichnis '") + QDir::toNativeSeparators(native) +
                QStringLiteral("' existiert nicht!"));
}

bool fncCheckFolder(AppContext& ctx, const QString& path)
{
    return fncCheckFolder2(ctx, path, false);
}

}  // namespace opx
