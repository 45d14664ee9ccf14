#include "clirun.h"
#include "core/common/codepage.h"
#include "core/data/database.h"
#include "dbtest.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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

class CliSyncTest : public opx::test::BackendTest {};

// One synchronisation each: the patient and the claim it made are printed;
// the questions are answered by --yes/--no, the merge dialog by --merge and
// the fund selection by --fund.
TEST_P(CliSyncTest, SynchronisesWithTheAnswersGiven)
{
    QTemporaryDir tmp;
    const QString home = tmp.filePath("OPX");
    opx::test::TestDatabase tdb(GetParam(), home + "/opx.mdb");
    QStringList common = {"--home", home};
    if (!tdb.url().isEmpty())
        common << "--database" << tdb.url();
    ASSERT_EQ(runCli(common + QStringList{"init"}).code, 0);
    ASSERT_EQ(runCli(common + QStringList{"param", "set", "254", "1"}).code, 0);
    {
        auto db = tdb.open(false);
        opx::test::insertFund(*db, 1005, {{"EXTID", "XY"}});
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
        auto db = tdb.open(false);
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
        auto db = tdb.open(false);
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
    EXPECT_EQ(tdb.open(false)->scalar("SELECT PNNAME FROM OPX_PAT WHERE PID = ?", {xmlIds[0].toInt()}).toString(),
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

INSTANTIATE_TEST_SUITE_P(Backends, CliSyncTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
