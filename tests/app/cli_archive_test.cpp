/*
 * Runs opx-cli's archive command against each database backend. SetUp stores fund 1 ("GKK"),
 * patient 1 and claims 10 and 11, which are tied to billing 1000 and its billing file. It also
 * stores a placeholder 1001 and writes that billing file as four 130-byte lines. One test walks
 * through list, copy with and without the envelope, elda and remove. The other feeds the command
 * wrong arguments and a vanished billing file.
 */
#include "clirun.h"
#include "core/data/params.h"
#include "core/store/billingstore.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

using namespace opx;
using namespace opx::test;

// Pads to 128 bytes; with the "\r\n" added by SetUp, each line of the file is 130 bytes long.
QByteArray record(const QByteArray& start)
{
    return start.leftJustified(128, ' ');
}

class CliArchive : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // When the backend is skipped, SetUp stops before d is created.
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        Database& db = d->db();
        insertFund(db, 1, {{"KBEZ", "GKK"}});
        insertPatient(db, 1);
        insertClaim(db, 10, 1, 1, {{"KASSABRID", 1000}});
        insertClaim(db, 11, 1, 1, {{"KASSABRID", 1000}});
        BillingStore(db).store({1000, 1, QDate(2024, 7, 3), "Kassenrechnung Kasse 1 Nr. KA1000", 1234.5, "dhh_1000.vs",
                                "HH1-KA1000.dat", 0});
        // The placeholder 1001 is counted as no billing: BadInput expects remove 1001 to say it
        // does not exist.
        BillingStore(db).insertPlaceholder(1001, 1, QDate(2024, 7, 4));
        QDir().mkpath(d->ctx().billingFolder());
        QFile f(QDir(d->ctx().billingFolder()).filePath("HH1-KA1000.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray prefix = "11112345601240600001";
        // Four lines: an opening record, two records that start with the claim prefix, and a
        // closing record.
        content = record("00ELDA") + "\r\n" + record(prefix + "00") + "\r\n" + record(prefix + "99") + "\r\n" +
                  record("99ELDA") + "\r\n";
        f.write(content);
    }
    CliRun run(const QStringList& args)
    {
        // The database URL is passed only when the test database has one.
        QStringList all = {"--home", d->ctx().home()};
        if (!d->tdb.url().isEmpty())
            all << "--database" << d->tdb.url();
        return runCli(all + args);
    }

    std::unique_ptr<DbContext> d;
    QByteArray content;
};

TEST_P(CliArchive, ListCopyEldaAndRemove)
{
    CliRun r = run({"archive", "list"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The column that reads 2 is the number of claims whose KASSABRID is 1000, and the amount is
    // shown with two decimals.
    EXPECT_EQ(r.out, "1000\tGKK\t06/24\t03.07.2024\t2\t1234.50\n");

    const QString to = d->t.file("stick");
    QDir().mkpath(to);
    r = run({"archive", "copy", "1000", "--to", to});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QDir(to).filePath("HH1-KA1000.dat") + "\n");
    QFile copy(QDir(to).filePath("HH1-KA1000.dat"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Without --envelope, only the middle two lines are copied: offset 130, length 260, which
    // leaves out the first and last 130-byte records.
    EXPECT_EQ(copy.readAll(), content.mid(130, 2 * 130));
    copy.close();
    r = run({"archive", "copy", "1000", "--envelope", "--to", to});
    EXPECT_EQ(r.code, 0);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), content);

    const QString elda = d->t.file("elda");
    QDir().mkpath(elda);
    // Parameter 203 is set to the folder into which the elda subcommand is then expected to place
    // the billing file.
    ASSERT_TRUE(fncParSet(d->ctx(), 203, elda));
    r = run({"archive", "elda", "1000"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(elda).filePath("HH1-KA1000.dat")));

    // Without --yes the question is answered No.
    r = run({"archive", "remove", "1000"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Soll diese Abrechnung wirklich entfernt werden?"));
    r = run({"--yes", "archive", "remove", "1000"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Abrechnung 1000 entfernt, 2 Scheine wieder offen\n");
    // Removal sets KASSABRID back to 0 on both claims, so the billing no longer lists.
    EXPECT_EQ(d->db().scalar("SELECT COUNT(*) FROM OPX_SCHEIN WHERE KASSABRID = 0").toInt(), 2);
    EXPECT_EQ(run({"archive", "list"}).out, "");
}

TEST_P(CliArchive, BadInput)
{
    const struct {
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        {{"archive"}, 2, ""},
        {{"archive", "list", "x"}, 2, ""},
        {{"archive", "copy", "1000"}, 2, ""},
        {{"archive", "copy", "1000", "--to"}, 2, ""},
        {{"archive", "drop", "1000"}, 2, ""},
        {{"archive", "remove", "1001"}, 1, "Hinweis: Die Abrechnung Nr. 1001 gibt es nicht.\n"},
        {{"archive", "elda", "abc"}, 1, "Hinweis: Die Abrechnung Nr. abc gibt es nicht.\n"},
        {{"archive", "copy", "1000", "--to", "/nicht/da"},
         1,
         "Hinweis: Das Verzeichnis '/nicht/da' existiert nicht!\n"},
    };
    // Usage errors give code 2, and their message is left unchecked. Only the cases with code 1
    // compare stderr exactly.
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        if (c.code == 1) {
            EXPECT_EQ(r.err, c.err) << c.args.join(' ').toStdString();
        }
    }
    // A vanished billing file.
    QFile::remove(QDir(d->ctx().billingFolder()).filePath("HH1-KA1000.dat"));
    const QString to = d->t.file("stick");
    QDir().mkpath(to);
    // The copy fails, nothing lands in the target folder, and both claims stay tied to billing
    // 1000.
    const CliRun r = run({"archive", "copy", "1000", "--to", to});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.endsWith("HH1-KA1000.dat' nicht vorhanden!\n")) << r.err.toStdString();
    EXPECT_TRUE(QDir(to).isEmpty());
    EXPECT_EQ(d->db().scalar("SELECT COUNT(*) FROM OPX_SCHEIN WHERE KASSABRID = 1000").toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, CliArchive, ::testing::ValuesIn(testBackends()), backendName);

}  // namespace
