// The readers of files from outside through opx-cli: a file that is not what
// the reader takes is refused with a message naming the file and the reason,
// the exit code is not 0, nothing of it is shown, and a refused tariff file
// leaves the database as it was.
#include "clirun.h"
#include "core/common/codepage.h"
#include "core/common/infile.h"
#include "core/masterdata/tariff.h"
#include "core/print/document.h"
#include "core/responses/filecheck.h"
#include "core/responses/responses.h"
#include "tariffs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <string>

#include <sys/stat.h>

namespace {

using opx::test::CliRun;
using opx::test::runCli;
using opx::test::tariffFile;
using opx::test::tariffFund;
using opx::test::tariffHeader;
using opx::test::tariffPosition;

// Encodes text as UTF-16 in the given byte order, with a byte-order mark only when mark is set.
// This builds the UTF-16 twins of each reader's good file.
QByteArray utf16(const QString& text, QStringConverter::Encoding encoding, bool mark)
{
    QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// One opx-cli reader under test, with what is needed to call it and to predict its messages.
struct Reader {
    const char* name;
    QStringList command;  // the words before the file
    QString kind;         // "Tarifdatei", ...; empty for the printouts, which are no text
    // The largest size it accepts; the "too large" case makes a file one byte bigger.
    qint64 limit;
    // A pattern whose %1 is filled with the path.
    QString missing;  // what a missing file is told
    QByteArray good;  // a file the reader takes; refused as UTF-16 when it is text
};

// One kind of bad input, with the message any reader is expected to give for it.
struct BadFile {
    const char* name;
    QString path;
    // What the reader says of it; the readers of text files for text faults,
    // the printouts for those as well.
    std::function<QString(const Reader&, const QString& path)> message;
};

// SetUp creates a home and imports tariff 1001 with fund 501 and position 5011. Refused imports
// can then be compared against that state.
class CliReaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = tmp.filePath("OPX");
        ASSERT_EQ(runCli({"--home", home, "init"}).code, 0);
        const CliRun first = runCli(
            {"--home", home, "tariff", "import",
             write("tarif1001.txt", tariffFile({tariffHeader("1001"), tariffFund(501), tariffPosition(501, 5011)}))});
        ASSERT_EQ(first.code, 0) << first.err.toStdString();
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(tmp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // What the database holds of the tariff.
    QString tariffState()
    {
        // Joins the fund list, fund 501's positions and parameter 263. If the text is equal before
        // and after, the refused import changed nothing that these show.
        return runCli({"--home", home, "funds"}).out + runCli({"--home", home, "positions", "501"}).out +
               runCli({"--home", home, "param", "get", "263"}).out;
    }

    QTemporaryDir tmp;
    QString home;
};

TEST_F(CliReaders, RefuseWhatTheyDoNotTakeSayingWhy)
{
    // One record of the ELDA envelope: what a response and a billing file start with.
    const QByteArray envelope = "00" + QByteArray(126, ' ') + "\r\n";
    // Tariff 1002 renames field 4 of fund 501 to "Geändert" and adds fund 502. Only the final good
    // import should apply it, which the last check confirms.
    const QByteArray tariff = tariffFile({tariffHeader("1002"), tariffFund(501, {{4, "Geändert"}}), tariffFund(502)});
    opx::print::Document doc;
    doc.start();
    doc.paragraph(QStringLiteral("Protokoll"));
    doc.end();
    doc.save(tmp.filePath("gut.vs"));
    QFile saved(tmp.filePath("gut.vs"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The good printout is a saved one-paragraph document, read back as bytes.
    const QByteArray printout = saved.readAll();

    const Reader readers[] = {
        {"check", {"check"}, "Abrechnungsdatei", opx::kBillingFileMaxBytes, "Datei %1 nicht gefunden!", envelope},
        {"responses",
         {"responses"},
         "Rückmeldedatei",
         opx::kResponseFileMaxBytes,
         "Datei %1 nicht gefunden!",
         envelope},
        {"tariff",
         {"tariff", "import"},
         "Tarifdatei",
         opx::kTariffFileMaxBytes,
         "Datei '%1' konnte nicht gefunden werden!",
         tariff},
        {"pdf", {"pdf"}, "", opx::print::Document::kMaxLoadBytes, "Die Datei '%1' ist nicht vorhanden.", printout},
    };

    const QString folder = tmp.filePath("ordner");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = tmp.filePath("pipe");
    // A named pipe with no writer, to check that the readers refuse it as not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray random(4096, Qt::Uninitialized);
    QRandomGenerator generator(4711);
    // Bytes from a fixed seed, so the random file is the same on every run.
    for (char& c : random)
        c = char(generator.bounded(256));
    const auto notRegular = [](const QString& what) {
        return [what](const Reader&, const QString& path) {
            return "Die Datei '" + path + "' ist keine gewöhnliche Datei, sondern " + what +
                   ", und kann nicht gelesen werden.";
        };
    };
    // Printouts have an empty kind and get a single "damaged" message for every content fault;
    // text readers get the given text.
    const auto damagedOr = [](std::function<QString(const Reader&, const QString&)> text) {
        return [text](const Reader& r, const QString& path) {
            return r.kind.isEmpty() ? "Das Druckdokument '" + path + "' ist beschädigt und kann nicht angezeigt werden."
                                    : text(r, path);
        };
    };
    const auto utf16Text = [](const Reader& r, const QString& path) {
        return "Die Datei '" + path + "' ist in UTF-16 geschrieben; eine " + r.kind +
               " muss im Zeichensatz Windows-1252 (ANSI) vorliegen.";
    };

    const QString initial = tariffState();
    for (const Reader& reader : readers) {
        const bool isTariff = reader.kind == QLatin1String("Tarifdatei");
        const QString tooLarge = tmp.filePath(QStringLiteral("gross-%1").arg(reader.name));
        {
            QFile f(tooLarge);
            // Resizing leaves the file sparse, so it is over the limit without anything being
            // written.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(reader.limit + 1));  // sparse: nothing written
        }
        const BadFile cases[] = {
            {"missing", tmp.filePath("fehlt.txt"),
             [](const Reader& r, const QString& path) { return r.missing.arg(path); }},
            {"folder", folder, notRegular("ein Ordner")},
            {"pipe", fifo, notRegular("eine benannte Pipe (FIFO)")},
            {"device", "/dev/zero", notRegular("ein Gerät")},
            {"empty", write("leer", {}),
             [](const Reader&, const QString& path) { return "Die Datei '" + path + "' ist leer."; }},
            {"too large", tooLarge,
             [](const Reader& r, const QString& path) {
                 return "Die Datei '" + path + "' ist zu groß (" + opx::fileSizeText(r.limit + 1) +
                        "); gelesen werden Dateien bis " + opx::fileSizeText(r.limit) + ".";
             }},
            {"random bytes", write("zufall", random), damagedOr([](const Reader& r, const QString& path) {
                 // The tariff import names the line it stopped at.
                 return r.kind == "Tarifdatei"
                            ? QStringLiteral("Die Zeile enthält Binärdaten; die Datei ist keine Tarifdatei.")
                            : "Die Datei '" + path + "' enthält Binärdaten (Nullbytes) und ist keine " + r.kind + ".";
             })},
            {"UTF-16 with mark",
             write(QStringLiteral("utf16bom-%1").arg(reader.name),
                   utf16(opx::fromCp1252(reader.good), QStringConverter::Utf16LE, true)),
             damagedOr(utf16Text)},
            {"UTF-16 big-endian without mark",
             write(QStringLiteral("utf16be-%1").arg(reader.name),
                   utf16(opx::fromCp1252(reader.good), QStringConverter::Utf16BE, false)),
             damagedOr(utf16Text)},
            {"no known record", write("brief.txt", "Sehr geehrte Damen und Herren,\r\nanbei die Liste.\r\n"),
             damagedOr([](const Reader& r, const QString& path) {
                 return "Die Datei '" + path + "' ist keine " + r.kind +
                        ": Sie enthält keinen Satz, den das Programm kennt.";
             })},
        };
        for (const BadFile& c : cases) {
            SCOPED_TRACE(std::string(reader.name) + ": " + c.name);
            QStringList args = QStringList{"--home", home} + reader.command + QStringList{c.path};
            // The pdf reader also takes an output path, and that output must not exist after a
            // refusal.
            if (reader.kind.isEmpty())
                args << tmp.filePath("aus.pdf");
            const CliRun r = runCli(args, tmp.path(), 20000);
            EXPECT_EQ(r.code, 1);
            const QString said = c.message(reader, c.path);
            // Readers differ in which stream they write to, so either one may hold the message.
            EXPECT_TRUE(r.out.contains(said) || r.err.contains(said))
                << "expected: " << said.toStdString() << "\nout: " << r.out.toStdString()
                << "\nerr: " << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(tmp.filePath("aus.pdf")));
            // A refused tariff must leave the stored tariff unchanged. The other readers must
            // print nothing of the file.
            if (isTariff)
                EXPECT_EQ(tariffState(), initial);
            else
                EXPECT_EQ(r.out, "");  // nothing of the file is shown
        }
        // The good file is taken.
        QStringList args = QStringList{"--home", home} + reader.command +
                           QStringList{write(QStringLiteral("gut-%1").arg(reader.name), reader.good)};
        if (reader.kind.isEmpty())
            args << tmp.filePath("aus.pdf");
        // The good file of each reader must be taken with code 0, which shows the refusals came
        // from the bad content and not from the setup.
        const CliRun good = runCli(args, tmp.path());
        EXPECT_EQ(good.code, 0) << reader.name << ": " << good.err.toStdString();
    }
    EXPECT_TRUE(tariffState().contains("Geändert"));
}

}  // namespace
