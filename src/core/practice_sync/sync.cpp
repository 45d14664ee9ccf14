#include "core/practice_sync/sync.h"

#include "core/common/context.h"
#include "core/common/files.h"
#include "core/data/params.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace opx {

namespace {

// Far above any real synchronisation file; a larger one is refused before it
// is read.
constexpr qint64 kMaxSyncFileBytes = 64 * 1024 * 1024;

}  // namespace

QString syncFileName(const AppContext& ctx, const QString& type)
{
    const QString lower = type.trimmed().toLower();
    const QString inTemp = QDir(QDir::tempPath()).filePath(QStringLiteral("zorsync.") + lower);
    if (lower != QLatin1String("xml") || QFileInfo::exists(inTemp))
        return QDir::toNativeSeparators(inTemp);
    // The program's folder under the root, as start-up creates it.
    return QDir::toNativeSeparators(mapDrivePath(ctx, QStringLiteral("c:\\vindorel\\opx\\zorsync.xml")));
}

SyncFileRead readSyncFile(const QString& fileName)
{
    SyncFileRead read;
    if (fileName.isEmpty())
        return read;
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return read;
    read.exists = true;
    const QString shown = QDir::toNativeSeparators(fileName);
    if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
        read.error = QStringLiteral("Die Synchronisationsdatei %1 ist keine gewöhnliche Datei und wird nicht gelesen.")
                         .arg(shown);
        return read;
    }
    if (st.st_uid != ::geteuid()) {
        read.error =
            QStringLiteral("Die Synchronisationsdatei %1 gehört einem anderen Benutzer und wird nicht gelesen.")
                .arg(shown);
        return read;
    }
    // Opened without following a link that was put in place after the check.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        read.error = QStringLiteral("Die Synchronisationsdatei %1 kann nicht gelesen werden.").arg(shown);
        return read;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
        ::close(fd);
        read.error = QStringLiteral("Die Synchronisationsdatei %1 kann nicht gelesen werden.").arg(shown);
        return read;
    }
    if (opened.st_size > kMaxSyncFileBytes) {
        ::close(fd);
        read.error = QStringLiteral("Die Synchronisationsdatei %1 ist mit %2 Bytes zu groß und wird nicht gelesen.")
                         .arg(shown)
                         .arg(static_cast<qint64>(opened.st_size));
        return read;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        read.error = QStringLiteral("Die Synchronisationsdatei %1 kann nicht gelesen werden.").arg(shown);
        return read;
    }
    read.bytes = file.read(kMaxSyncFileBytes + 1);
    if (read.bytes.size() > kMaxSyncFileBytes) {
        read.bytes.clear();
        read.error = QStringLiteral("Die Synchronisationsdatei %1 ist zu groß und wird nicht gelesen.").arg(shown);
    }
    return read;
}

SyncOutcome runConfiguredSync(AppContext& ctx, SyncHost& host)
{
    const bool text = ctx.params().syncType() == QLatin1String(kSyncTypeText);
    const QString type = QString::fromLatin1(text ? kSyncTypeText : kSyncTypeXml);
    const QString file = syncFileName(ctx, type);
    return text ? fncSyncTXT(ctx, host, file) : fncSyncXML(ctx, host, file);
}

}  // namespace opx
