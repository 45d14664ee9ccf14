/*
 * Tests the social insurance number check and name capitalisation. It also tests the database
 * operations that add, delete, find duplicates, load, save and check patients. The database tests
 * run on every backend with a fresh DbContext per case. Its prompter records each message, so a
 * test can assert exactly what the user would see, and its error log names the routine that
 * reported a failure. Helpers read the last number drawn from the PID sequence and count the
 * patients, which proves that a refused save writes nothing and draws no number. seed and
 * validRecord supply a known fund and patient, and a record that passes every check.
 */
#include "core/patients/patients.h"
#include "core/patients/vsnr.h"

#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>

#include <functional>

using namespace opx;
using opx::test::DbContext;
using opx::test::insertClaim;
using opx::test::insertFund;
using opx::test::insertPatient;

namespace {

// ---------------------------------------------------------------- fncCalcVSNR

struct VsnrCase {
    const char* what;
    QString number;
    // The birth date as eight characters: year, month, day; nullopt means no date was given.
    std::optional<QString> dc8;
    bool valid;
};

class VsnrTest : public ::testing::TestWithParam<VsnrCase> {};

TEST_P(VsnrTest, ChecksSerialNumberAndCheckDigit)
{
    const VsnrCase& c = GetParam();
    EXPECT_EQ(fncCalcVSNR(c.number, c.dc8), c.valid) << c.what;
}

// Year-month-day text of the date the worked example reads as 100180.
const QString k10011980 = QStringLiteral("19800110");

// Read from the worked examples: the three serial digits are weighted 3, 7 and 9, and the birth
// date as day, month, two-digit year is weighted 5, 8, 4, 2, 1, 6. The sum mod 11 must equal the
// fourth digit. "0000" passes with any date text, even "x", but still needs some date. Every other
// number needs exactly four ASCII digits and an eight-digit date.
INSTANTIATE_TEST_SUITE_P(
    Cases, VsnrTest,
    ::testing::Values(
        // 1234 100180: S = 3+14+27 + 5+0+0+2+8+0 = 59, 59 mod 11 = 4.
        VsnrCase{"worked example", "1234", k10011980, true}, VsnrCase{"wrong check digit", "1235", k10011980, false},
        // 123 070361: S = 44 + 56+6+6+6 = 118, mod 11 = 8.
        VsnrCase{"other date", "1238", QStringLiteral("19610307"), true},
        VsnrCase{"other date, wrong digit", "1237", QStringLiteral("19610307"), false},
        // 987 251299: S = 146 + 10+40+4+4+9+54 = 267, mod 11 = 3.
        VsnrCase{"every weight", "9873", QStringLiteral("19991225"), true},
        VsnrCase{"every weight, wrong digit", "9877", QStringLiteral("19991225"), false},
        VsnrCase{"unknown number, any date", "0000", k10011980, true},
        VsnrCase{"unknown number, odd date", "0000", QStringLiteral("x"), true},
        VsnrCase{"unknown number, no date", "0000", std::nullopt, false},
        VsnrCase{"no date", "1234", std::nullopt, false}, VsnrCase{"empty number", "", k10011980, false},
        VsnrCase{"blank number", "    ", k10011980, false}, VsnrCase{"three digits", "123", k10011980, false},
        VsnrCase{"five digits", "12340", k10011980, false},
        VsnrCase{"short DC8", "1234", QStringLiteral("1980011"), false},
        VsnrCase{"letter in number", "12a4", k10011980, false},
        VsnrCase{"letter in date", "1234", QStringLiteral("1980011x"), false},
        VsnrCase{"sign in number", "+234", k10011980, false}, VsnrCase{"blank in number", " 234", k10011980, false}));

TEST(VsnrRemainderTen, NeverMatchesACheckDigit)
{
    // 200x 100180: S = 6 + 15 = 21, remainder 10.
    for (int digit = 0; digit <= 9; ++digit)
        EXPECT_FALSE(fncCalcVSNR(QStringLiteral("200%1").arg(digit), k10011980)) << digit;
    EXPECT_TRUE(fncCalcVSNR(QStringLiteral("1007"), k10011980));  // S = 18, remainder 7
}

// -------------------------------------------------------------- fncProperCase

TEST(ProperCase, OnlyWhiteSpaceAndNulStartAWord)
{
    // The first character after white space, NUL or the start of the text is raised, and every
    // following letter is lowered. Hyphens, apostrophes, digits, brackets and the no-break space
    // therefore do not start a word. A word that begins with a digit or bracket keeps all its
    // letters lowered, as "3d" and "(anna)" show.
    const QString nul(QChar(0));
    const struct {
        QString in, out;
    } cases[] = {
        {"DR. MED.", "Dr. Med."},
        {"müller-lüdenscheid", "Müller-lüdenscheid"},
        {"mag. dr. anna", "Mag. Dr. Anna"},
        {"o'BRIEN", "O'brien"},
        {"ÖSTERREICH ÜBER ÄLLES", "Österreich Über Älles"},
        {"  zwei  BLANKS ", "  Zwei  Blanks "},
        {"a\tb\nc\vd\fe\rf", "A\tB\nC\vD\fE\rF"},
        {"a" + nul + "b", "A" + nul + "B"},
        {QString("a") + QChar(0x00A0) + "b", QString("A") + QChar(0x00A0) + "b"},  // no-break space joins
        {"3D DRUCK", "3d Druck"},
        {"(ANNA)", "(anna)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fncProperCase(c.in), c.out) << c.in.toStdString();
}

// ------------------------------------------------------- database operations

class PatientsTest : public opx::test::BackendTest {};

// The last number handed out for patients.
QVariant lastPid(Database& db)
{
    // Compared before and after a save to show whether a number was drawn.
    return db.scalar("SELECT MAXKEY FROM OPX_STSEQ WHERE CODE = 'PID'");
}

int patientCount(Database& db)
{
    return db.scalar("SELECT COUNT(*) FROM OPX_PAT").toInt();
}

QString errLog(AppContext& ctx)
{
    // Read as Latin-1 and empty when no log exists, so contains() checks simply fail when nothing
    // was logged.
    QFile f(ctx.errorLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

void dropPatients(DbContext& d)
{
    // With the table gone, every later statement on OPX_PAT fails; on PostgreSQL, CASCADE lets the
    // drop go through even if other objects depend on the table.
    d.db().execute(d.db().backend() == Backend::PostgreSQL ? "DROP TABLE OPX_PAT CASCADE" : "DROP TABLE OPX_PAT");
}

TEST_P(PatientsTest, PatAddDrawsTheNextNumberAndNeverTakesAnExistingRow)
{
    DbContext d(GetParam());
    // An empty database hands out 1000 first.
    EXPECT_EQ(fncPatAdd(d.ctx()), 1000);
    EXPECT_EQ(d.db().scalar("SELECT DATANL FROM OPX_PAT WHERE PID = 1000").toDate(), QDate(2024, 12, 5));

    // A row that already has the next number is left as it is, and the new
    // patient gets the next free number instead of taking it over.
    insertPatient(d.db(), 1001, {{"DATANL", QDate(2020, 1, 2)}});
    EXPECT_EQ(fncPatAdd(d.ctx()), 1002);
    EXPECT_EQ(d.db().scalar("SELECT DATANL FROM OPX_PAT WHERE PID = 1001").toDate(), QDate(2020, 1, 2));
    EXPECT_EQ(d.db().scalar("SELECT PNNAME FROM OPX_PAT WHERE PID = 1001").toString(), "Muster");
    // Rows 1000, 1001 and 1002: the occupied number was skipped, not reused.
    EXPECT_EQ(patientCount(d.db()), 3);
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
}

TEST_P(PatientsTest, PatAddReportsAnErrorAndGivesZero)
{
    DbContext d(GetParam());
    dropPatients(d);
    // Zero signals failure, together with exactly one message to the user.
    EXPECT_EQ(fncPatAdd(d.ctx()), 0);
    ASSERT_EQ(d.t.prompter.shown.size(), 1);
    // The key drawing finds the table missing when it checks the key it drew.
    EXPECT_TRUE(errLog(d.ctx()).contains("/Modul=ModOPX/fncSeqNextVal/")) << errLog(d.ctx()).toStdString();
}

TEST_P(PatientsTest, PatDelRefusesWhileClaimsExistAndAsksOtherwise)
{
    // Open and billed claims differ only in KASSABRID, 0 or nonzero; both must block the delete.
    enum class Claim { None, Open, Billed };
    const struct {
        const char* what;
        Claim claim;
        Answer answer;
        bool deleted;
    } cases[] = {
        {"open claim", Claim::Open, Answer::Yes, false},
        {"billed claim", Claim::Billed, Answer::Yes, false},
        {"no claim, Yes", Claim::None, Answer::Yes, true},
        {"no claim, No", Claim::None, Answer::No, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DbContext d(GetParam());
        insertPatient(d.db(), 1000);
        insertPatient(d.db(), 1001);
        insertClaim(d.db(), 2000, 1001, 11);  // another patient's claim does not count
        if (c.claim != Claim::None)
            insertClaim(d.db(), 2001, 1000, 11, {{"KASSABRID", c.claim == Claim::Billed ? 1000 : 0}});
        // The answer only matters when a question is asked; with a claim, the message is a plain
        // notice without a question.
        d.t.prompter.answer(c.answer);

        EXPECT_EQ(fncPatDel(d.ctx(), 1000), c.deleted);
        EXPECT_EQ(d.db().scalar("SELECT COUNT(*) FROM OPX_PAT WHERE PID = 1000").toInt(), c.deleted ? 0 : 1);
        // Patient 1001 remains in every case.
        EXPECT_EQ(patientCount(d.db()), c.deleted ? 1 : 2);
        ASSERT_EQ(d.t.prompter.shown.size(), 1);
        const auto& shown = d.t.prompter.shown[0];
        if (c.claim != Claim::None) {
            EXPECT_FALSE(shown.question);
            EXPECT_EQ(shown.icon, MsgIcon::None);
            EXPECT_EQ(shown.text, "Es bestehen noch Kassenanträge zu diesem Patienten. Entfernen nicht möglich!");
        } else {
            EXPECT_TRUE(shown.question);
            EXPECT_EQ(shown.icon, MsgIcon::Question);
            EXPECT_EQ(shown.title, "Ihre Wahl ...");
            EXPECT_EQ(shown.text, "Soll dieser Patient tatsächlich entfernt werden?");
        }
    }
}

TEST_P(PatientsTest, DoppelCheckComparesWithoutCaseAndTakesValuesLiterally)
{
    DbContext d(GetParam());
    // 1003 is inserted before 1000 with the same data, so the result must be the lowest number
    // rather than the first row found.
    insertPatient(d.db(), 1003, {{"PNNAME", "Müller"}, {"PVNAME", "Anna"}, {"PGEBDC10", "10.01.1980"}});
    insertPatient(d.db(), 1000, {{"PNNAME", "Müller"}, {"PVNAME", "Anna"}, {"PGEBDC10", "10.01.1980"}});
    insertPatient(d.db(), 1001, {{"PNNAME", "O'Brien"}, {"PVNAME", "Seán"}, {"PGEBDC10", "01.02.1970"}});
    insertPatient(d.db(), 1002, {{"PNNAME", "100%"}, {"PVNAME", "A_b"}, {"PGEBDC10", "01.01.2000"}});
    // A patient whose names and date are null must not match empty input.
    insertPatient(d.db(), 1004, {{"PNNAME", QVariant()}, {"PVNAME", QVariant()}, {"PGEBDC10", QVariant()}});
    const struct {
        QString nname, vname, geb;
        int pid;
    } cases[] = {
        {"Müller", "Anna", "10.01.1980", 1000},  // the lowest number of two
        {"müller", "ANNA", "10.01.1980", 1000}, {"MÜLLER", "anna", "10.01.1980", 1000},
        {"Müller", "Anna", "10.01.1981", 0},    {"Müller", "Anna ", "10.01.1980", 0},
        {"Mueller", "Anna", "10.01.1980", 0},   {"M%", "Anna", "10.01.1980", 0},
        {"M_ller", "Anna", "10.01.1980", 0},    {"o'brien", "SEÁN", "01.02.1970", 1001},
        {"O''Brien", "Seán", "01.02.1970", 0},  {"100%", "a_b", "01.01.2000", 1002},
        {"100x", "AXb", "01.01.2000", 0},       {"", "", "", 0},
    };
    // A match needs the same letters apart from case, umlauts included. A trailing blank, a
    // spelled-out umlaut or LIKE wildcards in the input give 0, and a doubled quote is compared as
    // two quotes.
    for (const auto& c : cases)
        EXPECT_EQ(fncPatDoppelCheck(d.ctx(), c.nname, c.vname, c.geb), c.pid)
            << c.nname.toStdString() << "/" << c.vname.toStdString();
    // Looking for duplicates never shows a message by itself.
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
}

// A record that passes every check: fund 1000 exists, nobody shares the names.
PatientRecord validRecord()
{
    // 1234 with 10.01.1980 is the worked example of the number check, so the record is valid. Sex
    // "2", fund 1000 and category 1 fill the remaining required fields.
    PatientRecord r;
    r.pnname = "Neu";
    r.pvname = "Nina";
    r.pgebdc10 = "10.01.1980";
    r.psvnr = "1234";
    r.pgesch = "2";
    r.kassid = "1000";
    r.svkatnr = "1";
    return r;
}

// Fund 1000 and patient 500, Huber Eva, 07.03.1961, number 1238.
void seed(DbContext& d)
{
    // 1238 with 07.03.1961 is valid, which lets the save tests reach the warning about a number
    // already in use. REZGEBFREI and KZNOSB start at 1. PTEL, EXTID and DATANL are values the
    // update test expects to keep.
    insertFund(d.db(), 1000);
    insertPatient(d.db(), 500,
                  {{"PNNAME", "Huber"},
                   {"PVNAME", "Eva"},
                   {"PTITEL", "Dr."},
                   {"PGEBDC10", "07.03.1961"},
                   {"PSVNR", "1238"},
                   {"PGESCH", "2"},
                   {"KASSID", 1000},
                   {"REZGEBFREI", 1},
                   {"KZNOSB", 1},
                   {"PTEL", "01/234"},
                   {"EXTID", "X9"},
                   {"DATANL", QDate(2001, 2, 3)}});
}

TEST_P(PatientsTest, SaveRefusesAtTheFirstFailedCheckAndWritesNothing)
{
    // Every refusal must carry the same title and text both in the result and in the single shown
    // message.
    const QString input = "Eingabeprüfung";
    const QString notice = "Hinweis";
    const QString svPat =
        "Fehler: Die SV-Nummer des Patienten ist ungültig! (Wählen Sie '0000' für unbekannte SV-Nummer)";
    const QString svHv =
        "Fehler: Die SV-Nummer des Hauptversicherten ist ungültig! (Wählen Sie '0000' für unbekannte SV-Nummer)";
    const QString badDate = "Das eingegebene Datum ist ungültig!";
    // Fills in a valid co-insured person, so a case can break exactly one of its fields; the
    // lambdas join assignments with the comma operator.
    auto coInsured = [](PatientRecord& r) {
        r.vnname = "Neu";
        r.vvname = "Hans";
        r.vgebdc10 = "10.01.1980";
        r.vsvnr = "1234";
    };
    const struct {
        const char* what;
        int pid;
        std::function<void(PatientRecord&)> change;
        QString title, text;
    } cases[] = {
        {"no birth date", 0, [](PatientRecord& r) { r.pgebdc10 = ""; }, input, "Patient/Geburtsdatum erforderlich!"},
        {"blank birth date before the name", 0, [](PatientRecord& r) { r.pgebdc10 = "  ", r.pnname = ""; }, input,
         "Patient/Geburtsdatum erforderlich!"},
        {"day above 31", 0, [](PatientRecord& r) { r.pgebdc10 = "45"; }, "Eingabefehler", badDate},
        {"three digits", 0, [](PatientRecord& r) { r.pgebdc10 = "123"; }, "Eingabefehler", badDate},
        {"no last name", 0, [](PatientRecord& r) { r.pnname = ""; }, input, "Patient/Nachname erforderlich!"},
        {"blank last name", 0, [](PatientRecord& r) { r.pnname = "   "; }, input, "Patient/Nachname erforderlich!"},
        {"no first name", 0, [](PatientRecord& r) { r.pvname = ""; }, input, "Patient/Vorname erforderlich!"},
        {"same person, new", 0,
         [](PatientRecord& r) { r.pnname = "HUBER", r.pvname = "eva", r.pgebdc10 = "070361", r.psvnr = "1238"; }, input,
         "Es gibt bereits einen Patienten mit diesem Namen! (Nr=500) Bitte verwenden Sie die Schaltfläche "
         "<Wählen>."},
        {"wrong check digit", 0, [](PatientRecord& r) { r.psvnr = "1235"; }, notice, svPat},
        {"no number", 0, [](PatientRecord& r) { r.psvnr = ""; }, notice, svPat},
        {"sex blank", 0, [](PatientRecord& r) { r.pgesch = " "; }, notice,
         "Fehler: Das Geschlecht des Patienten ist ungültig! (Wählen Sie 'männlich' oder 'weiblich')"},
        {"sex not chosen", 500, [](PatientRecord& r) { r.pgesch = ""; }, notice,
         "Fehler: Das Geschlecht des Patienten ist ungültig! (Wählen Sie 'männlich' oder 'weiblich')"},
        {"fund entry 0", 0, [](PatientRecord& r) { r.kassid = "0"; }, input, "Patient/Kasse erforderlich!"},
        {"no fund entry", 0, [](PatientRecord& r) { r.kassid = ""; }, input, "Patient/Kasse erforderlich!"},
        {"category 0", 0, [](PatientRecord& r) { r.svkatnr = "0"; }, input, "Patient/Kategorie erforderlich!"},
        {"no category entry", 0, [](PatientRecord& r) { r.svkatnr = ""; }, input, "Patient/Kategorie erforderlich!"},
        {"insured without first name", 0, [&](PatientRecord& r) { coInsured(r), r.vvname = ""; }, input,
         "Versicherter/Vorname erforderlich!"},
        {"insured without birth date", 0, [&](PatientRecord& r) { coInsured(r), r.vgebdc10 = " "; }, input,
         "Versicherter/Geburtsdatum erforderlich!"},
        {"insured with invalid date", 0, [&](PatientRecord& r) { coInsured(r), r.vgebdc10 = "99"; }, "Eingabefehler",
         badDate},
        {"insured with wrong number", 0, [&](PatientRecord& r) { coInsured(r), r.vsvnr = "1235"; }, notice, svHv},
        {"insured's name blank-padded", 500, [&](PatientRecord& r) { coInsured(r), r.vnname = " x ", r.vsvnr = ""; },
         notice, svHv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DbContext d(GetParam());
        seed(d);
        PatientRecord r = validRecord();
        c.change(r);
        // Read before the save, so an unchanged key proves the refused save drew no number.
        const QVariant keyBefore = lastPid(d.db());

        // pid 0 asks for a new patient; the empty Loaded value is passed because nothing was
        // loaded.
        const PatientSaveResult result = fncPatSave(d.ctx(), c.pid, r, {});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.icon, MsgIcon::Warning);
        EXPECT_EQ(result.title, c.title);
        EXPECT_EQ(result.text, c.text);
        ASSERT_EQ(d.t.prompter.shown.size(), 1) << d.t.prompter.texts().join(" | ").toStdString();
        EXPECT_EQ(d.t.prompter.shown[0].icon, MsgIcon::Warning);
        EXPECT_EQ(d.t.prompter.shown[0].title, c.title);
        EXPECT_EQ(d.t.prompter.shown[0].text, c.text);
        // Only Huber remains, under his own name.
        EXPECT_EQ(patientCount(d.db()), 1);
        EXPECT_EQ(d.db().scalar("SELECT PNNAME FROM OPX_PAT WHERE PID = 500").toString(), "Huber");
        EXPECT_EQ(lastPid(d.db()), keyBefore);
    }
}

TEST_P(PatientsTest, SaveWritesANewPatientWithEveryColumn)
{
    DbContext d(GetParam());
    seed(d);
    PatientRecord r;
    r.pnname = "O'Neill";
    r.pvname = "Seán";
    r.ptitel = "Mag.";
    r.pgebdc10 = "070361";  // stored in the form the date clean-up gives
    r.psvnr = "1238";
    r.pgesch = "1";
    r.pstrasse = "Hauptstraße 1";
    r.pplz = "1010";
    r.port = "Wien";
    r.pland = "DEU";
    r.vnname = "O'Neill";
    r.vvname = "Maria";
    r.vtitel = "Dr.";
    r.vgebdc10 = "10.01.1980";
    r.vsvnr = "1234";
    // The blank sex of the insured must come back as the same single blank.
    r.vgesch = " ";
    r.kassid = "1000";
    r.svkatnr = "7";
    r.rezgebfrei = true;

    // The first number drawn, 1000, goes to the new patient despite the warning below.
    const PatientSaveResult result = fncPatSave(d.ctx(), 0, r, {});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.pid, 1000);
    EXPECT_TRUE(result.text.isEmpty());
    // Huber Eva has the same birth date and number: a warning only.
    ASSERT_EQ(d.t.prompter.shown.size(), 1);
    EXPECT_EQ(d.t.prompter.shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(d.t.prompter.shown[0].title, "Achtung");
    EXPECT_EQ(d.t.prompter.shown[0].text,
              "Warnung: Die aktuelle SV-Nummer liegt bereits bei Patient: 'Huber Eva Dr.' vor!");

    QSqlQuery q = d.db().exec(
        "SELECT PNNAME, PVNAME, PTITEL, PGEBDC10, PGESCH, PSVNR, PSTRASSE, PPLZ, PORT, PLAND, VNNAME, VVNAME, VTITEL, "
        "VGEBDC10, VSVNR, VGESCH, KASSID, SVKATNR, REZGEBFREI, KZNOSB, DATANL FROM OPX_PAT WHERE PID = ?",
        {1000});
    ASSERT_TRUE(q.next());
    // Columns 0 to 15 compared as text; the date entered as 070361 comes back as 07.03.1961.
    const QStringList texts = {"O'Neill", "Seán", "Mag.",    "07.03.1961", "1",   "1238",       "Hauptstraße 1", "1010",
                               "Wien",    "DEU",  "O'Neill", "Maria",      "Dr.", "10.01.1980", "1234",          " "};
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(q.value(i).toString(), texts[i]) << i;
    // Fund, category, REZGEBFREI and KZNOSB. KZNOSB reads 1 here and 0 after the update below,
    // following REZGEBFREI in both tests.
    EXPECT_EQ(q.value(16).toInt(), 1000);
    EXPECT_EQ(q.value(17).toInt(), 7);
    EXPECT_EQ(q.value(18).toInt(), 1);
    EXPECT_EQ(q.value(19).toInt(), 1);
    EXPECT_EQ(q.value(20).toDate(), QDate(2024, 12, 5));
    // Huber and the new patient.
    EXPECT_EQ(patientCount(d.db()), 2);
}

TEST_P(PatientsTest, SaveUpdatesAnExistingPatientAndLeavesOtherColumns)
{
    DbContext d(GetParam());
    seed(d);
    insertPatient(d.db(), 501, {{"PNNAME", "Gruber"}, {"PVNAME", "Eva"}, {"PGEBDC10", "07.03.1961"}});
    int version = -1;
    // The row's version is written through the pointer; the seeded row reads 0.
    std::optional<PatientRecord> r = fncPatLoad(d.ctx(), 500, &version);
    ASSERT_TRUE(r);
    EXPECT_EQ(version, 0);
    // The record as loaded and its version are handed to the save along with the edited record.
    const Loaded<PatientRecord> loaded{*r, version};
    EXPECT_EQ(r->pnname, "Huber");
    EXPECT_EQ(r->ptitel, "Dr.");
    EXPECT_EQ(r->kassid, "1000");
    EXPECT_TRUE(r->rezgebfrei);
    EXPECT_EQ(r->pstrasse, "");  // null becomes empty text

    // Renamed to another patient's name: editing never runs the duplicate check;
    // the own number is no warning either.
    r->pnname = "Gruber";
    r->rezgebfrei = false;
    r->vnname = "";
    r->vvname = "Hans";  // a first name alone does not make the patient co-insured
    r->vgebdc10 = "   ";
    // Editing keeps the existing number, so the sequence must not move.
    const QVariant keyBefore = lastPid(d.db());
    const PatientSaveResult result = fncPatSave(d.ctx(), 500, *r, loaded);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.pid, 500);
    EXPECT_TRUE(d.t.prompter.shown.isEmpty()) << d.t.prompter.texts().join(" | ").toStdString();
    QSqlQuery q = d.db().exec(
        "SELECT PNNAME, REZGEBFREI, KZNOSB, VVNAME, VGEBDC10, PTEL, EXTID, DATANL FROM OPX_PAT WHERE PID = 500");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Gruber");
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_EQ(q.value(2).toInt(), 0);
    EXPECT_EQ(q.value(3).toString(), "Hans");
    // Blanks typed where an empty date was shown change nothing: the null stays.
    EXPECT_TRUE(q.value(4).isNull());
    // PTEL, EXTID and DATANL keep their seeded values.
    EXPECT_EQ(q.value(5).toString(), "01/234");
    EXPECT_EQ(q.value(6).toString(), "X9");
    EXPECT_EQ(q.value(7).toDate(), QDate(2001, 2, 3));
    EXPECT_EQ(lastPid(d.db()), keyBefore);

    // An unknown number gives no record.
    EXPECT_FALSE(fncPatLoad(d.ctx(), 999));
}

TEST_P(PatientsTest, SaveWarnsOnlyAboutAKnownNumberOfAnotherPatient)
{
    const struct {
        const char* what;
        QString gebdc10, svnr;
        bool warned;
    } cases[] = {
        {"same date and number", "07.03.1961", "1238", true},
        {"unknown number", "07.03.1961", "0000", false},
        {"other date", "10.01.1980", "1234", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DbContext d(GetParam());
        seed(d);
        // Patient 501 shares the date but holds the unknown number 0000, which never triggers the
        // warning even when entered again.
        insertPatient(d.db(), 501, {{"PNNAME", "Alt"}, {"PGEBDC10", "07.03.1961"}, {"PSVNR", "0000"}});
        PatientRecord r = validRecord();
        r.pgebdc10 = c.gebdc10;
        r.psvnr = c.svnr;
        const PatientSaveResult result = fncPatSave(d.ctx(), 0, r, {});
        // A warning never stops the save: the number is stored in every case.
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.pid, 1000);
        EXPECT_EQ(d.db().scalar("SELECT PSVNR FROM OPX_PAT WHERE PID = 1000").toString(), c.svnr);
        EXPECT_EQ(d.t.prompter.shown.size(), c.warned ? 1 : 0);
    }
}

TEST_P(PatientsTest, SaveReportsADatabaseError)
{
    DbContext d(GetParam());
    seed(d);
    // Dropped after seeding, so the fund exists but every statement on patients fails.
    dropPatients(d);
    const PatientSaveResult result = fncPatSave(d.ctx(), 0, validRecord(), {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.pid, 0);
    // The lookups on the way report their own failures; the write fails last.
    EXPECT_TRUE(errLog(d.ctx()).contains("/Modul=ModOPX/fncPatDoppelCheck/")) << errLog(d.ctx()).toStdString();
    EXPECT_TRUE(errLog(d.ctx()).contains("/Modul=frmPatDet/fncSave/")) << errLog(d.ctx()).toStdString();
    // Loading after the drop fails as well and is logged under its own routine name.
    EXPECT_FALSE(fncPatLoad(d.ctx(), 500));
    EXPECT_TRUE(errLog(d.ctx()).contains("/Modul=frmPatDet/fncReq/"));
}

TEST_P(PatientsTest, CheckButtonShowsTheResultUnlessTheDateIsBlank)
{
    const struct {
        QString number, gebdc10;
        bool mainInsured;
        MsgIcon icon;
        QString text;  // empty: nothing shown
    } cases[] = {
        {"1234", "10.01.1980", false, MsgIcon::Information, "Die SV-Nummer ist gültig!"},
        {"0000", "10.01.1980", true, MsgIcon::Information, "Die SV-Nummer ist gültig!"},
        {"1235", "10.01.1980", false, MsgIcon::Warning,
         "Fehler: Die SV-Nummer des Patienten ist ungültig! (Wählen Sie '0000' für unbekannte SV-Nummer)"},
        {"1235", "10.01.1980", true, MsgIcon::Warning,
         "Fehler: Die SV-Nummer des Hauptversicherten ist ungültig! (Wählen Sie '0000' für unbekannte SV-Nummer)"},
        {"1234", "  ", false, MsgIcon::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        DbContext d(GetParam());
        // True only for a valid number, shown with Information. The flag picks patient or
        // main-insured wording, and a blank date skips the check, shows nothing and gives false.
        EXPECT_EQ(fncPatChkSV(d.ctx(), c.number, c.gebdc10, c.mainInsured), c.icon == MsgIcon::Information);
        if (c.text.isEmpty()) {
            EXPECT_TRUE(d.t.prompter.shown.isEmpty());
            continue;
        }
        ASSERT_EQ(d.t.prompter.shown.size(), 1);
        EXPECT_EQ(d.t.prompter.shown[0].icon, c.icon);
        EXPECT_EQ(d.t.prompter.shown[0].title, "Hinweis");
        EXPECT_EQ(d.t.prompter.shown[0].text, c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PatientsTest, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

}  // namespace
