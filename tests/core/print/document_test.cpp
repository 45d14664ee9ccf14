/*
 * Exercises the print document model through its public calls: helper functions and layout calls
 * put text, line, rectangle and picture items on pages, and the tests read those items back,
 * search them, save and load them as JSON, and render pages to images and PDF. Content counts only
 * between start() and end(), so nearly every test calls start() first. Default margins are 1440 on
 * every side, so laid-out text begins at (1440, 1440), and 1440 units make one inch when a page is
 * rendered. The file tests compare a loaded document and its page images with the original, and
 * check the exact error number and German text for each kind of damaged, oversized, empty or
 * missing file.
 */
#include "core/print/document.h"

#include "core/common/error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace opx;
using namespace opx::print;

namespace {

// Copies the text items of one page in their stored order and skips every other item kind. at()
// throws for a page index out of range, so a wrong index fails the test instead of reading past
// the end.
std::vector<TextItem> textsOf(const Document& doc, int page)
{
    std::vector<TextItem> out;
    for (const Item& item : doc.pages().at(static_cast<size_t>(page)).items) {
        if (const auto* t = std::get_if<TextItem>(&item))
            out.push_back(*t);
    }
    return out;
}

// Same as textsOf for any item alternative T of the page's variant, used for rectangles, lines and
// pictures.
template <typename T>
std::vector<T> itemsOf(const Document& doc, int page)
{
    std::vector<T> out;
    for (const Item& item : doc.pages().at(static_cast<size_t>(page)).items) {
        if (const auto* t = std::get_if<T>(&item))
            out.push_back(*t);
    }
    return out;
}

// Every text item of the document lies within the printable area.
void expectWithinMargins(const Document& doc)
{
    // The right and bottom edges are computed as x + width and y + height because QRect::right()
    // and bottom() stop one unit short of that.
    const PageSetup& s = doc.setup();
    for (int p = 0; p < doc.pageCount(); ++p) {
        for (const TextItem& t : textsOf(doc, p)) {
            EXPECT_GE(t.rect.left(), s.marginLeft) << t.text.toStdString();
            EXPECT_LE(t.rect.x() + t.rect.width(), s.pageWidth() - s.marginRight) << t.text.toStdString();
            EXPECT_GE(t.rect.top(), s.marginTop) << t.text.toStdString();
            EXPECT_LE(t.rect.y() + t.rect.height(), s.pageHeight() - s.marginBottom) << t.text.toStdString();
        }
    }
}

// A started document whose printable area holds the given number of lines of
// the default font.
Document smallPages(int lines)
{
    // Paper height is both margins of 1440 plus the wanted number of lines. With lines = 5,
    // exactly five lines fit before a page break. It is set before start() so the first page
    // already uses it.
    Document doc;
    doc.setup().paperHeight = 2 * 1440 + lines * doc.lineHeight();
    doc.start();
    return doc;
}

// --- Units and helpers -------------------------------------------------------------

TEST(PrintDocumentUnits, MillimetresAndCleaning)
{
    // Each pair is an input and the MM result the test expects, covering zero, a fraction, a
    // negative value and a full page length.
    const std::pair<double, int> mm[] = {{10, 566}, {0.5, 28}, {0, 0}, {3.5, 198}, {-10, -566}, {297, 16816}};
    for (const auto& [in, twips] : mm)
        EXPECT_EQ(MM(in), twips) << in;

    // Each "|" and ";" becomes one blank, so the length stays the same; ";;||" gives four blanks
    // and an empty text stays empty.
    const std::pair<QString, QString> clean[] = {
        {"a|b;c", "a b c"}, {";;||", "    "}, {"", ""}, {"ohne Zeichen", "ohne Zeichen"}};
    for (const auto& [in, out] : clean)
        EXPECT_EQ(fncVSPutz(in), out) << in.toStdString();
}

TEST(PrintDocumentHelpers, CheckBoxUsesItsOwnFactorWhileTextsUseMM)
{
    Document doc;
    doc.start();
    VSDrawCB2mm(doc, 10, 10, false, QString(), false, 0);
    fncVSTXmm(doc, "x", 10, 10, 10, false);
    const auto rects = itemsOf<RectItem>(doc, 0);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rect, QRect(567, 567, 114, 114));  // 56.74 × 10 and × 12
    const auto texts = textsOf(doc, 0);
    ASSERT_EQ(texts.size(), 1u);
    // The box corner is at 567 while the text is at 566 for the same 10, so the two helpers must
    // not share one conversion.
    EXPECT_EQ(texts[0].rect.topLeft(), QPoint(566, 566));
}

TEST(PrintDocumentHelpers, CheckBoxDrawsCrossAndLabelAndRestoresState)
{
    struct Case {
        bool checked;
        QString label;
        int lines;
        bool labelled;
    };
    // Case two and three differ only in a blank label, which must print nothing, like no label.
    // Only a checked box adds the two crossing lines.
    const Case cases[] = {
        {false, "", 0, false}, {true, "", 2, false}, {true, "   ", 2, false}, {false, "Ja|nein", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString() + (c.checked ? " checked" : ""));
        Document doc;
        doc.start();
        doc.font().size = 12;
        doc.penWidth = 3;
        // The last argument sets the pen of the box itself and is not taken from doc.penWidth.
        VSDrawCB2mm(doc, 20, 30, c.checked, c.label, true, 7);
        // The helper changes font size and boldness for its label, so it must put back what the
        // caller had, including a pen width of 3.
        EXPECT_EQ(doc.font().size, 12);
        EXPECT_FALSE(doc.font().bold);
        EXPECT_EQ(doc.penWidth, 3);

        const auto rects = itemsOf<RectItem>(doc, 0);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].penWidth, 7);
        const int x1 = 1135, y1 = 1702, x2 = 1248, y2 = 1816;  // 56.74 × 20, 30, 22, 32
        EXPECT_EQ(rects[0].rect, QRect(x1, y1, x2 - x1, y2 - y1));
        const auto lines = itemsOf<LineItem>(doc, 0);
        ASSERT_EQ(static_cast<int>(lines.size()), c.lines);
        // One diagonal runs from the top-left to the bottom-right corner, the other from the
        // bottom-left to the top-right.
        if (c.lines == 2) {
            EXPECT_EQ(lines[0].from, QPoint(x1, y1));
            EXPECT_EQ(lines[0].to, QPoint(x2, y2));
            EXPECT_EQ(lines[1].from, QPoint(x1, y2));
            EXPECT_EQ(lines[1].to, QPoint(x2, y1));
        }
        const auto texts = textsOf(doc, 0);
        ASSERT_EQ(texts.size(), c.labelled ? 1u : 0u);
        if (c.labelled) {
            EXPECT_EQ(texts[0].text, "Ja nein");
            // The label sits MM(3.5) right of the box's left edge and MM(0.5) above its top, in 8
            // point bold, with "|" cleaned to a blank.
            EXPECT_EQ(texts[0].rect.topLeft(), QPoint(x1 + MM(3.5), y1 - MM(0.5)));
            EXPECT_EQ(texts[0].font.size, 8);
            EXPECT_TRUE(texts[0].font.bold);
        }
    }
}

TEST(PrintDocumentHelpers, TextHelpersPrintCleanedTextsWhereAsked)
{
    Document doc;
    doc.start();
    doc.font().bold = true;
    fncVSTXmm(doc, "A;B", 20, 40, 14, false);
    // fncVSTXmm prints at its own size of 14 but leaves the document font at the default 10 and
    // still bold.
    EXPECT_EQ(doc.font().size, 10);
    EXPECT_TRUE(doc.font().bold);
    fncVSTextSimple(doc, "C|D", 3000, 5000);
    fncVSText(doc, "E|F;G", 4000, 6000, 3000);
    fncVSText(doc, "H", 500, 7000, 3000);  // left of the margin: at the margin

    const auto texts = textsOf(doc, 0);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "A B");
    EXPECT_EQ(texts[0].rect.topLeft(), QPoint(MM(20), MM(40)));
    EXPECT_EQ(texts[0].font.size, 14);
    // The text is not bold although the document font is, so this helper ignores the current
    // boldness.
    EXPECT_FALSE(texts[0].font.bold);
    EXPECT_EQ(texts[1].text, "C D");
    EXPECT_EQ(texts[1].rect.topLeft(), QPoint(3000, 5000));
    EXPECT_EQ(texts[2].text, "E F G");
    // fncVSText makes the box as wide as its last argument and one line high.
    EXPECT_EQ(texts[2].rect, QRect(4000, 6000, 3000, doc.lineHeight()));
    // An x of 500 lies left of the 1440 margin, so the text is moved to the margin.
    EXPECT_EQ(texts[3].rect.topLeft(), QPoint(1440, 7000));
    // fncVSText moves currentY one line below the row it printed.
    EXPECT_EQ(doc.currentY(), 7000 + doc.lineHeight());
}

TEST(PrintDocumentHelpers, SetMarginReadsTopRightBottomLeft)
{
    struct Case {
        QString text;
        int top, right, bottom, left;
    };
    // Values are read in the order top, right, bottom, left. Blanks around numbers are ignored, a
    // fifth value is dropped, and an unreadable, empty or missing field keeps the default of 1440.
    const Case cases[] = {
        {"100,200,300,400", 100, 200, 300, 400},
        {"100, 200 ,300,400,999", 100, 200, 300, 400},
        {"100,x,,400", 100, 1440, 1440, 400},
        {"50", 50, 1440, 1440, 1440},
        {"", 1440, 1440, 1440, 1440},
    };
    for (const Case& c : cases) {
        Document doc;
        fncVSSetMargin(doc, c.text);
        const PageSetup& s = doc.setup();
        EXPECT_EQ(std::tuple(s.marginTop, s.marginRight, s.marginBottom, s.marginLeft),
                  std::tuple(c.top, c.right, c.bottom, c.left))
            << c.text.toStdString();
    }
}

// --- Layout ---------------------------------------------------------------------------

TEST(PrintDocumentLayout, ContentCountsOnlyWhileOpen)
{
    Document doc;
    // Before start() there is no page, so text and newPage() are ignored and the count stays 0.
    doc.text("vorher");
    doc.newPage();
    EXPECT_EQ(doc.pageCount(), 0);

    doc.start();
    EXPECT_EQ(doc.pageCount(), 1);
    // start() creates the first page and puts the position at the top-left corner of the printable
    // area.
    EXPECT_EQ(std::pair(doc.currentX(), doc.currentY()), std::pair(1440, 1440));
    doc.setCurrentY(5000);
    doc.text("eins");
    doc.newPage();
    // newPage() puts the position back at that corner, whatever y was before.
    EXPECT_EQ(std::pair(doc.currentX(), doc.currentY()), std::pair(1440, 1440));
    doc.end();
    // After end() every kind of content call is ignored, so the second page stays empty.
    doc.text("nachher");
    doc.line(0, 0, 10, 10);
    doc.paragraph("nachher");
    doc.addTable("1000;", "x;");
    doc.richText({{"nachher"}});
    EXPECT_EQ(doc.pageCount(), 2);
    EXPECT_TRUE(doc.pages()[1].items.empty());

    doc.start();  // begins anew
    EXPECT_EQ(doc.pageCount(), 1);
    EXPECT_TRUE(doc.pages()[0].items.empty());
}

TEST(PrintDocumentLayout, TextIsPlacedAtTheCurrentPositionAndAligned)
{
    Document doc;
    doc.start();
    doc.setCurrentX(2000);
    doc.setCurrentY(3000);
    doc.textColor = Qt::red;
    // "\r\n" becomes two blanks, so the text stays one item on one line.
    doc.text("Zeile\r\nzwei");
    doc.text("!");
    auto texts = textsOf(doc, 0);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Zeile  zwei");
    EXPECT_EQ(texts[0].rect, QRect(2000, 3000, doc.textWidth("Zeile  zwei"), doc.lineHeight()));
    EXPECT_EQ(texts[0].color, QColor(Qt::red));
    // The next text follows on the same line right after the previous one, and y does not move.
    EXPECT_EQ(texts[1].rect.left(), 2000 + doc.textWidth("Zeile  zwei"));
    EXPECT_EQ(doc.currentY(), 3000);

    // Right edge of the printable area on a default A4 page.
    const int right = kA4Width - 1440;
    doc.textAlign = Align::Right;
    doc.setCurrentX(2000);
    doc.text("rechts");
    doc.textAlign = Align::Center;
    doc.setCurrentX(2000);
    doc.text("mitte");
    texts = textsOf(doc, 0);
    const int w = doc.textWidth("mitte");
    EXPECT_EQ(texts[2].rect.x() + texts[2].rect.width(), right);
    EXPECT_EQ(texts[2].align, Align::Right);
    // Centred text lies midway between currentX and the right edge: with R = right − 2000 and text
    // width w, x = 2000 + (R − w) / 2.
    EXPECT_EQ(texts[3].rect.x(), 2000 + (right - 2000 - w) / 2);
    // After centred text currentX is at the text's right end.
    EXPECT_EQ(doc.currentX(), texts[3].rect.x() + w);
}

TEST(PrintDocumentLayout, TableColumnsFollowTheFormat)
{
    Document doc;
    doc.start();
    doc.setCurrentX(5000);
    doc.setCurrentY(2000);
    // The format lists column widths separated by "|" and ended by ";", with ">" for right and "^"
    // for centre alignment. Rows end with ";" and cells are separated by "|". The table starts at
    // the left margin whatever currentX is, so the columns begin at 1440, 3440 and 6440.
    doc.addTable(">2000|3000|^1500;", "12,50|Text|x;|zwei;");
    const int lh = doc.lineHeight();
    const auto texts = textsOf(doc, 0);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].rect, QRect(1440, 2000, 2000, lh));
    EXPECT_EQ(texts[0].align, Align::Right);
    EXPECT_EQ(texts[1].rect, QRect(3440, 2000, 3000, lh));
    EXPECT_EQ(texts[1].align, Align::Left);
    EXPECT_EQ(texts[2].rect, QRect(6440, 2000, 1500, lh));
    EXPECT_EQ(texts[2].align, Align::Center);
    EXPECT_EQ(texts[3].text, "zwei");
    // The second row's first cell is empty and prints no item, so "zwei" is the fourth item, in
    // the second column one line down.
    EXPECT_EQ(texts[3].rect.topLeft(), QPoint(3440, 2000 + lh));
    // After the table x is back at the margin and y is two rows lower.
    EXPECT_EQ(std::pair(doc.currentX(), doc.currentY()), std::pair(1440, 2000 + 2 * lh));
}

TEST(PrintDocumentLayout, MalformedTablesPrintWhatCanBeRead)
{
    struct Case {
        QString format;
        QString rows;
        QStringList texts;
        int lines;  // how far y moves
    };
    // Each case lists the texts that must print and how many lines y moves; an empty format or
    // empty rows print nothing and keep y.
    const Case cases[] = {
        {"", "a|b;", {}, 0},
        {";", "a;", {}, 0},
        {"2000", "a|b|c", {"a"}, 1},                 // no ";" anywhere, cells beyond the columns
        {"2000|x|;", "a|b|c;", {"a", "b", "c"}, 1},  // unreadable and empty widths are 0
        {"2000|2000;", "nur;;", {"nur"}, 2},         // fewer cells; an empty row is an empty line
        {"2000|-5;", "a|b;", {"a", "b"}, 1},
        {"2000;", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString() + " / " + c.rows.toStdString());
        Document doc;
        doc.start();
        doc.addTable(c.format, c.rows);
        QStringList texts;
        for (const TextItem& t : textsOf(doc, 0))
            texts << t.text;
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(doc.currentY(), 1440 + c.lines * doc.lineHeight());
    }
}

TEST(PrintDocumentLayout, TableCellsWrapKeepingEveryCharacter)
{
    Document doc;
    doc.start();
    const int y0 = doc.currentY();
    const int lh = doc.lineHeight();
    const int narrow = doc.textWidth("MMMM");
    const QStringList cells = {">  AB  <", "Versicherungsnummernprüfung", "a  b   c d", "  vorne und hinten  "};
    // Four columns, each as wide as "MMMM", aligned right, left, centre and left. The cells hold
    // leading, trailing and repeated blanks and one word wider than its column.
    doc.addTable(QString(">%1|%1|^%1|%1;").arg(narrow), cells.join('|') + ';');

    std::vector<QString> joined(cells.size());
    int lines = 0;
    for (const TextItem& t : textsOf(doc, 0)) {
        // Column i begins at 1440 + i × narrow, so the column is found from the item's x.
        const int column = (t.rect.x() - 1440) / narrow;
        ASSERT_TRUE(column >= 0 && column < cells.size());
        EXPECT_EQ(t.rect.width(), narrow);
        EXPECT_EQ((t.rect.y() - y0) % lh, 0);
        // Trailing blanks may hang over; everything else stays within the column.
        EXPECT_LE(doc.textWidth(QString(t.text).remove(QRegularExpression(" +$"))), narrow) << t.text.toStdString();
        // Putting a column's pieces together in order must give back the cell exactly, blanks
        // included.
        joined[static_cast<size_t>(column)] += t.text;
        // The piece's line index comes from its y; the deepest piece gives the height of the row.
        lines = std::max(lines, (t.rect.y() - y0) / lh + 1);
    }
    for (int c = 0; c < cells.size(); ++c)
        EXPECT_EQ(joined[static_cast<size_t>(c)], cells[c]);
    EXPECT_GE(lines, 4);  // the long word is broken at characters
    EXPECT_EQ(doc.currentY(), y0 + lines * lh);
}

TEST(PrintDocumentLayout, TableRowsMoveToTheNextPageWhole)
{
    Document doc = smallPages(5);
    const int lh = doc.lineHeight();
    // Twenty units over the widest word lets one word fit in the column but never two, so each
    // word gets its own line.
    const int w = std::max(doc.textWidth("fuenf"), doc.textWidth("sechs")) + 20;  // one word a line
    const QString format = QString::number(w) + ';';
    // A page holds five lines. "kurz" takes one and "eins zwei drei" three, so one line is left.
    // The three-line third row does not fit there and moves whole to page two.
    doc.addTable(format, "kurz;eins zwei drei;vier fuenf sechs;");
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(textsOf(doc, 0).size(), 4u);
    const auto second = textsOf(doc, 1);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0].text.trimmed(), "vier");
    EXPECT_EQ(second[0].rect.y(), 1440);
    // The moved row fills three lines from the top of page two.
    EXPECT_EQ(doc.currentY(), 1440 + 3 * lh);

    // A row taller than a page continues on the next pages.
    doc.addTable(format, QStringList(12, "wort").join(' ') + ';');
    // The twelve one-word lines land only on pages with index 2 to 4, so the tall row starts on a
    // fresh page and not on the two lines left on page two.
    EXPECT_EQ(doc.pageCount(), 5);
    QString all;
    for (int p = 2; p < 5; ++p) {
        for (const TextItem& t : textsOf(doc, p))
            all += t.text;
    }
    EXPECT_EQ(all, QStringList(12, "wort").join(' '));
    expectWithinMargins(doc);
}

TEST(PrintDocumentLayout, ParagraphsWrapAcrossPages)
{
    Document doc = smallPages(6);
    const int lh = doc.lineHeight();
    QStringList words;
    for (int i = 0; i < 400; ++i)
        words << QStringLiteral("Wort%1").arg(i);
    doc.setCurrentX(5000);
    // The paragraph begins at currentX 5000, but its lines must still stay within the margins on
    // every page.
    doc.paragraph(words.join(' '));
    EXPECT_GE(doc.pageCount(), 3);
    expectWithinMargins(doc);
    QStringList printed;
    for (int p = 0; p < doc.pageCount(); ++p) {
        const auto texts = textsOf(doc, p);
        EXPECT_EQ(texts.front().rect.y(), 1440);
        for (const TextItem& t : texts)
            printed << t.text;
    }
    // Each text item is one line of whole words, so joining the items with single blanks gives
    // back the input.
    EXPECT_EQ(printed.join(' '), words.join(' '));
    EXPECT_EQ(doc.currentX(), 1440);
    // Afterwards y is one line below the last line printed on the last page.
    EXPECT_EQ(doc.currentY(), 1440 + static_cast<int>(textsOf(doc, doc.pageCount() - 1).size()) * lh);

    // An empty text is an empty line.
    doc.start();
    doc.paragraph(QString());
    EXPECT_EQ(doc.currentY(), 1440 + lh);
    // The empty paragraph moves y by one line without adding any item.
    EXPECT_TRUE(doc.pages()[0].items.empty());
}

TEST(PrintDocumentLayout, RichTextFlowsWithStylesTabsAndPages)
{
    Document doc = smallPages(10);
    const int lh = doc.lineHeight();
    // The two flags after a text are bold and underline; "Kopf" uses both and later pieces
    // neither.
    std::vector<RichPiece> pieces = {{"Kopf", true, true}, {" Text\r\n"}, {"A\tB\n"}};
    QStringList longLine;
    for (int i = 0; i < 60; ++i)
        longLine << QStringLiteral("lang%1").arg(i);
    pieces.push_back({longLine.join(' ') + "\r\n"});
    for (int i = 0; i < 25; ++i)
        pieces.push_back({QStringLiteral("Zeile %1\r\n").arg(i)});
    pieces.push_back({"Ende"});
    doc.richText(pieces);

    EXPECT_GE(doc.pageCount(), 3);
    expectWithinMargins(doc);
    const auto first = textsOf(doc, 0);
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(first[0].text, "Kopf");
    EXPECT_TRUE(first[0].font.bold && first[0].font.underline);
    EXPECT_EQ(first[1].text, " Text");
    EXPECT_FALSE(first[1].font.bold || first[1].font.underline);
    // A change of style starts a new item right where the previous item ended, within one unit.
    EXPECT_NEAR(first[1].rect.x(), first[0].rect.x() + first[0].rect.width(), 1);
    EXPECT_EQ(first[2].text, "A");
    EXPECT_EQ(first[3].text, "B");
    // "\r\n" ends the first line, and the tab puts "B" 720 units right of the margin on the second
    // line.
    EXPECT_EQ(first[3].rect.topLeft(), QPoint(1440 + 720, 1440 + lh));

    // Every word once, in order; lines one below the other, each page from its top.
    QStringList printed;
    for (int p = 0; p < doc.pageCount(); ++p) {
        const auto texts = textsOf(doc, p);
        EXPECT_EQ(texts.front().rect.y(), 1440);
        for (const TextItem& t : texts)
            printed << t.text.split(' ', Qt::SkipEmptyParts);
    }
    QStringList expected = {"Kopf", "Text", "A", "B"};
    expected << longLine;
    for (int i = 0; i < 25; ++i)
        expected << "Zeile" << QString::number(i);
    expected << "Ende";
    EXPECT_EQ(printed, expected);
    const auto last = textsOf(doc, doc.pageCount() - 1);
    EXPECT_EQ(last.back().text, "Ende");
    EXPECT_EQ(doc.currentY(), last.back().rect.y() + lh);
    EXPECT_EQ(doc.currentX(), 1440);
}

// --- Search ---------------------------------------------------------------------------

TEST(PrintDocumentSearch, FindsAcrossPagesInOrderUntilTheEnd)
{
    Document doc;
    doc.start();
    doc.text("Alpha eins");
    doc.paragraph("beta");
    doc.newPage();
    doc.text("ALPHA zwei alpha");
    doc.addTable(">3000;", "12,50;");

    // The search ignores case and, without a start, begins at page 0, item 0, offset 0.
    auto f = doc.find("alpha");
    ASSERT_TRUE(f);
    EXPECT_EQ(std::tuple(f->page, f->item, f->offset), std::tuple(0, 0, 0));
    // SearchFrom::after resumes just past the previous hit, which leads to the item on the next
    // page.
    f = doc.find("alpha", SearchFrom::after(*f));
    ASSERT_TRUE(f);
    EXPECT_EQ(std::tuple(f->page, f->item, f->offset), std::tuple(1, 0, 0));
    f = doc.find("alpha", SearchFrom::after(*f));
    ASSERT_TRUE(f);
    // Offset 11 is the index of the second "alpha" in "ALPHA zwei alpha", after the 11 characters
    // of "ALPHA zwei ".
    EXPECT_EQ(std::tuple(f->page, f->item, f->offset), std::tuple(1, 0, 11));
    const TextItem item = textsOf(doc, 1)[0];
    // The hit's box starts at the item's x plus the width of the text before the match, and it is
    // as wide as the match.
    EXPECT_NEAR(f->rect.x(), item.rect.x() + doc.textWidth("ALPHA zwei "), 1);
    EXPECT_NEAR(f->rect.width(), doc.textWidth("alpha"), 1);
    EXPECT_EQ(f->rect.y(), item.rect.y());
    EXPECT_FALSE(doc.find("alpha", SearchFrom::after(*f)));  // "Gesamtes Dokument durchsucht!"

    // Within a right-aligned cell the box sits at the column's right edge.
    f = doc.find("50");
    ASSERT_TRUE(f);
    // "12,50" is right-aligned in a 3000-wide column that starts at 1440, so its match ends at
    // 4440.
    EXPECT_NEAR(f->rect.x() + f->rect.width(), 1440 + 3000, 1);

    EXPECT_FALSE(doc.find("gamma"));
    // An empty search text and a document with no pages both give no hit.
    EXPECT_FALSE(doc.find(""));
    EXPECT_FALSE(Document().find("alpha"));
}

// --- Rendering and files ---------------------------------------------------------------

// A document with every kind of content on two pages.
Document richDocument()
{
    Document doc;
    // "%d" in header and footer stands for the page number, as the header test confirms.
    doc.setup().header = "Links|Mitte %d|Rechts";
    doc.setup().footer = "||Seite %d";
    doc.setup().pageBorder = true;
    doc.setup().device = "Drucker 1";
    doc.setup().zoomLabels = "50;100";
    doc.start();
    doc.textColor = QColor(10, 20, 200);
    doc.font().italic = true;
    doc.paragraph("Grüße aus Wien; ein Absatz");
    doc.textAngle = 900;
    doc.setCurrentX(3000);
    doc.setCurrentY(8000);
    doc.text("gedreht");
    doc.textAngle = 0;
    doc.penWidth = 30;
    doc.penStyle = PenStyle::Dash;
    doc.penColor = QColor(200, 0, 0);
    doc.line(1440, 9000, 9000, 9500);
    doc.fillStyle = FillStyle::Solid;
    doc.fillColor = QColor(0, 200, 0);
    doc.rectangle(5000, 6000, 2000, 4000);
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    image.setPixelColor(1, 1, Qt::yellow);
    doc.picture(image, 6000, 10000, 8000, 11500);
    doc.newPage();
    // The Font fields are name, size, bold, italic and underline; the version 1 test shows the
    // same order.
    doc.font() = Font{"Courier New", 12.5, true, false, false};
    doc.addTable(">1500|4000;", "1|zwei;3|vier;");
    doc.richText({{"fett", true}, {" unterstrichen\r\n", false, true}});
    // Characters the stored text must escape.
    doc.text(QStringLiteral("Zitat \"x\" C:\\vs \u0001\u001f 12,50 € 😀"));
    return doc;
}

TEST(PrintDocumentFile, SavedDocumentLoadsEqualAndRendersTheSame)
{
    QTemporaryDir dir;
    const Document doc = richDocument();
    const QString path = dir.filePath("druck.vs");
    doc.save(path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root["format"].toString(), "opx-druck");
    EXPECT_EQ(root["version"].toInt(), 2);
    EXPECT_EQ(root["pages"].toArray().size(), 2);
    // Each font and style is stored once.
    for (const char* table : {"fonts", "styles"}) {
        const QJsonArray entries = root[table].toArray();
        EXPECT_FALSE(entries.isEmpty()) << table;
        // Every pair of entries is compared, so any duplicate font or style fails the test.
        for (qsizetype i = 0; i < entries.size(); ++i)
            for (qsizetype k = i + 1; k < entries.size(); ++k)
                EXPECT_NE(entries[i], entries[k]) << table << " " << i << " " << k;
    }

    const Document loaded = Document::load(path);
    // Equality covers setup, pages and items, so anything lost between save and load shows up
    // here.
    EXPECT_EQ(loaded, doc);
    EXPECT_EQ(loaded.pageCount(), 2);
    for (int p = 0; p < 2; ++p) {
        const QImage before = doc.pageImage(p, 50);
        EXPECT_FALSE(before.isNull());
        EXPECT_EQ(before.size(), QSize(414, 585));  // A4 at 50 dpi
        // Rendering the loaded pages must give pixel-identical images.
        EXPECT_EQ(loaded.pageImage(p, 50), before) << p;
    }
}

QString damagedText(const QString& path)
{
    return "Das Druckdokument '" + path + "' ist beschädigt und kann nicht angezeigt werden.";
}

void expectLoadError(const QString& path, int number, const QString& text)
{
    // Load must throw OpxError; if it returns, the test fails. An exception of any other type is
    // not caught and fails the test as well.
    try {
        Document::load(path);
        ADD_FAILURE() << "loaded " << path.toStdString();
    } catch (const OpxError& e) {
        EXPECT_EQ(e.number(), number);
        EXPECT_EQ(e.text(), text);
    }
}

// A document as version 1 stored it: every item an object with all its fields.
const char* const kVersion1 = R"({"format":"opx-druck","version":1,
"setup":{"device":"","orientation":"landscape","paperWidth":11906,"paperHeight":16838,"paperBin":0,
 "marginLeft":1000,"marginTop":1440,"marginRight":1440,"marginBottom":1440,"pageBorder":true,
 "header":"Kopf|%d|","footer":"","headerFont":{"name":"Arial","size":8,"bold":false,"italic":false,"underline":false},
 "zoom":75,"zoomLabels":""},
"pages":[[{"kind":"text","rect":[1000,1440,900,230],"text":"Grüße \"x\"",
  "font":{"name":"Courier New","size":12.5,"bold":true,"italic":false,"underline":true},
  "align":"right","angle":900,"color":"#0a14c8"},
 {"kind":"line","from":[1440,9000],"to":[9000,9500],"penWidth":30,"penStyle":"dash","color":"#c80000"},
 {"kind":"rect","rect":[2000,4000,3000,2000],"penWidth":1,"penStyle":"none","penColor":"#000000",
  "fillStyle":"solid","fillColor":"#00c800"},
 {"kind":"picture","rect":[6000,10000,2000,1500],"png":"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC"}],
 []]})";

TEST(PrintDocumentFile, Version1FilesStillLoad)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("alt.vs");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(kVersion1);
    out.close();

    // In version 1 every item is an object with named fields; the loader must still read these and
    // the setup fields.
    const Document doc = Document::load(path);
    EXPECT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(doc.setup().orientation, Orientation::Landscape);
    EXPECT_EQ(doc.setup().marginLeft, 1000);
    EXPECT_EQ(doc.setup().header, "Kopf|%d|");
    EXPECT_EQ(doc.setup().zoom, 75);
    const auto texts = textsOf(doc, 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Grüße \"x\"");
    EXPECT_EQ(texts[0].rect, QRect(1000, 1440, 900, 230));
    EXPECT_EQ(texts[0].font, (Font{"Courier New", 12.5, true, false, true}));
    EXPECT_EQ(texts[0].align, Align::Right);
    EXPECT_EQ(texts[0].angle, 900);
    EXPECT_EQ(texts[0].color, QColor(10, 20, 200));
    const auto lines = itemsOf<LineItem>(doc, 0);
    ASSERT_EQ(lines.size(), 1u);
    // Line fields are from, to, pen width, pen style and colour; "#c80000" must read as (200, 0,
    // 0).
    EXPECT_EQ(lines[0], (LineItem{{1440, 9000}, {9000, 9500}, 30, PenStyle::Dash, QColor(200, 0, 0)}));
    const auto rects = itemsOf<RectItem>(doc, 0);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0],
              (RectItem{{2000, 4000, 3000, 2000}, 1, PenStyle::None, Qt::black, FillStyle::Solid, QColor(0, 200, 0)}));
    const auto pictures = itemsOf<PictureItem>(doc, 0);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(QImage::fromData(pictures[0].png, "PNG").size(), QSize(1, 1));
    EXPECT_TRUE(doc.page(1).items.empty());

    // Saved again it is a version 2 file with the same content.
    const QString again = dir.filePath("neu.vs");
    // Saving writes the version 2 layout, and loading it must give an equal document and equal
    // rendering.
    doc.save(again);
    const Document loaded = Document::load(again);
    EXPECT_EQ(loaded, doc);
    EXPECT_EQ(loaded.pageImage(0, 30), doc.pageImage(0, 30));
}

TEST(PrintDocumentFile, LoadedDocumentKeepsItsPagesWhenTheFileIsReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("druck.vs");
    const Document doc = richDocument();
    doc.save(path);
    const Document loaded = Document::load(path);
    Document other;
    other.start();
    other.text("anders");
    // The same path now holds a different document, written after the first was loaded.
    other.save(path);

    // The loaded document stays equal to the original, so its pages do not depend on the file
    // after loading.
    EXPECT_EQ(loaded, doc);
    EXPECT_EQ(loaded.pageImage(1, 30), doc.pageImage(1, 30));
    ASSERT_TRUE(loaded.find("Zitat"));
    EXPECT_EQ(loaded.find("Zitat")->page, 1);
    // A copy compares equal to its source.
    const Document copy = loaded;
    EXPECT_EQ(copy.pages(), doc.pages());
    EXPECT_EQ(loaded.pages(), doc.pages());
}

void writeJson(const QString& path, const QJsonObject& o)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncate drops any longer content left from an earlier write to the same path.
    out.write(QJsonDocument(o).toJson());
}

TEST(PrintDocumentFile, FaultyFilesGiveTheirGermanTexts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("druck.vs");
    // The version 1 text is the base for every damage; the check makes sure it parsed.
    const QJsonObject good = QJsonDocument::fromJson(kVersion1).object();
    ASSERT_FALSE(good.isEmpty());

    // Changes to a good document; each makes it unreadable.
    using Change = std::function<void(QJsonObject&)>;
    // QJsonObject::toObject returns a copy, so the setup is changed and then written back into the
    // root.
    auto setupField = [](const char* name, QJsonValue v) {
        return Change([=](QJsonObject& o) {
            QJsonObject s = o["setup"].toObject();
            s[name] = v;
            o["setup"] = s;
        });
    };
    // Each nested level is read as a copy, changed and written back in turn, down to the first
    // item of the first page.
    auto firstItemField = [](const char* name, QJsonValue v) {
        return Change([=](QJsonObject& o) {
            QJsonArray pages = o["pages"].toArray();
            QJsonArray items = pages[0].toArray();
            QJsonObject item = items[0].toObject();
            item[name] = v;
            items[0] = item;
            pages[0] = items;
            o["pages"] = pages;
        });
    };
    // Each change alone must make load fail with InvalidArgument and the text for a damaged
    // document.
    const std::pair<const char*, Change> damages[] = {
        {"format", [](QJsonObject& o) { o["format"] = "anders"; }},
        {"version as text", [](QJsonObject& o) { o["version"] = "1"; }},
        {"no pages", [](QJsonObject& o) { o.remove("pages"); }},
        {"pages an object", [](QJsonObject& o) { o["pages"] = QJsonObject(); }},
        {"page not a list", [](QJsonObject& o) { o["pages"] = QJsonArray{5}; }},
        {"paper width", setupField("paperWidth", "breit")},
        {"orientation", setupField("orientation", "quer")},
        {"header font", setupField("headerFont", QJsonObject{{"name", "Arial"}})},
        {"kind", firstItemField("kind", "kreis")},
        {"text", firstItemField("text", 5)},
        {"rect", firstItemField("rect", QJsonArray{1, 2, 3})},
        {"color", firstItemField("color", "rot")},
        {"align", firstItemField("align", 1)},
    };
    for (const auto& [name, change] : damages) {
        SCOPED_TRACE(name);
        QJsonObject o = good;
        change(o);
        writeJson(path, o);
        expectLoadError(path, err::InvalidArgument, damagedText(path));
    }

    // The same for version 2, starting from a saved document.
    richDocument().save(path);
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray saved = in.readAll();
    in.close();
    const QJsonObject good2 = QJsonDocument::fromJson(saved).object();
    // Replaces the whole first item of the first page with the given value.
    auto firstItem = [](QJsonValue v) {
        return Change([=](QJsonObject& o) {
            QJsonArray pages = o["pages"].toArray();
            QJsonArray items = pages[0].toArray();
            items[0] = v;
            pages[0] = items;
            o["pages"] = pages;
        });
    };
    // Replaces the first entry of the named table, either fonts or styles.
    auto table = [](const char* name, QJsonValue entry) {
        return Change([=](QJsonObject& o) {
            QJsonArray entries = o[name].toArray();
            entries[0] = entry;
            o[name] = entries;
        });
    };
    // In version 2 an item is an array whose first value is an index into the styles table. A text
    // item has five values ending in its string; a sixth value is rejected, and a text style
    // without a height is rejected too.
    const std::pair<const char*, Change> damages2[] = {
        {"no styles", [](QJsonObject& o) { o.remove("styles"); }},
        {"no fonts", [](QJsonObject& o) { o.remove("fonts"); }},
        {"font not an object", table("fonts", 3)},
        {"font size as text", table("fonts", QJsonObject{{"size", "groß"}})},
        {"style kind", table("styles", QJsonObject{{"kind", "kreis"}})},
        {"style without kind", table("styles", QJsonObject{{"align", "left"}})},
        {"style's font missing", table("styles", QJsonObject{{"kind", "text"}, {"font", 99}, {"height", 230}})},
        {"text style without height", table("styles", QJsonObject{{"kind", "text"}})},
        {"style's colour", table("styles", QJsonObject{{"kind", "line"}, {"color", "rot"}})},
        {"style's pen", table("styles", QJsonObject{{"kind", "rect"}, {"penStyle", "wellig"}})},
        {"item not a list", firstItem(QJsonObject{{"kind", "text"}})},
        {"item empty", firstItem(QJsonArray{})},
        {"style number too big", firstItem(QJsonArray{999, 0, 0, 10, "x"})},
        {"style number negative", firstItem(QJsonArray{-1, 0, 0, 10, "x"})},
        {"style number as text", firstItem(QJsonArray{"0", 0, 0, 10, "x"})},
        {"text missing", firstItem(QJsonArray{0, 0, 0, 10})},
        {"text a number", firstItem(QJsonArray{0, 0, 0, 10, 5})},
        {"height as well", firstItem(QJsonArray{0, 0, 0, 10, 10, "x"})},
        {"coordinate as text", firstItem(QJsonArray{0, "0", 0, 10, "x"})},
    };
    for (const auto& [name, change] : damages2) {
        SCOPED_TRACE(name);
        QJsonObject o = good2;
        change(o);
        writeJson(path, o);
        expectLoadError(path, err::InvalidArgument, damagedText(path));
    }

    const QString tooLarge = "Das Druckdokument '" + path +
                             "' ist zu umfangreich (mehr als 100.000 Seiten, eine Seite über 1 MB oder mit mehr als "
                             "20.000 Einträgen) und wird nicht angezeigt.";
    // Raw bytes cover faults that QJsonObject cannot build: text that is not JSON, a root that is
    // not an object, unknown versions, cut or extended text, misplaced brackets and repeated keys.
    const std::pair<QByteArray, QString> raw[] = {
        {"kein JSON", damagedText(path)},
        {"[1,2]", damagedText(path)},
        {R"({"format":"opx-druck","version":3,"setup":{},"pages":[]})",
         "Das Druckdokument '" + path + "' hat ein unbekanntes Format (Version 3)."},
        // Faults of the text itself, wherever they stand.
        {saved.left(saved.size() / 2), damagedText(path)},
        {saved.left(saved.lastIndexOf(']')), damagedText(path)},
        {saved + "{}", damagedText(path)},
        {QByteArray(saved).replace("\"pages\":[[", "\"pages\":[[}"), damagedText(path)},
        {QByteArray(saved).replace("\"pages\":[[", "\"pages\":[[,"), damagedText(path)},
        {QByteArray(saved).replace("\"pages\":[[", "\"pages\":[[]]x[["), damagedText(path)},
        {QByteArray(saved).replace("\"setup\":", "\"format\":\"opx-druck\",\"setup\":"), damagedText(path)},
        {QByteArray(saved).replace("\"pages\":", "\"pages\":[],\"pages\":"), damagedText(path)},
        {R"({"format":"opx-druck","version":17})",
         "Das Druckdokument '" + path + "' hat ein unbekanntes Format (Version 17)."},
        // What would cost memory beyond one page: too many pages, one page too large.
        {QByteArray(saved).replace("\"pages\":[", "\"pages\":[" + QByteArray("[],").repeated(100000)), tooLarge},
        {QByteArray(saved).replace(
             "\"pages\":[", "\"pages\":[[" + QByteArray("[0,0,0,10,\"x\"],").repeated(20000) + "[0,0,0,10,\"x\"]],"),
         tooLarge},
        {QByteArray(saved).replace("\"pages\":[", "\"pages\":[[[0,0,0,0,\"" + QByteArray(1024 * 1024, 'x') + "\"]],"),
         tooLarge},
        {QByteArray(saved).replace("\"setup\":", "\"x\":\"" + QByteArray(1024 * 1024, 'x') + "\",\"setup\":"),
         tooLarge},
        {"", "Die Datei '" + path + "' ist leer."},
    };
    for (const auto& [content, text] : raw) {
        SCOPED_TRACE(content.left(200).toStdString());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        out.close();
        // Only the empty file gives PathFileAccess and its own text; all other contents give
        // InvalidArgument.
        expectLoadError(path, content.isEmpty() ? err::PathFileAccess : err::InvalidArgument, text);
    }

    const QString missing = dir.filePath("fehlt.vs");
    // A missing file gives FileNotFound with its own text.
    expectLoadError(missing, err::FileNotFound, "Die Datei '" + missing + "' ist nicht vorhanden.");
}

TEST(PrintDocumentFile, AbsurdNumbersAreClampedOnLoad)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gross.vs");
    Document doc;
    doc.start();
    doc.text("x");
    doc.line(0, 0, 10, 10);
    doc.save(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // A font size of 1e9 must be clamped to 500 on load.
    o["fonts"] = QJsonArray{QJsonObject{{"size", 1e9}}};
    // A text height of −5 becomes 0 and a pen width of 1e12 becomes 2000.
    o["styles"] =
        QJsonArray{QJsonObject{{"kind", "text"}, {"height", -5}}, QJsonObject{{"kind", "line"}, {"penWidth", 1e12}}};
    // The text item's x of −1e30 is clamped to −10,000,000 and its width of 1e12 to 10,000,000.
    const QJsonArray items{QJsonArray{0, -1e30, 100, 1e12, "x"}, QJsonArray{1, 0, 0, 10, 10}};
    QJsonArray pages;
    // 1500 pages lie well below the 100,000-page limit, so they must load.
    for (int i = 0; i < 1500; ++i)
        pages.append(i == 0 ? items : QJsonArray());
    o["pages"] = pages;
    QJsonObject setup = o["setup"].toObject();
    setup["marginLeft"] = -400;
    o["setup"] = setup;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(o).toJson());
    file.close();

    const Document loaded = Document::load(path);
    EXPECT_EQ(loaded.pageCount(), 1500);
    // A negative left margin of −400 is raised to 0.
    EXPECT_EQ(loaded.setup().marginLeft, 0);
    const auto texts = textsOf(loaded, 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].font.size, 500);
    EXPECT_EQ(texts[0].rect, QRect(-10'000'000, 100, 10'000'000, 0));
    EXPECT_EQ(itemsOf<LineItem>(loaded, 0).at(0).penWidth, 2000);
    // The clamped document must still render to a page image.
    EXPECT_FALSE(loaded.pageImage(0, 50).isNull());
}

TEST(PrintDocumentFile, UnwritablePathsGiveTheGermanText)
{
    QTemporaryDir dir;
    const Document doc = richDocument();
    // The subdirectory "fehlt" is never created, so writing under it must fail.
    const QString bad = dir.filePath("fehlt/druck");
    for (const QString& path : {bad + ".vs", bad + ".pdf"}) {
        try {
            if (path.endsWith(".pdf"))
                doc.writePdf(path);
            else
                doc.save(path);
            ADD_FAILURE() << path.toStdString();
        } catch (const OpxError& e) {
            EXPECT_EQ(e.number(), err::PathFileAccess);
            EXPECT_EQ(e.text(), "Die Datei '" + path + "' kann nicht geschrieben werden.");
        }
    }

    const QString pdf = dir.filePath("druck.pdf");
    doc.writePdf(pdf);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    EXPECT_TRUE(data.startsWith("%PDF"));
    // Every "/Type /Pages" also matches "/Type /Page", so subtracting those leaves the page
    // objects, two here.
    EXPECT_EQ(data.count("/Type /Page") - data.count("/Type /Pages"), 2);
}

// The first rows of the bands of an image that hold something other than white.
std::vector<int> inkedBands(const QImage& image)
{
    // A band is a run of rows that each hold at least one pixel darker than gray 160; the row
    // where each run begins is recorded.
    std::vector<int> bands;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = qGray(image.pixel(x, y)) < 160;
        if (inked && !inBand)
            bands.push_back(y);
        inBand = inked;
    }
    return bands;
}

TEST(PrintDocumentRender, HeaderShowsThePageNumberAboveThePrintableArea)
{
    Document numbered;
    numbered.setup().header = "|Seite %d|";
    numbered.start();
    numbered.newPage();
    Document literal;
    literal.setup().header = "|Seite 2|";
    literal.start();

    const QImage second = numbered.pageImage(1, 100);
    // On page two "%d" renders exactly like a literal "2", and so differs from page one.
    EXPECT_EQ(second, literal.pageImage(0, 100));
    EXPECT_NE(second, numbered.pageImage(0, 100));
    const std::vector<int> bands = inkedBands(second);
    ASSERT_EQ(bands.size(), 1u);
    // At 100 dpi the 1440 top margin lies at row 100, so the header must start in the 30 rows
    // above it.
    EXPECT_GT(bands[0], 70);  // close above the printable area, which begins at 100
    EXPECT_LT(bands[0], 100);

    // A footer lies below the printable area, the page border on its edges.
    Document footed;
    footed.setup().footer = "%d";
    footed.setup().pageBorder = true;
    footed.start();
    const std::vector<int> footBands = inkedBands(footed.pageImage(0, 100));
    // The bottom margin edge, converted to pixel rows at 100 dpi.
    const int bottomEdge = (kA4Height - 1440) * 100 / 1440;
    // Three bands are expected: the border's top edge at row 100, its bottom edge, and the footer
    // text just below.
    ASSERT_EQ(footBands.size(), 3u);
    EXPECT_NEAR(footBands[0], 100, 1);
    EXPECT_NEAR(footBands[1], bottomEdge, 1);
    EXPECT_GT(footBands[2], bottomEdge + 2);
    EXPECT_LT(footBands[2], bottomEdge + 30);
}

TEST(PrintDocumentRender, PageImageShowsItemsWhereTheyWereLaidOut)
{
    Document doc;
    doc.start();
    doc.fillStyle = FillStyle::Solid;
    doc.fillColor = Qt::black;
    // At 72 dpi the box spans pixels 144 to 360, so pixel 180 is inside and pixel 140 is left of
    // it.
    doc.rectangle(2880, 2880, 4320, 4320);  // 2 to 3 inches
    doc.font().size = 72;
    doc.setCurrentX(1440);
    doc.setCurrentY(7200);
    doc.text("H");
    const QImage image = doc.pageImage(0, 72);
    EXPECT_EQ(qGray(image.pixel(180, 180)), 0);
    EXPECT_EQ(qGray(image.pixel(140, 180)), 255);
    // The glyph of a 72 pt text at 72 dpi is some 50 pixels high, below y = 360.
    const QImage below = image.copy(0, 300, image.width(), 200);
    std::vector<int> rows;
    for (int y = 0; y < below.height(); ++y) {
        for (int x = 0; x < below.width(); ++x) {
            if (qGray(below.pixel(x, y)) < 160) {
                rows.push_back(y);
                break;
            }
        }
    }
    ASSERT_FALSE(rows.empty());
    // Counting only rows that hold ink, the glyph's height must be 40 to 60 pixels.
    EXPECT_GT(rows.back() - rows.front(), 40);
    EXPECT_LT(rows.back() - rows.front(), 60);
    // No ink may appear above the text's y.
    EXPECT_GE(rows.front(), 60);
}

}  // namespace
