/*
 * Tests the administration functions: fncResetBewegungsdaten and adminPasswordMatches. The reset
 * first offers a backup, then deletes patients, claims, claim positions and billings while keeping
 * master data and parameters. It also moves some key sequences back and reports success. The reset
 * tests run once per database backend through BackendTest. DbContext gives the database, the
 * context and a fake prompter whose queued answers reply to the backup question and whose shown
 * messages are checked. fillMovementData sets up rows and sequence maxima, so the tests can see
 * which tables empty and which sequences move.
 */
#include "core/shell/admin.h"

#include "core/data/backup.h"
#include "core/data/keys.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace opx;
using opx::test::DbContext;

namespace {

const QString kOfferText = "Soll vor dem Zurücksetzen der Bewegungsdaten eine Datensicherung angelegt werden?";

int rows(Database& db, const QString& table)
{
    return db.scalar("SELECT COUNT(*) FROM " + table).toInt();
}

int maxKey(Database& db, const QString& code)
{
    // The sequence's highest key. toInt makes a missing row read as 0.
    return db.scalar("SELECT MAXKEY FROM OPX_STSEQ WHERE CODE = ?", {code}).toInt();
}

// Two patients with claims, positions and a billing, beside master data.
void fillMovementData(Database& db)
{
    // One fund and one diagnosis stand for the master data that must survive, and claim 1000
    // points at billing 1000.
    test::insertFund(db, 11);
    test::insertRow(db, "OPX_STDIAG", {{"DIAGID", 1000}, {"BEZ", "Myopie"}, {"FLGNR", 1}});
    test::insertPatient(db, 1000, {{"PNNAME", "O'Brien"}});
    test::insertPatient(db, 1001, {{"PNNAME", "Müller"}});
    test::insertClaim(db, 1000, 1000, 11, {{"KASSABRID", 1000}});
    test::insertClaim(db, 1001, 1001, 11);
    test::insertClaimPosition(db, 1000, 1000);
    test::insertClaimPosition(db, 1001, 1000);
    test::insertClaimPosition(db, 1002, 1001);
    test::insertRow(
        db, "OPX_KASSABR",
        {{"KASSABRID", 1000}, {"KASSID", 11}, {"DATUM", QDate(2024, 4, 1)}, {"SUMBRUTTO", 10.0}, {"STORNO", 0}});
    // Each sequence's maximum is set to the highest key used, so the checks after a reset show
    // which sequences were moved back.
    const std::pair<const char*, int> sequences[] = {{"PID", 1001},       {"SCHEINID", 1001}, {"SCHEINPOSID", 1002},
                                                     {"KASSABRID", 1000}, {"KASSID", 99900},  {"DIAGID", 1000}};
    for (const auto& [code, key] : sequences)
        db.execute("UPDATE OPX_STSEQ SET MAXKEY = ? WHERE CODE = ?", {key, QString::fromLatin1(code)});
}

class AdminTest : public opx::test::BackendTest {};

TEST_P(AdminTest, ResetEmptiesMovementDataAndKeepsMasterData)
{
    DbContext d(GetParam());
    Database& db = d.db();
    fillMovementData(db);
    const int parameters = rows(db, "OPX_STPAR");

    d.t.prompter.answer(Answer::No);  // no backup first
    EXPECT_TRUE(fncResetBewegungsdaten(d.ctx()));

    for (const char* table : {"OPX_PAT", "OPX_SCHEIN", "OPX_SCHEINPOS", "OPX_KASSABR"})
        EXPECT_EQ(rows(db, table), 0) << table;
    EXPECT_EQ(rows(db, "OPX_STKASS"), 1);
    EXPECT_EQ(rows(db, "OPX_STDIAG"), 1);
    EXPECT_EQ(rows(db, "OPX_STPAR"), parameters);
    // The patient, fund, diagnosis and billing sequences keep their maxima although the patient
    // and billing rows are gone. The claim-position sequence drops from 1002 to 1000, and the next
    // claim is 1001 again.
    EXPECT_EQ(maxKey(db, "PID"), 1001);
    EXPECT_EQ(maxKey(db, "KASSID"), 99900);
    EXPECT_EQ(maxKey(db, "DIAGID"), 1000);
    EXPECT_EQ(maxKey(db, "KASSABRID"), 1000);
    EXPECT_EQ(maxKey(db, "SCHEINPOSID"), 1000);
    EXPECT_EQ(fncSeqNextVal(d.ctx(), "SCHEINID"), 1001);

    // Exactly the backup question and the success note. unanswered 0 means the queued No was used
    // up.
    ASSERT_EQ(d.t.prompter.shown.size(), 2);
    EXPECT_EQ(d.t.prompter.shown[0].text, kOfferText);
    EXPECT_EQ(d.t.prompter.shown[1].icon, MsgIcon::Information);
    EXPECT_EQ(d.t.prompter.shown[1].title, "Hinweis");
    EXPECT_EQ(d.t.prompter.shown[1].text, "Die Bewegungsdaten wurden zurückgesetzt!");
    EXPECT_EQ(d.t.prompter.unanswered, 0);
}

// An empty database, even one whose claim sequence was never drawn, still
// gets the box, and the next claim is 1001.
TEST_P(AdminTest, ResetOfAnEmptyDatabase)
{
    DbContext d(GetParam());
    // Removing the claim sequence's row must not make the reset fail.
    d.db().execute("DELETE FROM OPX_STSEQ WHERE CODE = 'SCHEINID'");
    d.t.prompter.answer(Answer::No);
    EXPECT_TRUE(fncResetBewegungsdaten(d.ctx()));
    EXPECT_EQ(d.t.prompter.texts(), QStringList({kOfferText, "Die Bewegungsdaten wurden zurückgesetzt!"}));
    EXPECT_EQ(fncSeqNextVal(d.ctx(), "SCHEINID"), 1001);
}

// The last step failing takes back every delete before it, and no success is shown.
TEST_P(AdminTest, AFailedStepLeavesEverythingAsItWas)
{
    DbContext d(GetParam());
    Database& db = d.db();
    fillMovementData(db);
    // Dropping the sequence table makes the sequence step fail after the deletes have run.
    db.execute("DROP TABLE OPX_STSEQ");

    d.t.prompter.answer(Answer::No);
    EXPECT_FALSE(fncResetBewegungsdaten(d.ctx()));

    EXPECT_EQ(rows(db, "OPX_PAT"), 2);
    EXPECT_EQ(rows(db, "OPX_SCHEIN"), 2);
    EXPECT_EQ(rows(db, "OPX_SCHEINPOS"), 3);
    EXPECT_EQ(rows(db, "OPX_KASSABR"), 1);
    ASSERT_EQ(d.t.prompter.shown.size(), 2);
    // The second message is the general failure text, and the log entry names
    // frmStAdmin/sfReset_Click.
    EXPECT_TRUE(d.t.prompter.shown[1].text.startsWith("Die angeforderte Funktion kann nicht ausgeführt werden"))
        << d.t.prompter.shown[1].text.toStdString();
    QFile log(d.ctx().errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("frmStAdmin/sfReset_Click"));
}

// The backup offered first: No resets at once; Yes writes the backup, and a
// backup that fails stops the reset with the data as they were.
TEST_P(AdminTest, BackupOfferedBeforeTheReset)
{
    const struct {
        const char* name;
        Answer answer;
        bool backupFails;
        bool reset;
    } cases[] = {
        {"no backup", Answer::No, false, true},
        {"backup written", Answer::Yes, false, true},
        {"backup failed", Answer::Yes, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DbContext d(GetParam());
        fillMovementData(d.db());
        if (c.backupFails) {
            // A file where the backup folder should be made.
            QFile blocker(backupFolder(d.ctx()));
            // A file held at that path keeps the backup folder from being made, so writing the
            // backup fails.
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        d.t.prompter.answer(c.answer);

        EXPECT_EQ(fncResetBewegungsdaten(d.ctx()), c.reset);

        EXPECT_EQ(rows(d.db(), "OPX_PAT"), c.reset ? 0 : 2);
        EXPECT_EQ(d.t.prompter.shown.first().text, kOfferText);
        EXPECT_EQ(d.t.prompter.texts().contains("Die Bewegungsdaten wurden zurückgesetzt!"), c.reset);
        const QStringList backups = QDir(backupFolder(d.ctx())).entryList(QDir::Files);
        // Only a written backup leaves a file, and that file carries the wanted schema version.
        if (c.answer == Answer::Yes && !c.backupFails) {
            ASSERT_EQ(backups.size(), 1);
            // The backup holds the data as they were before the reset.
            const QString file = QDir(backupFolder(d.ctx())).filePath(backups.first());
            EXPECT_EQ(backupSchemaVersion(programDbTarget(d.ctx()), file), kSchemaVersionWanted);
        } else {
            EXPECT_TRUE(backups.isEmpty());
        }
    }
}

// The administrator's password lives in the settings store, never in a table
// the history records: set, used to open the administration and reset there,
// nothing of it reaches OPX_HIST (nor, on SQLite, the database file).
TEST_P(AdminTest, TheHistoryNeverHoldsTheAdminPassword)
{
    DbContext d(GetParam());
    Database& db = d.db();
    fillMovementData(db);
    // A password with a digit, a hyphen and an umlaut. Its first six characters serve as the
    // search text.
    const QString password = QStringLiteral("Kennw0rt-Ä7x");
    d.ctx().setSetting(setting::AdminPassword, password);
    ASSERT_TRUE(adminPasswordMatches(d.ctx(), password));
    d.t.prompter.answer(Answer::No);  // no backup first
    ASSERT_TRUE(fncResetBewegungsdaten(d.ctx()));
    ASSERT_GT(rows(db, "OPX_HIST"), 0);

    // The pattern is searched in each text column of OPX_HIST that the query names.
    const QString pattern = "%" + password.left(6) + "%";
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM OPX_HIST WHERE BENUTZER LIKE ? OR AKTION LIKE ? OR TABELLE LIKE ? OR "
                        "FELD LIKE ? OR ALT LIKE ? OR NEU LIKE ?",
                        {pattern, pattern, pattern, pattern, pattern, pattern})
                  .toInt(),
              0);
    if (GetParam() == Backend::SQLite) {
        // The connection is closed first, then the raw file bytes are searched in two encodings.
        d.ctx().closeDb();
        QFile file(d.ctx().databasePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(password.left(6).toUtf8()));
        EXPECT_FALSE(bytes.contains(password.left(6).toLatin1()));
    }
}

// Runs each TEST_P once per backend from testBackends, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, AdminTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

TEST(AdminPassword, OnlyTheSetPasswordOpens)
{
    test::TestContext t;
    const struct {
        QString typed;
        bool opens;
    } delivered[] = {{"mzt", true}, {"MZT", false}, {"mzt ", false}, {"", false}, {"mz", false}};
    for (const auto& c : delivered)
        EXPECT_EQ(adminPasswordMatches(t.ctx, c.typed), c.opens) << c.typed.toStdString();

    // A quote, an underscore and a percent sign must match as plain characters.
    t.ctx.setSetting(setting::AdminPassword, "Geh'heim_%");
    EXPECT_TRUE(adminPasswordMatches(t.ctx, "Geh'heim_%"));
    EXPECT_FALSE(adminPasswordMatches(t.ctx, "mzt"));
    // A password set empty never lets a closed password window through.
    t.ctx.setSetting(setting::AdminPassword, "");
    EXPECT_FALSE(adminPasswordMatches(t.ctx, ""));
}

}  // namespace
