/*
 * Checks how fileCheckDocument prints file-check blocks. Each block becomes a bold header row and
 * then one plain row per field, with the label at left 1000 and the value at left 3000. Every
 * value is framed once by '>' and '<', and '|' or ';' become blanks. rowsOf rebuilds the printed
 * rows by grouping text items that share a page and a top edge, so the tests compare rows rather
 * than raw items. The first test feeds a record read by fncDHHReadSA01 and also checks margins and
 * font, and the second builds blocks by hand.
 */
#include "core/responses/filecheckprint.h"

#include "fakeprompter.h"  // readable QString values

#include <gtest/gtest.h>

#include <QStringList>

#include <array>
#include <map>
#include <utility>
#include <variant>

using namespace opx;

namespace {

// One printed line: its texts in the order they were placed, and their left edges. bold starts
// true and is only ever and-ed, so a row counts as bold just when every text in it is bold.
struct PrintedRow {
    QStringList cells;
    QList<int> lefts;
    bool bold = true;
};

// The table rows as printed: the texts of a row share page and top.
QList<PrintedRow> rowsOf(const print::Document& doc)
{
    // Keyed by (page, top). std::map orders the keys by page first, then by top, so the rows come
    // out top to bottom, page by page.
    std::map<std::pair<int, int>, PrintedRow> rows;
    for (int p = 0; p < doc.pageCount(); ++p) {
        for (const print::Item& item : doc.pages()[static_cast<size_t>(p)].items) {
            // Only text items count; any other item kind on the page is skipped.
            const auto* text = std::get_if<print::TextItem>(&item);
            if (!text)
                continue;
            PrintedRow& row = rows[{p, text->rect.top()}];
            row.cells << text->text;
            row.lefts << text->rect.left();
            row.bold = row.bold && text->font.bold;
        }
    }
    QList<PrintedRow> out;
    for (auto& [at, row] : rows)
        out << row;
    return out;
}

TEST(FileCheckPrint, ShortRecordPrintsFramedValuesWithBlanksInTwoColumns)
{
    // An SA01 that ends inside the insured person's name, with separators in it.
    const QString line = QString(20, ' ') + "01" + "W " + "1" + "00001" + "00" + "Berger|Anna;  ";
    const FileCheckBlock block = fncDHHReadSA01(line);
    const print::Document doc = fileCheckDocument({block});

    const QList<PrintedRow> rows = rowsOf(doc);
    // One header row plus one row per field. A field missing from the print, or one split over two
    // tops, changes this count.
    ASSERT_EQ(rows.size(), block.fields.size() + 1);
    EXPECT_EQ(rows[0].cells, QStringList({"SART: ", ">01<"}));
    EXPECT_TRUE(rows[0].bold);
    const std::map<QString, QString> expected = {
        {"VSTRL:", ">W <"},
        {"VONR: ", ">00001<"},
        {"ZUNVS: ", ">Berger Anna   <"},
        {"VONVS: ", "><"},
    };
    for (int i = 1; i < rows.size(); ++i) {
        const PrintedRow& row = rows[i];
        ASSERT_EQ(row.cells.size(), 2) << i;
        EXPECT_FALSE(row.bold) << i;
        EXPECT_EQ(row.cells[0], block.fields[i - 1].label);
        EXPECT_TRUE(row.cells[1].startsWith('>') && row.cells[1].endsWith('<')) << row.cells[1].toStdString();
        if (const auto it = expected.find(row.cells[0]); it != expected.end()) {
            EXPECT_EQ(row.cells[1], it->second);
        }
    }
    for (const PrintedRow& row : rows)
        EXPECT_EQ(row.lefts, QList<int>({1000, 3000}));

    const print::PageSetup& s = doc.setup();
    EXPECT_EQ((std::array{s.marginLeft, s.marginTop, s.marginRight, s.marginBottom}),
              (std::array{1000, 500, 500, 500}));
    for (const print::Item& item : doc.pages()[0].items) {
        if (const auto* text = std::get_if<print::TextItem>(&item)) {
            EXPECT_EQ(text->font.name, "Courier New");
            EXPECT_EQ(text->font.size, 10);
        }
    }
    EXPECT_FALSE(doc.isOpen());
}

TEST(FileCheckPrint, SeparatorsBecomeBlanksAndEveryValueIsFramedOnce)
{
    // The label "A|B;" shows that labels are blanked too. "frei" arrives unframed and ">a;b|c<"
    // arrives already framed, yet both print with a single frame.
    const FileCheckBlock block{{"SART: ", ">39<", true}, {{"A|B;", "frei"}, {"TXT:", ">a;b|c<"}, {"LEER:", "><"}}};
    const QList<PrintedRow> rows = rowsOf(fileCheckDocument({block, block}));
    // Two identical blocks, each a header and three fields, give 8 rows. i % 4 is the position
    // inside a block, and only position 0, the header, is bold.
    ASSERT_EQ(rows.size(), 8);
    const QList<QStringList> cells = {
        {"SART: ", ">39<"},
        {"A B ", ">frei<"},
        {"TXT:", ">a b c<"},
        {"LEER:", "><"},
    };
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].cells, cells[i % 4]) << i;
        EXPECT_EQ(rows[i].bold, i % 4 == 0) << i;
    }
}

}  // namespace
