/*
 * Checks the text-only list that claimListDocument builds from rows of six cells: a heading, a
 * rule of dashes, then one numbered row per claim, each cell cut or padded to its column.
 * printedLines reads the document back as plain lines, so the tests compare strings, and they
 * inspect the page setup and fonts separately.
 */
#include "core/claims/claimlistprint.h"

#include "fakeprompter.h"  // readable QString values
#include "printed.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <variant>

using namespace opx;

namespace {

// 87 characters wide, the same width the row check below requires of every row.
const QString kHeading = "Nr  Name                      Kasse      Position             Verord.    Bewill.    US ";

TEST(ClaimListPrint, PrintsHeadingRuleAndPaddedNumberedRows)
{
    const std::vector<ClaimListPrintRow> rows = {
        {"Hinterhuber-Oberleitner Maximilian", "WGKK", "", "05.03.24", "", ""},
        {"Zach Eva", "BVA", "KL weich, KL hart, Pflegemittel", "01.12.24", "03.12.2024", "X"},
    };
    const print::Document doc = claimListDocument("OPX 1.44", rows);
    const QStringList lines = opx::test::printedLines(doc);
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], kHeading);
    // The rule is one character wider than the heading and the rows.
    EXPECT_EQ(lines[1], QString(88, '-'));
    // Each cell is cut to its column width (25, 10, 20, 10, 10 and 3) and padded with underscores,
    // with single blanks between cells after a zero-padded three-digit number: 4 + 26 + 11 + 21 +
    // 11 + 11 + 3 = 87.
    EXPECT_EQ(lines[2], "001 Hinterhuber-Oberleitner M WGKK______ ____________________ 05.03.24__ __________ ___");
    EXPECT_EQ(lines[3], "002 Zach Eva_________________ BVA_______ KL weich, KL hart, P 01.12.24__ 03.12.2024 X__");
    for (int i : {0, 2, 3})
        EXPECT_EQ(lines[i].size(), 87) << i;
    // claimListDocument hands back a finished document, no longer open for more items.
    EXPECT_FALSE(doc.isOpen());
}

TEST(ClaimListPrint, SetUpAndFonts)
{
    const print::Document doc = claimListDocument("OPX 1.44", {{"A", "B", "C", "D", "E", "F"}});
    const print::PageSetup& s = doc.setup();
    EXPECT_EQ(s.header, "OPX 1.44|Scheinliste|%d");
    EXPECT_EQ(s.headerFont, (print::Font{"Courier New", 9}));
    EXPECT_TRUE(s.pageBorder);
    EXPECT_EQ(s.marginLeft, 800);
    EXPECT_EQ(s.marginRight, 500);
    // Only the side margins are set; top and bottom keep the PageSetup defaults.
    EXPECT_EQ(s.marginTop, print::PageSetup{}.marginTop);
    EXPECT_EQ(s.marginBottom, print::PageSetup{}.marginBottom);
    ASSERT_EQ(doc.pageCount(), 1);
    // Every text item on the page, whether heading or row, must use the header's font.
    for (const print::Item& item : doc.pages()[0].items) {
        if (const auto* text = std::get_if<print::TextItem>(&item)) {
            EXPECT_EQ(text->font, (print::Font{"Courier New", 9})) << text->text.toStdString();
        }
    }
}

TEST(ClaimListPrint, LongListGoesOnOverPagesWithoutGaps)
{
    // 150 rows do not fit on one page, so numbering must run on across the page break.
    std::vector<ClaimListPrintRow> rows(150, ClaimListPrintRow{"Muster Max", "K1", "", "", "", ""});
    const print::Document doc = claimListDocument("OPX 1.44", rows);
    EXPECT_GT(doc.pageCount(), 1);
    const QStringList lines = opx::test::printedLines(doc);
    // 150 rows plus the heading and the rule exactly once, so no page repeats them and no row is
    // dropped.
    ASSERT_EQ(lines.size(), 152);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(lines[i + 2].left(4), QStringLiteral("%1 ").arg(i + 1, 3, 10, QLatin1Char('0')));
}

}  // namespace
