/*
 * Opens files from outside the program for reading, but only regular files of 1 to maxBytes bytes;
 * anything else gets a German refusal message. It also sniffs the start of a file for UTF-16 or
 * binary content. openInFile opens without blocking and checks the opened descriptor with fstat.
 * It then clears O_NONBLOCK and hands the descriptor to a QFile that closes it. Each refusal goes
 * through refused, and openFailed maps errno values to problems.
 */
#include "core/common/infile.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace opx {

namespace {

QString quoted(const QString& path)
{
    return QStringLiteral("Die Datei '") + path + QLatin1Char('\'');
}

// Every caller passes a problem other than None, so the result has no file and tests false.
InFile refused(InFileProblem problem, QString message)
{
    InFile in;
    in.problem = problem;
    in.message = std::move(message);
    return in;
}

InFile notRegular(const QString& path, mode_t mode)
{
    return refused(InFileProblem::NotRegular, quoted(path) + QStringLiteral(" ist keine gewöhnliche Datei, sondern ") +
                                                  nonRegularKind(mode) +
                                                  QStringLiteral(", und kann nicht gelesen werden."));
}

InFile openFailed(const QString& path, int error)
{
    // A socket, or a device without its driver, cannot be opened at all.
    struct stat st {};
    // For ENXIO the name is looked up again to say what stands there; a regular file with ENXIO
    // falls through to the general message.
    if (error == ENXIO && ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return notRegular(path, st.st_mode);
    // ENOTDIR means that a component of the path is a file, which counts as missing.
    if (error == ENOENT || error == ENOTDIR)
        return refused(InFileProblem::Missing, quoted(path) + QStringLiteral(" ist nicht vorhanden."));
    if (error == EACCES || error == EPERM)
        return refused(InFileProblem::NotReadable,
                       quoted(path) + QStringLiteral(" kann nicht gelesen werden: Es fehlt die Leseberechtigung."));
    // Any other errno is shown with the system's own text.
    return refused(InFileProblem::NotReadable, quoted(path) + QStringLiteral(" kann nicht geöffnet werden: ") +
                                                   QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace

InFile openInFile(const QString& path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    // An empty path encodes to empty bytes and is reported as missing without calling open.
    if (name.isEmpty())
        return openFailed(path, ENOENT);
    // Without O_NONBLOCK the opening of a pipe waits for a writer; O_NOCTTY
    // keeps a terminal from becoming the program's own. A folder opens
    // read-only as well; both are refused below.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return openFailed(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd);
        return openFailed(path, error);
    }
    // fstat checks what was actually opened, so a name swapped after the opening cannot change the
    // verdict.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return notRegular(path, st.st_mode);
    }
    // An empty file is refused as Empty before the size limit is considered.
    if (st.st_size == 0) {
        ::close(fd);
        return refused(InFileProblem::Empty, quoted(path) + QStringLiteral(" ist leer."));
    }
    // With maxBytes 33554432 and a 42467328-byte file the message reads "ist zu groß (40,5 MB);
    // gelesen werden Dateien bis 32 MB.".
    if (st.st_size > maxBytes) {
        ::close(fd);
        return refused(InFileProblem::TooLarge, quoted(path) + QStringLiteral(" ist zu groß (") +
                                                    fileSizeText(st.st_size) +
                                                    QStringLiteral("); gelesen werden Dateien bis ") +
                                                    fileSizeText(maxBytes) + QLatin1Char('.'));
    }
    // A regular file never blocks; reading goes on as usual from here.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return openFailed(path, error);
    }
    InFile in;
    in.file = std::make_unique<QFile>();
    // AutoCloseHandle gives the descriptor to the QFile; only when this opening fails is it closed
    // here.
    if (!in.file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refused(InFileProblem::NotReadable,
                       quoted(path) + QStringLiteral(" kann nicht geöffnet werden: ") + in.file->errorString());
    }
    in.size = st.st_size;
    return in;
}

QString nonRegularKind(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("ein Verweis (symbolischer Link)");
    if (S_ISDIR(mode))
        return QStringLiteral("ein Ordner");
    if (S_ISFIFO(mode))
        return QStringLiteral("eine benannte Pipe (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("ein Gerät");
    if (S_ISSOCK(mode))
        return QStringLiteral("ein Socket");
    return QStringLiteral("eine besondere Datei des Systems");
}

QString fileSizeText(qint64 bytes)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    constexpr qint64 kMb = 1024 * 1024;
    // Below 1 MiB the exact count is shown with German grouping (524288 gives "524.288 Bytes").
    // Whole MiB have no decimals (33554432 gives "32 MB"); any other size gets one decimal
    // (1572864 gives "1,5 MB").
    if (bytes < kMb)
        return german.toString(bytes) + QStringLiteral(" Bytes");
    if (bytes % kMb == 0)
        return german.toString(bytes / kMb) + QStringLiteral(" MB");
    return german.toString(double(bytes) / kMb, 'f', 1) + QStringLiteral(" MB");
}

TextKind sniffText(QByteArrayView head)
{
    head = head.first(std::min(head.size(), kSniffBytes));
    // Either byte-order mark is enough to call the text UTF-16.
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return TextKind::Utf16;
    qsizetype zeroEven = 0;
    qsizetype zeroOdd = 0;
    for (qsizetype i = 0; i < head.size(); ++i) {
        // NUL bytes are counted separately by even and odd offset, the two halves of a 2-byte
        // unit.
        if (head[i] == '\0')
            ++(i % 2 == 0 ? zeroEven : zeroOdd);
    }
    if (zeroEven + zeroOdd == 0)
        return TextKind::Plain;
    // Text of the Latin alphabets in UTF-16 has a NUL in nearly every
    // character's high byte, the one before (big-endian) or after it.
    const qsizetype units = head.size() / 2;
    // mostly means at least three quarters of the units and seldom at most one eighth. 100 bytes
    // of little-endian "A\0" give zeroOdd 50 and zeroEven 0, so 200 >= 150 and 0 <= 100 give
    // Utf16; a 1-byte head "\0" has no units and ends as Binary.
    const auto mostly = [units](qsizetype n) { return units > 0 && n * 4 >= units * 3; };
    const auto seldom = [units](qsizetype n) { return n * 8 <= units; };
    if ((mostly(zeroOdd) && seldom(zeroEven)) || (mostly(zeroEven) && seldom(zeroOdd)))
        return TextKind::Utf16;
    return TextKind::Binary;
}

QString textKindMessage(TextKind kind, const QString& path, const QString& fileKind)
{
    const QString file = path.isEmpty() ? QStringLiteral("Die Datei") : quoted(path);
    switch (kind) {
        case TextKind::Plain:
            // Plain needs no message and falls through to empty text.
            break;
        case TextKind::Utf16:
            return file + QStringLiteral(" ist in UTF-16 geschrieben; eine ") + fileKind +
                   QStringLiteral(" muss im Zeichensatz Windows-1252 (ANSI) vorliegen.");
        case TextKind::Binary:
            return file + QStringLiteral(" enthält Binärdaten (Nullbytes) und ist keine ") + fileKind +
                   QLatin1Char('.');
    }
    return {};
}

QString noRecordMessage(TextKind head, const QString& path, const QString& fileKind)
{
    // Only a binary head reuses the kind message; a UTF-16 head gets the general no-record
    // sentence.
    if (head == TextKind::Binary)
        return textKindMessage(head, path, fileKind);
    const QString file = path.isEmpty() ? QStringLiteral("Die Datei") : quoted(path);
    return file + QStringLiteral(" ist keine ") + fileKind +
           QStringLiteral(": Sie enthält keinen Satz, den das Programm kennt.");
}

}  // namespace opx
