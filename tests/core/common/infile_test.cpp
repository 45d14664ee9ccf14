/*
 * Tests openInFile, which opens a file only when it is regular, non-empty, readable and within a
 * size limit. Otherwise it returns an InFile carrying a problem and a German message naming the
 * path. Also tests sniffText, which tells plain text from UTF-16 and binary data by the first
 * bytes, and fileSizeText, which words sizes for those messages.
 */
#include "core/common/infile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using opx::InFile;
using opx::InFileProblem;
using opx::openInFile;
using opx::sniffText;
using opx::TextKind;

// Writes bytes to a new file in tmp and returns its path; it uses EXPECT because gtest's ASSERT
// macros only work in functions returning void.
QString written(const QTemporaryDir& tmp, const QString& name, const QByteArray& bytes)
{
    QFile f(tmp.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

TEST(InFile, OpensOnlyARegularFileOfAllowedSizeAndSaysWhyNot)
{
    QTemporaryDir tmp;
    const QString ten = written(tmp, "zehn.txt", "0123456789");
    const QString link = tmp.filePath("verweis.txt");
    ASSERT_TRUE(QFile::link(ten, link));
    const QString fifo = tmp.filePath("pipe");
    // A named pipe with no writer: a blocking open for reading would wait forever, so the case
    // passing means the open did not block.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = tmp.filePath("sock");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    // The path must fit into sun_path with room left for the terminating zero, which the zeroed
    // address already supplies.
    ASSERT_LT(size_t(encoded.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // Binding creates the socket's file at socketPath.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // The limit is inclusive: ten bytes pass a limit of 10 and fail a limit of 9. A missing path,
    // a path below a regular file and an empty name all count as missing.
    const struct {
        const char* name;
        QString path;
        qint64 limit;
        InFileProblem problem;
        QString message;  // with %1 for the path
    } cases[] = {
        {"regular file at the limit", ten, 10, InFileProblem::None, ""},
        {"through a link", link, 10, InFileProblem::None, ""},
        {"one byte over the limit", ten, 9, InFileProblem::TooLarge,
         "Die Datei '%1' ist zu groß (10 Bytes); gelesen werden Dateien bis 9 Bytes."},
        {"missing", tmp.filePath("fehlt.txt"), 10, InFileProblem::Missing, "Die Datei '%1' ist nicht vorhanden."},
        {"below a file", ten + "/x", 10, InFileProblem::Missing, "Die Datei '%1' ist nicht vorhanden."},
        {"no name", "", 10, InFileProblem::Missing, "Die Datei '%1' ist nicht vorhanden."},
        {"empty", written(tmp, "leer.txt", {}), 10, InFileProblem::Empty, "Die Datei '%1' ist leer."},
        {"folder", tmp.path(), 10, InFileProblem::NotRegular,
         "Die Datei '%1' ist keine gewöhnliche Datei, sondern ein Ordner, und kann nicht gelesen werden."},
        {"pipe without a writer", fifo, 10, InFileProblem::NotRegular,
         "Die Datei '%1' ist keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO), und kann nicht gelesen "
         "werden."},
        {"device", "/dev/zero", 10, InFileProblem::NotRegular,
         "Die Datei '%1' ist keine gewöhnliche Datei, sondern ein Gerät, und kann nicht gelesen werden."},
        {"socket", socketPath, 10, InFileProblem::NotRegular,
         "Die Datei '%1' ist keine gewöhnliche Datei, sondern ein Socket, und kann nicht gelesen werden."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InFile in = openInFile(c.path, c.limit);
        EXPECT_EQ(in.problem, c.problem);
        // With no problem the message is a null QString; otherwise %1 is filled with the path as
        // given, which is empty in the nameless case.
        EXPECT_EQ(in.message, c.message.isEmpty() ? QString() : c.message.arg(c.path));
        EXPECT_EQ(bool(in), c.problem == InFileProblem::None);
        // The file is set exactly when there is no problem.
        EXPECT_EQ(bool(in.file), c.problem == InFileProblem::None);
        if (!in)
            continue;
        // Every case that opens has the ten-byte file behind it, directly or through the link.
        EXPECT_EQ(in.size, 10);
        // Blocking again for reading, and not handed to programs started later.
        const int flags = ::fcntl(in.file->handle(), F_GETFL);
        EXPECT_EQ(flags & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(in.file->handle(), F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(in.file->readAll(), "0123456789");
    }
    ::close(sock);
}

TEST(InFile, AFileWithoutReadPermissionIsNamed)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QTemporaryDir tmp;
    const QString path = written(tmp, "geheim.txt", "x");
    // Write-only for the owner, so opening for reading is refused.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const InFile in = openInFile(path, 10);
    EXPECT_EQ(in.problem, InFileProblem::NotReadable);
    EXPECT_EQ(in.message, "Die Datei '" + path + "' kann nicht gelesen werden: Es fehlt die Leseberechtigung.");
}

TEST(InFile, SniffTellsUtf16AndBinaryFromWindows1252)
{
    const QString text = QStringLiteral("T|00|OPX-Tarif|1001\r\nK|10|501|Österreichische Kasse\r\n");
    const auto utf16 = [&](QStringConverter::Encoding e, bool mark) {
        QStringEncoder encoder(e, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(text));
    };
    // ASCII text with one zero byte. UTF-16 of ASCII has a zero in every other byte; a lone zero
    // like this one marks binary data instead.
    const QByteArray zeroInText = QByteArray("K|10|501|Kasse") + '\0' + "|Wien\r\n";
    const struct {
        const char* name;
        QByteArray head;
        TextKind kind;
    } cases[] = {
        {"Windows-1252", "K|10|501|\xD6sterreich\r\n", TextKind::Plain},
        {"nothing", "", TextKind::Plain},
        {"UTF-16 little-endian with mark", utf16(QStringConverter::Utf16LE, true), TextKind::Utf16},
        {"UTF-16 big-endian with mark", utf16(QStringConverter::Utf16BE, true), TextKind::Utf16},
        {"UTF-16 little-endian without mark", utf16(QStringConverter::Utf16LE, false), TextKind::Utf16},
        {"UTF-16 big-endian without mark", utf16(QStringConverter::Utf16BE, false), TextKind::Utf16},
        {"a NUL in text", zeroInText, TextKind::Binary},
        {"zeros", QByteArray(64, '\0'), TextKind::Binary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sniffText(c.head), c.kind);
    }
}

TEST(InFile, SizesAreSaidInBytesOrMegabytes)
{
    // 512 stays in bytes; an exact multiple of 1024 × 1024 is shown as whole MB, anything else
    // with one decimal after a comma, so 32 MB plus one byte reads "32,0 MB".
    EXPECT_EQ(opx::fileSizeText(512), "512 Bytes");
    EXPECT_EQ(opx::fileSizeText(32LL * 1024 * 1024), "32 MB");
    EXPECT_EQ(opx::fileSizeText(32LL * 1024 * 1024 + 1), "32,0 MB");
    EXPECT_EQ(opx::fileSizeText(3LL * 1024 * 1024 / 2), "1,5 MB");
}

}  // namespace
