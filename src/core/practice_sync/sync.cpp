/*
 * Locates, reads and decodes the practice system's synchronisation file, then starts the
 * synchronisation of the configured format. syncFileName picks the path. readSyncFile refuses
 * anything but a regular file of the effective user within the size limit: it checks with lstat
 * before opening and with fstat on the open descriptor. decodeSyncText turns the bytes into text.
 * runConfiguredSync chains the name choice into fncSyncTXT or fncSyncXML. Failures come back as
 * German text in SyncFileRead, not as exceptions.
 */
#include "core/practice_sync/sync.h"

#include "core/common/codepage.h"
#include "core/common/context.h"
#include "core/common/files.h"
#include "core/common/infile.h"
#include "core/data/params.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace opx {

QString syncFileName(const AppContext& ctx, const QString& type)
{
    // The type is trimmed and lowered, so " Xml " and "XML" both name TEMP/zorsync.xml.
    const QString lower = type.trimmed().toLower();
    const QString inTemp = QDir(QDir::tempPath()).filePath(QStringLiteral("zorsync.") + lower);
    // Only XML has a fallback. Any other type, or an XML file present in TEMP, takes the TEMP
    // path; "TXT" gives TEMP/zorsync.txt even when that file is absent.
    if (lower != QLatin1String("xml") || QFileInfo::exists(inTemp))
        return QDir::toNativeSeparators(inTemp);
    // The program's folder under the root, as start-up creates it.
    return QDir::toNativeSeparators(mapDrivePath(ctx, QStringLiteral("c:\\vindorel\\opx\\zorsync.xml")));
}

SyncFileRead readSyncFile(const QString& fileName)
{
    SyncFileRead read;
    // An empty name returns exists false and no error, which callers treat as no file at all.
    if (fileName.isEmpty())
        return read;
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st {};
    const QString shown = QDir::toNativeSeparators(fileName);
    // lstat rather than stat, so a link is examined itself and not its target.
    if (::lstat(path.constData(), &st) != 0) {
        // A folder on the way that may not be searched hides whether it exists.
        if (errno != ENOENT && errno != ENOTDIR) {
            // exists is set so the caller shows the error instead of taking the file as absent;
            // ENOENT and ENOTDIR leave exists false and the error empty.
            read.exists = true;
            read.error = QStringLiteral("Die Synchronisationsdatei %1 kann nicht gelesen werden (%2).")
                             .arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
        }
        return read;
    }
    read.exists = true;
    // Links, folders, pipes and devices are all refused here; nonRegularKind names which one for
    // the message.
    if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
        read.error =
            QStringLiteral(
                "Die Synchronisationsdatei %1 ist keine gewöhnliche Datei, sondern %2, und wird nicht gelesen.")
                .arg(shown, nonRegularKind(st.st_mode));
        return read;
    }
    // The owner must be the effective user of the process, not merely the real one.
    if (st.st_uid != ::geteuid()) {
        read.error =
            QStringLiteral("Die Synchronisationsdatei %1 gehört einem anderen Benutzer und wird nicht gelesen.")
                .arg(shown);
        return read;
    }
    // Opened without following a link that was put in place after the check.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // With O_NOFOLLOW the open fails when the path has become a link, and O_NONBLOCK keeps a FIFO
    // put in its place from blocking the open.
    if (fd < 0) {
        read.error = QStringLiteral("Die Synchronisationsdatei %1 kann nicht gelesen werden.").arg(shown);
        return read;
    }
    struct stat opened {};
    // The descriptor is checked again because the path may have been replaced between lstat and
    // open; its size, not the earlier one, is what the limit is tested against.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
        ::close(fd);
        read.error = QStringLiteral("Die Synchronisationsdatei %1 kann nicht gelesen werden.").arg(shown);
        return read;
    }
    const QString limit = QStringLiteral("höchstens %1 Bytes sind erlaubt").arg(kMaxSyncFileBytes);
    // The test is strictly greater, so a file of exactly 1048576 bytes is still read.
    if (opened.st_size > kMaxSyncFileBytes) {
        ::close(fd);
        read.error =
            QStringLiteral("Die Synchronisationsdatei %1 ist mit %2 Bytes zu groß (%3) und wird nicht gelesen.")
                .arg(shown, QString::number(static_cast<qint64>(opened.st_size)), limit);
        return read;
    }
    QFile file;
    // AutoCloseHandle hands the descriptor to QFile, which closes it; only when that open fails is
    // it closed here by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        read.error = QStringLiteral("Die Synchronisationsdatei %1 kann nicht gelesen werden.").arg(shown);
        return read;
    }
    // A file that grew after the check is cut one byte past the limit and
    // refused, never read whole.
    read.bytes = file.read(kMaxSyncFileBytes + 1);
    // With the limit of 1048576, up to 1048577 bytes are requested; getting all of them means more
    // followed, and the bytes are dropped.
    if (read.bytes.size() > kMaxSyncFileBytes) {
        read.bytes = QByteArray();
        read.error =
            QStringLiteral("Die Synchronisationsdatei %1 ist zu groß (%2) und wird nicht gelesen.").arg(shown, limit);
    }
    return read;
}

QString decodeSyncText(QByteArrayView bytes)
{
    // The byte order mark is removed before the ASCII test, so a marked ASCII file still takes the
    // short path.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Pure ASCII skips the UTF-8 attempt; Windows-1252 decodes those bytes to the same characters.
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        // A stateless decoder reports any invalid sequence through hasError; one bad byte makes
        // the whole input be decoded again as Windows-1252.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
    }
    return Cp1252Decoder().decode(bytes);
}

SyncOutcome runConfiguredSync(AppContext& ctx, SyncHost& host)
{
    // The comparison is exact and case-sensitive, so an empty, unknown or lower-case value selects
    // XML.
    const bool text = ctx.params().syncType() == QLatin1String(kSyncTypeText);
    const QString type = QString::fromLatin1(text ? kSyncTypeText : kSyncTypeXml);
    const QString file = syncFileName(ctx, type);
    return text ? fncSyncTXT(ctx, host, file) : fncSyncXML(ctx, host, file);
}

}  // namespace opx
