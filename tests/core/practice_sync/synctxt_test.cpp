/*
 * Tests the synchronisation driven by the practice system's text file. syncTxtData takes the
 * file's bytes, reads them as Windows-1252 or UTF-8 "Key=value" lines, and writes patient, fund
 * and claim rows. fncSyncTXT first checks open windows, the mode parameter and the file on disk
 * before it reads anything. SyncTxtTest runs every case against each backend that testBackends
 * lists: SetUp opens a DbContext, seeds funds 1005 and 1006, and sets parameter 254 to mode 1.
 * FakeHost returns choices fixed in advance and records what the sync reported, and the prompter
 * answers questions and records each message. Each test then reads the stored columns back through
 * pat, claim and count.
 */
#include "core/common/codepage.h"
#include "core/data/params.h"
#include "core/practice_sync/sync.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace opx;
using opx::test::DbContext;
using opx::test::insertClaim;
using opx::test::insertFund;
using opx::test::insertFundPosition;
using opx::test::insertPatient;

namespace {

// The program around the synchronisation, with the choices given in advance.
struct FakeHost : SyncHost {
    // Every status text in the order it was reported; some tests compare the whole list.
    QStringList statuses;
    // Returned by otherWindowsOpen; setting it makes fncSyncTXT stop with a beep and a status line
    // before it reads the file.
    bool windowsOpen = false;
    int beeps = 0;
    // The KASSID that chooseFund returns; 0 means no fund was picked, and the patient then keeps
    // the fund he had.
    int fundChoice = 0;
    // Counts calls to chooseFund, so a test can show that a code already learnt is not asked about
    // again.
    int fundAsked = 0;
    // The PID the merge dialog returns; a PID that is not among the candidates makes the sync
    // create a new patient.
    int patientChoice = 0;
    QString mergeInfo;
    std::vector<PatientStore::ListRow> candidates;
    // The claim ids passed to reloadClaimList, in call order.
    std::vector<int> reloads;

    void status(const QString& text) override { statuses << text; }
    bool otherWindowsOpen() const override { return windowsOpen; }
    void beep() override { ++beeps; }
    // Stores the dialog text and the candidate rows for later assertions, then returns the preset
    // choice.
    int choosePatient(const QString& info, const std::vector<PatientStore::ListRow>& rows) override
    {
        mergeInfo = info;
        candidates = rows;
        return patientChoice;
    }
    int chooseFund() override
    {
        ++fundAsked;
        return fundChoice;
    }
    void reloadClaimList(int scheinId) override { reloads.push_back(scheinId); }
};

// %1 takes surname and given name joined by one space, e.g. "Neu Name".
const QString kNewClaimQuestion = QStringLiteral("Soll ein neuer Schein für '%1' angelegt werden?");

class SyncTxtTest : public opx::test::BackendTest {
protected:
    // A backend that is not available is skipped before the DbContext is built, so d stays empty
    // for that backend.
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        d = std::make_unique<DbContext>(GetParam());
        // Mode 1 creates an unknown patient without asking; other tests show mode 2 asks first and
        // mode 0 turns the sync off.
        setMode(1);
        // Fund 1005 knows the practice system's code XY and positions 7 and 8.
        insertFund(db(), 1005, {{"EXTID", "XY"}});
        // A code list with a blank after the comma, used to show that "Q2" is still found inside
        // it.
        insertFund(db(), 1006, {{"EXTID", "Q1, Q2"}});
        // Both positions belong to fund 1005; their KBEZ texts make up the claim's POSTEXT, e.g.
        // "2 x Pflege,1 x KL weich".
        insertFundPosition(db(), 71, 1005, {{"EXTID", "KL-R"}, {"KBEZ", "KL weich"}, {"GRP", 1}});
        insertFundPosition(db(), 72, 1005, {{"EXTID", "PFL"}, {"KBEZ", "Pflege"}, {"GRP", 1}});
    }

    Database& db() { return d->db(); }
    AppContext& ctx() { return d->ctx(); }
    opx::test::FakePrompter& prompter() { return d->t.prompter; }

    // Writes parameter 254, then reloads the context's parameters from the database so the sync
    // reads the new mode.
    void setMode(int mode)
    {
        fncParSet(ctx(), 254, QString::number(mode));
        ctx().params().load(db());
    }

    // Encodes the text as Windows-1252, the way the practice system writes it. The path is not
    // read; it only shows up in the status line "Sync über File /tmp/zorsync.txt ...".
    SyncOutcome sync(const QString& text)
    {
        return syncTxtData(ctx(), host, QStringLiteral("/tmp/zorsync.txt"), toCp1252(text));
    }

    // The column name is spliced into the SQL text while the PID is bound, so only the literal
    // column names the tests pass are used.
    QVariant pat(int pid, const char* column)
    {
        return db().scalar(QStringLiteral("SELECT %1 FROM OPX_PAT WHERE PID = ?").arg(QLatin1String(column)), {pid});
    }
    QVariant claim(int scheinId, const char* column)
    {
        return db().scalar(QStringLiteral("SELECT %1 FROM OPX_SCHEIN WHERE SCHEINID = ?").arg(QLatin1String(column)),
                           {scheinId});
    }
    // Runs a single-value query and converts its result to int, e.g. a COUNT(*).
    int count(const QString& sql, const QVariantList& values = {}) { return db().scalar(sql, values).toInt(); }

    std::unique_ptr<DbContext> d;
    FakeHost host;
};

// Kunde fields are separated by "|". The expected columns map field 0 to surname, 1 to given name,
// 3 to birth date (yyyymmdd shown as dd.mm.yyyy), 5 to street and on through 11 to title.
// Kasse=XY|2|1 selects fund 1005 via code XY, with SVKATNR 2 and REZGEBFREI 1. Schein gives the
// external id, two dates and the diagnosis.
const QString kFullFile = QStringLiteral(
    "Version=15\r\n"
    "ID=H-4711\r\n"
    "Kunde=O'Brien-Müller|Zoë 100%_||19800315|Weiblich|Hauptstraße 1|1010|Wien|01 234|1234|DEU|Dr.\r\n"
    "Versicherter=Müller|Hans||19550101|M|x|x|x|x|5678|Firma & Co||DI\r\n"
    "Kasse=XY|2|1\r\n"
    "BrilleR=Sph:+1,25|Zyl:-0,50\r\n"
    "BrilleL=Sph:+1,00\r\n"
    "RefraktionR=+1,25|-0,50|90\r\n"
    "RefraktionL=\r\n"
    "KeratoRefR=7,80|7,60\r\n"
    "KeratCLL=8,10\r\n"
    "Schein=815|20241201|20241203|H52.1\r\n"
    "ScheinPosL=PFL|2\r\n"
    "ScheinPosR=KL-R|\r\n");

// A Yes to the claim question creates the patient, the claim and the positions in one run.
TEST_P(SyncTxtTest, ANewPatientWithFundClaimAndPositions)
{
    prompter().answers = {Answer::Yes};
    const SyncOutcome out = sync(kFullFile);
    // On failure the message lists every prompt text, which shows where the sync stopped.
    ASSERT_TRUE(out.completed) << prompter().texts().join("\n").toStdString();
    ASSERT_NE(out.pid, 0);
    ASSERT_NE(out.scheinId, 0);
    const int pid = out.pid;

    // In EXTINFO, glasses values keep their "|", refraction and keratometry values turn "|" into
    // ", ", and the left and right eye are joined by two tabs. A key missing from the file, such
    // as KeratoRefL, leaves its side empty.
    const std::pair<const char*, QVariant> expected[] = {
        {"EXTID", "H-4711"},
        {"PNNAME", "O'Brien-Müller"},
        {"PVNAME", "Zoë 100%_"},
        {"PGEBDC10", "15.03.1980"},
        {"PGESCH", "2"},
        {"PSTRASSE", "Hauptstraße 1"},
        {"PPLZ", "1010"},
        {"PORT", "Wien"},
        {"PTEL", "01 234"},
        {"PSVNR", "1234"},
        {"PLAND", "DEU"},
        {"PTITEL", "Dr."},
        {"VNNAME", "Müller"},
        {"VVNAME", "Hans"},
        {"VGEBDC10", "01.01.1955"},
        {"VSVNR", "5678"},
        {"VDIEGEB", "Firma & Co"},
        {"VTITEL", "DI"},
        {"KASSID", 1005},
        {"SVKATNR", 2},
        {"REZGEBFREI", 1},
        {"KZNOSB", 1},
        {"BRILLER", "Sph:+1,25|Zyl:-0,50"},
        {"BRILLEL", "Sph:+1,00"},
        {"REFRAKTIONR", "+1,25|-0,50|90"},
        {"REFRAKTIONL", ""},
        {"KERATOREFR", "7,80|7,60"},
        {"KERATCLL", "8,10"},
        {"EXTINFO",
         "Brille R: Sph:+1,25|Zyl:-0,50\t\t Brille L: Sph:+1,00\r\n"
         "Refraktion R: +1,25, -0,50, 90\t\t Refraktion L: \r\n"
         "KeratoRef R: 7,80, 7,60\t\t KeratoRef L: \r\n"
         "KeratCL R: \t\t KeratCL L: 8,10\r\n"},
    };
    for (const auto& [column, value] : expected)
        EXPECT_EQ(pat(pid, column).toString(), value.toString()) << column;
    // DATANL is expected to be 2024-12-05, the same date a later test calls today.
    EXPECT_EQ(pat(pid, "DATANL").toDate(), QDate(2024, 12, 5));

    // The claim: unbilled, the file's claim fields, both positions.
    const int scheinId = out.scheinId;
    EXPECT_EQ(claim(scheinId, "PID").toInt(), pid);
    EXPECT_EQ(claim(scheinId, "KASSID").toInt(), 1005);
    // KASSABRID 0 is what marks the claim as not yet billed.
    EXPECT_EQ(claim(scheinId, "KASSABRID").toInt(), 0);
    EXPECT_EQ(claim(scheinId, "EXTID").toString(), "815");
    EXPECT_EQ(claim(scheinId, "VDAT").toDate(), QDate(2024, 12, 1));
    EXPECT_EQ(claim(scheinId, "DATBEW").toDate(), QDate(2024, 12, 3));
    EXPECT_EQ(claim(scheinId, "DIAG").toString(), "H52.1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_SCHEINPOS WHERE SCHEINID = ?", {scheinId}), 2);
    // ScheinPosL=PFL|2 matches fund position 72 and stores a quantity of 2; the empty count of
    // KL-R is expected to show as "1 x".
    EXPECT_EQ(count("SELECT ANZ FROM OPX_SCHEINPOS WHERE SCHEINID = ? AND KASSLEISTID = 72", {scheinId}), 2);
    EXPECT_EQ(claim(scheinId, "POSTEXT").toString(), "2 x Pflege,1 x KL weich");

    // The question named the patient; the list was shown on the new claim.
    ASSERT_EQ(prompter().shown.size(), 1u);
    EXPECT_EQ(prompter().shown[0].text, kNewClaimQuestion.arg("O'Brien-Müller Zoë 100%_"));
    EXPECT_EQ(prompter().shown[0].title, "Ihre Wahl ...");
    // The claim list is reloaded once, for the new claim.
    EXPECT_EQ(host.reloads, std::vector<int>{scheinId});
    EXPECT_EQ(host.statuses,
              QStringList({"Sync über File /tmp/zorsync.txt ...", "Lade Scheinliste ...", "Sync fertig."}));
}

// Each case gets its own patient whose KERATOREFR holds "alt", so the test can see whether the
// version lets the file overwrite keratometry.
TEST_P(SyncTxtTest, VersionsDecideKeratometryCountryAndTitles)
{
    struct Case {
        const char* version;
        const char* land;
        const char* keratoR;  // after the sync; "alt" was stored before
        const char* titel;
        const char* vtitel;
    };
    // Versions 12 and no version keep "alt" and write no titles. 13 stores keratometry and AUT
    // even though the file says DEU. 15 stores keratometry, the country from the file and both
    // titles.
    const Case cases[] = {
        {"12", "DEU", "alt", "", ""},
        {"13", "AUT", "7,8", "", ""},
        {"15", "DEU", "7,8", "Mag.", "DI"},
        {"", "DEU", "alt", "", ""},
    };
    // Starting at 600 and incrementing gives each case its own PID and EXTID (V601 to V604), so
    // the cases do not share a patient.
    int pid = 600;
    for (const Case& c : cases) {
        ++pid;
        insertPatient(db(), pid, {{"EXTID", QStringLiteral("V%1").arg(pid)}, {"KERATOREFR", "alt"}, {"PTITEL", ""}});
        prompter().answers = {Answer::No};
        // An empty version leaves the Version line out entirely instead of writing "Version=".
        const QString file =
            (QString::fromLatin1(c.version).isEmpty() ? QString() : QStringLiteral("Version=%1\r\n").arg(c.version)) +
            QStringLiteral(
                "ID=V%1\r\nKunde=Huber|Eva||19900101|W|||||9999|DEU|Mag.\r\n"
                "Versicherter=Huber|Karl||19600101||||||1111|||DI\r\nKeratoRefR=7,8\r\n")
                .arg(pid);
        ASSERT_TRUE(sync(file).completed) << c.version;
        EXPECT_EQ(pat(pid, "PLAND").toString(), c.land) << c.version;
        EXPECT_EQ(pat(pid, "KERATOREFR").toString(), c.keratoR) << c.version;
        EXPECT_EQ(pat(pid, "PTITEL").toString(), c.titel) << c.version;
        EXPECT_EQ(pat(pid, "VTITEL").toString(), c.vtitel) << c.version;
    }
}

// Patient 501 starts on fund 1006, so the move to 1005 shows the fund chosen for the unknown code
// was stored.
TEST_P(SyncTxtTest, AnUnknownFundCodeIsLearntByTheFundPicked)
{
    insertPatient(db(), 501, {{"EXTID", "P1"}, {"KASSID", 1006}});
    host.fundChoice = 1005;
    prompter().answers = {Answer::No};
    ASSERT_TRUE(sync("ID=P1\r\nKasse=ABC|0|\r\n").completed);
    ASSERT_GE(prompter().shown.size(), 1u);
    EXPECT_EQ(prompter().shown[0].title, "Achtung");
    EXPECT_EQ(prompter().shown[0].text,
              "Der Kassencode 'ABC' dieses Patienten ist in OPX noch keiner CL-Kasse "
              "zugeordnet!\n\nBitte wählen Sie die entsprechende Kasse!");
    // The picked fund learns the code: "ABC" is appended to its list after a comma.
    EXPECT_EQ(db().scalar("SELECT EXTID FROM OPX_STKASS WHERE KASSID = 1005").toString(), "XY,ABC");
    EXPECT_EQ(pat(501, "KASSID").toInt(), 1005);
    EXPECT_EQ(pat(501, "SVKATNR").toInt(), 1);

    // The next synchronisation with the code finds the fund without asking;
    // a code in a list with blanks is found too.
    prompter().shown.clear();
    prompter().answers = {Answer::No};
    ASSERT_TRUE(sync("ID=P1\r\nKasse=ABC|3|0\r\n").completed);
    // The second run finds ABC by itself: chooseFund is still counted once, and only the claim
    // question was shown.
    EXPECT_EQ(host.fundAsked, 1);
    EXPECT_EQ(prompter().shown.size(), 1u);
    prompter().answers = {Answer::No};
    ASSERT_TRUE(sync("ID=P1\r\nKasse=Q2\r\n").completed);
    EXPECT_EQ(pat(501, "KASSID").toInt(), 1006);

    // No fund picked: the patient keeps his fund. A list that would grow
    // beyond 50 characters stays as it is.
    host.fundChoice = 0;
    prompter().answers = {Answer::No};
    ASSERT_TRUE(sync("ID=P1\r\nKasse=NEU\r\n").completed);
    EXPECT_EQ(pat(501, "KASSID").toInt(), 1006);
    // 48 characters plus ",LONG" would reach 53, above the 50-character limit the test names, so
    // the list stays unchanged while the patient still moves to 1005.
    db().execute("UPDATE OPX_STKASS SET EXTID = ? WHERE KASSID = 1005", {QString(48, 'X')});
    host.fundChoice = 1005;
    prompter().answers = {Answer::No};
    ASSERT_TRUE(sync("ID=P1\r\nKasse=LONG\r\n").completed);
    EXPECT_EQ(db().scalar("SELECT EXTID FROM OPX_STKASS WHERE KASSID = 1005").toString(), QString(48, 'X'));
    EXPECT_EQ(pat(501, "KASSID").toInt(), 1005);
}

// The patient starts with values that the file leaves out, to show that a sync clears them instead
// of keeping them.
TEST_P(SyncTxtTest, AKnownPatientIsOverwrittenAndTheClaimQuestionDecides)
{
    insertPatient(db(), 501,
                  {{"EXTID", "P1"},
                   {"BRILLER", "alt R"},
                   {"BRILLEL", "alt L"},
                   {"VNNAME", "Alt"},
                   {"KASSID", 1005},
                   {"EXTINFO", "alt"}});
    // No: the patient is updated, no claim.
    prompter().answers = {Answer::No};
    SyncOutcome out = sync("ID=P1\r\nKunde=Neu|Name\r\n");
    ASSERT_TRUE(out.completed);
    EXPECT_EQ(out.pid, 501);
    EXPECT_EQ(out.scheinId, 0);
    EXPECT_EQ(pat(501, "PNNAME").toString(), "Neu");
    // Keys missing from the file empty their columns; EXTINFO even becomes NULL.
    EXPECT_EQ(pat(501, "BRILLER").toString(), "");
    EXPECT_EQ(pat(501, "BRILLEL").toString(), "");
    EXPECT_EQ(pat(501, "VNNAME").toString(), "");
    EXPECT_TRUE(pat(501, "EXTINFO").isNull());
    // With no country field in Kunde the patient is expected to get "AUT".
    EXPECT_EQ(pat(501, "PLAND").toString(), "AUT");
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_SCHEIN"), 0);
    EXPECT_EQ(prompter().shown.back().text, kNewClaimQuestion.arg("Neu Name"));

    // With an open claim the question offers an additional one; the open
    // claim gets no positions. Without "Kasse" the new claim has no fund.
    insertClaim(db(), 900, 501, 1005);
    prompter().answers = {Answer::Yes};
    out = sync("ID=P1\r\nScheinPosL=PFL|1\r\n");
    ASSERT_TRUE(out.completed);
    EXPECT_EQ(prompter().shown.back().text,
              "Zu Patient 'Neu Name' besteht bereits ein offener Schein! Soll ein "
              "zusätzlicher Schein angelegt werden?");
    ASSERT_NE(out.scheinId, 0);
    EXPECT_NE(out.scheinId, 900);
    // No position rows exist at all: the new claim has no fund, so PFL matches no fund position,
    // and the open claim gets none either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_SCHEINPOS"), 0);
    EXPECT_EQ(claim(out.scheinId, "KASSID").toInt(), 0);
    EXPECT_EQ(claim(out.scheinId, "POSTEXT").toString(), "");
}

TEST_P(SyncTxtTest, APositionTheFundDoesNotListAddsNothing)
{
    // ANDERE is listed only by fund 1006 while the claim's fund is 1005 (code XY), so that
    // position is dropped.
    insertPatient(db(), 501, {{"EXTID", "P1"}});
    insertFundPosition(db(), 81, 1006, {{"EXTID", "ANDERE"}});
    prompter().answers = {Answer::Yes};
    const SyncOutcome out = sync("ID=P1\r\nKasse=XY\r\nScheinPosR=ANDERE|1\r\nScheinPosL=PFL|0\r\n");
    ASSERT_NE(out.scheinId, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_SCHEINPOS WHERE SCHEINID = ?", {out.scheinId}), 1);
    // A count of 0 is expected as "1 x", like the empty count in kFullFile.
    EXPECT_EQ(claim(out.scheinId, "POSTEXT").toString(), "1 x Pflege");
    // No "Schein" entry: today's prescription date stays.
    EXPECT_EQ(claim(out.scheinId, "VDAT").toDate(), QDate(2024, 12, 5));
}

TEST_P(SyncTxtTest, MatchingByNameAsksAndLinksOnlyWhatWasChosen)
{
    // 501 is the single namesake; 502 and 503 share a name; 504 has an empty EXTID, which a file
    // without an ID must never match.
    insertPatient(db(), 501, {{"PNNAME", "Einzel"}, {"PVNAME", "Anna"}, {"PGEBDC10", "01.02.1970"}});
    insertPatient(db(), 502, {{"PNNAME", "Doppel"}, {"PVNAME", "Max"}});
    insertPatient(db(), 503, {{"PNNAME", "Doppel"}, {"PVNAME", "Max"}});
    insertPatient(db(), 504, {{"PNNAME", "Leer"}, {"PVNAME", "Id"}, {"EXTID", ""}});

    // One namesake: Yes links it.
    prompter().answers = {Answer::Yes, Answer::No};
    SyncOutcome out = sync("ID=N1\r\nKunde=Einzel|Anna||19700201\r\n");
    EXPECT_EQ(out.pid, 501);
    EXPECT_EQ(prompter().shown[0].text,
              "Soll HOST-Patient Einzel Anna, 01.02.1970\n  mit OPX-Patient Einzel Anna, "
              "01.02.1970\nverknüpft werden?\n[Nein] führt zur Neuanlage des Patienten.");
    // Linking stores the file's ID as the OPX patient's EXTID, so the next sync finds him by ID.
    EXPECT_EQ(pat(501, "EXTID").toString(), "N1");

    // Several: the merge dialog; a choice outside the candidates is a new patient.
    host.patientChoice = 503;
    prompter().answers = {Answer::No};
    out = sync("ID=N2\r\nKunde=Doppel|Max||19800101\r\n");
    EXPECT_EQ(out.pid, 503);
    EXPECT_EQ(host.candidates.size(), 2u);
    EXPECT_EQ(host.mergeInfo,
              "HOST-Patient 'Doppel Max, 01.01.1980' konnte nicht eindeutig zugeordnet werden. "
              "Bitte wählen sie den zu verknüpfenden Patienten.\n[Abbrechen] führt zur Neuanlage "
              "des Patienten.");
    host.patientChoice = 501;
    prompter().answers = {Answer::No};
    // 501 is not among the candidates, so a new patient is created, keeping the surname in the
    // letter case the file gave.
    out = sync("ID=N3\r\nKunde=doppel|MAX||19800101\r\n");
    EXPECT_GT(out.pid, 0);
    EXPECT_NE(out.pid, 501);
    EXPECT_EQ(pat(out.pid, "PNNAME").toString(), "doppel");

    // No "ID", or an empty one, never finds the patient with an empty number.
    prompter().answers = {Answer::No};
    // A file without an ID creates a new patient; the returned PID lies above every seeded one.
    out = sync("Kunde=Frisch|Neu\r\n");
    EXPECT_GT(out.pid, 504);
    prompter().answers = {Answer::No};
    const SyncOutcome again = sync("ID=\r\nKunde=Frisch2|Neu\r\n");
    EXPECT_NE(again.pid, 504);
    EXPECT_NE(again.pid, out.pid);

    // Mode 2 asks before a patient is created; No stops.
    setMode(2);
    prompter().shown.clear();
    prompter().answers = {Answer::No};
    const int before = count("SELECT COUNT(*) FROM OPX_PAT");
    out = sync("ID=N9\r\nKunde=Unbekannt|Uwe||19990909\r\n");
    EXPECT_FALSE(out.completed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_PAT"), before);
    ASSERT_EQ(prompter().shown.size(), 1u);
    EXPECT_EQ(prompter().shown[0].text,
              "Für HOST-Patient Unbekannt Uwe, 09.09.1999\nwurde keine Übereinstimmung mit "
              "einem OPX-Patienten gefunden!\nSoll HOST-Patient neu angelegt werden?\n"
              "[Nein] bricht die Synchronisation ab.");
}

TEST_P(SyncTxtTest, StopsWithoutTouchingAnything)
{
    insertPatient(db(), 501, {{"EXTID", ""}, {"PNNAME", "Leer"}});
    // A fixed byte pattern that is not text, used to trigger the binary-data refusal.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) % 256));
    const struct {
        const char* name;
        QByteArray bytes;
        // A refusal is expected to be shown under the title "Hinweis", to match the start of the
        // shown text, and to come back in out.refusal with refusalShown set.
        const char* refusal;  // nullptr: ends without a message
    } cases[] = {
        {"empty", QByteArray(), "Die Synchronisationsdatei f ist leer und wird nicht gelesen."},
        {"Kunde without separator", "ID=UNBEKANNT\r\nKunde=Nur ein Name\r\n", nullptr},
        {"binary", binary, "Die Synchronisationsdatei f enthält in Zeile 1 Binärdaten"},
        {"no ID and no Kunde", "Version=13\r\nKasse=XY\r\n", nullptr},
    };
    for (const auto& c : cases) {
        prompter().shown.clear();
        // Called with the file name "f", which the refusal messages quote.
        const SyncOutcome out = syncTxtData(ctx(), host, "f", c.bytes);
        EXPECT_FALSE(out.completed) << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_PAT"), 1) << c.name;
        EXPECT_EQ(pat(501, "PNNAME").toString(), "Leer") << c.name;
        if (!c.refusal) {
            EXPECT_TRUE(prompter().shown.empty()) << c.name;
            EXPECT_TRUE(out.refusal.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(prompter().shown.size(), 1u) << c.name;
        EXPECT_EQ(prompter().shown[0].title, "Hinweis") << c.name;
        EXPECT_TRUE(prompter().shown[0].text.startsWith(QString::fromUtf8(c.refusal)))
            << c.name << ": " << prompter().shown[0].text.toStdString();
        EXPECT_EQ(out.refusal, prompter().shown[0].text) << c.name;
        EXPECT_TRUE(out.refusalShown) << c.name;
    }
    prompter().shown.clear();

    // A version that is no whole number ends the synchronisation as an error.
    insertPatient(db(), 502, {{"EXTID", "P2"}, {"PNNAME", "Alt"}});
    EXPECT_FALSE(sync("Version=1x\r\nID=P2\r\nKunde=Neu|X\r\n").completed);
    EXPECT_EQ(pat(502, "PNNAME").toString(), "Alt");
    ASSERT_EQ(prompter().shown.size(), 1u);
    EXPECT_TRUE(prompter().shown[0].text.contains("1x")) << prompter().shown[0].text.toStdString();
}

TEST_P(SyncTxtTest, OddFilesAreReadAsTheirTextsSay)
{
    // One file tests several things: UTF-8 text read as UTF-8; 100,000 unknown keys and a 1 MB
    // value both handled; and when BrilleL appears twice, the later value is kept, trimmed, even
    // after a bare "\n".
    insertPatient(db(), 501, {{"EXTID", "P1"}});
    // UTF-8 instead of Windows-1252, 100,000 further lines, a line of 1 MB,
    // a later key winning, keys in other letter case ignored.
    QByteArray bytes = QByteArray("ID=P1\r\nKunde=Gr\xC3\xBC\xC3\x9F|J\xC3\xBCrgen\r\nkunde=x|y\r\n");
    for (int i = 0; i < 100000; ++i)
        bytes += "Zeile" + QByteArray::number(i) + "=egal\r\n";
    bytes += "BrilleR=" + QByteArray(1024 * 1024, 'A') + "\r\nBrilleL=erst\r\nBrilleL = zuletzt \n";
    prompter().answers = {Answer::No};
    ASSERT_TRUE(syncTxtData(ctx(), host, "f", bytes).completed);
    // The lower-case "kunde" line is ignored, so the name comes from "Kunde".
    EXPECT_EQ(pat(501, "PNNAME").toString(), "Grüß");
    EXPECT_EQ(pat(501, "PVNAME").toString(), "Jürgen");
    EXPECT_EQ(pat(501, "BRILLER").toString().size(), 1024 * 1024);
    EXPECT_EQ(pat(501, "BRILLEL").toString(), "zuletzt");

    // Windows-1252 as the format says.
    prompter().answers = {Answer::No};
    ASSERT_TRUE(syncTxtData(ctx(), host, "f", "ID=P1\r\nKunde=M\xFCller|\xC4nne\r\n").completed);
    EXPECT_EQ(pat(501, "PNNAME").toString(), "Müller");
    EXPECT_EQ(pat(501, "PVNAME").toString(), "Änne");

    // A UTF-8 mark makes UTF-8 only of what is valid UTF-8; before
    // Windows-1252 it is dropped and the rest read as Windows-1252.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* street;
    } marked[] = {
        {"mark before windows-1252",
         "\xEF\xBB\xBFID=P1\r\nKunde=A|B||19800101|W|Hauptstra\xDF"
         "e 1\r\n",
         "Hauptstraße 1"},
        {"mark before utf-8",
         "\xEF\xBB\xBFID=P1\r\nKunde=A|B||19800101|W|Hauptstra\xC3\x9F"
         "e 1\r\n",
         "Hauptstraße 1"},
        {"mark before ascii", "\xEF\xBB\xBFID=P1\r\nKunde=A|B||19800101|W|Gasse 2\r\n", "Gasse 2"},
    };
    for (const auto& c : marked) {
        prompter().answers = {Answer::No};
        ASSERT_TRUE(syncTxtData(ctx(), host, "f", c.bytes).completed) << c.name;
        EXPECT_EQ(pat(501, "PSTRASSE").toString(), QString::fromUtf8(c.street)) << c.name;
        EXPECT_EQ(pat(501, "PNNAME").toString(), "A") << c.name;
    }
}

// Writes a real file on disk so that fncSyncTXT's checks run before syncTxtData.
TEST_P(SyncTxtTest, TheGuardsComeFirst)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("zorsync.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ID=X\r\nKunde=Neu|Patient\r\n");
    f.close();

    host.windowsOpen = true;
    // Open windows stop the sync before the mode is checked or the file is touched: one beep and
    // one status line, and no message box.
    EXPECT_FALSE(fncSyncTXT(ctx(), host, file).completed);
    EXPECT_EQ(host.beeps, 1);
    EXPECT_EQ(host.statuses, QStringList{"Keine Synchronisation wegen offener Formulare ..."});
    host.windowsOpen = false;

    setMode(0);
    EXPECT_FALSE(fncSyncTXT(ctx(), host, file).completed);
    ASSERT_EQ(prompter().shown.size(), 1u);
    EXPECT_EQ(prompter().shown[0].title, "Hinweis");
    EXPECT_EQ(prompter().shown[0].text, "Die Synchronisation ist abgeschaltet! Parameter 254=0");
    setMode(1);

    // A missing file ends without a message; the reason is kept for opx-cli.
    prompter().shown.clear();
    // A missing file gives back the refusal text without showing it, and an empty path fails
    // silently as well; no patient is created.
    const SyncOutcome missing = fncSyncTXT(ctx(), host, dir.filePath("fehlt.txt"));
    EXPECT_FALSE(missing.completed);
    EXPECT_EQ(missing.refusal, "Die Synchronisationsdatei " + dir.filePath("fehlt.txt") + " ist nicht vorhanden.");
    EXPECT_FALSE(missing.refusalShown);
    EXPECT_FALSE(fncSyncTXT(ctx(), host, QString()).completed);
    EXPECT_TRUE(prompter().shown.empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_PAT"), 0);

    // A link in place of the file is not followed.
    const QString link = dir.filePath("link.txt");
    // A symbolic link to the valid file is refused with a message, while the file itself then
    // syncs and creates one patient.
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_FALSE(fncSyncTXT(ctx(), host, link).completed);
    ASSERT_EQ(prompter().shown.size(), 1u);
    EXPECT_TRUE(prompter().shown[0].text.contains("keine gewöhnliche Datei"));

    prompter().answers = {Answer::No};
    EXPECT_TRUE(fncSyncTXT(ctx(), host, file).completed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPX_PAT"), 1);
}

// Runs every SyncTxtTest case once per backend, each instance named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, SyncTxtTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

TEST(SyncTxtFile, FieldsAndEntries)
{
    // Fields are counted from 0 between "|"; a negative index, an index past the end or an empty
    // field gives "".
    EXPECT_EQ(syncField("a|b||d", 0), "a");
    EXPECT_EQ(syncField("a|b||d", 2), "");
    EXPECT_EQ(syncField("a|b||d", 3), "d");
    EXPECT_EQ(syncField("a|b||d", 9), "");
    EXPECT_EQ(syncField("a|b||d", -1), "");
    // Key and value are trimmed and split at the first "=", so "a = b" keeps its inner "=". A line
    // with no "=" is skipped, an empty key is allowed, and a last line without a line ending still
    // counts.
    const SyncTxtEntries e = parseSyncTxt("  Key  =  a = b  \r\nohne Gleich\r\nKey2=\r\n=leer\r\nLast=x");
    EXPECT_EQ(e.value("Key"), "a = b");
    EXPECT_TRUE(e.has("Key2"));
    EXPECT_EQ(e.value("Key2"), "");
    EXPECT_EQ(e.value(""), "leer");
    EXPECT_EQ(e.value("Last"), "x");
    EXPECT_FALSE(e.has("ohne Gleich"));
}

}  // namespace
