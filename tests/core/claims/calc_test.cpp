/*
 * Checks the claim amount calculation, cent rounding, the conversion of a stored claim rule into
 * calculation input, and the minimum deductible by age band. fncScheinCalc is called twice per
 * case: once reading the positions itself and once with positions read beforehand by
 * readPositions. expectSameResult demands bit-identical results from the two calls. Errors must
 * reach the prompter once per call and, where checked, the error log, while the amounts keep what
 * was summed before the failure. roundCents is compared against a reference that reads the value
 * times 100 at 15 significant digits.
 */
#include "core/claims/calc.h"

#include "core/data/database.h"
#include "dbcontext.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>

#include <charconv>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using opx::fncCalcMinSB;
using opx::fncScheinCalc;
using opx::roundCents;
using opx::ScheinCalcInput;
using opx::ScheinCalcResult;
using opx::test::insertClaimPosition;

// The positions of a claim as a caller that read them itself passes them.
std::vector<opx::ScheinCalcPosition> readPositions(opx::Database& db, int scheinId)
{
    // Reads the positions in position id order and passes the columns ANZ, TARIFNETTO, SBBRUTTO,
    // MAXKABRUTTO, KZNOSB in that order, so NULL and text values reach the calculation unchanged
    // as QVariant.
    std::vector<opx::ScheinCalcPosition> positions;
    QSqlQuery q = db.exec(QStringLiteral("SELECT ANZ, TARIFNETTO, SBBRUTTO, MAXKABRUTTO, KZNOSB FROM OPX_SCHEINPOS "
                                         "WHERE SCHEINID = ? ORDER BY SCHEINPOSID"),
                          {scheinId});
    while (q.next())
        positions.push_back({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)});
    return positions;
}

// Both results to the last binary digit.
void expectSameResult(const ScheinCalcResult& a, const ScheinCalcResult& b)
{
    // Plain equality rather than EXPECT_DOUBLE_EQ, so even a difference in the last bit between
    // the two call paths fails.
    EXPECT_EQ(a.tarifNetto, b.tarifNetto);
    EXPECT_EQ(a.tarifBrutto, b.tarifBrutto);
    EXPECT_EQ(a.kaNetto, b.kaNetto);
    EXPECT_EQ(a.kaBrutto, b.kaBrutto);
    EXPECT_EQ(a.sbNetto, b.sbNetto);
    EXPECT_EQ(a.sbBrutto, b.sbBrutto);
    EXPECT_EQ(a.bhg, b.bhg);
    EXPECT_EQ(a.keinSelbstbehalt, b.keinSelbstbehalt);
    EXPECT_EQ(a.kaMaxBrutto, b.kaMaxBrutto);
    EXPECT_EQ(a.meldung, b.meldung);
    EXPECT_EQ(a.ok, b.ok);
}

const QString kMinimumMessage = QStringLiteral("Mindestselbstbehalt berücksichtigt!");
const QString kLimitMessage = QStringLiteral("Der Kassenanteil wurde limitiert!");

// How a stored claim's deductible rule becomes the calculation's input: the
// flag is set only by 1, the percentage rounds half to even.
TEST(StoredScheinRule, BecomesTheCalculationsInput)
{
    // Only the value 1 sets the flag, whether stored as int, as the text "1" or as 1.0; -1, 0, 2
    // and NULL leave it off.
    const struct {
        QVariant kzNoSb;
        bool keinSelbstbehalt;
    } flags[] = {{-1, false}, {0, false}, {1, true}, {2, false}, {QVariant(), false}, {"1", true}, {1.0, true}};
    for (const auto& f : flags)
        EXPECT_EQ(opx::scheinCalcInputOf(7, {f.kzNoSb, "P", 10, 0.0, 0.0}).keinSelbstbehalt, f.keinSelbstbehalt)
            << f.kzNoSb.toString().toStdString();
    const struct {
        QVariant sbPrz;
        int percent;
    } percents[] = {{12.5, 12}, {13.5, 14}, {9.99, 10}, {"12,5", 12}, {QVariant(), 0}, {"abc", 0}, {1e300, 2147483647}};
    for (const auto& c : percents)
        EXPECT_EQ(opx::scheinCalcInputOf(7, {0, "P", c.sbPrz, 0.0, 0.0}).sbPrz, c.percent)
            << c.sbPrz.toString().toStdString();
    // Kind, minimum and limit come from the stored rule, with "30,50" read as 30.5. Settlement
    // through the patient is not part of the rule and stays false.
    const ScheinCalcInput in = opx::scheinCalcInputOf(7, {0, "F", 10, "30,50", 150.0});
    EXPECT_EQ(in.scheinId, 7);
    EXPECT_FALSE(in.verrechnungUeberPatient);
    EXPECT_EQ(in.sbTyp, QStringLiteral("F"));
    EXPECT_DOUBLE_EQ(in.sbMinBrutto, 30.5);
    EXPECT_DOUBLE_EQ(in.kaMaxBrutto, 150.0);
}

// The halfway case is decided by the decimal value and not by the binary one. 1.015 times 100 is
// 101.49999999999999 in binary, yet it rounds up to 1.02 because 1.015 is a half cent that goes to
// the even cent 102. In the same way, 1e7 + 0.005 goes down to 1e7.
TEST(RoundCents, HalfCentGoesToTheEvenCentByDecimalValue)
{
    const struct {
        double value, expected;
    } cases[] = {
        {0.125, 0.12},
        {0.135, 0.14},
        {-0.125, -0.12},
        {1.005, 1.00},
        {1.015, 1.02},  // 101.49999999999999 in binary
        {2.675, 2.68},
        {2.665, 2.66},
        {0.126, 0.13},
        {0.124, 0.12},
        {10.0, 10.0},
        {0.0, 0.0},
        {1e7 + 0.005, 1e7},
        // Results of the claim's arithmetic that mean an exact half cent.
        {0.27 / 1.2, 0.22},
        {0.69 / 1.2, 0.58},
        {0.35 * (10 / 100.0), 0.04},
        {1.15 * (50 / 100.0), 0.58},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(roundCents(c.value), c.expected) << c.value;
    // A tiny negative value rounds to positive zero, never to -0.
    EXPECT_FALSE(std::signbit(roundCents(-0.001)));
    EXPECT_TRUE(std::isnan(roundCents(NAN)));
}

// Every amount rounds as when its product with 100 is read at 15 significant
// digits first; the rounding takes a shortcut where that reading cannot matter.
TEST(RoundCents, AgreesWithTheDecimalReadingAtEveryMagnitude)
{
    // Reference rounding: values at or above 2^52 after scaling are already integers and are
    // returned unchanged, as is NaN, which fails the comparison. Otherwise the scaled value is
    // written with 15 significant digits and read back. For example, 101.49999999999999 becomes
    // 101.5 and then 102 under nearbyint's ties-to-even. Adding 0.0 turns -0 into +0.
    const auto byDecimalReading = [](double value) {
        const double scaled = value * 100.0;
        if (!(std::fabs(scaled) < 4503599627370496.0))
            return value;
        char buf[32];
        const auto written = std::to_chars(buf, buf + sizeof buf, scaled, std::chars_format::general, 15);
        double decimal = scaled;
        std::from_chars(buf, written.ptr, decimal);
        return std::nearbyint(decimal) / 100.0 + 0.0;
    };
    // The fixed seed makes the 200000 rounds repeatable. The last value of each round scales a
    // random number in (-1,1) by up to 10^13, so every magnitude is reached.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> cents(-2000000, 2000000);
    std::uniform_real_distribution<double> any(-1.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        // Sums of cent amounts, products with rates and quotients by 1.2, as
        // the claim's arithmetic makes them, and arbitrary values.
        const double a = cents(random) / 100.0;
        const double b = cents(random) / 100.0;
        for (double v : {a + b, a * 0.1, a * 0.35, a / 1.2, a * 1.2, a + 0.005, any(random) * std::pow(10.0, i % 14)})
            ASSERT_EQ(roundCents(v), byDecimalReading(v)) << v;
    }
}

// Fixture per backend that stores a claim's positions with fresh position ids and defaults:
// deductible 0, no position limit, flag 0.
class CalcTest : public opx::test::BackendTest {
protected:
    struct Pos {
        int anz;
        QVariant tarif;
        QVariant sb = 0.0;
        double maxKa = 0;
        int kzNoSb = 0;
    };

    void insertPositions(int scheinId, const std::vector<Pos>& positions)
    {
        // m_posId keeps counting across calls, so positions of different claims in one test never
        // share an id.
        for (const Pos& p : positions)
            insertClaimPosition(d->db(), ++m_posId, scheinId,
                                {{"ANZ", p.anz},
                                 {"TARIFNETTO", p.tarif},
                                 {"SBBRUTTO", p.sb},
                                 {"MAXKABRUTTO", p.maxKa},
                                 {"KZNOSB", p.kzNoSb}});
    }

    void SetUp() override
    {
        BackendTest::SetUp();
        if (!IsSkipped())
            d = std::make_unique<opx::test::DbContext>(GetParam());
    }

    std::unique_ptr<opx::test::DbContext> d;

private:
    int m_posId = 0;
};

// A null value typed as double, so the column is stored as NULL rather than as a number.
const QVariant kNull = QVariant(QMetaType::fromType<double>());

TEST_P(CalcTest, AmountsOfClaims)
{
    struct Expected {
        double tarifNetto, tarifBrutto, sbBrutto, kaBrutto, sbNetto, kaNetto, bhg, kaMax;
        QString meldung;
        bool keinSb = false;
    };
    struct Case {
        const char* name;
        std::vector<Pos> positions;
        ScheinCalcInput in;  // scheinId is filled in per case
        Expected out;
    };
    // Builds a calculation input with a 10 percent deductible unless told otherwise.
    auto input = [](const char* kind, double minimum, double limit, bool verrPat = false, bool keinSb = false,
                    int percent = 10) {
        ScheinCalcInput in;
        in.sbTyp = QString::fromLatin1(kind);
        in.sbPrz = percent;
        in.sbMinBrutto = minimum;
        in.kaMaxBrutto = limit;
        in.verrechnungUeberPatient = verrPat;
        in.keinSelbstbehalt = keinSb;
        return in;
    };
    // In "minimum applies", 120 net is 144 gross, and 10 percent of that is 14.4, below the
    // minimum of 30. So the deductible is 30, the fund pays 114, and the net amounts are 25 and
    // 95. In "limit applies", 204 gross leaves a fund share of 183.6 after 20.4, which is above
    // the limit of 150. So the fund pays 150 and the deductible becomes 54. In "minimum above
    // tariff", a minimum of 30 above the gross of 18 is ignored and 10 percent (1.8) is charged.
    const std::vector<Case> cases = {
        // The worked examples.
        {"minimum applies", {{1, 120.0}}, input("P", 30, 0), {120, 144, 30, 114, 25, 95, 0, 0, kMinimumMessage}},
        {"limit applies", {{2, 85.0}}, input("P", 15, 150), {170, 204, 54, 150, 45, 125, 54, 150, kLimitMessage}},
        {"child with limit", {{2, 85.0}}, input("P", 0, 150), {170, 204, 54, 150, 45, 125, 54, 150, kLimitMessage}},
        {"minimum above tariff", {{1, 15.0}}, input("P", 30, 0), {15, 18, 1.8, 16.2, 1.5, 13.5, 0, 0, ""}},
        {"fixed value", {{2, 40.0, 12.5}}, input("F", 20, 0), {80, 96, 25, 71, 20.83, 59.17, 0, 0, ""}},
        {"position limits",
         {{2, 40.0, 12.5, 60}, {1, 30.0, 5.0}},
         input("F", 20, 0),
         {110, 132, 30, 102, 25, 85, 0, 120, ""}},
        {"settlement through patient",
         {{1, 100.0}},
         input("P", 25, 0, true),
         {100, 120, 120, 0, 100, 0, 0, 0, kMinimumMessage}},

        // A minimum equal to the tariff gross is not applied, one cent less is.
        {"minimum equal to tariff", {{1, 25.0}}, input("P", 30, 0), {25, 30, 3, 27, 2.5, 22.5, 0, 0, ""}},
        {"minimum a cent below tariff",
         {{1, 25.0}},
         input("P", 29.99, 0),
         {25, 30, 29.99, 0.01, 24.99, 0.01, 0, 0, kMinimumMessage}},
        // Minimum 0: no deductible despite the percentage.
        {"minimum 0 without limit", {{1, 100.0}}, input("P", 0, 0), {100, 120, 0, 120, 0, 100, 0, 0, ""}},
        // One position's KZNOSB frees the whole claim; the minimum's message stays.
        {"KZNOSB on one position",
         {{1, 100.0}, {1, 20.0, 0.0, 0, 1}},
         input("P", 25, 0),
         {120, 144, 0, 144, 0, 120, 0, 0, kMinimumMessage, true}},
        {"through patient and no deductible",
         {{1, 100.0}},
         input("P", 25, 0, true, true),
         {100, 120, 0, 120, 0, 100, 0, 0, kMinimumMessage, true}},
        {"limit 0 is no limit", {{1, 100.0}}, input("P", 5, 0), {100, 120, 12, 108, 10, 90, 0, 0, ""}},
        // 96.34 - 9.63 is 86.71000000000001 in binary and still equal to the limit.
        {"limit equal to fund share",
         {{1, 80.28}},
         input("P", 5, 86.71),
         {80.28, 96.34, 9.63, 86.71, 8.02, 72.26, 0, 86.71, ""}},
        {"limit a cent below fund share",
         {{1, 100.0}},
         input("P", 5, 107.99),
         {100, 120, 12.01, 107.99, 10.01, 89.99, 12.01, 107.99, kLimitMessage}},
        // The positions' limits replace the claim's, a position without one adds 0.
        {"position limit replaces claim limit",
         {{1, 100.0, 0.0, 50}, {1, 20.0}},
         input("P", 5, 500),
         {120, 144, 94, 50, 78.33, 41.67, 94, 50, kLimitMessage}},
        // Kind K: summed like F, then the deductible is the minimum; KA + SB != tariff.
        {"kind K", {{2, 40.0, 12.5}}, input("K", 20, 0), {80, 96, 20, 71, 16.67, 59.17, 0, 0, ""}},
        {"kind empty is percent", {{1, 100.0, 50.0}}, input("", 5, 0), {100, 120, 12, 108, 10, 90, 0, 0, ""}},
        {"kind 0 is percent", {{1, 100.0, 50.0}}, input("0", 5, 0), {100, 120, 12, 108, 10, 90, 0, 0, ""}},
        {"other kind is fixed", {{1, 100.0, 50.0}}, input("X", 5, 0), {100, 120, 50, 70, 41.67, 58.33, 0, 0, ""}},
        {"no positions", {}, input("P", 30, 100), {0, 0, 0, 0, 0, 0, 0, 100, ""}},
        // Null tariff and deductible are skipped; products are rounded by the third decimal.
        {"null values skipped",
         {{1, kNull, 5.0}, {1, 10.0, kNull}},
         input("F", 1, 0),
         {10, 12, 5, 7, 4.17, 5.83, 0, 0, ""}},
        // Position products round down on a third decimal of 5 (3 × 0.045 = 0.13);
        // claim amounts take an exact half cent to the even cent (0.27 / 1.2 = 0.225).
        {"position product rounds down on a 5",
         {{3, 0.045, 0.09}, {1, 10.0}},
         input("F", 0.01, 0),
         {10.13, 12.16, 0.27, 11.89, 0.22, 9.91, 0, 0, ""}},
        {"percentage on a half cent",
         {{1, 0.96}},
         input("P", 0.01, 0, false, false, 50),
         {0.96, 1.15, 0.58, 0.57, 0.48, 0.48, 0, 0, ""}},
    };

    // Each case gets its own claim id, so the positions of one case never mix with another's.
    int scheinId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        insertPositions(++scheinId, c.positions);
        ScheinCalcInput in = c.in;
        in.scheinId = scheinId;
        const ScheinCalcResult r = fncScheinCalc(d->ctx(), in);
        EXPECT_TRUE(r.ok);
        EXPECT_DOUBLE_EQ(r.tarifNetto, c.out.tarifNetto);
        EXPECT_DOUBLE_EQ(r.tarifBrutto, c.out.tarifBrutto);
        EXPECT_DOUBLE_EQ(r.sbBrutto, c.out.sbBrutto);
        EXPECT_DOUBLE_EQ(r.kaBrutto, c.out.kaBrutto);
        EXPECT_DOUBLE_EQ(r.sbNetto, c.out.sbNetto);
        EXPECT_DOUBLE_EQ(r.kaNetto, c.out.kaNetto);
        EXPECT_DOUBLE_EQ(r.bhg, c.out.bhg);
        EXPECT_DOUBLE_EQ(r.kaMaxBrutto, c.out.kaMax);
        EXPECT_EQ(r.meldung, c.out.meldung);
        EXPECT_EQ(r.keinSelbstbehalt, c.out.keinSb);
        // The positions read beforehand give the same amounts.
        expectSameResult(fncScheinCalc(d->ctx(), in, readPositions(d->db(), scheinId)), r);
    }
    // None of the cases is an error, so nothing may be shown to the user.
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());
}

TEST_P(CalcTest, DatabaseErrorIsReported)
{
    // With the positions table gone, the calculation reports failure. The amounts stay 0, the
    // limit passed in (80) comes back unchanged, and exactly one message names the module.
    d->db().execute(QStringLiteral("DROP TABLE OPX_SCHEINPOS"));
    ScheinCalcInput in;
    in.scheinId = 1;
    in.sbTyp = QStringLiteral("P");
    in.kaMaxBrutto = 80;
    const ScheinCalcResult r = fncScheinCalc(d->ctx(), in);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.tarifBrutto, 0);
    EXPECT_EQ(r.kaMaxBrutto, 80);
    ASSERT_EQ(d->t.prompter.shown.size(), 1);
    EXPECT_TRUE(d->t.prompter.shown.first().text.contains("Modul: ModOPX/fncScheinCalc,"));
}

// SQLite keeps a text in a numeric column, which the arithmetic cannot use:
// the error is reported and the sums keep the positions before it.
TEST(CalcSQLite, NonNumericPositionKeepsWhatWasSummed)
{
    // The first position sums to 80 net and 25 deductible (2 × 12.5). The text tariff of the
    // second one stops the summing, so gross and fund share stay 0.
    opx::test::DbContext d(opx::Backend::SQLite);
    insertClaimPosition(d.db(), 1, 5, {{"ANZ", 2}, {"TARIFNETTO", 40.0}, {"SBBRUTTO", 12.5}});
    insertClaimPosition(d.db(), 2, 5, {{"ANZ", 1}, {"TARIFNETTO", "zehn"}});
    ScheinCalcInput in;
    in.scheinId = 5;
    in.sbTyp = QStringLiteral("F");
    in.sbMinBrutto = 20;
    const ScheinCalcResult r = fncScheinCalc(d.ctx(), in);
    EXPECT_FALSE(r.ok);
    EXPECT_DOUBLE_EQ(r.tarifNetto, 80);
    EXPECT_DOUBLE_EQ(r.sbBrutto, 25);
    EXPECT_EQ(r.tarifBrutto, 0);
    EXPECT_EQ(r.kaBrutto, 0);
    ASSERT_EQ(d.t.prompter.shown.size(), 1);
    EXPECT_TRUE(d.t.prompter.shown.first().text.contains("Modul: ModOPX/fncScheinCalc,13/Typen unverträglich"));
    QFile log(d.ctx().errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("/Modul=ModOPX/fncScheinCalc/"));

    // The positions read beforehand: the same amounts and the same report.
    expectSameResult(fncScheinCalc(d.ctx(), in, readPositions(d.db(), 5)), r);
    ASSERT_EQ(d.t.prompter.shown.size(), 2);
    EXPECT_EQ(d.t.prompter.shown.at(1).text, d.t.prompter.shown.at(0).text);
}

// Fixture per backend for the minimum deductible by age band and exemption.
class MinSBTest : public opx::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (!IsSkipped())
            d = std::make_unique<opx::test::DbContext>(GetParam());
    }

    std::unique_ptr<opx::test::DbContext> d;
};

TEST_P(MinSBTest, BandsAtTheReferenceDate)
{
    // Fund 3 has three bands: under 15, under 27 and co-insured, and everyone else.
    opx::test::insertFund(d->db(), 3,
                          {{"KBEZ", "WGKK"}, {"SBMINBRUTTO1", 5.5}, {"SBMINBRUTTO2", 24.2}, {"SBMINBRUTTO3", 72.6}});
    const QDate ref(2024, 3, 5);
    const struct {
        const char* birth;
        const char* vnname;
        int rezgebfrei;
        QDate reference;
        bool flagIn;
        double minimum;
        bool flagOut;
        const char* suffix;
    } cases[] = {
        {"06.03.2009", "", 0, ref, false, 5.5, false, "/Tarif unter 15 Jahre"},
        {"05.03.2009", "", 0, ref, false, 72.6, false, "/Normaltarif"},  // 15 on the date
        {"05.03.2009", "Muster", 0, ref, false, 24.2, false, "/Tarif unter 27 Jahre und mitvers."},
        {"06.03.1997", "Muster", 0, ref, false, 24.2, false, "/Tarif unter 27 Jahre und mitvers."},
        {"06.03.1997", "  ", 0, ref, false, 72.6, false, "/Normaltarif"},      // blanks are no co-insurer
        {"05.03.1997", "Muster", 0, ref, false, 72.6, false, "/Normaltarif"},  // 27 on the date
        {"10.01.1950", "Muster", 0, ref, false, 72.6, false, "/Normaltarif"},
        {"10.13.2010", "", 0, ref, false, 5.5, false, "/Tarif unter 15 Jahre"},  // month 13 is January
        // 29 February: the birthday falls on 28 February in other years.
        {"29.02.2008", "", 0, QDate(2023, 2, 28), false, 72.6, false, "/Normaltarif"},
        {"29.02.2008", "", 0, QDate(2023, 2, 27), false, 5.5, false, "/Tarif unter 15 Jahre"},
        {"29.02.1996", "Muster", 0, QDate(2023, 2, 28), false, 72.6, false, "/Normaltarif"},
        {"29.02.1996", "Muster", 0, QDate(2023, 2, 27), false, 24.2, false, "/Tarif unter 27 Jahre und mitvers."},
        // Exemption overrides every band; a flag passed in is never cleared.
        {"06.03.2009", "", 1, ref, false, 0, true, "/Gebührenbefreiung"},
        {"10.01.1950", "Muster", 1, ref, false, 0, true, "/Gebührenbefreiung"},
        {"10.01.1950", "", 0, ref, true, 72.6, true, "/Normaltarif"},
    };
    int pid = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.birth) + " at " + c.reference.toString("dd.MM.yyyy").toStdString());
        // A non-blank VNNAME marks the patient as co-insured, and REZGEBFREI 1 marks the patient
        // as exempt. The birth date is stored as text in dd.MM.yyyy.
        opx::test::insertPatient(d->db(), ++pid,
                                 {{"PGEBDC10", c.birth}, {"VNNAME", c.vnname}, {"REZGEBFREI", c.rezgebfrei}});
        const opx::MinSB m = fncCalcMinSB(d->ctx(), pid, 3, c.flagIn, c.reference);
        EXPECT_DOUBLE_EQ(m.minimum, c.minimum);
        EXPECT_EQ(m.keinSelbstbehalt, c.flagOut);
        // The info text is the fund's short name followed by the band's suffix.
        EXPECT_EQ(m.info, QStringLiteral("WGKK") + QString::fromUtf8(c.suffix));
    }
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());
}

TEST_P(MinSBTest, UnknownPatientOrFundGivesZeroAndNoText)
{
    opx::test::insertFund(d->db(), 3);
    opx::test::insertPatient(d->db(), 1, {{"PGEBDC10", "06.03.2009"}});
    const QDate ref(2024, 3, 5);
    // Patient 2 and fund 4 do not exist. Either missing row gives minimum 0, no flag, no info and
    // no message.
    for (const auto& [pid, kassid] : {std::pair{2, 3}, std::pair{1, 4}}) {
        const opx::MinSB m = fncCalcMinSB(d->ctx(), pid, kassid, false, ref);
        EXPECT_EQ(m.minimum, 0);
        EXPECT_FALSE(m.keinSelbstbehalt);
        EXPECT_FALSE(m.info.has_value());
    }
    EXPECT_TRUE(d->t.prompter.shown.isEmpty());
}

TEST_P(MinSBTest, InvalidBirthDateIsReportedOnceAndCountsAsAdult)
{
    opx::test::insertFund(d->db(), 3, {{"KBEZ", "BVA"}, {"SBMINBRUTTO3", 72.6}});
    // An unreadable birth date produces one message and one error log line (one CRLF), and the
    // patient falls into the everyone-else band with 72.6.
    opx::test::insertPatient(d->db(), 1, {{"PGEBDC10", "45.13.1980"}});
    const opx::MinSB m = fncCalcMinSB(d->ctx(), 1, 3, false, QDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(m.minimum, 72.6);
    EXPECT_EQ(m.info, QStringLiteral("BVA/Normaltarif"));
    ASSERT_EQ(d->t.prompter.shown.size(), 1);
    EXPECT_TRUE(d->t.prompter.shown.first().text.contains("Modul: ModOPX/fncDC10toDate,"));
    QFile log(d->ctx().errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("\r\n"), 1);
}

TEST_P(MinSBTest, DatabaseErrorIsReported)
{
    opx::test::insertPatient(d->db(), 1);
    // Dropping the fund table makes the lookup fail, which is reported once under the module name,
    // with minimum 0 and no info.
    d->db().execute(QStringLiteral("DROP TABLE OPX_STKASS"));
    const opx::MinSB m = fncCalcMinSB(d->ctx(), 1, 3, false, QDate(2024, 3, 5));
    EXPECT_EQ(m.minimum, 0);
    EXPECT_FALSE(m.info.has_value());
    ASSERT_EQ(d->t.prompter.shown.size(), 1);
    EXPECT_TRUE(d->t.prompter.shown.first().text.contains("Modul: ModOPX/fncCalcMinSB,"));
}

// Both database fixtures run once for each backend from testBackends.
INSTANTIATE_TEST_SUITE_P(Backends, CalcTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, MinSBTest, ::testing::ValuesIn(opx::test::testBackends()), opx::test::backendName);

}  // namespace
