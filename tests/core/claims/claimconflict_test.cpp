// The claim editor and the position dialog against other workstations: real
// processes (opx-cli, sql_runner) bill, change and delete the rows the test
// process has loaded.
#include "core/claims/claim.h"

#include "clirun.h"
#include "core/claims/claimlist.h"
#include "core/claims/positions.h"
#include "core/data/database.h"
#include "core/patients/vsnr.h"
#include "core/store/historystore.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace opx;
using namespace opx::test;

namespace {

const QString kReloadQuestion = QStringLiteral("Neu laden? (Nein: weiter bearbeiten)");
const QString kChangedTitle = QStringLiteral("Schein geändert");
const ChooseFund kNoChoice = [] { return 0; };

// The first serial number that passes the check for a birth date "dd.mm.yyyy".
QString validSerial(const QString& dc10)
{
    const QString dc8 = dc10.right(4) + dc10.mid(3, 2) + dc10.left(2);
    for (int n = 1000; n < 10000; ++n)
        if (fncCalcVSNR(QString::number(n), dc8))
            return QString::number(n);
    return {};
}

// A practice whose claim 1001 of patient 1 and fund 5 is ready for the
// billing of November 2024 (run on 05.12.2024), with lens position 5001;
// fund position 50 of fund 5 can be added.
class ClaimConflict : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        d->t.clock.set(QDateTime(QDate(2024, 12, 5), QTime(14, 30)));
        Database& db = d->db();
        const std::pair<int, const char*> params[] = {{100, "123456"},
                                                      {264, "Kontaktlinsen Österle"},
                                                      {266, "Hauptstraße 1"},
                                                      {267, "1010"},
                                                      {268, "Wien"},
                                                      {272, "9"},
                                                      {275, "4"},
                                                      {276, "BKAUATWW"},
                                                      {277, "AT611904300234573201"},
                                                      {501, "1234567"},
                                                      {502, "57"},
                                                      {503, "ATU12345678"}};
        for (const auto& [number, value] : params)
            if (db.execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ? AND PLATZNUMMER = 0", {value, number}) == 0)
                insertRow(db, "OPX_STPAR",
                          {{"PLATZNUMMER", 0}, {"PARNR", number}, {"TYP", "G"}, {"BEZ", ""}, {"WERT", value}});
        d->ctx().params().load(db);
        d->ctx().params().put(274, "130002");
        insertFund(
            db, 5,
            {{"BEZ", "Kasse Nord"}, {"SVKASSNR", "5"}, {"SVBLNR", 3}, {"SVADRCODE", 2}, {"UIDNR", "ATU55555555"}});
        insertFundPosition(db, 50, 5, {{"TARIFNETTO", 20.0}, {"KBEZ", "Pfl"}, {"BEZ", "Pflegemittel"}});
        insertPatient(db, 1,
                      {{"PNNAME", "Adler"},
                       {"PVNAME", "Anna"},
                       {"PGEBDC10", "07.03.1961"},
                       {"PSVNR", validSerial("07.03.1961")},
                       {"PGESCH", "2"},
                       {"PSTRASSE", "Gasse 2"},
                       {"PPLZ", "1020"},
                       {"PORT", "Wien"},
                       {"KASSID", 5}});
        const QDate vdat(2024, 11, 2);
        insertClaim(db, 1001, 1, 5,
                    {{"KASSKBEZ", "K5"},
                     {"KASSBEZ", "Kasse Nord"},
                     {"VDAT", vdat},
                     {"DATBEW", vdat.addDays(1)},
                     {"DATEMP", vdat.addDays(7)},
                     {"DATABR", vdat.addDays(7)},
                     {"KZSIGN", 1},
                     {"DIAG", "Myopie"},
                     {"BEWNR", "B-77"},
                     {"TXT", "alt"},
                     {"VPNUW", 130002}});
        insertClaimPosition(db, 5001, 1001,
                            {{"POSNR", "KL01"},
                             {"KBEZ", "Linse"},
                             {"ANZ", 1},
                             {"TARIFNETTO", 10.0},
                             {"TARIFBRUTTO", 12.0},
                             {"RSPH", "-2,50"},
                             {"LSPH", "-2,25"},
                             {"KREG", "1"},
                             {"GRP", 0}});
    }

    // The real billing of fund 5 for November 2024, in another process.
    void billInAnotherProcess()
    {
        QStringList args{"--home", d->ctx().home(), "--today", "05.12.2024"};
        if (!d->tdb.url().isEmpty())
            args << "--database" << d->tdb.url();
        const CliRun run = runCli(args + QStringList{"bill", "--fund", "5", "--period", "11", "--year", "24"});
        ASSERT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    }
    // One statement at another workstation, as berta@kassa.
    void otherWorkstation(const QString& sql, const QStringList& values)
    {
        QProcess p;
        p.start(OPX_SQL_RUNNER, QStringList{d->ctx().home(), d->tdb.url(), "berta@kassa", sql} + values);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    QVariant claimValue(const QString& column)
    {
        return d->db().scalar("SELECT " + column + " FROM OPX_SCHEIN WHERE SCHEINID = 1001");
    }
    int count(const QString& table)
    {
        return d->db().scalar("SELECT COUNT(*) FROM " + table + " WHERE SCHEINID = 1001").toInt();
    }
    FakePrompter& prompter() { return d->t.prompter; }
    QString lastText() { return prompter().shown.isEmpty() ? QString() : prompter().shown.back().text; }

    std::unique_ptr<DbContext> d;
};

// Workstation A has the claim open; B bills it. Nothing A does afterwards
// opens the claim again or touches what was billed.
TEST_P(ClaimConflict, AClaimBilledMeanwhileIsNeitherSavedNorChanged)
{
    ScheinEditState s = fncScheinOpen(d->ctx(), 1001);
    ASSERT_EQ(s.kassAbrId, "0");
    s.txt = "Bitte um Rückruf";
    billInAnotherProcess();
    ASSERT_EQ(claimValue("KASSABRID").toInt(), 1000);
    const QVariant databr = claimValue("DATABR");
    const int version = claimValue("ROWVER").toInt();

    // "OK", then "No": nothing written, the typing kept for editing on.
    prompter().answers.push_back(Answer::No);
    EXPECT_FALSE(fncScheinSave(d->ctx(), s, kNoChoice));
    ASSERT_FALSE(prompter().shown.isEmpty());
    const auto& asked = prompter().shown.back();
    EXPECT_TRUE(asked.question);
    EXPECT_EQ(asked.title, kChangedTitle);
    EXPECT_TRUE(
        asked.text.startsWith("Der Schein wurde inzwischen an einem anderen Arbeitsplatz abgerechnet "
                              "(Abrechnung Nr. 1000, zuletzt von " +
                              d->db().actor() + " am "))
        << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains(" um "));
    EXPECT_TRUE(asked.text.endsWith(kReloadQuestion)) << asked.text.toStdString();
    EXPECT_EQ(s.txt, "Bitte um Rückruf");
    EXPECT_EQ(claimValue("KASSABRID").toInt(), 1000);
    EXPECT_EQ(claimValue("TXT").toString(), "alt");
    EXPECT_EQ(claimValue("DATABR"), databr);

    // Adding or removing a position, or a fund change that drops them, is refused the same way.
    const auto refused = [&](const char* what, const std::function<void()>& action) {
        SCOPED_TRACE(what);
        prompter().shown.clear();
        prompter().answers = {Answer::No};
        action();
        prompter().answers.clear();
        EXPECT_TRUE(
            lastText().startsWith("Der Schein wurde inzwischen an einem anderen Arbeitsplatz abgerechnet "
                                  "(Abrechnung Nr. 1000"))
            << lastText().toStdString();
        EXPECT_EQ(count("OPX_SCHEINPOS"), 1);
        EXPECT_EQ(claimValue("ROWVER").toInt(), version);
    };
    refused("Zufügen", [&] { EXPECT_FALSE(fncPosAdd(d->ctx(), s, 1, kNoChoice, [](int) { return 50; })); });
    refused("Entfernen", [&] {
        EXPECT_FALSE(fncScheinPosDelete(d->ctx(), s, 5001));
        EXPECT_TRUE(lastText().endsWith("Die Position wird nicht entfernt."));
    });
    insertFund(d->db(), 6);
    refused("Kassenwechsel", [&] { fncKassenwechsel(d->ctx(), s, 6, 5); });
    EXPECT_EQ(s.kassId, 5);
    // The claim list keeps it too.
    EXPECT_FALSE(fncScheinDel(d->ctx(), 1001));
    EXPECT_EQ(lastText(), "Dieser Schein ist bereits abgerechnet. Eine Entfernung ist nicht möglich!");
    EXPECT_EQ(count("OPX_SCHEIN"), 1);

    // "Yes": the editor shows the claim as billed; its typing is gone.
    prompter().shown.clear();
    prompter().answers.push_back(Answer::Yes);
    EXPECT_FALSE(fncScheinSave(d->ctx(), s, kNoChoice));
    EXPECT_EQ(s.kassAbrId, "1000");
    EXPECT_EQ(s.txt, "alt");
    EXPECT_EQ(s.stored.rowVersion, version);
    EXPECT_EQ(d->db().scalar("SELECT COUNT(*) FROM OPX_SCHEIN WHERE KASSABRID = 1000").toInt(), 1);
    EXPECT_EQ(d->db().scalar("SELECT COUNT(*) FROM OPX_KASSABR").toInt(), 1);
}

// Another workstation changes or deletes the claim or its position between
// loading and saving: nothing is written and the message names what happened
// and who did it.
TEST_P(ClaimConflict, ARowChangedOrRemovedMeanwhileIsNotOverwritten)
{
    const struct {
        const char* name;
        const char* sql;
        QStringList values;
        const char* message;  // the start of the message
        bool question;        // reload offered
        const char* diag;     // DIAG afterwards; nullptr: the claim is gone
    } cases[] = {
        {"field",
         "UPDATE OPX_SCHEIN SET DIAG = ? WHERE SCHEINID = ?",
         {"Hyperopie", "1001"},
         "Der Schein wurde inzwischen an einem anderen Arbeitsplatz geändert (zuletzt von berta@kassa am ",
         true,
         "Hyperopie"},
        {"same value",
         "UPDATE OPX_SCHEIN SET DIAG = DIAG WHERE SCHEINID = ?",
         {"1001"},
         "Der Schein wurde inzwischen an einem anderen Arbeitsplatz geändert (",
         true,
         "Myopie"},
        {"deleted",
         "DELETE FROM OPX_SCHEIN WHERE SCHEINID = ?",
         {"1001"},
         "Der Schein wurde inzwischen an einem anderen Arbeitsplatz entfernt (zuletzt von berta@kassa am ",
         false,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d->db().execute("DELETE FROM OPX_SCHEIN");
        insertClaim(d->db(), 1001, 1, 5, {{"DIAG", "Myopie"}, {"TXT", "alt"}, {"VPNUW", 130002}});
        ScheinEditState s = fncScheinOpen(d->ctx(), 1001);
        s.diag = "Astigmatismus";
        s.txt = "neu";
        otherWorkstation(c.sql, c.values);
        prompter().shown.clear();
        prompter().answers = {Answer::No};
        EXPECT_FALSE(fncScheinSave(d->ctx(), s, kNoChoice));
        prompter().answers.clear();
        ASSERT_EQ(prompter().shown.size(), 1);
        EXPECT_TRUE(lastText().startsWith(c.message)) << lastText().toStdString();
        EXPECT_EQ(prompter().shown.back().question, c.question);
        EXPECT_EQ(s.diag, "Astigmatismus");  // "No": editing goes on with the typing
        if (c.diag) {
            EXPECT_EQ(claimValue("DIAG").toString(), c.diag);
            EXPECT_EQ(claimValue("TXT").toString(), "alt");
        } else {
            EXPECT_EQ(count("OPX_SCHEIN"), 0);
        }
    }

    // The position dialog the same way.
    std::optional<ClaimPosition> loaded = fncPosRead(d->ctx(), 5001);
    ASSERT_TRUE(loaded);
    PosDetFields typed = fncPosFields(*loaded);
    typed.rsph = "-3,00";
    otherWorkstation("UPDATE OPX_SCHEINPOS SET LSPH = ? WHERE SCHEINPOSID = ?", {"-1,75", "5001"});
    prompter().shown.clear();
    prompter().answers.push_back(Answer::Yes);
    bool reloaded = false;
    EXPECT_FALSE(fncPosSave(d->ctx(), 5, typed, *loaded, &reloaded));
    EXPECT_TRUE(lastText().startsWith(
        "Die Position wurde inzwischen an einem anderen Arbeitsplatz geändert (zuletzt von berta@kassa am "))
        << lastText().toStdString();
    EXPECT_EQ(prompter().shown.back().title, "Position geändert");
    EXPECT_TRUE(lastText().endsWith(kReloadQuestion));
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(loaded->lsph, "-1,75");
    EXPECT_EQ(d->db().scalar("SELECT RSPH FROM OPX_SCHEINPOS WHERE SCHEINPOSID = 5001").toString(), "-2,50");
    // After reloading, the save goes through.
    EXPECT_TRUE(fncPosSave(d->ctx(), 5, typed, *loaded));
    EXPECT_EQ(d->db().scalar("SELECT RSPH FROM OPX_SCHEINPOS WHERE SCHEINPOSID = 5001").toString(), "-3,00");

    otherWorkstation("DELETE FROM OPX_SCHEINPOS WHERE SCHEINPOSID = ?", {"5001"});
    prompter().shown.clear();
    EXPECT_FALSE(fncPosSave(d->ctx(), 5, typed, *loaded));
    EXPECT_TRUE(lastText().startsWith(
        "Die Position wurde inzwischen an einem anderen Arbeitsplatz entfernt (zuletzt von berta@kassa am "))
        << lastText().toStdString();
    EXPECT_FALSE(prompter().shown.back().question);
}

// Two editors on one claim: the second to save is refused, the first one's
// note stays.
TEST_P(ClaimConflict, OfTwoEditorsTheSecondToSaveIsRefused)
{
    ScheinEditState first = fncScheinOpen(d->ctx(), 1001);
    ScheinEditState second = fncScheinOpen(d->ctx(), 1001);
    first.txt = "von A";
    second.txt = "von B";
    ASSERT_TRUE(fncScheinSave(d->ctx(), first, kNoChoice));
    prompter().answers.push_back(Answer::No);
    EXPECT_FALSE(fncScheinSave(d->ctx(), second, kNoChoice));
    EXPECT_TRUE(lastText().startsWith("Der Schein wurde inzwischen an einem anderen Arbeitsplatz geändert"));
    EXPECT_EQ(claimValue("TXT").toString(), "von A");
    // The first editor saves again on top of its own write.
    first.txt = "von A, ergänzt";
    prompter().shown.clear();
    EXPECT_TRUE(fncScheinSave(d->ctx(), first, kNoChoice));
    EXPECT_TRUE(prompter().shown.isEmpty()) << prompter().texts().join('\n').toStdString();
    EXPECT_EQ(claimValue("TXT").toString(), "von A, ergänzt");
}

// The editor's own writes in between (the save before adding a position, the
// group, the position dialog, the recalculation) never count as another
// workstation's; the save writes only what changed.
TEST_P(ClaimConflict, TheEditorsOwnSequenceIsNotRefused)
{
    ScheinEditState s = fncScheinOpen(d->ctx(), 1001);
    s.txt = "mit Pflegemittel";
    const std::optional<int> added = fncPosAdd(d->ctx(), s, 1, kNoChoice, [](int) { return 50; });
    ASSERT_TRUE(added);
    std::optional<ClaimPosition> loaded = fncPosRead(d->ctx(), *added);
    ASSERT_TRUE(loaded);
    PosDetFields typed = fncPosFields(*loaded);
    typed.anz = "3";
    ASSERT_TRUE(fncPosSave(d->ctx(), 5, typed, *loaded));
    fncCalc(d->ctx(), s);
    const qint64 before = HistoryStore(d->db()).lastId();
    s.bewNr = "B-78";
    ASSERT_TRUE(fncScheinSave(d->ctx(), s, kNoChoice));
    EXPECT_TRUE(prompter().texts().filter("inzwischen").isEmpty()) << prompter().texts().join('\n').toStdString();
    EXPECT_EQ(claimValue("BEWNR").toString(), "B-78");
    EXPECT_EQ(claimValue("TXT").toString(), "mit Pflegemittel");
    EXPECT_EQ(claimValue("ROWVER").toInt(), s.stored.rowVersion);
    // The last save wrote the approval number, the fund's new share and the position text, nothing else
    // (the deductible comes out as before).
    QStringList written;
    for (const HistoryRow& row : HistoryStore(d->db()).of(HistoryStore::Subject::Claim, 1001))
        if (row.histId > before)
            written << row.feld;
    written.sort();
    EXPECT_EQ(written, QStringList({"BEWNR", "KABRUTTO", "KANETTO", "POSTEXT", "TARIFBRUTTO", "TARIFNETTO"}));
}

// On a claim billed when it was loaded, the editor leaves the billing number,
// ABRVERS and the billing date alone; "Abrechnungsreset" (the number set to 0)
// is the one way back to unbilled.
TEST_P(ClaimConflict, TheBillingStateIsOnlyEverReset)
{
    d->db().execute("UPDATE OPX_SCHEIN SET KASSABRID = 17, ABRVERS = 11 WHERE SCHEINID = 1001");
    const struct {
        const char* typed;  // the billing number field as the save finds it
        int kassabrid, abrvers;
        QDate databr;
    } cases[] = {
        {"17", 17, 11, QDate(2024, 11, 9)},
        {"4711", 17, 11, QDate(2024, 11, 9)},  // never typed in
        {"0", 0, 11, QDate(2024, 11, 30)},     // reset: the billing date follows the dates again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ScheinEditState s = fncScheinOpen(d->ctx(), 1001);
        s.vdat = QDate(2024, 11, 30);
        s.kassAbrId = c.typed;
        ASSERT_TRUE(fncScheinSave(d->ctx(), s, kNoChoice)) << prompter().texts().join('\n').toStdString();
        EXPECT_EQ(claimValue("VDAT").toDate(), QDate(2024, 11, 30));
        EXPECT_EQ(claimValue("KASSABRID").toInt(), c.kassabrid);
        EXPECT_EQ(claimValue("ABRVERS").toInt(), c.abrvers);
        EXPECT_EQ(claimValue("DATABR").toDate(), c.databr);
        d->db().execute("UPDATE OPX_SCHEIN SET VDAT = ? WHERE SCHEINID = 1001", {QDate(2024, 11, 2)});
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ClaimConflict, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
