/*
 * Runs complete billings through fncAbr on each database backend. It checks the billing file, the
 * protocol, the error rows, the archive rows in OPX_KASSABR and the claim marks in OPX_SCHEIN.
 * Practice seeds parameters, two funds and six patients; claim adds a claim with its lens
 * positions, and input builds a BillingRunInput for the month before a given day. The tests
 * compare byte-exact golden files and list the checks that give warning (W) or error (F) rows.
 * They also cover reserving and releasing billing numbers, the lock that lets one real run go at a
 * time, and how a file written aside is put in place or removed. Other processes stand in for
 * other workstations: the command line through runCli, Runner around bill_runner, and the number
 * holder. They let concurrent and killed runs be exercised.
 */
#include "core/billing/billingrun.h"

#include "clirun.h"
#include "core/billing/printouts.h"
#include "core/billing/selection.h"
#include "core/common/codepage.h"
#include "core/common/error.h"
#include "core/common/privatefile.h"
#include "core/patients/vsnr.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

using namespace opx;
using namespace opx::test;

// Gives an empty array when the file cannot be opened, so a missing file compares unequal rather
// than stopping the test.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Decodes with fromCp1252 and splits on CR LF; the empty piece after the final CR LF is dropped,
// so the list has one entry per record.
QStringList fileLines(const QString& path)
{
    QStringList lines = fromCp1252(readAll(path)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Changes the workstation-0 row of the parameter; when the UPDATE reports no changed row, a new
// row of type G is inserted instead.
void setParam(Database& db, int number, const QString& value)
{
    if (db.execute(QStringLiteral("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ? AND PLATZNUMMER = 0"),
                   {value, number}) == 0)
        insertRow(db, QStringLiteral("OPX_STPAR"),
                  {{"PLATZNUMMER", 0}, {"PARNR", number}, {"TYP", "G"}, {"BEZ", ""}, {"WERT", value}});
}

// The first serial number that passes the check for a birth date "dd.mm.yyyy".
QString validSerial(const QString& dc10, int from = 1000)
{
    // Turns "dd.mm.yyyy" into "yyyymmdd": "07.03.1961" gives "1961" + "03" + "07" = "19610307".
    const QString dc8 = dc10.right(4) + dc10.mid(3, 2) + dc10.left(2);
    // Tries the four-digit numbers upward from `from` and returns the first one fncCalcVSNR
    // accepts, so the same birth date always gives the same serial and the golden files stay
    // stable; an empty string means none passed.
    for (int n = from; n < 10000; ++n)
        if (fncCalcVSNR(QString::number(n), dc8))
            return QString::number(n);
    return {};
}

// A practice with two funds and the claims of the golden files: a patient
// insured in their own right, a co-insured one with a claim text, one with an
// EU card, a reversal, and a fixed and a percentage deductible whose patients'
// names sort against their numbers (and an umlaut with its base letter). The
// dates lie in the month before `today`.
struct Practice {
    // The parameters are written to the database and then loaded into the context. Parameter 100
    // ("123456") appears in the file names HH123456-…, 272 is the federal state the first check of
    // CheckTable needs, and 502 is the specialty.
    explicit Practice(DbContext& d, const QDate& today) : db(d.db()), ctx(d.ctx())
    {
        setParam(db, 100, "123456");
        setParam(db, 264, " Kontaktlinsen Österle ");
        setParam(db, 265, "");
        setParam(db, 266, "Hauptstraße 1");
        setParam(db, 267, "1010");
        setParam(db, 268, "Wien");
        setParam(db, 272, "9");
        setParam(db, 275, "4");
        setParam(db, 276, "BKAUATWW");
        setParam(db, 277, "AT611904300234573201");
        setParam(db, 501, "1234567");
        setParam(db, 502, "57");
        setParam(db, 503, "ATU12345678");
        ctx.params().load(db);

        // Fund 1 with code 11 gives a version 2 file, and fund 5 a version 17 file, in the golden
        // tests below.
        insertFund(db, 1,
                   {{"BEZ", "Gebietskasse Wien"},
                    {"SVKASSNR", "11"},
                    {"SVBLNR", 1},
                    {"SVADRCODE", 1},
                    {"UIDNR", "ATU11111111"}});
        insertFund(
            db, 5,
            {{"BEZ", "Kasse Nord"}, {"SVKASSNR", "5"}, {"SVBLNR", 3}, {"SVADRCODE", 2}, {"UIDNR", "ATU55555555"}});

        // One month and three days before today: for 5.12.2024 that is VDAT 2.11, DATBEW 3.11, and
        // DATEMP and DATABR 9.11, all inside November, the period input() names by default.
        const QDate vdat = today.addMonths(-1).addDays(-3);
        // By default every claim has a percentage deductible of 10 %.
        base = {{"VDAT", vdat}, {"DATBEW", vdat.addDays(1)}, {"DATEMP", vdat.addDays(7)}, {"DATABR", vdat.addDays(7)},
                {"KZSIGN", 1},  {"DIAG", "Myopie"},          {"BEWNR", "B-77"},           {"SBTYP", "P"},
                {"SBPRZ", 10}};

        // Shared address; PGESCH "2" is the default that the male patients override.
        const QVariantMap address{{"PSTRASSE", "Gasse 2"}, {"PPLZ", "1020"}, {"PORT", "Wien"}, {"PGESCH", "2"}};
        insertPatient(db, 1,
                      merged(address, {{"PNNAME", "Adler"},
                                       {"PVNAME", "Anna"},
                                       {"PGEBDC10", "07.03.1961"},
                                       {"PSVNR", validSerial("07.03.1961")}}));
        // Patient 2 is co-insured with a main insured person; the protocol prints "Mitversichert
        // bei: Berger Jörg, 010275" from these columns.
        insertPatient(db, 2,
                      merged(address, {{"PNNAME", "Berger"},
                                       {"PVNAME", "Bernd"},
                                       {"PGEBDC10", "24.12.2010"},
                                       {"PSVNR", validSerial("24.12.2010")},
                                       {"PGESCH", "1"},
                                       {"VNNAME", "Berger"},
                                       {"VVNAME", "Jörg"},
                                       {"VGEBDC10", "01.02.1975"},
                                       {"VSVNR", validSerial("01.02.1975")}}));
        // Patient 3 has no usable serial ("0000") but an EU card; the version 17 protocol prints
        // its card number and expiry as "30.06.30".
        insertPatient(db, 3,
                      merged(address, {{"PNNAME", "Cruz"},
                                       {"PVNAME", "Carla"},
                                       {"PGEBDC10", "15.05.1990"},
                                       {"PSVNR", "0000"},
                                       {"PLAND", "ESP"},
                                       {"EVSNR", "ES123456789"},
                                       {"EIC", "ES01"},
                                       {"EAKRO", "INSS"},
                                       {"EKANR", "8072400000"},
                                       {"EAEND", QDate(2030, 6, 30)},
                                       {"EFORM", "EKVK"}}));
        insertPatient(db, 4,
                      merged(address, {{"PNNAME", "Dorn"},
                                       {"PVNAME", "Dieter"},
                                       {"PGEBDC10", "30.11.1955"},
                                       {"PSVNR", validSerial("30.11.1955")},
                                       {"PGESCH", "1"}}));
        // The street's ć is not in the file's code page; it gives the one warning that
        // expectOnlyTheStreetWarning allows.
        insertPatient(db, 5,
                      merged(address, {{"PNNAME", "Pichler"},
                                       {"PVNAME", "Paul"},
                                       {"PGEBDC10", "02.04.1972"},
                                       {"PSVNR", validSerial("02.04.1972")},
                                       {"PGESCH", "1"},
                                       {"PSTRASSE", "Petrovićeva 5"}}));
        // Özer sorts as O, between Dorn and Pichler, which puts claim 1006 fifth in the protocol.
        insertPatient(db, 6,
                      merged(address, {{"PNNAME", "Özer"},
                                       {"PVNAME", "Elif"},
                                       {"PGEBDC10", "19.08.1988"},
                                       {"PSVNR", validSerial("19.08.1988")}}));
    }

    // A claim with one lens position per entry of nets.
    void claim(int id, int pid, int kassid, const std::vector<double>& nets, const QVariantMap& extra = {},
               const QVariantMap& posExtra = {})
    {
        // The claim's columns are base merged with extra, the columns a test changes; each entry
        // of nets then adds one lens position.
        insertClaim(db, id, pid, kassid, merged(base, extra));
        for (double net : nets) {
            // pos starts at 5000 and is raised before use, so positions get 5001, 5002, … across
            // all claims of one Practice and never collide.
            ++pos;
            // Gross is net × 1.2: 60 net gives 72.00 gross, the base of claim 1005's fixed
            // deductible.
            insertClaimPosition(db, pos, id,
                                merged({{"POSNR", "KL01"},
                                        {"KBEZ", "Linse"},
                                        {"TARIFNETTO", net},
                                        {"TARIFBRUTTO", net * 1.2},
                                        {"RSPH", "-2,50"},
                                        {"LSPH", "-2,25"},
                                        {"RADD", ""},
                                        {"LADD", ""},
                                        {"KREG", "1"}},
                                       posExtra));
        }
    }

    // Six claims: 1001 has two positions, 100 + 50.5 = 150.5 net; the others have one each.
    void goldenClaims(int kassid)
    {
        claim(1001, 1, kassid, {100.0, 50.5});
        claim(1002, 2, kassid, {80.0}, {{"TXT", "Bitte um\r\nRückruf"}, {"BHKZ", 1}});
        claim(1003, 3, kassid, {120.0});
        // KZVORZ 1 makes claim 1004 the reversal, whose 40 net is subtracted in the totals and
        // shown negative in the protocol.
        claim(1004, 4, kassid, {40.0}, {{"KZVORZ", 1}});
        // Fixed: 12.50 of 72.00 gross. Percentage: 10 % of 240.00, above the minimum.
        claim(1005, 5, kassid, {60.0}, {{"SBTYP", "F"}, {"SBMINBRUTTO", 5.0}}, {{"SBBRUTTO", 12.5}});
        // 200 net is 240 gross, and 10 % of it is 24.00, above the 5.00 minimum.
        claim(1006, 6, kassid, {200.0}, {{"SBTYP", "P"}, {"SBPRZ", 10}, {"SBMINBRUTTO", 5.0}});
    }

    Database& db;
    AppContext& ctx;
    QVariantMap base;
    // Last position number used; claim raises it before each insert.
    int pos = 5000;
};

// The period is today minus monthsBack months: for 5.12.2024 and 1 this gives month 11,
// twoDigitYear 24 and periodName "November" (names is indexed by month − 1); erdat is today.
BillingRunInput input(int kassid, std::vector<int> claims, BillingMode mode, const QDate& today, int monthsBack = 1)
{
    const QDate period = today.addMonths(-monthsBack);
    static const char* const names[] = {"Jänner", "Februar", "März",      "April",   "Mai",      "Juni",
                                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    BillingRunInput in;
    in.kassId = kassid;
    in.claims = std::move(claims);
    in.mode = mode;
    in.period = period.month();
    in.twoDigitYear = period.year() % 100;
    in.periodName = QString::fromUtf8(names[period.month() - 1]);
    in.erdat = today;
    return in;
}

// start builds a fresh DbContext and Practice, so each case in a loop begins on an empty database
// with the clock set anew.
class BillingRun : public opx::test::BackendTest {
protected:
    void start(const QDate& today)
    {
        d = std::make_unique<DbContext>(GetParam());
        // The clock stands at 14:30:05, which is why the refusal text in the lock test ends with
        // "seit 14:30 Uhr)".
        d->t.clock.set(QDateTime(today, QTime(14, 30, 5)));
        p = std::make_unique<Practice>(*d, today);
    }
    FakePrompter& prompter() { return d->t.prompter; }
    // Counts every archive row, placeholders (STORNO −1) included.
    int archived() { return d->db().scalar(QStringLiteral("SELECT COUNT(*) FROM OPX_KASSABR")).toInt(); }
    int marked(int kassabrid)
    {
        return d->db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM OPX_SCHEIN WHERE KASSABRID = ?"), {kassabrid})
            .toInt();
    }
    // A row matches only when claim id, kind and text are all equal.
    bool hasRow(const BillingRunResult& r, int scheinId, const char* kind, const QString& text)
    {
        return std::find(r.errors.begin(), r.errors.end(),
                         BillingErrorRow{scheinId, QString::fromLatin1(kind), text}) != r.errors.end();
    }

    std::unique_ptr<DbContext> d;
    std::unique_ptr<Practice> p;
};

// The billing file is compared byte for byte with a checked copy. A missing
// copy is written when OPX_WRITE_GOLDEN is set (and the test fails).
void expectGolden(const QString& path, const QString& name)
{
    // OPX_FIXTURES is a path given at build time; golden files live in its billing subfolder.
    const QString golden = QStringLiteral(OPX_FIXTURES "/billing/") + name;
    const QByteArray actual = readAll(path);
    // A golden file is only written when it is missing and OPX_WRITE_GOLDEN is set, and the test
    // then fails, so a newly written file never passes unseen.
    if (!QFile::exists(golden) && qEnvironmentVariableIsSet("OPX_WRITE_GOLDEN")) {
        QDir().mkpath(QStringLiteral(OPX_FIXTURES "/billing"));
        QFile f(golden);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual);
        FAIL() << "written " << golden.toStdString();
    }
    const QByteArray expected = readAll(golden);
    // A missing or empty golden file fails with its path instead of comparing against nothing.
    ASSERT_FALSE(expected.isEmpty()) << golden.toStdString();
    EXPECT_EQ(actual, expected) << "\n" << actual.toStdString();
}

// The golden claims' one street with a letter the code page lacks is written
// transliterated, with a warning and nothing else.
void expectOnlyTheStreetWarning(const BillingRunResult& r)
{
    // Exactly one row: the street warning for Petrovićeva 5, of kind W, which does not stop the
    // real run.
    ASSERT_EQ(r.errors.size(), 1u) << r.errors.front().text.toStdString();
    EXPECT_EQ(r.errors.front().kind, QStringLiteral("W"));
    EXPECT_TRUE(r.errors.front().text.startsWith(
        QStringLiteral("Straße (Satzart SA06, Feld STRA): „Petrovićeva 5“ wird als „Petroviceva 5“ übermittelt")))
        << r.errors.front().text.toStdString();
}

// Today in December 2004, so the period is November 04, as the protocol's heading shows.
TEST_P(BillingRun, Version2FileOfAFundWithCode11)
{
    const QDate today(2004, 12, 5);
    start(today);
    p->goldenClaims(1);
    const BillingRunResult r =
        fncAbr(d->ctx(), input(1, {1001, 1002, 1003, 1004, 1005, 1006}, BillingMode::Real, today));

    expectOnlyTheStreetWarning(r);
    // The first number drawn on an empty archive is 1000.
    EXPECT_EQ(r.kassabrId, 1000);
    EXPECT_EQ(r.version, 2);
    EXPECT_EQ(r.fileName, QStringLiteral("HH123456-KA1000.dat"));
    EXPECT_EQ(r.claimCount, 6);
    // No box may appear; on failure all box texts are printed, joined with '|'.
    EXPECT_TRUE(prompter().shown.isEmpty()) << prompter().texts().join('|').toStdString();
    expectGolden(r.filePath, QStringLiteral("v2_fund11.dat"));

    // Totals: 150.50 + 80 + 120 - 40 + 60 + 200 net; deductibles 12.50 + 24.00 gross.
    EXPECT_DOUBLE_EQ(r.totals.tarifNetto, 570.5);
    EXPECT_DOUBLE_EQ(r.totals.sbBrutto, 36.5);
    const QString text = r.protocol.plainText();
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Vertragspartner: \r\n   Kontaktlinsen Österle\r\n   Hauptstraße 1\r\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("Abrechnung Nr.1000, November 04, Gebietskasse Wien, UID: ATU11111111\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tMitversichert bei: Berger Jörg, 010275,SVNr: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tKassenmitteilung: Bitte um\r\nRückruf\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Anzahl Scheine: 6\r\n")));
    // By name (Özer with O), not by number.
    EXPECT_TRUE(text.contains(QStringLiteral("5. Schein: 1006\r\n")));
    // The protocol lists claims by name: Adler 1001, Berger 1002, Cruz 1003, Dorn 1004, Özer 1006,
    // Pichler 1005.
    EXPECT_TRUE(text.contains(QStringLiteral("6. Schein: 1005\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Kontoverbindung:  BIC: BKAUATWW, IBAN: AT611904300234573201\r\n")));
    // The reversal's amounts are shown negative.
    EXPECT_TRUE(text.contains(QStringLiteral("4. Schein: 1004\r\n")));
    // The reversal's −40 is looked for in the default locale's currency format, as the protocol
    // formats it.
    EXPECT_TRUE(text.contains(QLocale().toCurrencyString(-40.0)));

    // Archive row and marks.
    QSqlQuery q =
        d->db().exec(QStringLiteral("SELECT KASSID, INFO, SUMBRUTTO, DATEINAME, DATEIDHH, STORNO "
                                    "FROM OPX_KASSABR WHERE KASSABRID = 1000"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Kassenrechnung Gebietskasse Wien Nr. KA1000"));
    // SUMBRUTTO holds the fund's gross share kaBrutto, not the gross total of the claims.
    EXPECT_NEAR(q.value(2).toDouble(), r.totals.kaBrutto, 1e-9);
    // DATEINAME holds the protocol printout's name dhh_<number>.vs, and DATEIDHH the billing
    // file's name.
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("dhh_1000.vs"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("HH123456-KA1000.dat"));
    // STORNO 0 marks a finished billing; a mere reservation has −1, as
    // AKilledRunGivesItsNumberBack reads.
    EXPECT_EQ(q.value(5).toInt(), 0);
    // All six claims are marked with 1000.
    EXPECT_EQ(marked(1000), 6);
}

// 201 supplies the ELDA id and 273 "1" asks for the envelope; the parameters are loaded again
// because Practice loaded them before these were set.
TEST_P(BillingRun, Version17FileWithEldaEnvelope)
{
    const QDate today(2024, 12, 5);
    start(today);
    setParam(d->db(), 201, "1234567");
    setParam(d->db(), 273, "1");
    d->ctx().params().load(d->db());
    p->goldenClaims(5);
    const BillingRunResult r =
        fncAbr(d->ctx(), input(5, {1001, 1002, 1003, 1004, 1005, 1006}, BillingMode::Real, today));

    expectOnlyTheStreetWarning(r);
    EXPECT_EQ(r.kassabrId, 1000);
    EXPECT_EQ(r.version, 17);
    EXPECT_TRUE(prompter().shown.isEmpty()) << prompter().texts().join('|').toStdString();
    expectGolden(r.filePath, QStringLiteral("v17_elda.dat"));
    const QStringList lines = fileLines(r.filePath);
    ASSERT_FALSE(lines.isEmpty());
    // With the envelope, the file's first line is the ELDA head starting with "00", not an SA00
    // record.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("00")));
    EXPECT_TRUE(r.protocol.plainText().contains(
        QStringLiteral("\t          Kartennummer: 8072400000,gültig bis: 30.06.30,Formular: EKVK\r\n")));
}

// A test run without an ELDA id: no envelope, and no number is archived (kassabrId 0) although the
// file exists.
TEST_P(BillingRun, WithoutEldaSerialTheFileStartsWithSA00)
{
    const QDate today(2024, 12, 5);
    start(today);
    p->claim(1001, 1, 5, {10.0});
    const BillingRunResult r = fncAbr(d->ctx(), input(5, {1001}, BillingMode::Test, today));
    const QStringList lines = fileLines(r.filePath);
    ASSERT_EQ(lines.size(), 8);  // SA00 SA01 SA06 SA30 SA32 SA34 SA36 SA99
    // Offsets 15 to 19 hold the running record count, 00001 on the first line and 00008 on the
    // eighth; offset 20 holds the kind.
    EXPECT_EQ(lines.first().mid(20, 2), QStringLiteral("00"));
    EXPECT_EQ(lines.first().mid(15, 5), QStringLiteral("00001"));
    EXPECT_EQ(lines.last().mid(20, 2), QStringLiteral("99"));
    EXPECT_EQ(lines.last().mid(15, 5), QStringLiteral("00008"));
    for (const QString& l : lines)
        EXPECT_EQ(l.size(), 128);
    EXPECT_EQ(r.kassabrId, 0);
    EXPECT_EQ(archived(), 0);
}

// The period check against today's month.
TEST_P(BillingRun, PeriodChecks)
{
    // answer set means a box with a question is expected; box is the text of the first box shown,
    // or none.
    struct Case {
        QDate today;
        int period, year;
        std::optional<Answer> answer;  // the question is asked when set
        bool runs;
        const char* box;
    };
    const char* future = "Der Abrechnungszeitraum liegt in der Zukunft! Bitte korrigieren.";
    const char* odd = "Der Abrechnungszeitraum ist unerwartet! Wollen Sie trotzdem fortsetzen?";
    // December in January and the current month pass silently. October in January asks, and runs
    // only on Yes. February in January is in the future and is refused even with a Yes queued.
    const Case cases[] = {
        {QDate(2025, 1, 10), 12, 24, std::nullopt, true, nullptr},  // December in January
        {QDate(2025, 1, 10), 1, 25, std::nullopt, true, nullptr},   // the current month
        {QDate(2025, 1, 10), 10, 24, Answer::No, false, odd},      {QDate(2025, 1, 10), 10, 24, Answer::Yes, true, odd},
        {QDate(2025, 1, 10), 2, 25, Answer::Yes, false, future},  // refused even with a Yes queued
    };
    // start runs per case, so every case gets its own database and empty box list.
    for (const Case& c : cases) {
        start(c.today);
        // The claim's own dates are fixed in October 2024, so only the requested period varies
        // between cases.
        p->claim(1001, 1, 5, {10.0},
                 {{"VDAT", QDate(2024, 10, 1)}, {"DATBEW", QDate(2024, 10, 2)}, {"DATEMP", QDate(2024, 10, 3)}});
        if (c.answer)
            prompter().answer(*c.answer);
        BillingRunInput in = input(5, {1001}, BillingMode::Test, c.today);
        // The period from input() is overwritten with the case's month and year.
        in.period = c.period;
        in.twoDigitYear = c.year;
        const BillingRunResult r = fncAbr(d->ctx(), in);
        const std::string tag = c.today.toString().toStdString() + " " + std::to_string(c.period);
        EXPECT_EQ(r.fileWritten, c.runs) << tag;
        if (c.box) {
            ASSERT_FALSE(prompter().shown.isEmpty()) << tag;
            // The box compared is the first one shown, the one raised by the period check.
            EXPECT_EQ(prompter().shown.front().text, QString::fromUtf8(c.box)) << tag;
        } else {
            EXPECT_TRUE(prompter().shown.isEmpty()) << tag;
        }
    }
}

// late is after early, so a claim with VDAT late and DATEMP early has its prescription after its
// handover.
TEST_P(BillingRun, ClaimChecks)
{
    const QDate today(2024, 12, 5);
    start(today);
    const QDate late = today.addDays(-2), early = today.addDays(-10);
    // Invalid number without street: warning and error; with a valid number a missing street is fine.
    insertPatient(d->db(), 10, {{"PNNAME", "Ohne"}, {"PVNAME", "Str"}, {"PSVNR", "1111"}, {"PGEBDC10", "01.01.1970"}});
    insertPatient(
        d->db(), 11,
        {{"PNNAME", "Gut"}, {"PVNAME", "Nr"}, {"PSVNR", validSerial("01.01.1970")}, {"PGEBDC10", "01.01.1970"}});
    p->claim(2001, 10, 5, {10.0});
    p->claim(2002, 11, 5, {10.0});
    // Prescription after handover.
    p->claim(2003, 1, 5, {10.0}, {{"VDAT", late}, {"DATBEW", early}, {"DATEMP", early.addDays(1)}});
    // Version 17: two positions without spectacle values.
    p->claim(2004, 1, 5, {10.0, 5.0}, {}, {{"RSPH", " "}, {"LSPH", QVariant()}});
    // No positions, a negative position.
    p->claim(2005, 1, 5, {});
    p->claim(2006, 1, 5, {-10.0, 30.0});
    const BillingRunResult r =
        fncAbr(d->ctx(), input(5, {2001, 2002, 2003, 2004, 2005, 2006}, BillingMode::Real, today));

    // An invalid serial is a warning, but it makes the missing street, postcode and town errors.
    EXPECT_TRUE(hasRow(r, 2001, "W", QStringLiteral("Patient: SV-Nummer ungültig!")));
    EXPECT_TRUE(hasRow(r, 2001, "F", QStringLiteral("Strasse fehlt!")));
    EXPECT_TRUE(hasRow(r, 2001, "F", QStringLiteral("PLZ fehlt!")));
    EXPECT_TRUE(hasRow(r, 2001, "F", QStringLiteral("Ort fehlt!")));
    // Patient 11 has a valid serial and no street: its claim gets no row at all.
    for (const BillingErrorRow& e : r.errors)
        EXPECT_NE(e.scheinId, 2002) << e.text.toStdString();
    EXPECT_TRUE(hasRow(r, 2003, "F", QStringLiteral("Schein: Datum 'Verordnung' muss vor Datum 'Übergabe' liegen!")));
    // Each of the two positions without spectacle values gives one identical row; RSPH " " counts
    // as missing just like a null LSPH.
    const auto spectacles =
        std::count(r.errors.begin(), r.errors.end(),
                   BillingErrorRow{2004, "F", "Schein: Brillenwerte fehlen! - verpflichtend seit 10/2018!"});
    EXPECT_EQ(spectacles, 2);
    EXPECT_TRUE(hasRow(r, 2005, "F", QStringLiteral("Schein: Keine Positionen erfasst!")));
    // The negative position gives a warning naming its amount, −10, and its position number.
    EXPECT_TRUE(hasRow(r, 2006, "W", QStringLiteral("Negativer Betrag! Sicher? Betrag = -10, Posnr=KL01")));

    // A real run with errors archives nothing, marks nothing and leaves no
    // file that could be taken for a billing.
    EXPECT_EQ(r.kassabrId, 0);
    EXPECT_EQ(archived(), 0);
    EXPECT_EQ(marked(1000), 0);
    EXPECT_FALSE(r.fileWritten);
    // Even hidden files are listed, so no temporary file of the refused run is left either.
    EXPECT_TRUE(QDir(d->ctx().billingFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The run ends with this box after the rows are listed.
    EXPECT_EQ(
        prompter().texts().last(),
        QStringLiteral("Es liegen noch Fehler vor! Bitte bearbeiten Sie diese Mängel und führen Sie die Abrechung "
                       "erneut durch!"));
}

// The insurance category counts as valid from DC8VON to DC8BIS, both days
// included; a claim whose patient row is missing is counted, gets no records
// and one error row.
TEST_P(BillingRun, CategoryValidityAndMissingPatient)
{
    const QDate today(2024, 12, 5);
    start(today);
    // Category 1 is valid from 1.11 to 10.11.2024, written as yyyymmdd strings.
    d->db().execute(QStringLiteral("UPDATE SV_KAT SET DC8VON = ?, DC8BIS = ? WHERE SVKATNR = ?"),
                    {QStringLiteral("20241101"), QStringLiteral("20241110"), 1});
    const QDate handover(2024, 11, 20);
    const auto dated = [&](const QDate& vdat) {
        return QVariantMap{{"VDAT", vdat}, {"DATBEW", handover}, {"DATEMP", handover}};
    };
    // Claims 3001 and 3002 fall on the first and last valid day and pass; 3003 (31.10) and 3004
    // (11.11) fall just outside and are errors.
    p->claim(3001, 1, 5, {10.0}, dated(QDate(2024, 11, 1)));
    p->claim(3002, 1, 5, {10.0}, dated(QDate(2024, 11, 10)));
    p->claim(3003, 1, 5, {10.0}, dated(QDate(2024, 10, 31)));
    p->claim(3004, 1, 5, {10.0}, dated(QDate(2024, 11, 11)));
    // PID 99 has no patient row.
    p->claim(3005, 99, 5, {10.0}, dated(QDate(2024, 11, 5)));
    const BillingRunResult r = fncAbr(d->ctx(), input(5, {3001, 3002, 3003, 3004, 3005}, BillingMode::Test, today));

    const QString expired = QStringLiteral("Patient: Versicherungskategorie nicht mehr gültig!");
    EXPECT_FALSE(hasRow(r, 3001, "F", expired));
    EXPECT_FALSE(hasRow(r, 3002, "F", expired));
    EXPECT_TRUE(hasRow(r, 3003, "F", expired));
    EXPECT_TRUE(hasRow(r, 3004, "F", expired));
    // A claim without patient gets one row only, "Patient fehlt", and no further patient checks.
    EXPECT_EQ(
        std::count_if(r.errors.begin(), r.errors.end(), [](const BillingErrorRow& e) { return e.scheinId == 3005; }),
        1);
    EXPECT_TRUE(hasRow(r, 3005, "F", QStringLiteral("Schein: Patient fehlt!")));
    // The claim without patient still counts, and a test run writes its file despite the error
    // rows.
    EXPECT_EQ(r.claimCount, 5);
    EXPECT_TRUE(r.fileWritten);
    // Only the claims with a patient appear in the protocol.
    EXPECT_EQ(r.protocol.plainText().count(QStringLiteral(". Schein: ")), 4);
    EXPECT_FALSE(r.protocol.plainText().contains(QStringLiteral("Schein: 3005")));
}

// Fund code 18 turns the date-order error into a warning; fund code 12 warns that a patient serial
// is required. Warnings do not stop a real run, so both runs draw numbers, 1000 and then 1001.
TEST_P(BillingRun, FundSpecificWarnings)
{
    const QDate today(2024, 12, 5);
    start(today);
    insertFund(d->db(), 18000, {{"SVKASSNR", "18"}, {"UIDNR", "ATU1"}});
    insertFund(d->db(), 12000, {{"SVKASSNR", "12"}, {"UIDNR", "ATU2"}});
    const QDate late = today.addDays(-2), early = today.addDays(-10);
    p->claim(3001, 1, 18000, {10.0}, {{"VDAT", late}, {"DATBEW", early}, {"DATEMP", early.addDays(1)}});
    p->claim(3002, 3, 12000, {10.0});  // PSVNR "0000"
    const BillingRunResult a = fncAbr(d->ctx(), input(18000, {3001}, BillingMode::Real, today));
    EXPECT_EQ(a.errors, (std::vector<BillingErrorRow>{{3001, "W",
                                                       "Schein: Datum 'Verordnung' sollte vor Datum 'Übergabe' liegen! "
                                                       "(ausgen. CL-Kontrolle)"}}));
    EXPECT_EQ(a.kassabrId, 1000);
    const BillingRunResult b = fncAbr(d->ctx(), input(12000, {3002}, BillingMode::Real, today));
    EXPECT_EQ(
        b.errors,
        (std::vector<BillingErrorRow>{{3002, "W", "NGKK: SV-Nummer des Patienten verpflichtend! Bitte korrigieren."}}));
    EXPECT_EQ(b.kassabrId, 1001);
}

TEST_P(BillingRun, StopsBeforeTheFileAndKeepsAnEarlierOne)
{
    const QDate today(2024, 12, 5);
    start(today);
    p->claim(1001, 1, 5, {10.0});
    // A test run writes a file of its own name, never the real run's.
    const BillingRunResult test = fncAbr(d->ctx(), input(5, {1001}, BillingMode::Test, today));
    // A test run draws the number 1000 for its file name, which carries a -Test suffix, but it
    // archives nothing.
    EXPECT_EQ(test.fileName, QStringLiteral("HH123456-KA1000-Test.dat"));
    const QByteArray first = readAll(test.filePath);
    ASSERT_FALSE(first.isEmpty());

    // The fund's VAT number missing: the run stops, the earlier file stays as it was.
    d->db().execute(QStringLiteral("UPDATE OPX_STKASS SET UIDNR = NULL WHERE KASSID = 5"));
    // Without the fund's UIDNR the run stops before writing the file, and the number it drew is
    // given back.
    const BillingRunResult stopped = fncAbr(d->ctx(), input(5, {1001}, BillingMode::Real, today));
    EXPECT_EQ(stopped.kassabrId, 0);
    EXPECT_FALSE(stopped.fileWritten);
    EXPECT_EQ(prompter().texts().last(),
              QStringLiteral("UID der Kasse fehlt! Diese Kennung ist ab 1.1.2007 verpflichtend!"));
    // The earlier test file keeps its bytes; the stopped run did not overwrite it.
    EXPECT_EQ(readAll(test.filePath), first);
    EXPECT_EQ(archived(), 0);  // the reserved number was given back

    // An EU card without expiry date is an error row of its claim; nothing is archived.
    d->db().execute(QStringLiteral("UPDATE OPX_STKASS SET UIDNR = 'ATU5' WHERE KASSID = 5"));
    // An EU card number without expiry date.
    d->db().execute(QStringLiteral("UPDATE OPX_PAT SET EVSNR = 'X1', EAEND = NULL WHERE PID = 1"));
    const BillingRunResult failed = fncAbr(d->ctx(), input(5, {1001}, BillingMode::Real, today));
    EXPECT_EQ(failed.kassabrId, 0);
    EXPECT_TRUE(
        hasRow(failed, 1001, "F", QStringLiteral("Schein nicht abrechenbar: Satzart SA07E, Feld EAEND: Datum fehlt")));
    // This failure is only a row of its claim; it writes nothing to the error log.
    EXPECT_FALSE(QFile::exists(d->ctx().errorLogPath()));
    EXPECT_EQ(archived(), 0);

    // The real run then writes its own name and archives; the test file stays.
    d->db().execute(QStringLiteral("UPDATE OPX_PAT SET EVSNR = NULL WHERE PID = 1"));
    // With the card removed the real run succeeds; its number is again 1000, since the stopped
    // runs gave theirs back.
    const BillingRunResult real = fncAbr(d->ctx(), input(5, {1001}, BillingMode::Real, today));
    EXPECT_EQ(real.kassabrId, 1000);
    EXPECT_EQ(real.fileName, QStringLiteral("HH123456-KA1000.dat"));
    const QByteArray billed = readAll(real.filePath);
    EXPECT_FALSE(billed.isEmpty());
    EXPECT_EQ(readAll(test.filePath), first);
    EXPECT_EQ(archived(), 1);
    // A later test run draws the next number and leaves the billing's file alone.
    p->claim(1002, 2, 5, {20.0});
    // The real billing took 1000, so the next test run draws 1001.
    const BillingRunResult after = fncAbr(d->ctx(), input(5, {1002}, BillingMode::Test, today));
    EXPECT_EQ(after.fileName, QStringLiteral("HH123456-KA1001-Test.dat"));
    EXPECT_EQ(readAll(real.filePath), billed);
}

// Without a usable contract-partner number or specialty code no run writes a
// file: the run ends with error rows saying where to enter them, archives
// nothing, marks nothing and gives its number back. The practice's own number
// is not held to the check digit.
TEST_P(BillingRun, AMissingOrMalformedPracticeNumberWritesNoFile)
{
    const QDate today(2024, 12, 5);
    // The expected texts are built from these pieces, so the cases differ only in the quoted value
    // and the verb.
    const QString ordination = QStringLiteral("Vertragspartnernummer der Ordination (VPNR LeistErbr., Parameter 100) ");
    const QString settings = QStringLiteral(": bitte unter Datei/Einstellungen ");
    const QString missing100 = ordination + QStringLiteral("fehlt") + settings + QStringLiteral("eintragen.");
    // U+201E and U+201C are the German low and high quotation marks around the wrong value.
    const auto malformed100 = [&](const char* value) {
        return ordination + QStringLiteral("\u201E") + QString::fromUtf8(value) +
               QStringLiteral("\u201C ist keine sechsstellige Zahl") + settings + QStringLiteral("korrigieren.");
    };
    struct Case {
        const char* p100;
        qint64 svvpnr;
        const char* p502;
        QStringList rows;  // the run's error rows, in order
    };
    // "0" and "000000" count as missing, while "12a456", five digits and seven digits are
    // malformed. A fund number of seven digits is named with the fund. Parameter 502 empty or "0"
    // is missing and "123" too long. The last case gives both rows, 100's first.
    const Case cases[] = {
        {"", 0, "57", {missing100}},
        {"0", 0, "57", {missing100}},
        {"000000", 0, "57", {missing100}},
        {"12a456", 0, "57", {malformed100("12a456")}},
        {"12345", 0, "57", {malformed100("12345")}},
        {"1234567", 0, "57", {malformed100("1234567")}},
        {"123456",
         1234567,
         "57",
         {QStringLiteral("Vertragspartnernummer der Kasse \u201EKasse Nord\u201C (SVVPNR) \u201E1234567\u201C ist "
                         "keine sechsstellige Zahl: bitte unter Stammdaten/Kassen korrigieren.")}},
        {"123456",
         0,
         "",
         {QStringLiteral("Fachgebiet (Parameter 502) fehlt: bitte unter Datei/Einstellungen eintragen.")}},
        {"123456",
         0,
         "0",
         {QStringLiteral("Fachgebiet (Parameter 502) fehlt: bitte unter Datei/Einstellungen eintragen.")}},
        {"123456",
         0,
         "123",
         {QStringLiteral("Fachgebiet (Parameter 502) \u201E123\u201C ist keine ein- bis zweistellige Zahl: bitte "
                         "unter Datei/Einstellungen korrigieren.")}},
        {"0",
         0,
         "x",
         {missing100, QStringLiteral("Fachgebiet (Parameter 502) \u201Ex\u201C ist keine ein- bis zweistellige "
                                     "Zahl: bitte unter Datei/Einstellungen korrigieren.")}},
    };
    for (const Case& c : cases) {
        // Every failure is tagged with the case's values.
        SCOPED_TRACE(std::string(c.p100) + " / " + std::to_string(c.svvpnr) + " / " + c.p502);
        start(today);
        setParam(d->db(), 100, QString::fromUtf8(c.p100));
        setParam(d->db(), 502, QString::fromUtf8(c.p502));
        d->ctx().params().load(d->db());
        // SVVPNR 0 means the fund has no number of its own.
        d->db().execute(QStringLiteral("UPDATE OPX_STKASS SET SVVPNR = ? WHERE KASSID = 5"), {c.svvpnr});
        p->claim(1001, 1, 5, {10.0});
        std::vector<BillingErrorRow> expected;
        // These rows belong to no claim, so their claim id is 0.
        for (const QString& text : c.rows)
            expected.push_back({0, QStringLiteral("F"), text});
        // Test and real runs give the same rows, and neither writes a file.
        for (const BillingMode mode : {BillingMode::Test, BillingMode::Real}) {
            const BillingRunResult r = fncAbr(d->ctx(), input(5, {1001}, mode, today));
            EXPECT_EQ(r.errors, expected);
            EXPECT_TRUE(r.hasErrors());
            EXPECT_FALSE(r.fileWritten);
            EXPECT_EQ(r.kassabrId, 0);
        }
        EXPECT_TRUE(QDir(d->ctx().billingFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_EQ(archived(), 0);
        EXPECT_EQ(marked(1000), 0);
        // The drawn number was given back: the next number is still 1000.
        EXPECT_EQ(nextBillingNumber(d->db()), 1000);
        EXPECT_EQ(prompter().texts().last(),
                  QStringLiteral("Es liegen noch Fehler vor! Bitte bearbeiten Sie diese Mängel und führen "
                                 "Sie die Abrechung erneut durch!"));
    }

    // Numbers with a wrong check digit are the funds' to issue: they bill,
    // the fund's own number before the practice's.
    struct Good {
        const char* p100;
        qint64 svvpnr;
        const char* file;
    };
    // 130000 fails the check digit but is accepted. In the second case the fund's 130000 is used
    // ahead of the practice's 123456, so the file name carries 130000 either way.
    const Good good[] = {{"130000", 0, "HH130000-KA1000.dat"}, {"123456", 130000, "HH130000-KA1000.dat"}};
    for (const Good& g : good) {
        SCOPED_TRACE(g.file);
        start(today);
        setParam(d->db(), 100, QString::fromUtf8(g.p100));
        d->ctx().params().load(d->db());
        d->db().execute(QStringLiteral("UPDATE OPX_STKASS SET SVVPNR = ? WHERE KASSID = 5"), {g.svvpnr});
        p->claim(1001, 1, 5, {10.0});
        const BillingRunResult r = fncAbr(d->ctx(), input(5, {1001}, BillingMode::Real, today));
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.kassabrId, 1000);
        EXPECT_EQ(r.fileName, QString::fromUtf8(g.file));
        EXPECT_EQ(marked(1000), 1);
        // The first record carries the number used.
        EXPECT_TRUE(fileLines(r.filePath).first().contains(QStringLiteral("130000")));
    }

    // The command line shows the row and fails, test run and real run.
    start(today);
    // Parameter 100 "0" counts as missing, so the command line must fail too.
    setParam(d->db(), 100, QStringLiteral("0"));
    d->ctx().params().load(d->db());
    p->claim(1001, 1, 5, {10.0});
    QStringList args{QStringLiteral("--home"), d->ctx().home(), QStringLiteral("--today"),
                     QStringLiteral("05.12.2024")};
    // The database URL is passed only when the test database has one.
    if (!d->tdb.url().isEmpty())
        args << QStringLiteral("--database") << d->tdb.url();
    args << QStringLiteral("bill") << QStringLiteral("--fund") << QStringLiteral("5") << QStringLiteral("--period")
         << QStringLiteral("11") << QStringLiteral("--year") << QStringLiteral("24");
    // First with --test, then as a real run.
    for (const QStringList& extra : {QStringList{QStringLiteral("--test")}, QStringList{}}) {
        const CliRun run = runCli(args + extra);
        EXPECT_EQ(run.code, 1) << run.err.toStdString();
        // The command line prints each row as kind, TAB, claim id, TAB and text; this row's claim
        // id is 0.
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("F\t0\t") + missing100 + QLatin1Char('\n')))
            << run.out.toStdString();
    }
    EXPECT_TRUE(QDir(d->ctx().billingFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(archived(), 0);
    EXPECT_EQ(marked(1000), 0);
}

// Printouts that do something else in the middle of a real run.
class Interleaved final : public BillingPrintouts {
public:
    // Called from storeAndShow, that is in the middle of a real run.
    std::function<void()> during;
    // How often storeAndShow was called.
    int calls = 0;
    // The tests show that this runs after the run's number is reserved and while its file is still
    // temporary, before the billing is committed.
    void storeAndShow(const BillingRunResult&) override
    {
        ++calls;
        if (during)
            during();
    }
};

// A real run of another fund started while one runs is told who runs and
// changes nothing; a test run goes on. The next real run takes the next number.
TEST_P(BillingRun, ASecondRealRunIsRefusedWhileOneRuns)
{
    const QDate today(2024, 12, 5);
    start(today);
    p->claim(1001, 1, 5, {10.0});
    p->claim(1002, 2, 1, {20.0});
    BillingRunResult inner, innerTest;
    QStringList filesMeanwhile;
    int numberMeanwhile = 0;
    Interleaved printouts;
    printouts.during = [&] {
        // A second real run, of another fund, started while the first runs.
        inner = fncAbr(d->ctx(), input(1, {1002}, BillingMode::Real, today));
        // Read during the outer run: 1000 is taken, so the next free number is 1001.
        numberMeanwhile = nextBillingNumber(d->db());
        filesMeanwhile = QDir(d->ctx().billingFolder()).entryList(QDir::Files | QDir::Hidden);
        // A test run is allowed meanwhile and draws 1001 for its file name.
        innerTest = fncAbr(d->ctx(), input(1, {1002}, BillingMode::Test, today));
    };
    const BillingRunResult outer = fncAbr(d->ctx(), input(5, {1001}, BillingMode::Real, today), &printouts);
    // Only the outer run was given these printouts, so one call.
    EXPECT_EQ(printouts.calls, 1);
    EXPECT_EQ(outer.kassabrId, 1000);
    EXPECT_TRUE(outer.fileWritten);

    EXPECT_EQ(inner.kassabrId, 0);
    // The refused run got no number and built no protocol.
    EXPECT_EQ(inner.runNumber, 0);
    EXPECT_TRUE(inner.protocol.pieces.empty());
    ASSERT_FALSE(prompter().shown.isEmpty());
    const FakePrompter::Shown& refusal = prompter().shown.front();
    EXPECT_EQ(refusal.title, d->ctx().title());
    EXPECT_TRUE(refusal.text.startsWith(QStringLiteral("Eine Abrechnung läuft bereits (Arbeitsplatz ")))
        << refusal.text.toStdString();
    // The box names the user at this host and the outer run's start time, taken from the fixed
    // clock.
    EXPECT_TRUE(
        refusal.text.endsWith(QLatin1Char('@') + QSysInfo::machineHostName() + QStringLiteral(", seit 14:30 Uhr)")))
        << refusal.text.toStdString();
    EXPECT_EQ(numberMeanwhile, 1001);  // only the running billing's number is taken
    // The running billing's file is still being written; nothing else is there.
    for (const QString& name : filesMeanwhile)
        EXPECT_TRUE(name.startsWith(QStringLiteral("..HH123456-KA1000.dat.part."))) << name.toStdString();
    // The test run wrote its file while the real run held the lock.
    EXPECT_TRUE(innerTest.fileWritten);
    EXPECT_EQ(innerTest.fileName, QStringLiteral("HH123456-KA1001-Test.dat"));

    EXPECT_EQ(marked(1000), 1);
    EXPECT_EQ(archived(), 1);
    // After the outer run, a real run of fund 1 gets the next number, 1001.
    const BillingRunResult next = fncAbr(d->ctx(), input(1, {1002}, BillingMode::Real, today));
    EXPECT_EQ(next.kassabrId, 1001);
    EXPECT_EQ(marked(1001), 1);
    EXPECT_EQ(d->db().scalar(QStringLiteral("SELECT KASSID FROM OPX_KASSABR WHERE KASSABRID = 1001")).toInt(), 1);
}

TEST_P(BillingRun, ARealRunStoresItsProtocolAndCoverSheet)
{
    const QDate today(2004, 12, 5);
    start(today);
    p->goldenClaims(1);
    std::optional<print::Document> shown;
    // StoredBillingPrintouts stores the protocol and the cover sheet in the print folder and hands
    // the cover to this callback to be shown.
    StoredBillingPrintouts printouts(d->ctx(), [&](print::Document&& cover) { shown = std::move(cover); });
    const BillingRunResult r =
        fncAbr(d->ctx(), input(1, {1001, 1002, 1003, 1004}, BillingMode::Real, today), &printouts);
    ASSERT_EQ(r.kassabrId, 1000);

    // The protocol is stored as dhh_<number>.vs, the name that OPX_KASSABR.DATEINAME records.
    const print::Document protocol = print::Document::load(QDir(d->ctx().printFolder()).filePath("dhh_1000.vs"));
    EXPECT_TRUE(protocol.find(QStringLiteral("Abrechnung Nr.1000, November 04")).has_value());
    const print::Document cover = print::Document::load(QDir(d->ctx().printFolder()).filePath("KADB_1000.vs"));
    ASSERT_TRUE(shown.has_value());
    // The stored cover sheet equals the one shown.
    EXPECT_TRUE(cover == *shown);
    EXPECT_TRUE(cover.find(QStringLiteral("Gebietskasse Wien")).has_value());
    EXPECT_TRUE(cover.find(QStringLiteral("UID: ATU11111111")).has_value());
    EXPECT_TRUE(cover.find(QLocale().toCurrencyString(r.totals.kaBrutto)).has_value());
}

// A claim billed (or deleted) meanwhile, as a program without the run lock
// could, rolls the whole billing back and gives its number back.
TEST_P(BillingRun, AClaimBilledMeanwhileRollsTheBillingBack)
{
    const QDate today(2024, 12, 5);
    start(today);
    p->claim(1001, 1, 5, {10.0});
    p->claim(1002, 2, 5, {20.0});
    Interleaved printouts;
    printouts.during = [&] {
        // Another billing 999 takes claim 1002 while the run is between reserving and committing,
        // as a program without the run lock could.
        insertRow(d->db(), QStringLiteral("OPX_KASSABR"),
                  {{"KASSABRID", 999}, {"KASSID", 5}, {"DATUM", today}, {"STORNO", 0}});
        d->db().execute(QStringLiteral("UPDATE OPX_SCHEIN SET KASSABRID = 999 WHERE SCHEINID = 1002"));
    };
    const BillingRunResult outer = fncAbr(d->ctx(), input(5, {1001, 1002}, BillingMode::Real, today), &printouts);
    EXPECT_EQ(outer.kassabrId, 0);
    EXPECT_EQ(marked(1000), 0);  // 1001 is unbilled again
    EXPECT_EQ(marked(999), 1);
    EXPECT_EQ(archived(), 1);                     // the number 1000 is released
    EXPECT_FALSE(QFile::exists(outer.filePath));  // and has no file, aside or in place
    EXPECT_TRUE(QDir(d->ctx().billingFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The box names the claim that was billed meanwhile.
    EXPECT_TRUE(
        prompter().texts().join('\n').contains(QStringLiteral("Schein Nr. 1002 ist bereits abgerechnet oder fehlt")))
        << prompter().texts().join('\n').toStdString();
}

// Every row a real run writes (its number's placeholder, the archive row, the
// claims' marks) names the billing in the history, and so does the release of
// the number of a run that stops.
TEST_P(BillingRun, TheHistoryNamesTheBillingOnEveryRowItWrote)
{
    const QDate today(2024, 12, 5);
    start(today);
    p->claim(1001, 1, 5, {10.0});
    p->claim(1002, 2, 5, {20.0});
    // Claim 1003's patient 99 does not exist, so a run over it stops with an error.
    p->claim(1003, 99, 5, {10.0});  // no patient: an error stops the run
    // Lists the history rows written after HISTID since, as
    // AKTION|TABELLE|ART|SCHLUESSEL|FELD|NEU.
    const auto written = [&](qint64 since) {
        QStringList rows;
        QSqlQuery q = d->db().exec(QStringLiteral("SELECT AKTION, TABELLE, ART, SCHLUESSEL, FELD, NEU FROM OPX_HIST "
                                                  "WHERE HISTID > ? ORDER BY HISTID"),
                                   {since});
        while (q.next())
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                             q.value(4).toString(), q.value(5).toString());
        return rows;
    };
    // The highest HISTID so far, taken as the starting point of each check.
    const auto lastId = [&] { return d->db().scalar(QStringLiteral("SELECT MAX(HISTID) FROM OPX_HIST")).toLongLong(); };

    qint64 before = lastId();
    const BillingRunResult r = fncAbr(d->ctx(), input(5, {1001, 1002}, BillingMode::Real, today));
    ASSERT_EQ(r.kassabrId, 1000);
    const QStringList billed = written(before);
    // Every row the real run wrote carries the action "Abrechnung Nr. 1000".
    EXPECT_EQ(billed.filter(QStringLiteral("Abrechnung Nr. 1000|")).size(), billed.size())
        << billed.join('\n').toStdString();
    for (const char* row :
         {"Abrechnung Nr. 1000|OPX_KASSABR|I|1000||", "Abrechnung Nr. 1000|OPX_SCHEIN|U|1001|KASSABRID|1000",
          "Abrechnung Nr. 1000|OPX_SCHEIN|U|1002|KASSABRID|1000"})
        EXPECT_TRUE(billed.contains(QString::fromUtf8(row))) << row << "\n" << billed.join('\n').toStdString();
    // Besides its insert, the archive row 1000 was updated at least once, when the reservation
    // became the billing.
    EXPECT_TRUE(billed.filter(QStringLiteral("|OPX_KASSABR|U|1000|")).size() > 0) << billed.join('\n').toStdString();

    before = lastId();
    prompter().shown.clear();
    const BillingRunResult stopped = fncAbr(d->ctx(), input(5, {1003}, BillingMode::Real, today));
    EXPECT_EQ(stopped.kassabrId, 0);
    // The stopped run wrote only the insert and the delete of its reservation 1001, both named
    // with that number.
    EXPECT_EQ(written(before),
              QStringList({"Abrechnung Nr. 1001|OPX_KASSABR|I|1001||", "Abrechnung Nr. 1001|OPX_KASSABR|D|1001||"}));
    // The action label is cleared after the run, so later changes are not filed under the billing.
    EXPECT_TRUE(d->db().action().isEmpty());
}

TEST_P(BillingRun, CommandLine)
{
    const QDate today(2024, 12, 5);
    start(today);
    p->claim(1001, 1, 5, {10.0});
    // Practice only has patients 1 to 6.
    p->claim(1002, 10, 5, {10.0});  // no patient row: counted, an error row, nothing written
    QStringList common{QStringLiteral("--home"), d->ctx().home(), QStringLiteral("--today"),
                       QStringLiteral("05.12.2024")};
    if (!d->tdb.url().isEmpty())
        common << QStringLiteral("--database") << d->tdb.url();
    const QStringList bill{QStringLiteral("bill"),     QStringLiteral("--fund"), QStringLiteral("5"),
                           QStringLiteral("--period"), QStringLiteral("11"),     QStringLiteral("--year"),
                           QStringLiteral("24")};
    const CliRun test = runCli(common + bill + QStringList{QStringLiteral("--test")});
    // Errors make the command line exit with 1 even in a test run; it prints the rows first, the
    // protocol's text and last the file name.
    EXPECT_EQ(test.code, 1) << test.err.toStdString();
    EXPECT_TRUE(test.out.startsWith(QStringLiteral("F\t1002\tSchein: Patient fehlt!\n"))) << test.out.toStdString();
    EXPECT_TRUE(test.out.contains(QStringLiteral("Anzahl Scheine: 2"))) << test.out.toStdString();
    EXPECT_TRUE(test.out.trimmed().endsWith(QStringLiteral("HH123456-KA1000-Test.dat")));
    EXPECT_EQ(archived(), 0);
    // Pointing the claim to patient 2 clears its error for the next runs.
    d->db().execute(QStringLiteral("UPDATE OPX_SCHEIN SET PID = 2 WHERE SCHEINID = 1002"));

    // An invalid serial together with a missing street: the warning comes before the error.
    d->db().execute(QStringLiteral("UPDATE OPX_PAT SET PSTRASSE = NULL, PSVNR = '1111' WHERE PID = 1"));
    const CliRun bad = runCli(common + bill);
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.out.startsWith(QStringLiteral("W\t1001\tPatient: SV-Nummer ungültig!\nF\t1001\tStrasse fehlt!\n")))
        << bad.out.toStdString();

    d->db().execute(QStringLiteral("UPDATE OPX_PAT SET PSTRASSE = 'Gasse 2' WHERE PID = 1"));
    const CliRun real = runCli(common + bill);
    EXPECT_EQ(real.code, 0) << real.err.toStdString();
    EXPECT_EQ(marked(1000), 2);
    // bill without --period and --year ends with code 2.
    EXPECT_EQ(runCli(common + QStringList{"bill", "--fund", "5"}).code, 2);

    // The stored printouts render to PDF; a damaged one is refused with its text.
    const QDir printFolder(d->ctx().printFolder());
    // Both printouts of billing 1000 render to files starting with %PDF.
    for (const char* name : {"dhh_1000.vs", "KADB_1000.vs"}) {
        const QString pdf = QDir(d->ctx().home()).filePath(QString::fromLatin1(name) + ".pdf");
        const CliRun rendered = runCli(common + QStringList{"pdf", printFolder.filePath(name), pdf});
        EXPECT_EQ(rendered.code, 0) << name << rendered.err.toStdString();
        EXPECT_TRUE(readAll(pdf).startsWith("%PDF")) << name;
    }
    const QString damaged = printFolder.filePath("kaputt.vs");
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A file with the right format and version but a "pages" that is not a list of pages.
    f.write("{\"format\": \"opx-druck\", \"version\": 1, \"pages\": 7}");
    f.close();
    const CliRun refused = runCli(common + QStringList{"pdf", damaged, damaged + ".pdf"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("ist beschädigt und kann nicht angezeigt werden")))
        << refused.err.toStdString();
}

// Every line of a billing file: 128 bytes and CR LF, no end-of-file mark.
void expectEveryLineIs128Bytes(const QString& path)
{
    const QByteArray bytes = readAll(path);
    ASSERT_FALSE(bytes.isEmpty()) << path.toStdString();
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    // No byte 0x1A is written as an end-of-file mark.
    EXPECT_FALSE(bytes.contains('\x1a'));
    // Splitting on LF keeps each line's CR, so every piece but the last empty one has 128 + 1 =
    // 129 bytes.
    const QList<QByteArray> lines = bytes.split('\n');  // the last one is empty
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), 129) << "line " << i + 1 << ": " << lines[i].toStdString();
        EXPECT_TRUE(lines[i].endsWith('\r')) << "line " << i + 1;
    }
}

// Names and addresses from the neighbouring countries and beyond, and a
// character outside the Basic Multilingual Plane, keep every line at 128 bytes;
// letters the code page lacks are transliterated, the EU card's country is its
// two-letter code, and each text the file holds otherwise than stored is a
// warning that names the claim and the field.
TEST_P(BillingRun, ForeignNamesKeepEveryLineAt128Bytes)
{
    const QDate today(2024, 12, 5);
    start(today);
    // A patient with letters outside the code page in every name and address field, and an EU card
    // of SI.
    insertPatient(d->db(), 20,
                  {{"PNNAME", "Petrović"},
                   {"PVNAME", "Łukasz"},
                   {"PGEBDC10", "07.03.1961"},
                   {"PSVNR", validSerial("07.03.1961")},
                   {"PSTRASSE", "Kőszegi út 3"},
                   {"PPLZ", "9700"},
                   {"PORT", "Szombathely"},
                   {"PLAND", "SVN"},
                   {"PGESCH", "1"},
                   {"EVSNR", "SI123456789"},
                   {"EIC", "SI01"},
                   {"EAKRO", "ZZZS"},
                   {"EKANR", "1234567890"},
                   {"EAEND", QDate(2030, 6, 30)},
                   {"EFORM", "EKVK"}});
    insertPatient(d->db(), 21,
                  {{"PNNAME", "Иванов"},
                   {"PVNAME", "Πέτρος"},
                   {"PGEBDC10", "01.02.1970"},
                   {"PSVNR", validSerial("01.02.1970")},
                   {"PSTRASSE", "Hauptstraße 1"}});
    // The emoji lies outside the Basic Multilingual Plane, so in UTF-16 it takes two code units
    // but may take only one byte in the file.
    p->claim(4001, 20, 5, {10.0}, {{"TXT", "Danke 😀 für Şahin"}, {"DIAG", "Myopie 😀 Ğ"}});
    p->claim(4002, 21, 5, {10.0});
    const BillingRunResult r = fncAbr(d->ctx(), input(5, {4001, 4002}, BillingMode::Real, today));
    ASSERT_EQ(r.kassabrId, 1000) << (r.errors.empty() ? std::string() : r.errors.front().text.toStdString());
    EXPECT_TRUE(prompter().shown.isEmpty()) << prompter().texts().join('|').toStdString();
    expectEveryLineIs128Bytes(r.filePath);
    const QStringList lines = fileLines(r.filePath);
    // Finds the nth line of a record kind; nth is decremented only when the kind matches, because
    // && stops before it otherwise.
    const auto record = [&](const char* kind, int nth = 0) {
        for (const QString& l : lines)
            if (l.mid(20, 2) == QLatin1String(kind) && nth-- == 0)
                return l;
        return QString();
    };
    // ć becomes c, and Ł becomes L.
    EXPECT_TRUE(record("01").contains(QStringLiteral("Petrovic"))) << record("01").toStdString();
    EXPECT_TRUE(record("01").contains(QStringLiteral("Lukasz"))) << record("01").toStdString();
    // Cyrillic and Greek names are transliterated to Latin letters: Ivanov and Petros.
    EXPECT_TRUE(record("01", 1).contains(QStringLiteral("Ivanov"))) << record("01", 1).toStdString();
    EXPECT_TRUE(record("01", 1).contains(QStringLiteral("Petros"))) << record("01", 1).toStdString();
    // ő becomes o, while ú stays, since the code page has it.
    EXPECT_TRUE(record("06").contains(QStringLiteral("Koszegi út 3"))) << record("06").toStdString();
    // The emoji becomes "?", and Ğ becomes G.
    EXPECT_TRUE(record("06").contains(QStringLiteral("Myopie ? G"))) << record("06").toStdString();
    EXPECT_TRUE(record("06", 1).contains(QStringLiteral("Hauptstraße 1"))) << record("06", 1).toStdString();
    EXPECT_TRUE(record("39").contains(QStringLiteral("Danke ? für Sahin"))) << record("39").toStdString();
    // The SA07 record holds the two-letter code SI at offsets 23 and 24.
    EXPECT_EQ(record("07").mid(23, 2), QStringLiteral("SI"));

    // One warning per folded text, none for what the code page holds (ß, ü).
    std::vector<std::pair<int, QString>> warned;
    for (const BillingErrorRow& e : r.errors) {
        EXPECT_EQ(e.kind, QStringLiteral("W")) << e.text.toStdString();
        // The text before the first ':' names the field and record, which is what is compared.
        warned.emplace_back(e.scheinId, e.text.section(QLatin1Char(':'), 0, 0));
    }
    // Claim 4002's street Hauptstraße needs no warning, since ß is in the code page.
    const std::vector<std::pair<int, QString>> expected = {
        {4001, QStringLiteral("Zuname des Versicherten (Satzart SA01, Feld ZUNVS)")},
        {4001, QStringLiteral("Vorname des Versicherten (Satzart SA01, Feld VONVS)")},
        {4001, QStringLiteral("Straße (Satzart SA06, Feld STRA)")},
        {4001, QStringLiteral("Diagnose (Satzart SA06, Feld DIAGN)")},
        {4001, QStringLiteral("Zuname auf der EU-Karte (Satzart SA07P, Feld ZUNAME)")},
        {4001, QStringLiteral("Vorname auf der EU-Karte (Satzart SA07P, Feld VORNAME)")},
        {4001, QStringLiteral("Kassenmitteilung (Satzart SA39, Feld TXT)")},
        {4002, QStringLiteral("Zuname des Versicherten (Satzart SA01, Feld ZUNVS)")},
        {4002, QStringLiteral("Vorname des Versicherten (Satzart SA01, Feld VONVS)")},
    };
    EXPECT_EQ(warned, expected);
    const auto ivanov = std::find_if(r.errors.begin(), r.errors.end(), [](const BillingErrorRow& e) {
        return e.scheinId == 4002 && e.text.contains(QStringLiteral("ZUNVS"));
    });
    ASSERT_NE(ivanov, r.errors.end());
    // The full text quotes the stored value and the value sent.
    EXPECT_EQ(ivanov->text, QStringLiteral("Zuname des Versicherten (Satzart SA01, Feld ZUNVS): „Иванов“ wird als "
                                           "„Ivanov“ übermittelt, weil die Abrechnungsdatei nicht alle Zeichen "
                                           "kennt; bitte prüfen."));
}

// A claim whose values cannot be read, or cannot be written exactly in their
// fields, is an error row that names it and the field; a real run then
// archives nothing, and no line of the file has another length.
TEST_P(BillingRun, DamagedValuesAreErrorRowsOfTheirClaim)
{
    struct Case {
        const char* table;
        const char* column;
        QVariant value;
        const char* named;  // in the error row
        // Rows marked SQLite only hold values that PostgreSQL's typed columns refuse to store.
        bool sqliteOnly;    // PostgreSQL's typed columns refuse the value
    };
    // One million euro is 100,000,000 cents, nine digits, so the error names field BETR; SBPRZ 150
    // makes the fund's share negative; RSPH 1e300 is named by the file field FSPWR.
    const Case cases[] = {
        {"OPX_SCHEINPOS", "ANZ", 10000, "ANZ", false},
        {"OPX_SCHEINPOS", "ANZ", -1, "ANZ", false},
        {"OPX_SCHEINPOS", "ANZ", QVariant(), "ANZ", false},
        {"OPX_SCHEINPOS", "ANZ", "NaN", "ANZ", true},
        {"OPX_SCHEINPOS", "ANZ", "abc", "ANZ", true},
        {"OPX_SCHEINPOS", "TARIFNETTO", QVariant(), "TARIFNETTO", false},
        {"OPX_SCHEINPOS", "TARIFNETTO", "abc", "TARIFNETTO", true},
        {"OPX_SCHEINPOS", "TARIFNETTO", 1000000.0, "BETR", false},  // one million euro: 9 digits of cents
        {"OPX_SCHEINPOS", "MWSTSATZ", -20, "UST", false},
        {"OPX_SCHEINPOS", "MWSTSATZ", 1000, "UST", false},
        {"OPX_SCHEINPOS", "VART", 1e300, "VART", true},
        {"OPX_SCHEINPOS", "RSPH", "abc", "RSPH", false},
        {"OPX_SCHEINPOS", "RSPH", "1e300", "FSPWR", false},
        {"OPX_SCHEIN", "VPNUW", -1, "VPNUW", false},
        {"OPX_SCHEIN", "VDAT", QVariant(), "VDAT", false},
        {"OPX_SCHEIN", "DATEMP", "gestern", "DATEMP", true},
        {"OPX_SCHEIN", "SBPRZ", "zehn", "SBPRZ", true},
        {"OPX_SCHEIN", "SBPRZ", 150, "Kassenanteil negativ", false},
        {"OPX_SCHEIN", "PID", QVariant(), "Patient fehlt", false},
        {"OPX_SCHEIN", "PID", 999, "Patient fehlt", false},
        {"OPX_PAT", "EAEND", QVariant(), "EAEND", false},
        {"OPX_PAT", "EAEND", "30.06.2030", "EAEND", true},
    };
    const QDate today(2024, 12, 5);
    for (const Case& c : cases) {
        const std::string tag = std::string(c.column) + "=" + c.value.toString().toStdString();
        // On other backends the case cannot be set up, so it is skipped.
        if (c.sqliteOnly && GetParam() != Backend::SQLite)
            continue;
        start(today);
        // Claim 4001 is the damaged one; its patient 3 has an EU card, which the EAEND cases need.
        // Claim 4002 stays intact.
        p->claim(4001, 3, 5, {10.0}, {{"SBMINBRUTTO", 1.0}});  // patient 3 has an EU card
        p->claim(4002, 1, 5, {20.0});
        // Patient cases change patient 3, and all others change claim 4001.
        const QString key = QLatin1String(c.table) == QLatin1String("OPX_PAT") ? QStringLiteral("PID = 3")
                                                                               : QStringLiteral("SCHEINID = 4001");
        // Table and column come from the fixed case list; only the value is bound.
        d->db().execute(QStringLiteral("UPDATE ") + QLatin1String(c.table) + QStringLiteral(" SET ") +
                            QLatin1String(c.column) + QStringLiteral(" = ? WHERE ") + key,
                        {c.value});
        const BillingRunResult r = fncAbr(d->ctx(), input(5, {4001, 4002}, BillingMode::Real, today));
        EXPECT_EQ(r.kassabrId, 0) << tag;
        EXPECT_EQ(archived(), 0) << tag;
        EXPECT_EQ(marked(1000), 0) << tag;
        const bool named = std::any_of(r.errors.begin(), r.errors.end(), [&](const BillingErrorRow& e) {
            return e.scheinId == 4001 && e.kind == QLatin1String("F") && e.text.contains(QLatin1String(c.named));
        });
        EXPECT_TRUE(named) << tag << ": " << [&] {
            QStringList rows;
            for (const BillingErrorRow& e : r.errors)
                rows << QString::number(e.scheinId) + e.kind + e.text;
            return rows.join(" | ").toStdString();
        }();
        // The intact claim 4002 must have no error rows.
        for (const BillingErrorRow& e : r.errors)
            EXPECT_FALSE(e.scheinId == 4002 && e.kind == QLatin1String("F")) << tag << e.text.toStdString();
        // A real run with an error leaves no file in place.
        EXPECT_FALSE(QFile::exists(r.filePath)) << tag;
        // A test run lists the same rows and writes every line it writes exactly.
        const BillingRunResult t = fncAbr(d->ctx(), input(5, {4001, 4002}, BillingMode::Test, today));
        // The test run lists the same rows as the real run.
        EXPECT_EQ(t.errors, r.errors) << tag;
        ASSERT_TRUE(t.fileWritten) << tag;
        // Although values are damaged, every line written is still exactly 128 bytes.
        expectEveryLineIs128Bytes(t.filePath);
        // Damaged values are claim rows, not entries in the error log.
        EXPECT_FALSE(QFile::exists(d->ctx().errorLogPath())) << tag;
    }
}

// A reserved number whose run no longer lives is released the next time a
// number is drawn; the number of a run that lives stays reserved.
TEST_P(BillingRun, AKilledRunGivesItsNumberBack)
{
    const QDate today(2024, 12, 5);
    start(today);
    QProcess holder;
    // The holder process reserves a billing number, prints it and then waits on its standard
    // input.
    holder.start(QStringLiteral(OPX_NUMBER_HOLDER), {d->ctx().home(), d->tdb.url()});
    // Up to 30 seconds for the holder's first line; on failure its standard error is shown.
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
    const int held = holder.readLine().trimmed().toInt();
    ASSERT_EQ(held, 1000);

    // While the holder lives, its number stays taken.
    const int second = reserveBillingNumber(d->db(), 5, today);
    EXPECT_EQ(second, 1001);
    releaseBillingNumber(d->db(), second);
    // The holder's reservation 1000 is still there, marked STORNO −1.
    EXPECT_EQ(d->db().scalar("SELECT STORNO FROM OPX_KASSABR WHERE KASSABRID = 1000").toInt(), -1);

    holder.kill();  // as kill -9: nothing of the holder runs any more
    ASSERT_TRUE(holder.waitForFinished(10000));
    // The database server ends the dead holder's session a moment after the
    // process: draw until it has (a placeholder that stays reserved never
    // gives 1000 back).
    int again = 0;
    // Up to 100 draws 100 ms apart, about ten seconds for the server to end the dead session.
    for (int attempt = 0; attempt < 100; ++attempt) {
        again = reserveBillingNumber(d->db(), 5, today);
        if (again == 1000)
            break;
        // A draw that did not give 1000 is released again, so no reservation piles up.
        releaseBillingNumber(d->db(), again);
        QThread::msleep(100);
    }
    EXPECT_EQ(again, 1000);
    // The one row left is this test's own reservation of 1000.
    EXPECT_EQ(archived(), 1);
    releaseBillingNumber(d->db(), again);
    EXPECT_EQ(archived(), 0);

    // A run of the program that ends properly leaves nothing behind.
    holder.start(QStringLiteral(OPX_NUMBER_HOLDER), {d->ctx().home(), d->tdb.url()});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    // Closing its standard input lets the holder end normally; it must exit with 0 and leave no
    // row.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_EQ(archived(), 0);
}

// One row per check of the run, with its kind and exact text.
TEST_P(BillingRun, CheckTable)
{
    const QDate today(2024, 12, 5);
    // past is 15.11, later 30.11 and future 8.12.2024, relative to 5.12.2024.
    const QDate past = today.addDays(-20), later = today.addDays(-5), future = today.addDays(3);
    struct Case {
        int check;
        int pid;
        int kassid;
        QVariantMap claim;    // columns of the claim
        QVariantMap patient;  // columns of its patient
        std::vector<double> nets;
        // scheinId 0 means the row belongs to the whole run, not to the claim.
        int scheinId;  // of the expected row
        const char* kind;
        const char* text;
    };
    const QVariantMap badSerial{{"PSVNR", "1111"}};
    const std::vector<double> one{10.0};
    // Checks 3 to 5 also set a bad serial, since ClaimChecks shows that a missing address is only
    // an error then. 12 and 13 use the same dates on funds 18 and 5, giving W and F. 14 puts
    // DATBEW after DATEMP, and 27 makes the billing's sum negative.
    const Case cases[] = {
        {1, 1, 5, {}, {}, one, 0, "F", "Bundesland in Datei/Einstellungen fehlt!"},
        {2, 1, 5, {}, badSerial, one, 5001, "W", "Patient: SV-Nummer ungültig!"},
        {3, 1, 5, {}, merged(badSerial, {{"PSTRASSE", QVariant()}}), one, 5001, "F", "Strasse fehlt!"},
        {4, 1, 5, {}, merged(badSerial, {{"PPLZ", ""}}), one, 5001, "F", "PLZ fehlt!"},
        {5, 1, 5, {}, merged(badSerial, {{"PORT", " "}}), one, 5001, "F", "Ort fehlt!"},
        {6, 1, 5, {}, {{"SVKATNR", 0}}, one, 5001, "F", "Patient: Versicherungskategorie fehlt!"},
        {7, 1, 5, {}, {{"SVKATNR", 999}}, one, 5001, "F", "Patient: Versicherungskategorie nicht mehr gültig!"},
        {8, 1, 5, {}, {{"PNNAME", ""}}, one, 5001, "F", "Patient: Nachname fehlt!"},
        {9, 1, 5, {}, {{"PVNAME", QVariant()}}, one, 5001, "F", "Patient: Vorname fehlt!"},
        {10, 1, 5, {}, {{"PLAND", ""}}, one, 5001, "F", "Patient: Land fehlt!"},
        {11, 1, 5, {}, {{"PGESCH", "3"}}, one, 5001, "F", "Patient: Geschlecht ungültig!"},
        {12,
         1,
         18000,
         {{"VDAT", later}, {"DATBEW", past}, {"DATEMP", past}},
         {},
         one,
         5001,
         "W",
         "Schein: Datum 'Verordnung' sollte vor Datum 'Übergabe' liegen! (ausgen. CL-Kontrolle)"},
        {13,
         1,
         5,
         {{"VDAT", later}, {"DATBEW", past}, {"DATEMP", past}},
         {},
         one,
         5001,
         "F",
         "Schein: Datum 'Verordnung' muss vor Datum 'Übergabe' liegen!"},
        {14,
         1,
         5,
         {{"VDAT", past}, {"DATBEW", later}, {"DATEMP", past}},
         {},
         one,
         5001,
         "F",
         "Schein: Datum 'Bewilligung' muß vor Datum 'Übergabe' liegen!"},
        {15, 1, 5, {{"VDAT", future}}, {}, one, 5001, "F", "Schein: Datum 'Verordnung' in der Zukunft nicht erlaubt!"},
        {16,
         1,
         5,
         {{"DATBEW", future}},
         {},
         one,
         5001,
         "F",
         "Schein: Datum 'Bewilligung' in der Zukunft nicht erlaubt!"},
        {17, 1, 5, {{"DATEMP", future}}, {}, one, 5001, "F", "Schein: Datum 'Übergabe' in der Zukunft nicht erlaubt!"},
        {18,
         1,
         12000,
         {},
         {{"PSVNR", "0000"}},
         one,
         5001,
         "W",
         "NGKK: SV-Nummer des Patienten verpflichtend! Bitte korrigieren."},
        {19, 2, 5, {}, {{"VVNAME", ""}}, one, 5001, "F", "Hauptversicherter: Vorname fehlt!"},
        {20, 2, 5, {}, {{"VGEBDC10", ""}}, one, 5001, "W", "Hauptversicherter: Geburtsdatum fehlt!"},
        {21, 2, 5, {}, {{"VSVNR", "1111"}}, one, 5001, "W", "Hauptversicherter: SV-Nummer ungültig!"},
        {22,
         2,
         12000,
         {},
         {{"VSVNR", "0000"}},
         one,
         5001,
         "W",
         "NGKK: SV-Nummer des Hauptversicherten verpflichtend! Bitte korrigieren."},
        {23, 1, 5, {}, {}, {}, 5001, "F", "Schein: Keine Positionen erfasst!"},
        {24, 1, 5, {}, {}, {-10.0, 30.0}, 5001, "W", "Negativer Betrag! Sicher? Betrag = -10, Posnr=KL01"},
        {25, 1, 5, {}, {}, one, 5001, "F", "Schein: Brillenwerte fehlen! - verpflichtend seit 10/2018!"},
        // 0.135: the position rounds half to even (0.14), the calculation's xRound down (0.13).
        {26, 1, 5, {}, {}, {0.135}, 5001, "F", "Summendifferez (Veraltete Positionen nochmals erfassen)"},
        {27, 1, 5, {}, {}, {-50.0}, 0, "F", "Negative Abrechnungssumme nicht erlaubt! (Neg. Scheine jedoch schon)"},
    };
    for (const Case& c : cases) {
        start(today);
        insertFund(d->db(), 18000, {{"SVKASSNR", "18"}, {"UIDNR", "ATU1"}});
        insertFund(d->db(), 12000, {{"SVKASSNR", "12"}, {"UIDNR", "ATU2"}});
        // Parameter 272 set to "0" leaves the federal state unset for check 1.
        if (c.check == 1) {
            setParam(d->db(), 272, "0");
            d->ctx().params().load(d->db());
        }
        // Check 25 gives the position blank spectacle values.
        p->claim(5001, c.pid, c.kassid, c.nets, c.claim,
                 c.check == 25 ? QVariantMap{{"RSPH", " "}, {"LSPH", QVariant()}} : QVariantMap{});
        // The patient's columns are changed after the claim exists, one UPDATE per column.
        for (auto it = c.patient.cbegin(); it != c.patient.cend(); ++it)
            d->db().execute(QStringLiteral("UPDATE OPX_PAT SET ") + it.key() + QStringLiteral(" = ? WHERE PID = ?"),
                            {it.value(), c.pid});
        // Test runs, so that every check is reported without anything being archived.
        const BillingRunResult r = fncAbr(d->ctx(), input(c.kassid, {5001}, BillingMode::Test, today));
        EXPECT_TRUE(hasRow(r, c.scheinId, c.kind, QString::fromUtf8(c.text))) << "check " << c.check << ": " << [&] {
            QStringList rows;
            for (const BillingErrorRow& e : r.errors)
                rows << QString::number(e.scheinId) + e.kind + e.text;
            return rows.join(" | ").toStdString();
        }();
    }

    // The boxes that stop a run before it starts.
    start(today);
    p->claim(5001, 1, 5, {10.0});
    // 273 "1" asks for the envelope, but there is no ELDA id (201), so even a test run is stopped
    // with a box.
    setParam(d->db(), 273, "1");
    d->ctx().params().load(d->db());
    EXPECT_FALSE(fncAbr(d->ctx(), input(5, {5001}, BillingMode::Test, today)).fileWritten);
    EXPECT_EQ(prompter().texts().last(),
              QStringLiteral("ELDA-Kennung fehlt! Diese Kennung ist ab 1.1.2007 verpflichtend!"));
    setParam(d->db(), 273, "0");
    d->ctx().params().load(d->db());
    // Fund 77 does not exist.
    EXPECT_FALSE(fncAbr(d->ctx(), input(77, {5001}, BillingMode::Test, today)).fileWritten);
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("Kasse Nr. 77 nicht angelegt!"));
}

// The billing run reads a claim's deductible rule as every other recalculation
// does: KZNOSB counts only when 1, SBPRZ is rounded half to even.
TEST_P(BillingRun, DeductibleRuleIsReadAsTheCalculationReadsIt)
{
    const QDate today(2024, 12, 5);
    start(today);
    // KZNOSB 2 is not 1, so the deductible still counts; SBPRZ 13.5 rounds half to even to 14.
    p->claim(1001, 1, 5, {100.0}, {{"KZNOSB", 2}, {"SBPRZ", 13.5}, {"SBMINBRUTTO", 1.0}});
    const BillingRunResult r = fncAbr(d->ctx(), input(5, {1001}, BillingMode::Test, today));
    EXPECT_TRUE(r.errors.empty()) << r.errors.front().text.toStdString();
    EXPECT_DOUBLE_EQ(r.totals.sbBrutto, 16.8);  // 14 % of 120.00
    QStringList common{QStringLiteral("--home"), d->ctx().home()};
    if (!d->tdb.url().isEmpty())
        common << QStringLiteral("--database") << d->tdb.url();
    // The calc command recalculates claim 1001 and must print the same deductible, 16.80.
    const CliRun calc = runCli(common + QStringList{QStringLiteral("calc"), QStringLiteral("1001")});
    EXPECT_TRUE(calc.out.contains(QStringLiteral("SBBRUTTO\t16.80\n"))) << calc.out.toStdString();
}

// Billing files and printouts are the owner's alone whatever the umask, and a
// symbolic link where a file is written is replaced, not written through.
TEST_P(BillingRun, FilesAreTheOwnersAndLinksAreReplaced)
{
    const QDate today(2024, 12, 5);
    start(today);
    p->claim(1001, 1, 5, {10.0});
    // A file outside the program's folders, which the links below point to.
    const QString outside = QDir(d->ctx().root()).filePath(QStringLiteral("fremd.txt"));
    QFile victim(outside);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("bleibt");
    victim.close();
    // The folders are removed so that they are created again under the umask set next.
    QDir(d->ctx().billingFolder()).removeRecursively();
    QDir(d->ctx().printFolder()).removeRecursively();

    // With umask 0, every bit that file creation asks for would show, so the expected owner-only
    // modes must be set by the code itself.
    const mode_t before = ::umask(0);
    // Created after the umask change, like everything the run writes.
    StoredBillingPrintouts printouts(d->ctx());
    // Links wait where the run's files go.
    ensurePrivateFolder(d->ctx().billingFolder());
    ensurePrivateFolder(d->ctx().printFolder());
    const QString billing = QDir(d->ctx().billingFolder()).filePath(QStringLiteral("HH123456-KA1000.dat"));
    const QString protocol = QDir(d->ctx().printFolder()).filePath(QStringLiteral("dhh_1000.vs"));
    // Symbolic links wait at the billing file's and the protocol's paths.
    ASSERT_TRUE(QFile::link(outside, billing));
    ASSERT_TRUE(QFile::link(outside, protocol));
    const BillingRunResult r = fncAbr(d->ctx(), input(5, {1001}, BillingMode::Real, today), &printouts);
    ::umask(before);

    ASSERT_EQ(r.kassabrId, 1000);
    // The linked file keeps its content: the run replaced the links instead of writing through
    // them.
    EXPECT_EQ(readAll(outside), QByteArray("bleibt"));
    // Masks out all bits but the nine read, write and execute bits.
    const auto mode = [](const QString& path) {
        return QFileInfo(path).permissions() &
               (QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup |
                QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                QFileDevice::ExeOther);
    };
    const QFileDevice::Permissions file = QFileDevice::ReadUser | QFileDevice::WriteUser;
    const QFileDevice::Permissions folder = file | QFileDevice::ExeUser;
    // The billing file, the protocol and the cover sheet are regular files with mode 0600.
    for (const QString& path : {billing, protocol, QDir(d->ctx().printFolder()).filePath("KADB_1000.vs")}) {
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << path.toStdString();
        EXPECT_EQ(mode(path), file) << path.toStdString();
    }
    EXPECT_TRUE(readAll(billing).startsWith("05"));
    // Both folders are 0700.
    for (const QString& path : {d->ctx().billingFolder(), d->ctx().printFolder()})
        EXPECT_EQ(mode(path), folder) << path.toStdString();

    // A failure while storing the printouts leaves no billing file behind.
    p->claim(1002, 2, 5, {20.0});
    Interleaved failing;
    // The printouts throw a disk-full error in the middle of the real run.
    failing.during = [] { throw OpxError(err::DiskFull, QStringLiteral("Datenträger voll")); };
    const BillingRunResult failed = fncAbr(d->ctx(), input(5, {1002}, BillingMode::Real, today), &failing);
    EXPECT_EQ(failed.kassabrId, 0);
    EXPECT_FALSE(QFile::exists(failed.filePath));
    // Only the earlier billing's file is in the folder: the failed run left neither its file nor a
    // temporary one.
    EXPECT_EQ(QDir(d->ctx().billingFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("HH123456-KA1000.dat")});
}

// --- One real run at a time, and its file -------------------------------------------

const QString kRunning = QStringLiteral("Eine Abrechnung läuft bereits (Arbeitsplatz ");

// A real billing of a fund's ready claims for November 2024 in another process
// (bill_runner), stopped at a step until its standard input closes.
class Runner {
public:
    // Starts bill_runner with the home folder, database URL, today's date, the fund, period 11,
    // year 24 and the step to stop at.
    Runner(DbContext& d, int kassId, const char* step)
    {
        m_p.start(QStringLiteral(OPX_BILL_RUNNER),
                  {d.ctx().home(), d.tdb.url(), QStringLiteral("05.12.2024"), QString::number(kassId),
                   QStringLiteral("11"), QStringLiteral("24"), QString::fromLatin1(step)});
    }
    // A runner still alive at the end of a test is killed, so it cannot hold the run lock for the
    // next test.
    ~Runner()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(10000);
        }
    }
    // The next line it prints; empty when it ended or said nothing in time.
    QString line()
    {
        // Waits up to 30 seconds for each read; on timeout or end it returns what the process
        // wrote to standard error, so a failing comparison shows the runner's complaint.
        while (!m_p.canReadLine())
            if (!m_p.waitForReadyRead(30000))
                return QString::fromUtf8(m_p.readAllStandardError());
        return QString::fromUtf8(m_p.readLine()).trimmed();
    }
    // Lets it go on and waits for its end; the number it billed.
    int finish()
    {
        // Closing standard input lets the runner go past its step; −1 means it did not end within
        // 30 seconds, and output that is not a number gives 0.
        m_p.closeWriteChannel();
        if (!m_p.waitForFinished(30000))
            return -1;
        return QString::fromUtf8(m_p.readAllStandardOutput()).trimmed().toInt();
    }
    // Kills the runner with no chance to clean up, like kill −9, and waits for it to end.
    void kill()
    {
        m_p.kill();  // as kill -9: nothing of it runs any more
        m_p.waitForFinished(10000);
    }

private:
    QProcess m_p;
};

// The files of the billing folder that could be sent: real runs' files in place.
QStringList sendable(const QString& folder)
{
    // Only real runs' files in place count: names starting with a dot and -Test files do not
    // match.
    static const QRegularExpression billing(QStringLiteral("^HH[0-9]+-KA[0-9]+\\.dat$"));
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(billing);
}

// While another process runs a real billing, a real run here (in the program
// or opx-cli) is told which workstation runs it and changes nothing; test runs
// go on; the running one bills its reserved number.
TEST_P(BillingRun, ARealRunInAnotherProcessHoldsOffOthers)
{
    const QDate today(2024, 12, 5);
    start(today);
    p->claim(1001, 1, 1, {10.0});
    p->claim(1002, 2, 5, {20.0});
    // The runner holds the run lock with its number 1000 reserved.
    Runner runner(*d, 1, "reserved");
    ASSERT_EQ(runner.line(), QStringLiteral("reserved"));
    const QString dhh = d->ctx().billingFolder();
    // Nothing of the refused run may remain: one archive row (the runner's), next number 1001, no
    // marks, no sendable file.
    const auto unchanged = [&](const char* tag) {
        EXPECT_EQ(d->db().scalar("SELECT COUNT(*) FROM OPX_KASSABR").toInt(), 1) << tag;  // the runner's number
        EXPECT_EQ(nextBillingNumber(d->db()), 1001) << tag;
        EXPECT_EQ(marked(1000) + marked(1001), 0) << tag;
        EXPECT_TRUE(sendable(dhh).isEmpty()) << tag;
    };

    const BillingRunResult here = fncAbr(d->ctx(), input(5, {1002}, BillingMode::Real, today));
    EXPECT_EQ(here.kassabrId, 0);
    EXPECT_EQ(here.runNumber, 0);
    ASSERT_EQ(prompter().shown.size(), 1);
    EXPECT_EQ(prompter().shown[0].title, d->ctx().title());
    const QString text = prompter().shown[0].text;
    EXPECT_TRUE(text.startsWith(kRunning)) << text.toStdString();
    // The start time shown is the runner's, not this process's clock at 14:30.
    EXPECT_TRUE(text.endsWith(QLatin1Char('@') + QSysInfo::machineHostName() + QStringLiteral(", seit 09:15 Uhr)")))
        << text.toStdString();
    unchanged("program");

    QStringList common{QStringLiteral("--home"), d->ctx().home(), QStringLiteral("--today"),
                       QStringLiteral("05.12.2024")};
    if (!d->tdb.url().isEmpty())
        common << QStringLiteral("--database") << d->tdb.url();
    const QStringList bill{"bill", "--fund", "5", "--period", "11", "--year", "24"};
    // Real run on the command line: exit code 1 and the refusal on standard error.
    const CliRun cli = runCli(common + bill);
    EXPECT_EQ(cli.code, 1);
    EXPECT_TRUE(cli.err.contains(kRunning)) << cli.err.toStdString();
    unchanged("opx-cli");

    // A test run on the command line goes on and writes its file with number 1001.
    const CliRun test = runCli(common + bill + QStringList{QStringLiteral("--test")});
    EXPECT_EQ(test.code, 0) << test.err.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(dhh).filePath(QStringLiteral("HH123456-KA1001-Test.dat"))));

    // Once released, the runner bills its reserved 1000.
    EXPECT_EQ(runner.finish(), 1000);
    EXPECT_EQ(marked(1000), 1);
    EXPECT_EQ(sendable(dhh), QStringList{QStringLiteral("HH123456-KA1000.dat")});
    // With the lock free, a real run of fund 5 now bills as 1001.
    const CliRun after = runCli(common + bill);
    EXPECT_EQ(after.code, 0) << after.err.toStdString();
    EXPECT_EQ(marked(1001), 1);
}

// Two workstations billing at once, round after round: started together on
// two funds, or on the same fund while the first has drawn its number and
// waits. One of them bills at a time, and the numbers billed follow each other
// with no gap and none twice.
TEST_P(BillingRun, RealRunsAtOnceUseConsecutiveNumbers)
{
    const QDate today(2024, 12, 5);
    start(today);
    QStringList common{QStringLiteral("--home"), d->ctx().home(), QStringLiteral("--today"),
                       QStringLiteral("05.12.2024")};
    if (!d->tdb.url().isEmpty())
        common << QStringLiteral("--database") << d->tdb.url();
    // Command-line arguments for a real billing of the given fund for November 2024.
    const auto bill = [&](int fund) {
        return common + QStringList{"bill", "--fund", QString::number(fund), "--period", "11", "--year", "24"};
    };
    // A run's end: billed, refused, or (the same fund) nothing left to bill.
    const auto expectEnd = [&](int code, const QString& err, bool sameFund, int round) {
        if (code == 0)
            return;
        EXPECT_EQ(code, 1) << "round " << round;
        EXPECT_TRUE(err.contains(kRunning) ||
                    (sameFund && err.contains(QStringLiteral("Es wurde keine Kassenabrechnung erstellt"))))
            << "round " << round << ": " << err.toStdString();
    };
    int claim = 1000;
    for (int round = 0; round < 6; ++round) {
        // Even rounds bill funds 5 and 1 at once; odd rounds bill fund 5 twice.
        const bool sameFund = round % 2 == 1;
        const int funds[2] = {5, sameFund ? 5 : 1};
        for (int fund : funds)
            p->claim(++claim, 1, fund, {10.0 + round});
        if (sameFund) {
            // The first run stops once its number is reserved; the second is started then.
            Runner first(*d, funds[0], "reserved");
            ASSERT_EQ(first.line(), QStringLiteral("reserved")) << "round " << round;
            const CliRun second = runCli(bill(funds[1]));
            expectEnd(second.code, second.err, true, round);
            EXPECT_GE(first.finish(), 0) << "round " << round;
        } else {
            // Two command-line processes are started together without waiting in between.
            QProcess runs[2];
            for (int i = 0; i < 2; ++i)
                runs[i].start(QStringLiteral(OPX_CLI), bill(funds[i]));
            for (QProcess& run : runs) {
                ASSERT_TRUE(run.waitForFinished(60000)) << "round " << round;
                ASSERT_EQ(run.exitStatus(), QProcess::NormalExit) << "round " << round;
                expectEnd(run.exitCode(), QString::fromUtf8(run.readAllStandardError()), false, round);
            }
        }
        // What was refused is billed now.
        for (int fund : {1, 5})
            EXPECT_FALSE(runCli(bill(fund)).err.contains(kRunning)) << "round " << round;
    }
    std::vector<int> numbers;
    // At the end no reservation may be left: every row has STORNO 0.
    QSqlQuery q = d->db().exec(QStringLiteral("SELECT KASSABRID, STORNO FROM OPX_KASSABR ORDER BY KASSABRID"));
    while (q.next()) {
        numbers.push_back(q.value(0).toInt());
        EXPECT_EQ(q.value(1).toInt(), 0) << q.value(0).toInt();  // no placeholder is left
    }
    ASSERT_FALSE(numbers.empty());
    // The numbers run from 1000 without a gap, and each one marks at least one claim.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], 1000 + static_cast<int>(i));
        EXPECT_GT(marked(numbers[i]), 0) << numbers[i];
    }
    // Every claim was billed by some round.
    EXPECT_EQ(d->db().scalar(QStringLiteral("SELECT COUNT(*) FROM OPX_SCHEIN WHERE KASSABRID = 0")).toInt(), 0);
    // One sendable file per billing.
    EXPECT_EQ(sendable(d->ctx().billingFolder()).size(), numbers.size());
}

// A real run killed with its complete file aside, before or after the commit,
// leaves no file that could be sent. A start of the program elsewhere leaves a
// running billing's file alone; the next real run or start settles it: the
// billing committed gets its file in place, one not committed loses its file
// and its number is billed again. The error log says what was done.
TEST_P(BillingRun, AKilledRunLeavesNoSendableFile)
{
    struct Case {
        const char* step;
        bool byStart;        // settled by the program's start, else by the next real run
        bool committed;      // the runner's billing is in the archive
        const char* logged;  // in the error log line
    };
    // Killed with the file aside and nothing committed; killed after the commit and settled by the
    // next real run; or settled by a start.
    const Case cases[] = {
        {"aside", false, false, "ohne gespeicherte Abrechnung Nr. 1000 gefunden und gelöscht"},
        {"committed", false, true, "der gespeicherten Abrechnung Nr. 1000 gefunden und als "},
        {"committed", true, true, "der gespeicherten Abrechnung Nr. 1000 gefunden und als "},
    };
    const QDate today(2024, 12, 5);
    for (const Case& c : cases) {
        const std::string tag = std::string(c.step) + (c.byStart ? " start" : " run");
        start(today);
        p->claim(1001, 1, 5, {10.0});
        const QString dhh = d->ctx().billingFolder();
        // aside is the complete file before its move, and placed is its final name.
        const QString aside = QDir(dhh).filePath(QStringLiteral(".HH123456-KA1000.dat.part"));
        const QString placed = QDir(dhh).filePath(QStringLiteral("HH123456-KA1000.dat"));
        QByteArray written;
        {
            // The inner scope ends runner's life, so its destructor runs before the settling
            // below.
            Runner runner(*d, 5, c.step);
            ASSERT_EQ(runner.line(), QString::fromLatin1(c.step)) << tag;
            // The file aside is kept to compare with what ends up in place.
            written = readAll(aside);
            ASSERT_TRUE(written.endsWith("\r\n")) << tag;
            EXPECT_TRUE(sendable(dhh).isEmpty()) << tag;
            // A start elsewhere while the run lives leaves its file as it is.
            settleBillingFiles(d->ctx(), QStringLiteral("test"));
            EXPECT_EQ(readAll(aside), written) << tag;
            runner.kill();
        }
        EXPECT_TRUE(sendable(dhh).isEmpty()) << tag;

        // The database server ends the dead runner's session a moment after
        // the process; until then its lock still holds a real run off.
        p->claim(1002, 2, 5, {20.0});
        BillingRunResult next;
        // Retries until the dead runner's lock is gone: until a run is no longer refused, or, when
        // settling, until the file aside is gone.
        for (int attempt = 0; attempt < 100; ++attempt) {
            prompter().shown.clear();
            if (c.byStart)
                settleBillingFiles(d->ctx(), QStringLiteral("test"));
            else
                next = fncAbr(d->ctx(), input(5, {1002}, BillingMode::Real, today));
            const bool refused = !prompter().shown.isEmpty() && prompter().shown[0].text.startsWith(kRunning);
            if (!refused && (!c.byStart || !QFile::exists(aside)))
                break;
            QThread::msleep(100);
        }
        EXPECT_FALSE(QFile::exists(aside)) << tag;
        EXPECT_EQ(QDir(dhh).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")), QStringList())
            << tag;
        // The error log names the file aside and what was done with it.
        const QString log = fromCp1252(readAll(d->ctx().errorLogPath()));
        EXPECT_TRUE(log.contains(QStringLiteral(".HH123456-KA1000.dat.part")) && log.contains(c.logged))
            << tag << ": " << log.toStdString();
        // Billing 1000 marks one claim either way: 1001 when the runner committed, or 1002 when
        // the number was billed again.
        EXPECT_EQ(marked(1000), 1) << tag;  // 1001 by the runner, or 1002 by the next run
        // When committed, the runner's file is moved into place unchanged, and the next run draws
        // 1001.
        if (c.committed) {
            EXPECT_EQ(readAll(placed), written) << tag;
            if (!c.byStart) {
                EXPECT_EQ(next.kassabrId, 1001) << tag;
                EXPECT_TRUE(QFile::exists(next.filePath)) << tag;
            }
        } else {
            // The number was given back and billed again, with the file of this billing.
            EXPECT_EQ(next.kassabrId, 1000) << tag;
            EXPECT_EQ(next.filePath, placed) << tag;
            EXPECT_NE(readAll(placed), written) << tag;
            EXPECT_EQ(d->db().scalar("SELECT KASSABRID FROM OPX_SCHEIN WHERE SCHEINID = 1001").toInt(), 0) << tag;
        }
    }
}

// What settling finds in the billing folder, by name and archive row; files
// of test runs and anything else stay.
TEST_P(BillingRun, SettlingTheBillingFolder)
{
    // The archive rows and planted file names decide what settling does with each file.
    const QDate today(2024, 12, 5);
    start(today);
    const QDir dhh(d->ctx().billingFolder());
    ensurePrivateFolder(dhh.path());
    // Each planted file holds its own name, so a moved file's content shows where it came from.
    const auto plant = [&](const QString& name) {
        QFile f(dhh.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8());
    };
    // Writes an archive row of fund 5 with the given number, file name and STORNO.
    const auto archive = [&](int number, const QString& fileName, int storno) {
        insertRow(d->db(), QStringLiteral("OPX_KASSABR"),
                  {{"KASSABRID", number}, {"KASSID", 5}, {"DATUM", today}, {"DATEIDHH", fileName}, {"STORNO", storno}});
    };
    // Only 1000 has a finished row under the same file name, so only its file aside is moved into
    // place.
    archive(1000, QStringLiteral("HH123456-KA1000.dat"), 0);
    archive(1002, QString(), -1);                          // a reservation only
    archive(1003, QStringLiteral("HH999-KA1003.dat"), 0);  // billed under another name
    archive(1007, QStringLiteral("HH123456-KA1007.dat"), 0);
    plant(QStringLiteral(".HH123456-KA1000.dat.part"));          // committed: takes its place
    plant(QStringLiteral(".HH123456-KA1001.dat.part"));          // not committed: removed
    plant(QStringLiteral(".HH123456-KA1002.dat.part"));          // removed
    plant(QStringLiteral(".HH123456-KA1003.dat.part"));          // removed
    plant(QStringLiteral("..HH123456-KA1004.dat.part.aB3xYz"));  // unfinished: removed
    const QStringList kept{QStringLiteral(".HH123456-KA1005-Test.dat.aB3xYz"),
                           QStringLiteral("HH123456-KA1005-Test.dat"), QStringLiteral("HH123456-KA999.dat"),
                           QStringLiteral(".HH123456-KA1006.dat.partx"), QStringLiteral("dhh.txt")};
    for (const QString& name : kept)
        plant(name);
    // A link is never followed nor moved.
    ASSERT_TRUE(QFile::link(dhh.filePath("dhh.txt"), dhh.filePath(".HH123456-KA1007.dat.part")));

    settleBillingFiles(d->ctx(), QStringLiteral("frmMain/Form_Load"));
    QStringList expected = kept;
    expected << QStringLiteral("HH123456-KA1000.dat") << QStringLiteral(".HH123456-KA1007.dat.part");
    expected.sort();
    // Listing with System as well shows the link too.
    QStringList found = dhh.entryList(QDir::Files | QDir::Hidden | QDir::System);
    found.sort();
    EXPECT_EQ(found, expected);
    // The file in place holds the planted content of its file aside.
    EXPECT_EQ(readAll(dhh.filePath("HH123456-KA1000.dat")), QByteArray(".HH123456-KA1000.dat.part"));
    const QStringList log =
        fromCp1252(readAll(d->ctx().errorLogPath())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One log line per file settled: the move of 1000 and the removals of 1001, 1002, 1003 and
    // 1004.
    EXPECT_EQ(log.size(), 5) << log.join('\n').toStdString();
    for (const QString& line : log)
        EXPECT_TRUE(line.contains(QStringLiteral("frmMain/Form_Load"))) << line.toStdString();
    // Settling at start shows no box.
    EXPECT_TRUE(prompter().shown.isEmpty());
}

// A billing file that cannot take its place after the commit: the billing
// stands, the user is told where its file lies, and settling puts it in place.
TEST_P(BillingRun, AFileThatCannotTakeItsPlaceIsPointedOut)
{
    const QDate today(2024, 12, 5);
    start(today);
    p->claim(1001, 1, 5, {10.0});
    const QDir dhh(d->ctx().billingFolder());
    // A folder at the billing file's name keeps the file from being moved into place.
    ASSERT_TRUE(QDir().mkpath(dhh.filePath(QStringLiteral("HH123456-KA1000.dat"))));  // a folder in the way
    const BillingRunResult r = fncAbr(d->ctx(), input(5, {1001}, BillingMode::Real, today));
    // The billing is committed and its claim marked, but fileWritten is false because the file is
    // not in place.
    EXPECT_EQ(r.kassabrId, 1000);
    EXPECT_FALSE(r.fileWritten);
    EXPECT_EQ(marked(1000), 1);
    const QString aside = dhh.filePath(QStringLiteral(".HH123456-KA1000.dat.part"));
    // The file stays aside under the hidden name.
    ASSERT_TRUE(QFile::exists(aside));
    ASSERT_EQ(prompter().shown.size(), 1);
    EXPECT_EQ(prompter().shown[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(prompter().shown[0].text.startsWith(
        QStringLiteral("Die Kassenabrechnung Nr. 1000 ist gespeichert, aber ihre Datei kann nicht als "
                       "HH123456-KA1000.dat abgelegt werden")))
        << prompter().shown[0].text.toStdString();
    // The box names the file's path, with native separators.
    EXPECT_TRUE(prompter().shown[0].text.contains(QDir::toNativeSeparators(aside)));
    EXPECT_TRUE(fromCp1252(readAll(d->ctx().errorLogPath())).contains(QStringLiteral("kann nicht als")));

    // With the obstacle gone, settling moves the file into place.
    QDir(dhh.filePath(QStringLiteral("HH123456-KA1000.dat"))).removeRecursively();
    settleBillingFiles(d->ctx(), QStringLiteral("frmMain/Form_Load"));
    EXPECT_FALSE(QFile::exists(aside));
    expectEveryLineIs128Bytes(dhh.filePath(QStringLiteral("HH123456-KA1000.dat")));
}

// Runs each TEST_P once per backend from testBackends, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, BillingRun, ::testing::ValuesIn(testBackends()), backendName);

}  // namespace
