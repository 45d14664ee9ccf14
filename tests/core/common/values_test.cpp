/*
 * Pins the plain helpers on dates, numbers, padding and paths against tables of inputs and exact
 * results. The date texts come in fixed shapes: DC10 as "dd.mm.yyyy", DC8 as "yyyymmdd", DC6 as
 * "ddmmyy". Helpers that take the error log are run on a TestContext, whose fake prompter records
 * every box shown and whose error log file can be read back afterwards.
 */
#include "core/common/values.h"

#include "testcontext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>

using namespace opx;
using opx::test::TestContext;

namespace {

// The conversions cut at fixed places: day is left(2), month mid(3,2) and year right(4) or
// right(2). So "1.3.61" yields "1." + ".6" + "3.61" = "1..63.61" for ddmmyyyy. Text that is empty
// or all blanks gives nullopt.
TEST(DateTexts, DC10Conversions)
{
    struct Case {
        QString dc10;
        std::optional<QString> dc6, dc8, ddmmyyyy;
    };
    const Case cases[] = {
        {"07.03.1961", "070361", "19610307", "07031961"},
        {"15.14.1960", "151460", "19601415", "15141960"},  // month above 12 is moved, not checked
        {"1.3.61", "1..661", "3.61.61.", "1..63.61"},      // short texts give wrong results by design
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dc10.toStdString());
        EXPECT_EQ(fncDC10toDC6(c.dc10), c.dc6);
        EXPECT_EQ(fncDC10toDC8(c.dc10), c.dc8);
        EXPECT_EQ(fncDC10toDDMMYYYY(c.dc10), c.ddmmyyyy);
    }
}

// Months 13 and 14 both come out as January here, and no box is shown for them.
TEST(DateTexts, DC10toDate)
{
    TestContext t;
    EXPECT_EQ(fncDC10toDate("07.03.1961", t.ctx.errlog()), QDate(1961, 3, 7));
    EXPECT_EQ(fncDC10toDate("15.14.1960", t.ctx.errlog()), QDate(1960, 1, 15));
    EXPECT_EQ(fncDC10toDate("31.13.1970", t.ctx.errlog()), QDate(1970, 1, 31));
    EXPECT_TRUE(t.prompter.shown.isEmpty());

    // Day 45, February 30 and letters never become a date; each is reported.
    for (const char* bad : {"45.13.1980", "30.02.2001", "ab.cd.efgh", "07.03.19x1"}) {
        SCOPED_TRACE(bad);
        // Cleared for each input so that the size check below counts only this input's box.
        t.prompter.shown.clear();
        EXPECT_EQ(fncDC10toDate(QString::fromLatin1(bad), t.ctx.errlog()), std::nullopt);
        ASSERT_EQ(t.prompter.shown.size(), 1);
        EXPECT_THAT(t.prompter.shown[0].text.toStdString(), ::testing::HasSubstr("Modul: ModOPX/fncDC10toDate,13/"));
    }
    QFile log(t.ctx.errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Read after the loop because the log file keeps growing; each of the 4 bad inputs adds
    // exactly one tagged line.
    EXPECT_EQ(log.readAll().count("/Modul=ModOPX/fncDC10toDate/"), 4);
}

// fncDC8toDC10 takes a string, an int or a QVariant; a null QVariant gives an empty string that is
// not null. fncDatetoDC8 also reads "7.3.1961" with an unpadded day and month, drops the time of a
// QDateTime, and gives nullopt for a null, invalid, empty or impossible date.
TEST(DateTexts, DC8toDC10AndDatetoDC8)
{
    EXPECT_EQ(fncDC8toDC10(QStringLiteral("19610307")), "07.03.1961");
    EXPECT_EQ(fncDC8toDC10(19610307), "07.03.1961");
    EXPECT_EQ(fncDC8toDC10(QStringLiteral("  ")), "");
    EXPECT_FALSE(fncDC8toDC10(QVariant()).isNull());
    EXPECT_EQ(fncDC8toDC10(QVariant()), "");

    EXPECT_EQ(fncDatetoDC8(QDate(1961, 3, 7)), "19610307");
    EXPECT_EQ(fncDatetoDC8(QDateTime(QDate(2024, 2, 29), QTime(23, 59))), "20240229");
    EXPECT_EQ(fncDatetoDC8(QStringLiteral("7.3.1961")), "19610307");
    EXPECT_EQ(fncDatetoDC8(QVariant()), std::nullopt);
    EXPECT_EQ(fncDatetoDC8(QDate()), std::nullopt);
    EXPECT_EQ(fncDatetoDC8(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(fncDatetoDC8(QStringLiteral("45.13.1980")), std::nullopt);
}

// Eight digits give a QDate and fourteen give a QDateTime. February 29 in a year that is not a
// leap year falls back to the 28th, including 2100, a century that is not a leap year. Other
// lengths, month 13 or any non-digit give a null QVariant.
TEST(DateTexts, xDctoDate)
{
    struct Case {
        QString text;
        QVariant expected;
    };
    const Case cases[] = {
        {"19610307", QDate(1961, 3, 7)},
        {"20230229", QDate(2023, 2, 28)},
        {"20240229", QDate(2024, 2, 29)},
        {"21000229", QDate(2100, 2, 28)},
        {"20240105143000", QDateTime(QDate(2024, 1, 5), QTime(14, 30, 0))},
        {"20230229101500", QDateTime(QDate(2023, 2, 28), QTime(10, 15, 0))},  // the time survives
        {"2023022", QVariant()},
        {"202302281", QVariant()},
        {"20231301", QVariant()},
        {"2023O101", QVariant()},
        {"abcd0229", QVariant()},
        {"", QVariant()},
        {"  ", QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QVariant got = xDctoDate(c.text);
        EXPECT_EQ(got.isNull(), c.expected.isNull());
        // The kind is checked on its own, so a QDate can never pass where a QDateTime is expected.
        EXPECT_EQ(got.metaType(), c.expected.metaType());
        EXPECT_EQ(got, c.expected);
    }
}

// The result is the date between # signs as month/day/year; the second argument adds the time, so
// a plain QDate gets 00:00:00. A null QVariant gives an empty string.
TEST(DateTexts, xDatetoSQL)
{
    EXPECT_EQ(xDatetoSQL(QDate(1961, 3, 7)), "#03/07/1961#");
    EXPECT_EQ(xDatetoSQL(QDateTime(QDate(1961, 3, 7), QTime(4, 5, 9)), true), "#03/07/1961 04:05:09#");
    EXPECT_EQ(xDatetoSQL(QDate(1961, 3, 7), true), "#03/07/1961 00:00:00#");
    EXPECT_EQ(xDatetoSQL(QVariant()), "");
}

// Today is passed in as 2024-12-05. Six digits are ddmmyy with the century split at 30, so 29
// gives 2029 and 30 gives 1930. Four digits take the current year. One or two digits are a day of
// the current month, and "." is today, padded. A comma counts as a separator.
TEST(DateInput, fncParsDC10)
{
    struct Case {
        QString input;
        QString text;
        bool error;
    };
    // Today is 5 December 2024.
    const Case cases[] = {
        {"07,03,61", "07.03.1961", false},
        {"070361", "07.03.1961", false},
        {"07.03.1961", "07.03.1961", false},
        {"07031961", "07.03.1961", false},
        {"070329", "07.03.2029", false},
        {"070330", "07.03.1930", false},
        {"010100", "01.01.2000", false},
        {"010199", "01.01.1999", false},
        {"0703", "07.03.2024", false},
        {"7361", "73.61.2024", false},  // four digits are always ddmm, unchecked
        {"31.13.1970", "31.13.1970", false},
        {"5", "5.12.2024", false},  // the day is not padded
        {"31", "31.12.2024", false},
        {"0", "0.12.2024", false},
        {".", "05.12.2024", false},
        {" 070361 ", "07.03.1961", false},
        {"", "", false},
        {"32", "", true},
        {"99", "", true},
        {"123", "123", true},
        {"12345", "12345", true},
        {"123456789", "123456789", true},
        {"ab", "ab", true},
        {"1a.03.1961", "1a031961", true},
        {"..", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        opx::test::FakePrompter p;
        const ParsedDC10 r = fncParsDC10(c.input, QDate(2024, 12, 5), p);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.error, c.error);
        // Each refused input raises exactly this one warning. The returned text is either emptied
        // (32, 99) or kept with the dots removed ("1a031961").
        if (c.error) {
            ASSERT_EQ(p.shown.size(), 1);
            EXPECT_EQ(p.shown[0].icon, MsgIcon::Warning);
            EXPECT_EQ(p.shown[0].title, "Eingabefehler");
            EXPECT_EQ(p.shown[0].text, "Das eingegebene Datum ist ungültig!");
        } else {
            EXPECT_TRUE(p.shown.isEmpty());
        }
    }
    opx::test::FakePrompter p;
    // A null QString is treated like an empty one.
    EXPECT_TRUE(fncParsDC10(QString(), QDate(2024, 12, 5), p).text.isEmpty());
}

// Text is read in German form: comma as decimal, dot as thousands separator, yet "12.5" still
// gives 12.5. Trailing letters, overflow such as 1e400 and nan all give 0. Numbers pass through
// unchanged.
TEST(Numbers, xCToD)
{
    struct Case {
        QVariant value;
        double expected;
    };
    const Case cases[] = {
        {QVariant(), 0.0},
        {QStringLiteral(""), 0.0},
        {QStringLiteral("   "), 0.0},
        {QStringLiteral("abc"), 0.0},
        {QStringLiteral("12abc"), 0.0},
        {QStringLiteral("12,50"), 12.5},
        {QStringLiteral("1.234,56"), 1234.56},
        {QStringLiteral("12.5"), 12.5},
        {QStringLiteral(" -3 "), -3.0},
        {QStringLiteral("1e400"), 0.0},
        {QStringLiteral("nan"), 0.0},
        {7, 7.0},
        {2.25, 2.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(xCToD(c.value), c.expected);
    }
}

TEST(Numbers, NullAndEmpty)
{
    // The flag turns an empty string into a null value; without it the empty string stays.
    EXPECT_TRUE(xCToRsC(QStringLiteral(""), true).isNull());
    EXPECT_FALSE(xCToRsC(QStringLiteral(""), false).isNull());
    EXPECT_EQ(xCToRsC(QStringLiteral("x"), true), QStringLiteral("x"));
    // nvl replaces only a null value; an empty string counts as a value.
    EXPECT_EQ(nvl(QVariant(), 5), QVariant(5));
    EXPECT_EQ(nvl(QStringLiteral(""), 5), QVariant(QStringLiteral("")));
}

// LPAD keeps the rightmost and RPAD the leftmost n characters. The fill defaults to a blank, an
// empty fill also pads with blanks, and of "xy" only the first character is used. Width counts
// characters, so "Müßig" (5) gets two stars.
TEST(Fields, PadAndCut)
{
    struct Case {
        QString got, expected;
    };
    const Case cases[] = {
        {LPAD("12345", 3), "345"},
        {RPAD(QStringLiteral("12345"), 3), "123"},
        {LPAD("7", 3, "0"), "007"},
        {RPAD(7, 3, "0"), "700"},
        {LPAD("7", 3), "  7"},
        {RPAD(QStringLiteral("7"), 3), "7  "},
        {LPAD("7", 3, ""), "  7"},
        {LPAD("7", 3, "xy"), "xx7"},
        {LPAD("abc", 3), "abc"},
        {RPAD(QStringLiteral("abc"), 3), "abc"},
        {LPAD("abc", 0), ""},
        {RPAD(QVariant(), 2), "  "},
        {RPAD(QStringLiteral("Müßig"), 7, "*"), "Müßig**"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

// EXPECT_EQ on doubles means each result must be the very double of its literal, including ties
// such as 2.345 → 2.34 and -2.345 → -2.35.
TEST(Money, xRound)
{
    struct Case {
        double x, expected;
    };
    const Case cases[] = {
        {2.345, 2.34},   {2.346, 2.35}, {0.125, 0.12},     {0.127, 0.13},  {0.126, 0.12},  // 0.126 lies below in binary
        {10.0, 10.0},    {0.0, 0.0},    {1.999, 2.0},      {2.3449, 2.34}, {2.3469, 2.35},
        {-2.345, -2.35}, {19.9, 19.9},  {123.456, 123.46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(xRound(c.x), c.expected);
    }
}

// The age is counted in completed years. A February 29 birthday is reached on March 1 in years
// that are not leap years: 2001-02-28 gives 0 and 2001-03-01 gives 1.
TEST(Ages, fncGetAlter)
{
    TestContext t;
    struct Case {
        QDate birth, ref;
        int age;
    };
    const Case cases[] = {
        {{2000, 2, 29}, {2001, 2, 28}, 0},  {{2000, 2, 29}, {2001, 3, 1}, 1}, {{2000, 2, 29}, {2004, 2, 29}, 4},
        {{2000, 2, 29}, {2004, 2, 28}, 3},  {{1961, 3, 7}, {2024, 3, 7}, 63}, {{1961, 3, 7}, {2024, 3, 6}, 62},
        {{1961, 3, 7}, {2024, 12, 31}, 63}, {{2024, 5, 1}, {2024, 5, 1}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fncGetAlter(c.birth, c.ref, t.ctx.errlog()), c.age) << c.birth.toString().toStdString();
    EXPECT_TRUE(t.prompter.shown.isEmpty());
    // An invalid birth date gives 0 and one box.
    EXPECT_EQ(fncGetAlter(QDate(), QDate(2024, 1, 1), t.ctx.errlog()), 0);
    EXPECT_EQ(t.prompter.shown.size(), 1);
}

// fncExtractPath drops the last "/" part, and a file directly under "/" gives "". fncExtractName
// stops at the first blank, so "HR 2024.txt" gives "HR". A name without any slash gives "" from
// both.
TEST(Paths, ExtractPathAndName)
{
    EXPECT_EQ(fncExtractPath("/home/opx/tarif.txt"), "/home/opx");
    EXPECT_EQ(fncExtractName("/home/opx/tarif.txt"), "tarif.txt");
    EXPECT_EQ(fncExtractName("/home/opx/HR 2024.txt"), "HR");
    EXPECT_EQ(fncExtractPath("tarif.txt"), "");
    EXPECT_EQ(fncExtractName("tarif.txt"), "");
    EXPECT_EQ(fncExtractPath("/tarif.txt"), "");
}

}  // namespace
