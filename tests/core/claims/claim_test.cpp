/*
 * Checks the claim functions against every database backend in turn: adding a claim, picking its
 * billing date, and the editor life cycle of open, set patient, recalculate, save and close. Each
 * test builds a fresh DbContext from the backend parameter. Most tests seed the same funds and
 * patients through Practice, then call the functions and read the stored row back with plain SQL.
 * Messages are not shown on screen but recorded by the context's prompter, so tests assert on the
 * recorded icon, title and text. Tests that expect silence check that this record stays empty.
 */
#include "core/claims/claim.h"

#include "core/claims/positions.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <optional>

using namespace opx;
using opx::test::DbContext;
using opx::test::insertClaim;
using opx::test::insertClaimPosition;
using opx::test::insertFund;
using opx::test::insertFundPosition;
using opx::test::insertPatient;

namespace {

// Parameterised over the backends listed at the end of the file; GetParam() hands each test its
// backend for DbContext.
class ClaimTest : public opx::test::BackendTest {};

const QString kFundChange = QStringLiteral("Vorsicht: Kassenwechsel - Bitte Positionen neu erfassen!");
const QString kNoFund = QStringLiteral("Dieser Schein ist noch keiner Kasse zugeordnet! Bitte wählen Sie eine Kasse.");

// Typed null values, so the fixtures write SQL NULL into a text or date column instead of a value.
const QVariant kNullText = QVariant(QMetaType::fromType<QString>());
const QVariant kNullDate = QVariant(QMetaType::fromType<QDate>());

// Fund 1 takes fixed values and limits the fund's share; fund 2 has the
// defaults. Patient 1 is an adult of fund 1, patient 2 a child of fund 2,
// patient 3 an exempt adult of fund 1. Referring partner 130002 is preset.
struct Practice {
    // Built right after DbContext in most tests, so these rows exist before a test adds its own
    // claims, funds or positions.
    explicit Practice(DbContext& d)
    {
        insertFund(d.db(), 1, {{"SBTYP", "F"}, {"SBPRZ", 15}, {"SBABJ", 2}, {"KAMAXBRUTTO", 150.0}});
        insertFund(d.db(), 2);
        insertPatient(d.db(), 1, {{"KASSID", 1}});
        insertPatient(d.db(), 2, {{"KASSID", 2}, {"PNNAME", "Kind"}, {"PGEBDC10", "01.06.2009"}});
        insertPatient(d.db(), 3, {{"KASSID", 1}, {"REZGEBFREI", 1}});
        d.ctx().params().put(274, "130002");
    }
};

// Splices the column name into the SQL text, so it must only get fixed column names from the
// tests; the claim id goes in as a bound value.
QVariant claimValue(Database& db, int scheinId, const QString& column)
{
    return db.scalar("SELECT " + column + " FROM OPX_SCHEIN WHERE SCHEINID = ?", {scheinId});
}

// Like claimValue, the table name is spliced into the SQL, so only the literal table names below
// may be passed.
int count(Database& db, const QString& table, int scheinId)
{
    return db.scalar("SELECT COUNT(*) FROM " + table + " WHERE SCHEINID = ?", {scheinId}).toInt();
}

// Fund picker callback that returns 0, which the claim functions treat as no fund chosen.
const ChooseFund kNoChoice = [] { return 0; };

TEST_P(ClaimTest, ScheinAddTakesTheFundsRuleAndThePatientsMinimum)
{
    DbContext d(GetParam());
    Practice p(d);
    const struct {
        int pid;
        double minimum;
        const char* info;
        int kznosb;
    } cases[] = {
        {1, 72.6, "K1/Normaltarif", 0}, {2, 0, "K1/Tarif unter 15 Jahre", 0}, {3, 0, "K1/Gebührenbefreiung", 1}};
    // Claim ids are handed out in sequence from 1000, so the three adds must get 1000, 1001 and
    // 1002 in order.
    int expectedId = 1000;
    // Every case adds a claim for fund 1, so the fund columns match for all three patients. Only
    // the minimum deductible, the exemption flag and the info text follow the patient: adult,
    // child under 15, or exempt.
    for (const auto& c : cases) {
        const int id = fncScheinAdd(d.ctx(), c.pid, 1, QDate(2024, 3, 5), QDate(2024, 3, 9), "Myopie", "X-7");
        ASSERT_EQ(id, expectedId++);
        QSqlQuery q = d.db().exec(
            "SELECT PID, KASSID, KASSKBEZ, KASSBEZ, SBTYP, SBABJ, SBPRZ, KAMAXBRUTTO, "
            "SBMINBRUTTO, KZNOSB, INFO, VDAT, DATBEW, DIAG, EXTID, VPNUW, KZVERRPAT "
            "FROM OPX_SCHEIN WHERE SCHEINID = ?",
            {id});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), c.pid);
        EXPECT_EQ(q.value(1).toInt(), 1);
        EXPECT_EQ(q.value(2).toString(), "K1");
        EXPECT_EQ(q.value(3).toString(), "Kasse 1");
        EXPECT_EQ(q.value(4).toString(), "F");
        EXPECT_EQ(q.value(5).toInt(), 2);
        EXPECT_EQ(q.value(6).toInt(), 15);
        EXPECT_DOUBLE_EQ(q.value(7).toDouble(), 150.0);
        EXPECT_DOUBLE_EQ(q.value(8).toDouble(), c.minimum) << c.pid;
        EXPECT_EQ(q.value(9).toInt(), c.kznosb) << c.pid;
        EXPECT_EQ(q.value(10).toString(), c.info);
        EXPECT_EQ(q.value(11).toDate(), QDate(2024, 3, 5));
        EXPECT_EQ(q.value(12).toDate(), QDate(2024, 3, 9));
        EXPECT_EQ(q.value(13).toString(), "Myopie");
        EXPECT_EQ(q.value(14).toString(), "X-7");
        EXPECT_EQ(q.value(15).toInt(), 0);
        // The flag must be stored as 0, not NULL, or the billing filter in the comment below would
        // miss the claim.
        EXPECT_FALSE(q.value(16).isNull());
        EXPECT_EQ(q.value(16).toInt(), 0);  // the billing run takes only claims with 0
    }

    // Without an existing fund only the claim's own values are written.
    for (int kassId : {0, 99}) {
        const int id = fncScheinAdd(d.ctx(), 1, kassId, QDate(2024, 3, 5), std::nullopt, "", "");
        ASSERT_GT(id, 0);
        EXPECT_TRUE(claimValue(d.db(), id, "KASSID").isNull()) << kassId;
        EXPECT_TRUE(claimValue(d.db(), id, "SBMINBRUTTO").isNull()) << kassId;
        EXPECT_TRUE(claimValue(d.db(), id, "DATBEW").isNull()) << kassId;
        EXPECT_EQ(claimValue(d.db(), id, "KZVERRPAT").toInt(), 0);
        // Unbilled from the start: the open-claims list and the billing ask for 0.
        EXPECT_FALSE(claimValue(d.db(), id, "KASSABRID").isNull());
        EXPECT_EQ(claimValue(d.db(), id, "KASSABRID").toInt(), 0);
    }
    // None of the adds above, with or without a fund, may raise a message.
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
}

TEST_P(ClaimTest, BillingDateFollowsTheFundsBillingReference)
{
    DbContext d(GetParam());
    // Prescription, approval and handover dates; the expected column shows which of them the
    // reference picks.
    const QDate v(2024, 3, 5), b(2024, 3, 20), e(2024, 4, 2);
    const struct {
        QVariant abrbezug;
        std::optional<QDate> vdat, datbew, datemp;
        std::optional<QDate> expected;
        bool warned;
    } cases[] = {
        {1, v, b, e, v, false},
        {0, v, b, e, v, false},
        {kNullText, v, b, e, v, false},
        {2, v, b, e, b, false},
        {3, v, b, e, e, false},
        {4, v, b, e, std::nullopt, true},
        {2, v, std::nullopt, e, std::nullopt, false},
        {1, v, b, QDate(), std::nullopt, false},
        {1, std::nullopt, b, e, std::nullopt, false},
    };
    int kassId = 1;
    for (const auto& c : cases) {
        d.t.prompter.shown.clear();
        // Each case gets its own fund id, so the insert never collides with the fund of an earlier
        // case.
        insertFund(d.db(), kassId, {{"ABRBEZUG", c.abrbezug}});
        EXPECT_EQ(fncGetDatAbr(d.ctx(), kassId, c.vdat, c.datbew, c.datemp), c.expected) << kassId;
        if (c.warned) {
            ASSERT_EQ(d.t.prompter.shown.size(), 1);
            EXPECT_EQ(d.t.prompter.shown[0].title, "Achtung");
            EXPECT_EQ(d.t.prompter.shown[0].text, "Fehler Einstellung Kasse/Abrechnungsbezug!");
        } else {
            EXPECT_TRUE(d.t.prompter.shown.isEmpty()) << kassId;
        }
        ++kassId;
    }
    // An unknown fund counts as reference 0.
    EXPECT_EQ(fncGetDatAbr(d.ctx(), 99, v, b, e), v);
}

TEST_P(ClaimTest, ANewClaimLivesOnlyWithAPatient)
{
    DbContext d(GetParam());
    Practice p(d);
    // Opening with id 0 creates a new claim row at once, still without a patient. It fills in the
    // preset referrer number and billing version 12.
    ScheinEditState s = fncScheinOpen(d.ctx(), 0);
    ASSERT_EQ(s.scheinId, 1000);
    EXPECT_EQ(claimValue(d.db(), 1000, "PID").toInt(), 0);
    EXPECT_EQ(s.pid, 0);
    EXPECT_EQ(s.kassId, 0);
    EXPECT_EQ(s.vdat, QDate(2024, 12, 5));
    EXPECT_FALSE(s.datBew);
    EXPECT_EQ(s.vpnuw, "130002");
    EXPECT_EQ(s.abrVers, 12);
    // The caption is built from the claim id and the billing version, with two spaces on each side
    // of the dash.
    EXPECT_EQ(fncScheinCaption(s), "Schein Nr. 1000  -  Abrechnungsversion=12");

    // "&OK" without a patient does nothing; closing deletes the row and the
    // positions it was given meanwhile.
    insertClaimPosition(d.db(), 7000, 1000);
    EXPECT_FALSE(fncScheinSave(d.ctx(), s, kNoChoice));
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
    // Close returns true here because the patientless row was removed, together with the position
    // 7000 added to it above.
    EXPECT_TRUE(fncScheinClose(d.ctx(), s));
    EXPECT_EQ(count(d.db(), "OPX_SCHEIN", 1000), 0);
    EXPECT_EQ(count(d.db(), "OPX_SCHEINPOS", 1000), 0);

    ScheinEditState kept = fncScheinOpen(d.ctx(), 0);
    // Once a patient is set, close keeps the row and returns false.
    ASSERT_TRUE(fncSetPatient(d.ctx(), kept, 1));
    EXPECT_FALSE(fncScheinClose(d.ctx(), kept));
    EXPECT_EQ(count(d.db(), "OPX_SCHEIN", kept.scheinId), 1);
}

TEST_P(ClaimTest, TheFirstPatientBringsItsFundWithoutMessage)
{
    DbContext d(GetParam());
    Practice p(d);
    ScheinEditState s = fncScheinOpen(d.ctx(), 0);
    // Patient id 0 is refused and leaves the state untouched.
    EXPECT_FALSE(fncSetPatient(d.ctx(), s, 0));
    EXPECT_EQ(s.pid, 0);

    ASSERT_TRUE(fncSetPatient(d.ctx(), s, 1));
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
    EXPECT_EQ(s.kassId, 1);
    EXPECT_EQ(s.kassKBez, "K1");
    EXPECT_EQ(s.kassBez, "Kasse 1");
    EXPECT_EQ(s.sbTyp, "F");
    EXPECT_EQ(s.sbPrz, 15);
    EXPECT_EQ(s.sbAbj, 2);
    // The money fields hold display text with a decimal comma and two places, not numbers.
    EXPECT_EQ(s.kaMaxBrutto, "150,00");
    EXPECT_EQ(s.sbMinBrutto, "72,60");
    EXPECT_EQ(s.info, "K1/Normaltarif");
    EXPECT_EQ(s.patLabel, "Muster Max (44 J)");
    EXPECT_FALSE(s.keinSelbstbehalt);

    // The exempt patient of the same fund: no fund change, but the exemption.
    ASSERT_TRUE(fncSetPatient(d.ctx(), s, 3));
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
    EXPECT_EQ(s.sbMinBrutto, "0,00");
    EXPECT_EQ(s.info, "K1/Gebührenbefreiung");
}

TEST_P(ClaimTest, APatientOfAnotherFundMovesTheClaimAndDeletesItsPositions)
{
    DbContext d(GetParam());
    Practice p(d);
    insertClaim(d.db(), 500, 1, 1);
    insertClaimPosition(d.db(), 5001, 500, {{"TARIFNETTO", 40.0}});
    insertClaimPosition(d.db(), 5002, 500, {{"TARIFNETTO", 20.0}});
    // Claim 500 starts on fund 1 with two positions, so both the fund change and the deletion can
    // be observed.
    ScheinEditState s = fncScheinOpen(d.ctx(), 500);

    // A picker left without choice, or the claim's own fund, change nothing.
    fncSelKass(d.ctx(), s, kNoChoice);
    fncSelKass(d.ctx(), s, [] { return 1; });
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
    EXPECT_EQ(count(d.db(), "OPX_SCHEINPOS", 500), 2);

    // Patient 2 belongs to fund 2. Setting this patient moves the claim to that fund, shows the
    // fund-change note, and deletes both positions. That is why the net tariff sum drops to 0.
    ASSERT_TRUE(fncSetPatient(d.ctx(), s, 2));
    ASSERT_EQ(d.t.prompter.shown.size(), 1);
    EXPECT_EQ(d.t.prompter.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(d.t.prompter.shown[0].title, "Hinweis");
    EXPECT_EQ(d.t.prompter.shown[0].text, kFundChange);
    EXPECT_EQ(count(d.db(), "OPX_SCHEINPOS", 500), 0);
    EXPECT_EQ(s.kassId, 2);
    EXPECT_EQ(s.kassBez, "Kasse 2");
    EXPECT_EQ(s.sbTyp, "P");
    EXPECT_EQ(s.info, "K2/Tarif unter 15 Jahre");
    EXPECT_EQ(s.patLabel, "Kind Max (14 J)");
    EXPECT_DOUBLE_EQ(s.amounts.tarifNetto, 0.0);
}

TEST_P(ClaimTest, ANewPrescriptionDateMovesThePatientBetweenAgeBands)
{
    DbContext d(GetParam());
    Practice p(d);
    // Born 01.06.2009, so the patient turns 15 on 01.06.2024 and 27 on 01.06.2036; the cases sit
    // on both sides of the first birthday.
    insertPatient(d.db(), 4, {{"KASSID", 1}, {"PGEBDC10", "01.06.2009"}, {"VNNAME", "Mutter"}});
    insertClaim(d.db(), 500, 4, 1, {{"VDAT", QDate(2024, 5, 1)}});
    ScheinEditState s = fncScheinOpen(d.ctx(), 500);
    const struct {
        QDate vdat;
        int age;
        const char* minimum;
        const char* info;
    } cases[] = {
        {QDate(2024, 5, 31), 14, "0,00", "K1/Tarif unter 15 Jahre"},
        {QDate(2024, 6, 1), 15, "24,20", "K1/Tarif unter 27 Jahre und mitvers."},
        {QDate(2036, 6, 1), 27, "72,60", "K1/Normaltarif"},
    };
    for (const auto& c : cases) {
        s.vdat = c.vdat;
        // Age, minimum and info text are recomputed from the edited prescription date, not from
        // today.
        fncReqPat(d.ctx(), s, true);
        EXPECT_EQ(s.alter, c.age) << qPrintable(c.vdat.toString());
        EXPECT_EQ(s.sbMinBrutto, c.minimum) << qPrintable(c.vdat.toString());
        EXPECT_EQ(s.info, c.info);
    }
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
}

TEST_P(ClaimTest, SaveRefusesAMissingOrWrongReferrerNumber)
{
    DbContext d(GetParam());
    Practice p(d);
    insertClaim(d.db(), 500, 1, 1);
    const QString missing = QStringLiteral("Bitte Vertragspartnernummer des Zuweisers erfassen!");
    const QString wrong = QStringLiteral("Vertragspartnernummer des Zuweisers ist falsch! Bitte korrigieren.");
    const struct {
        const char* vpnuw;
        const QString* message;  // nullptr: saved
    } cases[] = {{"99999", &missing}, {"", &missing},      {"abc", &missing},   {"130000", &wrong},
                 {"1300020", &wrong}, {"130002", nullptr}, {" 130002", nullptr}};
    for (const auto& c : cases) {
        // Resets the row before each case, so a successful save in one case cannot make a later
        // refused case look stored.
        d.db().execute("UPDATE OPX_SCHEIN SET VPNUW = 0, BEWNR = NULL WHERE SCHEINID = 500");
        d.t.prompter.shown.clear();
        ScheinEditState s = fncScheinOpen(d.ctx(), 500);
        s.vpnuw = c.vpnuw;
        s.bewNr = "B1";
        EXPECT_EQ(fncScheinSave(d.ctx(), s, kNoChoice), c.message == nullptr) << c.vpnuw;
        if (c.message) {
            ASSERT_EQ(d.t.prompter.shown.size(), 1) << c.vpnuw;
            EXPECT_EQ(d.t.prompter.shown[0].icon, MsgIcon::Warning);
            EXPECT_EQ(d.t.prompter.shown[0].title, "Achtung");
            EXPECT_EQ(d.t.prompter.shown[0].text, *c.message);
            // A refused save writes nothing, so the approval number typed into the state never
            // reaches the row.
            EXPECT_TRUE(claimValue(d.db(), 500, "BEWNR").isNull()) << c.vpnuw;
            EXPECT_EQ(s.vpnuw, c.vpnuw);  // left as typed
        } else {
            EXPECT_TRUE(d.t.prompter.shown.isEmpty()) << c.vpnuw;
            EXPECT_EQ(claimValue(d.db(), 500, "VPNUW").toInt(), 130002);
            EXPECT_EQ(claimValue(d.db(), 500, "BEWNR").toString(), "B1");
        }
    }
}

TEST_P(ClaimTest, SaveAsksForAFundWhenTheClaimHasNone)
{
    DbContext d(GetParam());
    Practice p(d);
    // Patient 5 has no fund, so setting the patient leaves the claim without one.
    insertPatient(d.db(), 5, {{"KASSID", 0}});
    ScheinEditState s = fncScheinOpen(d.ctx(), 0);
    ASSERT_TRUE(fncSetPatient(d.ctx(), s, 5));
    ASSERT_EQ(s.kassId, 0);

    EXPECT_FALSE(fncScheinSave(d.ctx(), s, kNoChoice));
    ASSERT_EQ(d.t.prompter.shown.size(), 1);
    EXPECT_EQ(d.t.prompter.shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(d.t.prompter.shown[0].title, "Achtung");
    EXPECT_EQ(d.t.prompter.shown[0].text, kNoFund);
    // The refused save does not even store the patient.
    EXPECT_EQ(claimValue(d.db(), s.scheinId, "PID").toInt(), 0);

    // The first fund of a claim comes without the fund-change message.
    d.t.prompter.shown.clear();
    // The fund warning shows again before the picker; choosing fund 2 then lets the save go
    // through and derive the fund values.
    EXPECT_TRUE(fncScheinSave(d.ctx(), s, [] { return 2; }));
    ASSERT_EQ(d.t.prompter.shown.size(), 1);
    EXPECT_EQ(d.t.prompter.shown[0].text, kNoFund);
    EXPECT_EQ(claimValue(d.db(), s.scheinId, "KASSID").toInt(), 2);
    EXPECT_EQ(claimValue(d.db(), s.scheinId, "PID").toInt(), 5);
    EXPECT_EQ(claimValue(d.db(), s.scheinId, "INFO").toString(), "K2/Normaltarif");
}

TEST_P(ClaimTest, SaveWritesTheEditorsFields)
{
    DbContext d(GetParam());
    Practice p(d);
    // Fund 3 bills by reference 3, so the saved billing date must be the handover date.
    insertFund(d.db(), 3, {{"ABRBEZUG", 3}});
    insertClaim(d.db(), 500, 1, 3, {{"GRP", 1}});
    insertClaimPosition(d.db(), 5001, 500, {{"ANZ", 2}, {"KBEZ", "KL wei"}, {"RSPH", "-1"}});
    ScheinEditState s = fncScheinOpen(d.ctx(), 500);
    s.bewNr = "BW-1";
    s.sbTyp = "F";
    // Negative amounts typed into the editor are stored as their absolute value: -20 gives 20,
    // -150,5 gives 150.5.
    s.sbMinBrutto = "-20";
    s.kaMaxBrutto = "-150,5";
    s.keinSelbstbehalt = true;
    s.kzSign = true;
    s.kzVorz = true;
    s.kzAbg = true;
    s.bhkz = true;
    s.verrechnungUeberPatient = true;
    s.vdat = QDate(2024, 3, 5);
    s.datBew = QDate(2024, 3, 20);
    s.datEmp = QDate(2024, 4, 2);
    s.diag = QString(250, QChar(u'ä'));
    s.ablehnGrund = "";
    // A non-numeric billing number must not reach the row; the saved value stays 0.
    s.kassAbrId = "4711x";
    s.txt = "Mitteilung";
    s.info = "Info-Text";
    s.abrVers = 11;
    // The third and fourth values end up in KANETTO and KABRUTTO, the fifth and sixth in SBNETTO
    // and SBBRUTTO, and the last in BHG. The expected array below checks this.
    s.amounts = {100, 120, 70, 84, 30, 36, 5};
    ASSERT_TRUE(fncScheinSave(d.ctx(), s, kNoChoice));
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());

    QSqlQuery q = d.db().exec(
        "SELECT PID, KASSID, KASSKBEZ, KASSBEZ, BEWNR, VPNUW, POSTEXT, SBTYP, SBABJ, SBPRZ, SBMINBRUTTO, KAMAXBRUTTO, "
        "KZNOSB, KZSIGN, KZVORZ, VDAT, KZABG, DATBEW, DATEMP, DIAG, TARIFNETTO, TARIFBRUTTO, SBNETTO, SBBRUTTO, "
        "KANETTO, KABRUTTO, KASSABRID, ABLEHNGRUND, BHG, TXT, BHKZ, INFO, ABRVERS, DATABR, KZVERRPAT, GRP "
        "FROM OPX_SCHEIN WHERE SCHEINID = 500");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), 3);
    EXPECT_EQ(q.value(2).toString(), "K3");
    EXPECT_EQ(q.value(3).toString(), "Kasse 3");
    EXPECT_EQ(q.value(4).toString(), "BW-1");
    EXPECT_EQ(q.value(5).toInt(), 130002);
    // The position text is built from the position's count and short name: ANZ 2 and KBEZ "KL wei"
    // give "2 x KL wei".
    EXPECT_EQ(q.value(6).toString(), "2 x KL wei");
    EXPECT_EQ(q.value(7).toString(), "F");
    // SBABJ and SBPRZ are expected at the values of fund 3, which has only defaults besides its
    // billing reference, not at what the editor state held.
    EXPECT_EQ(q.value(8).toInt(), 0);
    EXPECT_EQ(q.value(9).toInt(), 10);
    EXPECT_DOUBLE_EQ(q.value(10).toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(q.value(11).toDouble(), 150.5);
    for (int i : {12, 13, 14, 16})
        EXPECT_EQ(q.value(i).toInt(), 1) << i;
    EXPECT_EQ(q.value(15).toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(q.value(17).toDate(), QDate(2024, 3, 20));
    EXPECT_EQ(q.value(18).toDate(), QDate(2024, 4, 2));
    // The 250-character diagnosis is cut to its first 200 characters, including non-ASCII ones.
    EXPECT_EQ(q.value(19).toString(), QString(200, QChar(u'ä')));
    const double amounts[] = {100, 120, 30, 36, 70, 84};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(q.value(20 + i).toDouble(), amounts[i]) << i;
    EXPECT_EQ(q.value(26).toInt(), 0);  // the billing number is the billing run's, never typed in
    // The empty rejection reason is stored as NULL.
    EXPECT_TRUE(q.value(27).isNull());
    EXPECT_DOUBLE_EQ(q.value(28).toDouble(), 5.0);
    EXPECT_EQ(q.value(29).toString(), "Mitteilung");
    EXPECT_EQ(q.value(30).toInt(), 1);
    EXPECT_EQ(q.value(31).toString(), "Info-Text");
    EXPECT_EQ(q.value(32).toInt(), 11);
    EXPECT_EQ(q.value(33).toDate(), QDate(2024, 4, 2));  // billing reference 3: handover
    EXPECT_EQ(q.value(34).toInt(), 0);                   // settlement through the patient is not stored
    EXPECT_EQ(q.value(35).toInt(), 1);
    q.finish();

    // Second save: clearing the handover date under reference 3 must also clear the stored billing
    // date, not leave the old one.
    s.ablehnGrund = "fehlt";
    s.kassAbrId = "0";
    s.datEmp.reset();
    ASSERT_TRUE(fncScheinSave(d.ctx(), s, kNoChoice));
    EXPECT_EQ(claimValue(d.db(), 500, "ABLEHNGRUND").toString(), "fehlt");
    EXPECT_EQ(claimValue(d.db(), 500, "KASSABRID").toInt(), 0);
    EXPECT_TRUE(claimValue(d.db(), 500, "DATEMP").isNull());
    EXPECT_TRUE(claimValue(d.db(), 500, "DATABR").isNull());
}

TEST_P(ClaimTest, ApprovalReferenceWithoutApprovalDateLeavesNoBillingDate)
{
    DbContext d(GetParam());
    Practice p(d);
    insertFund(d.db(), 3, {{"ABRBEZUG", 2}});
    // The claim starts with a billing date. Under reference 2 a save without an approval date must
    // clear it.
    insertClaim(d.db(), 500, 1, 3, {{"DATABR", QDate(2024, 1, 1)}});
    ScheinEditState s = fncScheinOpen(d.ctx(), 500);
    s.datEmp = QDate(2024, 4, 2);
    ASSERT_TRUE(fncScheinSave(d.ctx(), s, kNoChoice));
    EXPECT_TRUE(claimValue(d.db(), 500, "DATABR").isNull());
    // With the approval date set, the same save stores it as the billing date.
    s.datBew = QDate(2024, 3, 20);
    s.kzSign = true;
    ASSERT_TRUE(fncScheinSave(d.ctx(), s, kNoChoice));
    EXPECT_EQ(claimValue(d.db(), 500, "DATABR").toDate(), QDate(2024, 3, 20));
}

TEST_P(ClaimTest, SaveWarnsAboutWhatTheFundDemandsAndSavesAnyway)
{
    DbContext d(GetParam());
    Practice p(d);
    // Fund 3 demands an approval number and spectacle values, so both warnings can be provoked
    // alongside the missing signature.
    insertFund(d.db(), 3, {{"KZBEWILLNR", 1}, {"KZBRIWERTE", 1}});
    insertClaim(d.db(), 500, 1, 3);
    insertClaimPosition(d.db(), 5001, 500, {{"RSPH", ""}, {"LSPH", ""}});
    ScheinEditState s = fncScheinOpen(d.ctx(), 500);
    // A blank-only approval number counts as missing.
    s.bewNr = " ";
    s.datBew = QDate(2024, 3, 20);
    s.datEmp = QDate(2024, 4, 2);
    s.txt = "geschrieben";
    ASSERT_TRUE(fncScheinSave(d.ctx(), s, kNoChoice));
    EXPECT_TRUE(s.spectacleValuesMissing);
    const QStringList expected{
        "Warnung: Bei dieser Kasse ist die Angabe einer Bewilligungsnummer erforderlich!",
        "Warnung: Bei dieser Kasse ist die Angabe von Brillenwerten erforderlich!\nGeben Sie die Brillenwerte in den "
        "entsprechenden Positionen ein. Schaltfläche [Bearbeiten] ",
        "Warnung: Die Unterschrift des Patienten wurde nicht eingetragen!"};
    // All three warnings appear in this order, and the save still goes through, as the stored TXT
    // shows.
    EXPECT_EQ(d.t.prompter.texts(), expected);
    for (const auto& shown : d.t.prompter.shown) {
        EXPECT_EQ(shown.icon, MsgIcon::Warning);
        EXPECT_EQ(shown.title, "Warnung");
    }
    EXPECT_EQ(claimValue(d.db(), 500, "TXT").toString(), "geschrieben");

    d.t.prompter.shown.clear();
    // Filling only the left sphere value of the single position is enough to clear the spectacle
    // warning.
    d.db().execute("UPDATE OPX_SCHEINPOS SET LSPH = ? WHERE SCHEINPOSID = 5001", {"-3"});
    s.bewNr = "B";
    s.kzSign = true;
    ASSERT_TRUE(fncScheinSave(d.ctx(), s, kNoChoice));
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
    EXPECT_FALSE(s.spectacleValuesMissing);
}

TEST_P(ClaimTest, CalcFeedsTheEditorsFieldsIntoTheCalculation)
{
    DbContext d(GetParam());
    Practice p(d);
    insertClaim(d.db(), 500, 1, 1);
    insertClaimPosition(d.db(), 5001, 500, {{"ANZ", 2}, {"TARIFNETTO", 85.0}});
    ScheinEditState s = fncScheinOpen(d.ctx(), 500);
    s.sbTyp = "";
    s.sbPrz = 10;
    s.sbMinBrutto = "15";
    s.kaMaxBrutto = "150";
    // Two units at 85 give a net tariff of 170. The expected gross is 204, 1.2 times that. The
    // fund share is capped at the 150 limit, and the rest, 204 - 150 = 54, falls to the patient's
    // deductible and BHG.
    EXPECT_EQ(fncCalc(d.ctx(), s), "Der Kassenanteil wurde limitiert!");
    EXPECT_EQ(s.lbLimit, "Der Kassenanteil wurde limitiert!");
    // An empty deductible type is replaced by "P", and the limit field is rewritten in display
    // form.
    EXPECT_EQ(s.sbTyp, "P");
    EXPECT_FALSE(s.bhkz);
    EXPECT_EQ(s.kaMaxBrutto, "150,00");
    EXPECT_DOUBLE_EQ(s.amounts.tarifNetto, 170.0);
    EXPECT_DOUBLE_EQ(s.amounts.tarifBrutto, 204.0);
    EXPECT_DOUBLE_EQ(s.amounts.kaBrutto, 150.0);
    EXPECT_DOUBLE_EQ(s.amounts.sbBrutto, 54.0);
    EXPECT_DOUBLE_EQ(s.amounts.bhg, 54.0);
    EXPECT_DOUBLE_EQ(fncShownAmounts(s).patient, 54.0);
    // With KZVORZ set, the shown patient and fund amounts are negated; the stored amounts are not
    // asserted to change.
    s.kzVorz = true;
    EXPECT_DOUBLE_EQ(fncShownAmounts(s).patient, -54.0);
    EXPECT_DOUBLE_EQ(fncShownAmounts(s).kasse, -150.0);

    // Kind "K": the deductible becomes the minimum and BHKZ is ticked.
    s.sbTyp = "K";
    s.kaMaxBrutto = "0";
    // Under type "K" with limit 0 the deductible becomes the minimum of 15 and BHKZ is set.
    EXPECT_EQ(fncCalc(d.ctx(), s), "Mindestselbstbehalt berücksichtigt!");
    EXPECT_EQ(s.kaMaxBrutto, "0,00");
    EXPECT_TRUE(s.bhkz);
    EXPECT_DOUBLE_EQ(s.amounts.sbBrutto, 15.0);

    // A default state with no claim opened: calc returns the previous label unchanged and leaves
    // the type empty.
    ScheinEditState none;
    none.sbTyp = "";
    none.lbLimit = "alt";
    EXPECT_EQ(fncCalc(d.ctx(), none), "alt");
    EXPECT_EQ(none.sbTyp, "");
}

TEST_P(ClaimTest, DateLabelFollowsTheHighestGroup)
{
    DbContext d(GetParam());
    // Claim 500 has no positions; 501 has group 0 only; 502 mixes groups 0 and 1; 503 has group 2.
    insertClaimPosition(d.db(), 1, 501, {{"GRP", 0}});
    insertClaimPosition(d.db(), 2, 502, {{"GRP", 0}});
    insertClaimPosition(d.db(), 3, 502, {{"GRP", 1}});
    insertClaimPosition(d.db(), 4, 503, {{"GRP", 2}});
    const struct {
        int scheinId;
        std::optional<QString> caption;
    } cases[] = {{500, "Verordnung am:"}, {501, "Verordnung am:"}, {502, "Kontrolle am:"}, {503, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(fncDateCaption(d.ctx(), c.scheinId), c.caption) << c.scheinId;
}

TEST_P(ClaimTest, InfoOnTheLastClaimOfThePatient)
{
    DbContext d(GetParam());
    Practice p(d);
    insertClaim(d.db(), 500, 1, 1);
    ScheinEditState s = fncScheinOpen(d.ctx(), 500);
    s.txt = "unverändert";
    // With no other claim of the patient, a note is shown, the text is left alone and false is
    // returned.
    EXPECT_FALSE(fncInfoLetzterSchein(d.ctx(), s));
    ASSERT_EQ(d.t.prompter.shown.size(), 1);
    EXPECT_EQ(d.t.prompter.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(d.t.prompter.shown[0].title, "Hinweis");
    EXPECT_EQ(d.t.prompter.shown[0].text, "Es existiert kein älterer Schein!");
    EXPECT_EQ(s.txt, "unverändert");

    insertClaim(d.db(), 400, 1, 1, {{"DATBEW", QDate(2024, 2, 1)}, {"DATEMP", QDate(2024, 2, 15)}});
    insertClaim(d.db(), 450, 1, 1, {{"DATBEW", kNullDate}, {"DATEMP", QDate(2024, 3, 3)}});
    // Claim 990 belongs to patient 2 and must not be used for patient 1.
    insertClaim(d.db(), 990, 2, 2, {{"DATBEW", QDate(2024, 9, 9)}});
    EXPECT_TRUE(fncInfoLetzterSchein(d.ctx(), s));
    // The text is taken from claim 450 rather than 400, and its NULL approval date shows as empty.
    EXPECT_EQ(s.txt, "letzte Bew.: , letzte Abg.: 03.03.2024");
    d.db().execute("DELETE FROM OPX_SCHEIN WHERE SCHEINID = 450");
    EXPECT_TRUE(fncInfoLetzterSchein(d.ctx(), s));
    // After 450 is gone, the dates of claim 400 are used, formatted dd.MM.yyyy.
    EXPECT_EQ(s.txt, "letzte Bew.: 01.02.2024, letzte Abg.: 15.02.2024");
}

TEST_P(ClaimTest, LoadReadsTheClaimAndKeepsTheFundsCurrentPercentage)
{
    DbContext d(GetParam());
    Practice p(d);
    // Stored on fund 1 for patient 2, with a percentage, limit and billing version that differ
    // from what fund 1 now says.
    insertClaim(d.db(), 500, 2, 1,
                {{"SBPRZ", 20},
                 {"SBMINBRUTTO", kNullText},
                 {"KAMAXBRUTTO", 99.5},
                 {"KZSIGN", 1},
                 {"DATBEW", QDate(2024, 3, 20)},
                 {"BEWNR", "BW"},
                 {"KASSABRID", 17},
                 {"ABRVERS", 0},
                 {"INFO", "I"}});
    // Load keeps the claim's own fund and stored values even though patient 2 now belongs to fund
    // 2. A NULL minimum reads as "0,00".
    ScheinEditState s = fncScheinLoad(d.ctx(), 500);
    EXPECT_EQ(s.pid, 2);
    EXPECT_EQ(s.kassId, 1);
    EXPECT_EQ(s.sbPrz, 20);
    EXPECT_EQ(s.sbMinBrutto, "0,00");
    EXPECT_EQ(s.kaMaxBrutto, "99,50");
    EXPECT_TRUE(s.kzSign);
    EXPECT_FALSE(s.kzVorz);
    EXPECT_EQ(s.vdat, QDate(2024, 3, 5));
    EXPECT_EQ(s.datBew, QDate(2024, 3, 20));
    EXPECT_FALSE(s.datEmp);
    EXPECT_EQ(s.bewNr, "BW");
    EXPECT_EQ(s.kassAbrId, "17");
    EXPECT_EQ(s.info, "I");
    EXPECT_EQ(s.vpnuw, "130002");  // 0 stands for the practice's preset
    EXPECT_EQ(s.patLabel, "Kind Max (14 J)");

    // Open, unlike load, refreshes the percentage from the fund and sets billing version 12, but
    // keeps the claim's stored limit.
    s = fncScheinOpen(d.ctx(), 500);
    EXPECT_EQ(s.sbPrz, 15);
    EXPECT_EQ(s.abrVers, 12);
    EXPECT_EQ(s.kaMaxBrutto, "99,50");  // without refresh the claim keeps its limit

    d.db().execute("UPDATE OPX_SCHEIN SET VPNUW = ? WHERE SCHEINID = 500", {123456});
    // A non-zero stored referrer number is shown as stored, not replaced by the preset.
    EXPECT_EQ(fncScheinLoad(d.ctx(), 500).vpnuw, "123456");
}

TEST_P(ClaimTest, PairAddsTwoOfTheChosenPositionAndRecalculates)
{
    DbContext d(GetParam());
    Practice p(d);
    // Fund position 10: one unit at net 40 with deductible 12.5. Doubling it gives 80 and 25, as
    // asserted below.
    insertFundPosition(d.db(), 10, 1, {{"ANZ", 1}, {"TARIFNETTO", 40.0}, {"SBBRUTTO", 12.5}});
    insertClaim(d.db(), 500, 1, 1, {{"SBTYP", "F"}, {"SBMINBRUTTO", 20.0}});
    ScheinEditState s = fncScheinOpen(d.ctx(), 500);
    int offeredFund = 0;
    // The claim is saved before the picker opens, the picker is offered the claim's fund, and the
    // chosen position is added with the given count.
    const std::optional<int> id = fncPosAdd(d.ctx(), s, 2, kNoChoice, [&](int kassId) {
        offeredFund = kassId;
        return 10;
    });
    ASSERT_TRUE(id);
    EXPECT_EQ(offeredFund, 1);
    EXPECT_EQ(claimValue(d.db(), 500, "VPNUW").toInt(), 130002);  // saved before the picker
    EXPECT_EQ(d.db().scalar("SELECT ANZ FROM OPX_SCHEINPOS WHERE SCHEINPOSID = ?", {*id}).toInt(), 2);
    EXPECT_DOUBLE_EQ(s.amounts.tarifNetto, 80.0);
    EXPECT_DOUBLE_EQ(s.amounts.sbBrutto, 25.0);

    // A picker returning 0 adds nothing and returns no id, so the claim keeps its single position.
    EXPECT_FALSE(fncPosAdd(d.ctx(), s, 1, kNoChoice, [](int) { return 0; }));
    EXPECT_EQ(count(d.db(), "OPX_SCHEINPOS", 500), 1);
}

// Runs every test once for each backend from testBackends, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, ClaimTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
