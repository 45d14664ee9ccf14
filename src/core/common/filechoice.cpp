/*
 * Maps the program's two drive letters to folders and prepares input for the context's chooser
 * dialogs, turning their answers back into native paths. fileDrives gives the drive list that
 * driveOfFolder searches, and holds compares cleaned absolute paths so that a folder belongs to a
 * drive only at a separator boundary. fncBrowseForFile maps a drive-lettered start folder through
 * mapDrivePath and joins it with the offered name. It converts the pipe-separated filter with
 * chooserFilter and returns either the native path or only a name.
 */
#include "core/common/filechoice.h"

#include "core/common/chooser.h"
#include "core/common/context.h"
#include "core/common/files.h"
#include "core/common/values.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace opx {

std::vector<FileDrive> fileDrives(const AppContext& ctx)
{
    return {{QLatin1Char('a'), ctx.diskettePath()}, {QLatin1Char('c'), ctx.root()}};
}

namespace {

bool holds(const QString& root, const QString& folder)
{
    // An unset drive has an empty root, and it holds nothing; QDir("") would otherwise resolve to
    // the current folder and claim everything under it.
    if (root.isEmpty())
        return false;
    const QString r = QDir::cleanPath(QDir(root).absolutePath());
    const QString f = QDir::cleanPath(QDir(folder).absolutePath());
    // The separator is added so that "/data/abc" does not count as lying inside "/data/ab"; a root
    // that already ends in '/', such as "/", is used as it is.
    return f == r || f.startsWith(r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/'));
}

}  // namespace

std::optional<QChar> driveOfFolder(const AppContext& ctx, const QString& folder)
{
    std::optional<QChar> found;
    qsizetype longest = -1;
    for (const FileDrive& d : fileDrives(ctx)) {
        // Only a strictly longer root replaces the match, so the innermost drive wins: with root
        // "/srv/opx" and diskette "/srv/opx/disk", the folder "/srv/opx/disk/x" gives 'a'. On
        // equal lengths the earlier entry, 'a', stays.
        if (holds(d.root, folder) && d.root.size() > longest) {
            found = d.letter;
            longest = d.root.size();
        }
    }
    return found;
}

QString fileInFolder(const QString& folder, const QString& name)
{
    const QString native = QDir::toNativeSeparators(folder);
    // For a root such as "/" this gives "/f.txt" rather than "//f.txt"; "/home/u" gives
    // "/home/u/f.txt".
    if (native.endsWith(QDir::separator()))
        return native + name;
    return native + QDir::separator() + name;
}

QString fncBrowseForFolder(AppContext& ctx, const QString& title)
{
    const std::optional<QString> folder = ctx.chooser().chooseFolder(title, QString());
    return folder ? QDir::toNativeSeparators(*folder) : QString();
}

QString chooserFilter(const QString& pairs)
{
    if (pairs.isEmpty())
        return {};
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList entries;
    // Even indexes hold the texts and the next part holds their patterns: "Text
    // (*.txt)|*.txt|Alle|*.*;*" becomes "Text (*.txt);;Alle (*.* *)".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString text = parts.at(i).trimmed();
        const QString patterns =
            i + 1 < parts.size() ? parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '))
                                 : QString();
        // A trailing text without a pattern part, or one that already ends in ")", is passed on
        // unchanged; an empty text uses its patterns as its label.
        if (patterns.isEmpty() || text.endsWith(QLatin1Char(')')))
            entries << text;
        else
            entries << (text.isEmpty() ? patterns : text) + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

QString fncBrowseForFile(AppContext& ctx, const BrowseForFileInput& input)
{
    QString start = input.startFolder;
    // A drive whose root is not set up maps to empty text, so the preset then falls back to the
    // bare file name.
    if (driveLetterOf(start))
        start = mapDrivePath(ctx, start);
    const QString preset =
        input.fileName.isEmpty() ? start : (start.isEmpty() ? input.fileName : QDir(start).filePath(input.fileName));
    const QString filter = chooserFilter(input.filter);
    std::optional<QString> chosen;
    // An action other than Open or Save leaves chosen unset and ends in empty text.
    switch (input.action) {
        case BrowseAction::Open:
            chosen = ctx.chooser().openFile(input.title, preset, filter);
            break;
        case BrowseAction::Save:
            chosen = ctx.chooser().saveFile(input.title, preset, filter);
            break;
    }
    // The chooser's empty answer is treated the same as a cancel.
    if (!chosen || chosen->isEmpty())
        return {};
    const QString path = QDir::toNativeSeparators(*chosen);
    if (input.fullPath)
        return path;
    return input.action == BrowseAction::Open ? QFileInfo(path).fileName() : fncExtractName(path);
}

}  // namespace opx
