/*
 * Tests the helpers that format values as fixed-width text for the dhh record lines: cent amounts,
 * numbers, texts, fund codes, quantities, lens values, dates and times, line-break cleanup, the
 * record-length check, version choice by billing period, the features each version switches on,
 * and the file name. The cent formatter is checked against fixed cases and, over random amounts at
 * many magnitudes, against a reference built on Qt's own number formatting. The length check is
 * run against a FakePrompter that records the warning it shows.
 */
#include "core/billing/dhhformat.h"

#include "core/claims/calc.h"
#include "fakeprompter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace opx;

TEST(DhhFormat, AmountsAreUnsignedCentsCutToTheirLastDigits)
{
    // Each amount loses its sign, is rounded to cents, padded with zeros on the left and cut to
    // its last width digits.
    const struct {
        double amount;
        int width;
        const char* text;
    } cases[] = {
        {-12.5, 8, "00001250"},
        {12.5, 8, "00001250"},
        {0, 8, "00000000"},
        {1234567.89, 8, "23456789"},  // the leading digit is lost
        {99999999.99, 10, "9999999999"},
        {0.29, 6, "000029"},     // 0.29 * 100 is 28.999999999999996 in binary
        {2.345, 8, "00000234"},  // an exact half goes to the even cent
        {2.355, 8, "00000236"},
        {-0.004, 4, "0000"},
        {91.11, 8, "00009111"},
        {std::numeric_limits<double>::quiet_NaN(), 4, "0000"},
    };
    for (const auto& c : cases) {
        // The flag starts out true, so each case proves that fncFmtCent clears it for whole cents.
        bool fraction = true;
        EXPECT_EQ(fncFmtCent(c.amount, c.width, &fraction), QLatin1String(c.text)) << c.amount;
        EXPECT_FALSE(fraction) << c.amount;
    }
    // The warning keeps the offending value exactly as given.
    EXPECT_EQ(dhhCentWarningText(QStringLiteral("12,5")), QStringLiteral("Komma nicht erwartet! Wert=12,5"));
}

// The cent text as Qt's own number formatting gives it; the writers compose
// their lines with a faster form that must agree with it everywhere.
QString centTextByQt(double amount, int width, bool& fraction)
{
    fraction = false;
    // Rounds to cents, scales to whole cents and drops the sign; NaN and infinity count as zero
    // cents.
    const double cents = std::isfinite(amount) ? std::fabs(roundCents(amount) * 100.0) : 0.0;
    // Up to 15 significant digits; larger values come out in exponent form, for example 1e15 cents
    // as "1e+15", and are rewritten in fixed notation.
    QString text = QString::number(cents, 'g', 15);
    if (text.contains(QLatin1Char('e')))
        text = QString::number(cents, 'f', 0);
    // A decimal point means the value was not a whole number of cents. This is flagged, and the
    // digits are kept without the point.
    if (text.contains(QLatin1Char('.'))) {
        fraction = true;
        text.remove(QLatin1Char('.'));
    }
    // Pads with zeros up to the width, or keeps only the rightmost width characters.
    return text.size() < width ? QString(width - text.size(), QLatin1Char('0')) + text : text.right(width);
}

TEST(DhhFormat, AmountsAgreeWithQtFormattingAtEveryMagnitude)
{
    // A fixed seed makes every run test the same amounts.
    std::mt19937_64 random(20241205);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    // Magnitudes run from about 1e-6 up to 1e21, covering sub-cent amounts as well as values
    // beyond double's exact integer range.
    for (int exponent = -6; exponent <= 20; ++exponent) {
        for (int i = 0; i < 400; ++i) {
            const double amount = mantissa(random) * std::pow(10.0, exponent);
            // Width 4 forces cutting, while 25 forces padding for most amounts.
            for (int width : {4, 10, 25}) {
                bool expectedFraction = false;
                bool fraction = false;
                const QString expected = centTextByQt(amount, width, expectedFraction);
                ASSERT_EQ(fncFmtCent(amount, width, &fraction), expected) << amount;
                ASSERT_EQ(fraction, expectedFraction) << amount;
            }
        }
    }
    bool fraction = false;
    // 1e13 is 1e15 cents, 16 digits, which the 'g' form cannot show in full.
    EXPECT_EQ(fncFmtCent(1e13, 16, &fraction), QStringLiteral("1000000000000000"));  // beyond 15 digits
    // Infinity formats as zeros, and the fraction pointer may be left out.
    EXPECT_EQ(fncFmtCent(std::numeric_limits<double>::infinity(), 3), QStringLiteral("000"));
}

TEST(DhhFormat, NumbersTextsAndFundCodes)
{
    // A number longer than its field is written in full.
    EXPECT_EQ(dhhNumber(7, 3), QStringLiteral("007"));
    EXPECT_EQ(dhhNumber(0, 2), QStringLiteral("00"));
    EXPECT_EQ(dhhNumber(123456, 6), QStringLiteral("123456"));
    EXPECT_EQ(dhhNumber(1234567, 6), QStringLiteral("1234567"));
    EXPECT_EQ(dhhNumber(-5, 3), QStringLiteral("-005"));

    // Texts are cut at the end and padded with blanks; umlauts count as one character.
    EXPECT_EQ(dhhText(QStringLiteral("Müller"), 8), QStringLiteral("Müller  "));
    EXPECT_EQ(dhhText(QStringLiteral("Größenwahn"), 5), QStringLiteral("Größe"));
    EXPECT_EQ(dhhText(QString(), 3), QStringLiteral("   "));
    EXPECT_EQ(dhhText(QStringLiteral("ß"), 1), QStringLiteral("ß"));

    // The fund code of SA00 keeps its right end and is filled with zeros.
    const struct {
        const char* code;
        const char* text;
    } codes[] = {{"5", "05"}, {"11", "11"}, {"123", "23"}, {"", "00"}};
    for (const auto& c : codes)
        EXPECT_EQ(dhhFundCode(QLatin1String(c.code)), QLatin1String(c.text)) << c.code;
}

TEST(DhhFormat, QuantitiesAndLensValuesHaveTwoImpliedDecimals)
{
    // Quantities are scaled by 100 and rounded, so 0.333 gives 33 and 1.005 gives 101. They are
    // padded to six digits, and longer values are written in full.
    const struct {
        double quantity;
        const char* text;
    } quantities[] = {
        {2, "000200"},     {1.5, "000150"},     {0, "000000"},      {0.333, "000033"},
        {1.005, "000101"}, {9999.99, "999999"}, {12345, "1234500"}, {-1, "-000100"},
    };
    for (const auto& c : quantities)
        EXPECT_EQ(dhhQuantity(c.quantity), QLatin1String(c.text)) << c.quantity;

    // The sign is written separately. The value is the absolute amount times 100, rounded, in at
    // least four digits, so 0.125 gives 13.
    const struct {
        double value;
        const char* sign;
        const char* text;
    } lenses[] = {
        {2.5, "+", "0250"},    {0, " ", "0000"},     {-0.75, "-", "0075"},
        {-12.25, "-", "1225"}, {0.125, "+", "0013"}, {123.5, "+", "12350"},
    };
    for (const auto& c : lenses) {
        EXPECT_EQ(dhhLensSign(c.value), QLatin1String(c.sign)) << c.value;
        EXPECT_EQ(dhhLensValue(c.value), QLatin1String(c.text)) << c.value;
    }
    // Unlike dhhLensSign, which writes a blank for zero, xGetVZ returns an empty string.
    EXPECT_EQ(xGetVZ(0), QString());
    EXPECT_EQ(xGetVZ(0.01), QStringLiteral("+"));
    EXPECT_EQ(xGetVZ(-0.01), QStringLiteral("-"));
    EXPECT_EQ(xNoVZ(-2.5), 2.5);
    EXPECT_EQ(xNoVZ(2.5), 2.5);
}

TEST(DhhFormat, DatesAndTimes)
{
    // Dates are written day, month and then a two- or four-digit year; an invalid date gives an
    // empty string.
    EXPECT_EQ(dhhDate6(QDate(2019, 2, 5)), QStringLiteral("050219"));
    EXPECT_EQ(dhhDate8(QDate(2019, 2, 5)), QStringLiteral("05022019"));
    EXPECT_EQ(dhhTime6(QTime(14, 3, 5)), QStringLiteral("140305"));
    EXPECT_EQ(dhhTime6(QTime(0, 0, 0)), QStringLiteral("000000"));
    EXPECT_EQ(dhhDate6(QDate(2000, 12, 31)), QStringLiteral("311200"));
    // Year 987 is padded to four digits.
    EXPECT_EQ(dhhDate8(QDate(987, 6, 7)), QStringLiteral("07060987"));
    EXPECT_EQ(dhhDate6(QDate()), QString());
    EXPECT_EQ(dhhDate8(QDate()), QString());
}

TEST(DhhFormat, LineBreaksBecomeBlanks)
{
    // fncLC: one blank per CR and per LF, so the length stays.
    EXPECT_EQ(fncLC(QStringLiteral("a\r\nb\nc\r")), QStringLiteral("a  b c "));
    // xPutzCrLf: one blank per CR LF pair; an LF CR is two breaks.
    EXPECT_EQ(xPutzCrLf(QStringLiteral("a\r\nb\nc\rd\n\re")), QStringLiteral("a b c d  e"));
    // Each CR LF pair becomes one blank.
    EXPECT_EQ(xPutzCrLf(QStringLiteral("\r\n\r\n")), QStringLiteral("  "));
}

TEST(DhhFormat, LengthWarning)
{
    // Only exactly 128 characters pass; a line one character short fails as well as one too long.
    const QString ok(128, QLatin1Char('x'));
    const QString tooLong(129, QLatin1Char('x'));
    EXPECT_TRUE(dhhHasLength(ok));
    EXPECT_FALSE(dhhHasLength(tooLong));
    EXPECT_FALSE(dhhHasLength(ok.left(127)));

    // FakePrompter records each message it is asked to show instead of displaying it.
    test::FakePrompter prompter;
    EXPECT_TRUE(dhhCheckLength(ok, QStringLiteral("SA30"), prompter));
    EXPECT_TRUE(prompter.shown.empty());
    // The record name given as the second argument appears in the warning text along with the
    // actual length.
    EXPECT_FALSE(dhhCheckLength(tooLong, QStringLiteral("1.12/SA99"), prompter));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(prompter.shown[0].title, QStringLiteral("Achtung"));
    EXPECT_EQ(prompter.shown[0].text,
              QStringLiteral("Satzlänge der Satzart 1.12/SA99 ungleich 128! (Aktuelle Länge=129)"));
}

TEST(DhhFormat, VersionByPeriodEnd)
{
    // Periods are yyyymm, and each version boundary is tested on both sides. Versions 8, 9, 11 and
    // 12 are never chosen, and periods from 210001 on give 0 with an empty text.
    const struct {
        const char* period;
        int version;
        const char* text;
    } cases[] = {
        {"0", 1, "1.0"},         {"199912", 1, "1.0"},   {"200406", 1, "1.0"},   {"200407", 2, "1.1"},
        {"200412", 2, "1.1"},    {"200501", 3, "1.2"},   {"200509", 3, "1.2"},   {"200510", 4, "1.3"},
        {"200512", 4, "1.3"},    {"200601", 5, "1.4.2"}, {"200606", 5, "1.4.2"}, {"200607", 6, "1.5"},
        {"200612", 6, "1.5"},    {"200701", 7, "1.6"},   {"200809", 7, "1.6"},   {"200810", 10, "1.9.1"},
        {"201009", 10, "1.9.1"}, {"201010", 13, "1.12"}, {"201109", 13, "1.12"}, {"201110", 14, "2.0"},
        {"201306", 14, "2.0"},   {"201307", 15, "2.1"},  {"201312", 15, "2.1"},  {"201401", 16, "2.1.1"},
        {"201809", 16, "2.1.1"}, {"201810", 17, "2.2"},  {"209912", 17, "2.2"},  {"210001", 0, ""},
    };
    for (const auto& c : cases) {
        const int v = dhhVersionFor(QLatin1String(c.period), 0);
        EXPECT_EQ(v, c.version) << c.period;
        EXPECT_EQ(dhhVersionText(v), QLatin1String(c.text)) << c.period;
    }

    // Parameter 271 above 0 fixes the number for every period.
    EXPECT_EQ(dhhVersionFor(QStringLiteral("201905"), 14), 14);
    EXPECT_EQ(dhhVersionFor(QStringLiteral("200406"), 14), 14);
    // The fractional part is dropped, so 14.7 fixes 14, while 0.5, like 0 or −3, falls back to the
    // period's version.
    EXPECT_EQ(dhhVersionFor(QStringLiteral("201905"), 14.7), 14);
    EXPECT_EQ(dhhVersionFor(QStringLiteral("201905"), 0), 17);
    EXPECT_EQ(dhhVersionFor(QStringLiteral("201905"), -3), 17);
    EXPECT_EQ(dhhVersionFor(QStringLiteral("201905"), 0.5), 17);
    EXPECT_EQ(dhhVersionFor(QStringLiteral("201905"), 8), 8);
    // These versions exist only as fixed numbers and have no version text.
    for (int v : {8, 9, 11, 12})
        EXPECT_EQ(dhhVersionText(v), QString()) << v;
}

TEST(DhhFormat, WhatTheVersionDecides)
{
    // Each row lists the expected answer of every feature query for that version.
    const struct {
        int version;
        bool elda2;
        int sa06;
        bool sa07;
        bool sa00ext;
        bool vorzpos;
        bool kreg;
        bool tail;
        int sa99;
        bool vat;
        bool spectacles;
    } cases[] = {
        {1, false, 1, false, false, false, false, false, 1, false, false},
        {2, false, 1, false, false, false, false, false, 1, false, false},
        {3, true, 2, true, false, false, false, false, 2, false, false},
        {4, true, 2, true, false, false, false, false, 2, false, false},
        {5, true, 3, true, false, false, false, false, 2, false, false},
        {6, true, 3, true, false, false, false, false, 2, false, false},
        {7, true, 3, true, false, false, false, false, 2, true, false},
        {9, true, 3, true, false, false, false, false, 2, true, false},
        {10, true, 3, true, false, false, false, false, 3, true, false},
        {12, true, 3, true, false, false, false, false, 3, true, false},
        {13, true, 3, true, true, true, false, true, 3, true, false},
        {16, true, 3, true, true, true, false, true, 3, true, false},
        {17, true, 3, true, true, true, true, true, 3, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dhhEldaSecondLayout(c.version), c.elda2) << c.version;
        EXPECT_EQ(dhhSA06Variant(c.version), c.sa06) << c.version;
        EXPECT_EQ(dhhWritesSA07(c.version), c.sa07) << c.version;
        EXPECT_EQ(dhhSA00Extended(c.version), c.sa00ext) << c.version;
        EXPECT_EQ(dhhSA30HasVorzPos(c.version), c.vorzpos) << c.version;
        EXPECT_EQ(dhhSA30HasKreg(c.version), c.kreg) << c.version;
        EXPECT_EQ(dhhAmountTailExtended(c.version), c.tail) << c.version;
        EXPECT_EQ(dhhSA99Variant(c.version), c.sa99) << c.version;
        EXPECT_EQ(dhhRequiresFundVatNumber(c.version), c.vat) << c.version;
        // The ELDA serial requirement is expected to match the VAT-number column.
        EXPECT_EQ(dhhRequiresEldaSerial(c.version), c.vat) << c.version;
        EXPECT_EQ(dhhRequiresSpectacleValues(c.version), c.spectacles) << c.version;
    }
}

TEST(DhhFormat, FileName)
{
    // The two numbers are written without padding between "HH", "-KA" and ".dat".
    EXPECT_EQ(dhhFileName(123456, 1000), QStringLiteral("HH123456-KA1000.dat"));
    EXPECT_EQ(dhhFileName(4711, 1001), QStringLiteral("HH4711-KA1001.dat"));
}

}  // namespace
