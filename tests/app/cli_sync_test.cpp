#include "clirun.h"
#include "core/common/codepage.h"
#include "core/data/database.h"
#include "core/practice_sync/sync.h"
#include "dbtest.h"
#include "fixtures.h"
#include "peakrss.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using opx::test::CliRun;
using opx::test::runCli;

TEST(CliSync, WrongUsage)
{
    QTemporaryDir tmp;
    const QStringList calls[] = {
        {"sync", "--format", "CSV"}, {"sync", "--merge", "x"}, {"sync", "--merge", "-3"},
        {"sync", "--fund", "1.5"},   {"sync", "--file"},       {"sync", "--bogus", "1"},
    };
    for (const QStringList& call : calls) {
        SCOPED_TRACE(call.join(' ').toStdString());
        const CliRun r = runCli(QStringList{"--home", tmp.filePath("OPX")} + call);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(
            r.err.contains("Aufruf: opx-cli sync [--file DATEI] [--format TXT|XML] [--merge PID] "
                           "[--fund KASSID]"))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A program folder with its database, the interface switched on, and fund
// 1005 knowing the practice system's code XY.
class CliSyncTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        home = tmp.filePath("OPX");
        tdb = std::make_unique<opx::test::TestDatabase>(GetParam(), home + "/opx.mdb");
        common = {"--home", home};
        if (!tdb->url().isEmpty())
            common << "--database" << tdb->url();
        ASSERT_EQ(runCli(common + QStringList{"init"}).code, 0);
        ASSERT_EQ(runCli(common + QStringList{"param", "set", "254", "1"}).code, 0);
        opx::test::insertFund(*tdb->open(false), 1005, {{"EXTID", "XY"}});
    }

    QTemporaryDir tmp;
    QString home;
    std::unique_ptr<opx::test::TestDatabase> tdb;
    QStringList common;
};

// One synchronisation each: the patient and the claim it made are printed;
// the questions are answered by --yes/--no, the merge dialog by --merge and
// the fund selection by --fund.
TEST_P(CliSyncTest, SynchronisesWithTheAnswersGiven)
{
    {
        auto db = tdb->open(false);
        opx::test::insertFund(*db, 1007);
        opx::test::insertPatient(*db, 1, {{"PNNAME", "Zwilling"}, {"PVNAME", "Eva"}});
        opx::test::insertPatient(*db, 2, {{"PNNAME", "Zwilling"}, {"PVNAME", "Eva"}});
    }
    const auto write = [&](const QString& name, const QString& text) {
        QFile f(tmp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(opx::toCp1252(text));
        return f.fileName();
    };
    const QString known = write("known.txt", "ID=H-1\r\nKunde=O'Brien|Zoë 100%_||19800315|W\r\nKasse=XY\r\n");
    const QString twins = write("twins.txt", "ID=H-2\r\nKunde=Zwilling|Eva||19800110|W\r\n");
    const QString newCode = write("code.txt", "ID=H-3\r\nKunde=Neu|Nina||19900101|W\r\nKasse=ABC\r\n");

    const CliRun first = runCli(common + QStringList{"--yes", "sync", "--file", known});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const QStringList ids = first.out.trimmed().split('\t');
    ASSERT_EQ(ids.size(), 2) << first.out.toStdString();
    const int pid = ids[0].toInt(), scheinId = ids[1].toInt();
    EXPECT_GT(pid, 2);
    EXPECT_GT(scheinId, 0);
    EXPECT_TRUE(first.err.contains("INFO: Sync fertig.")) << first.err.toStdString();
    {
        auto db = tdb->open(false);
        EXPECT_EQ(db->scalar("SELECT PNNAME FROM OPX_PAT WHERE PID = ?", {pid}).toString(), "O'Brien");
        EXPECT_EQ(db->scalar("SELECT KASSABRID FROM OPX_SCHEIN WHERE SCHEINID = ?", {scheinId}).toInt(), 0);
        EXPECT_EQ(db->scalar("SELECT KASSID FROM OPX_SCHEIN WHERE SCHEINID = ?", {scheinId}).toInt(), 1005);
    }
    // The same file again finds the patient by its number; No makes no claim.
    const CliRun again = runCli(common + QStringList{"--no", "sync", "--file", known, "--format", "TXT"});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, QString("%1\t0\n").arg(pid));

    // Two patients of the name: the merge dialog's choice, and none (a new patient).
    const CliRun merged = runCli(common + QStringList{"--no", "sync", "--file", twins, "--merge", "2"});
    EXPECT_EQ(merged.code, 0) << merged.err.toStdString();
    EXPECT_EQ(merged.out, "2\t0\n");
    EXPECT_TRUE(merged.err.contains("Auswahl: HOST-Patient 'Zwilling Eva")) << merged.err.toStdString();

    // A fund code no fund lists: the fund given is chosen and learns the code.
    const CliRun fund = runCli(common + QStringList{"--yes", "sync", "--file", newCode, "--fund", "1007"});
    EXPECT_EQ(fund.code, 0) << fund.err.toStdString();
    const int newClaim = fund.out.trimmed().split('\t').value(1).toInt();
    {
        auto db = tdb->open(false);
        EXPECT_EQ(db->scalar("SELECT EXTID FROM OPX_STKASS WHERE KASSID = 1007").toString(), "ABC");
        EXPECT_EQ(db->scalar("SELECT KASSID FROM OPX_SCHEIN WHERE SCHEINID = ?", {newClaim}).toInt(), 1007);
    }

    // The XML format, chosen by the option whatever parameter 505 says.
    QFile xml(tmp.filePath("sync.xml"));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Sync><PatientData><PatientID>H-9</PatientID>"
        "<LastName>Xaver</LastName><FirstName>Xenia</FirstName><DateOfBirth>15.03.1980</DateOfBirth>"
        "<SVNR10>1234150380</SVNR10></PatientData></Sync>");
    xml.close();
    const CliRun fromXml = runCli(common + QStringList{"--yes", "sync", "--format", "XML", "--file", xml.fileName()});
    EXPECT_EQ(fromXml.code, 0) << fromXml.err.toStdString();
    const QStringList xmlIds = fromXml.out.trimmed().split('\t');
    ASSERT_EQ(xmlIds.size(), 2) << fromXml.out.toStdString();
    EXPECT_GT(xmlIds[1].toInt(), 0);
    EXPECT_EQ(tdb->open(false)->scalar("SELECT PNNAME FROM OPX_PAT WHERE PID = ?", {xmlIds[0].toInt()}).toString(),
              "Xaver");

    // A missing file and a switched-off interface end without a patient.
    const CliRun missing = runCli(common + QStringList{"sync", "--file", tmp.filePath("fehlt.txt")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "0\t0\n");
    ASSERT_EQ(runCli(common + QStringList{"param", "set", "254", "0"}).code, 0);
    const CliRun off = runCli(common + QStringList{"sync", "--file", known});
    EXPECT_EQ(off.code, 1);
    EXPECT_EQ(off.out, "0\t0\n");
    EXPECT_TRUE(off.err.contains("Die Synchronisation ist abgeschaltet! Parameter 254=0")) << off.err.toStdString();
}

// Every refused file is named with what is wrong with it, on standard error;
// the tool ends with 1 and nothing reaches the database.
TEST_P(CliSyncTest, RefusesBadFilesWithTheReason)
{
    const QByteArray text = "ID=H-1\r\nKunde=Neu|Nina||19900101|W\r\nKasse=XY\r\n";
    const QByteArray xml =
        "<Sync><PatientData><PatientID>H-1</PatientID><LastName>Neu</LastName><FirstName>Nina</FirstName>"
        "<DateOfBirth>01.01.1990</DateOfBirth></PatientData></Sync>";
    QByteArray random(64 * 1024, '\0');
    quint32 seed = 12345;
    for (char& c : random) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    const auto utf16 = [](const QByteArray& bytes, bool bom) {
        QStringEncoder encoder(QStringConverter::Utf16LE,
                               bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(QString::fromLatin1(bytes)));
    };
    QByteArray deep;
    for (int i = 0; i < 100'000; ++i)
        deep += "<e>";
    deep += xml;
    for (int i = 0; i < 100'000; ++i)
        deep += "</e>";

    using Make = std::function<bool(const QString& path)>;
    const auto bytes = [](const QByteArray& content) -> Make {
        return [content](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
        };
    };
    const Make missing = [](const QString&) { return true; };
    const Make link = [&](const QString& path) {
        return bytes(text)(path + ".ziel") && QFile::link(path + ".ziel", path);
    };
    const Make folder = [](const QString& path) { return QDir().mkdir(path); };
    const Make fifo = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    const Make foreign = [&](const QString& path) {
        return bytes(text)(path) && ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
    };
    const QByteArray tooLarge = text + QByteArray(opx::kMaxSyncFileBytes + 1 - text.size(), 'A');

    const struct Case {
        const char* name;
        const char* format;
        Make make;
        const char* message;
        bool asRoot = false;  // only root can give a file away
    } cases[] = {
        {"missing", "TXT", missing, "ist nicht vorhanden."},
        {"missing", "XML", missing, "konnte nicht gefunden werden!"},
        {"empty", "TXT", bytes(""), "ist leer"},
        {"empty", "XML", bytes(""), "ist leer"},
        {"blank lines", "TXT", bytes("\r\n  \r\n"), "ist leer"},
        {"random bytes", "TXT", bytes(random), "Binärdaten"},
        {"random bytes", "XML", bytes(random), "Binärdaten"},
        {"control character", "TXT", bytes("ID=H-1\r\nKunde=Neu|\x1bNina\r\n"), "in Zeile 2 Binärdaten"},
        {"utf-16 with mark", "TXT", bytes(utf16(text, true)), "UTF-16"},
        {"utf-16 without mark", "TXT", bytes(utf16(text, false)), "UTF-16"},
        {"link", "TXT", link, "symbolischer Link"},
        {"link", "XML", link, "symbolischer Link"},
        {"folder", "TXT", folder, "ein Ordner"},
        {"folder", "XML", folder, "ein Ordner"},
        {"fifo", "TXT", fifo, "benannte Pipe (FIFO)"},
        {"fifo", "XML", fifo, "benannte Pipe (FIFO)"},
        {"another user's", "TXT", foreign, "gehört einem anderen Benutzer", true},
        {"another user's", "XML", foreign, "gehört einem anderen Benutzer", true},
        {"too large", "TXT", bytes(tooLarge), "zu groß"},
        {"too large", "XML", bytes(tooLarge), "zu groß"},
        {"nested too deep", "XML", bytes(deep), "tiefer als 100 Ebenen"},
        {"not well-formed", "XML", bytes("<Sync><PatientData>"), "kein gültiges XML (Zeile 1"},
        {"no entry of the format", "TXT", bytes("Hallo=Welt\r\nNur Text\r\n"), "keinen Eintrag"},
        {"no entry of the format", "XML", bytes("<Sync><Hallo>Welt</Hallo></Sync>"), "keines der Elemente"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.format);
        const QString path = tmp.filePath(QStringLiteral("zorsync%1.%2").arg(++n).arg(QString(c.format).toLower()));
        if (c.asRoot && ::geteuid() != 0)
            continue;
        ASSERT_TRUE(c.make(path));
        const CliRun r = runCli(common + QStringList{"--yes", "sync", "--format", c.format, "--file", path});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "0\t0\n");
        EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        auto db = tdb->open(false);
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM OPX_PAT").toInt(), 0);
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM OPX_SCHEIN").toInt(), 0);
        EXPECT_EQ(db->scalar("SELECT EXTID FROM OPX_STKASS WHERE KASSID = 1005").toString(), "XY");
    }
    // The same content as a good file is taken, in either format.
    const QString good = tmp.filePath("gut.txt");
    ASSERT_TRUE(bytes(text)(good));
    EXPECT_EQ(runCli(common + QStringList{"--no", "sync", "--format", "TXT", "--file", good}).code, 0);
    const QString goodXml = tmp.filePath("gut.xml");
    ASSERT_TRUE(bytes(xml)(goodXml));
    EXPECT_EQ(runCli(common + QStringList{"--no", "sync", "--format", "XML", "--file", goodXml}).code, 0);
}

// A file at the size limit holding one long value: the synchronisation's
// memory stays far below 100 MB in either format.
TEST_P(CliSyncTest, AFileAtTheLimitWithOneLongValueStaysSmall)
{
    if (opx::test::kAddressSanitized)
        GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine; the peak says nothing here";
    const auto atLimit = [&](const QString& name, const QByteArray& head, const QByteArray& tail) {
        const QByteArray content = head + QByteArray(opx::kMaxSyncFileBytes - head.size() - tail.size(), 'A') + tail;
        QFile f(tmp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(content), opx::kMaxSyncFileBytes);
        return f.fileName();
    };
    const QString text = atLimit("lang.txt", "ID=M-1\r\nKunde=Lang|Wert||19800101|W\r\nBrilleR=", "\r\n");
    const QString xml = atLimit("lang.xml",
                                "<Sync><PatientData><PatientID>M-2</PatientID><LastName>Lang</LastName>"
                                "<FirstName>Wert</FirstName><DateOfBirth>01.01.1980</DateOfBirth><City>",
                                "</City></PatientData></Sync>");
    constexpr long kBoundKb = 100 * 1024;
    for (const auto& [format, file] : {std::pair{QStringLiteral("TXT"), text}, std::pair{QStringLiteral("XML"), xml}}) {
        const opx::test::PeakRun run =
            opx::test::peakOfCli(common + QStringList{"--no", "sync", "--format", format, "--file", file});
        EXPECT_EQ(run.code, 0) << format.toStdString();
        EXPECT_GT(run.peakKb, 0) << format.toStdString();
        EXPECT_LT(run.peakKb, kBoundKb) << format.toStdString();
        RecordProperty((format + QStringLiteral("_peak_kb")).toStdString(), static_cast<int>(run.peakKb));
        std::printf("opx-cli sync --format %s, %lld bytes: peak %ld KB\n", qPrintable(format),
                    static_cast<long long>(opx::kMaxSyncFileBytes), run.peakKb);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, CliSyncTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
