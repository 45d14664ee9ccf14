#pragma once

// The program's print documents: pages of positioned texts, lines, rectangles
// and pictures, laid out in twips (1/1440 inch) when the content is added, so
// that a document can be stored, loaded and rendered page by page without
// laying it out again. A document is built with the operations a printout
// needs (page set-up, fonts, current position, text, tables, graphics, flowing
// rich text with page breaks), rendered through QPainter onto the preview, a
// printer or a PDF file, searched for texts, and stored as a ".vs" file (JSON
// with a format version). A loaded document reads its pages from the file
// when they are needed, so that a long printout is not held in memory.
//
// Layout measures texts with the platform's fonts; a QGuiApplication must exist
// (the offscreen platform serves where there is no display).

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace opx {

class ErrorLog;

namespace print {

class StoredPages;

// --- Units and helpers -------------------------------------------------------------

// MM: twips for a length in millimetres, 56.62 × mm rounded to a whole number,
// an exact half to the even neighbour.
int MM(double mm);
// The factor of the 2 mm check box, which places its corners with 56.74 twips per mm.
inline constexpr double kCheckBoxTwipsPerMm = 56.74;
// fncVSPutz: the text with every ";" and every "|" replaced by a blank.
QString fncVSPutz(const QString& text);

// A4 portrait in twips.
inline constexpr int kA4Width = 11906;
inline constexpr int kA4Height = 16838;

// --- Values of the document --------------------------------------------------------

enum class Align { Left, Center, Right };
enum class PenStyle { Solid, Dash, Dot, DashDot, None };
enum class FillStyle { Transparent, Solid };
enum class Orientation { Portrait, Landscape };

struct Font {
    QString name = QStringLiteral("Arial");
    double size = 10;  // points
    bool bold = false;
    bool italic = false;     // the engine's second style flag
    bool underline = false;  // pieces of rich text
    bool operator==(const Font&) const = default;
};

// Page set-up; lengths in twips. Width and height are those of the paper in
// portrait; landscape swaps them when the pages are laid out and rendered.
struct PageSetup {
    QString device;  // printer name; empty for the platform's default
    Orientation orientation = Orientation::Portrait;
    int paperWidth = kA4Width;
    int paperHeight = kA4Height;
    int paperBin = 0;
    int marginLeft = 1440;
    int marginTop = 1440;
    int marginRight = 1440;
    int marginBottom = 1440;
    // Lines at the top and at the bottom of the page's printable area.
    bool pageBorder = false;
    // Header and footer: "left|centre|right"; "%d" stands for the page number.
    QString header;
    QString footer;
    Font headerFont{QStringLiteral("Arial"), 8};
    int zoom = 100;  // preview zoom in percent
    QString zoomLabels;
    bool operator==(const PageSetup&) const = default;

    int pageWidth() const { return orientation == Orientation::Portrait ? paperWidth : paperHeight; }
    int pageHeight() const { return orientation == Orientation::Portrait ? paperHeight : paperWidth; }
};

// --- Page content ------------------------------------------------------------------

// A text placed on a page. rect is the text's box: its top-left corner is
// where it was printed, its size the measured width and the line height. A
// turned text (angle in tenths of a degree, counter-clockwise, 900 = upwards)
// turns about the top-left corner; rect is then its box before turning.
struct TextItem {
    QRect rect;
    QString text;
    Font font;
    Align align = Align::Left;  // within rect
    int angle = 0;
    QColor color = Qt::black;
    bool operator==(const TextItem&) const = default;
};

struct LineItem {
    QPoint from;
    QPoint to;
    int penWidth = 1;
    PenStyle penStyle = PenStyle::Solid;
    QColor color = Qt::black;
    bool operator==(const LineItem&) const = default;
};

struct RectItem {
    QRect rect;
    int penWidth = 1;
    PenStyle penStyle = PenStyle::Solid;
    QColor penColor = Qt::black;
    FillStyle fillStyle = FillStyle::Transparent;
    QColor fillColor = Qt::white;
    bool operator==(const RectItem&) const = default;
};

struct PictureItem {
    QRect rect;
    QByteArray png;  // the picture, PNG-encoded
    bool operator==(const PictureItem&) const = default;
};

using Item = std::variant<TextItem, LineItem, RectItem, PictureItem>;

struct Page {
    std::vector<Item> items;
    bool operator==(const Page&) const = default;
};

// A piece of flowing rich text; "\r\n" (or "\n") ends a line, "\t" moves to
// the next tab stop (every 720 twips from the left margin).
struct RichPiece {
    QString text;
    bool bold = false;
    bool underline = false;
};

// A text found by the search: the page (0-based), the box of the found
// characters, and where the next search continues.
struct Find {
    int page = 0;
    QRect rect;
    int item = 0;    // index of the text item on the page
    int offset = 0;  // index of the first found character in the item's text
};

// Where a search starts: the beginning of the document, or just after a find.
struct SearchFrom {
    int page = 0;
    int item = 0;
    int offset = 0;
    static SearchFrom after(const Find& f) { return {f.page, f.item, f.offset + 1}; }
};

// --- The document -------------------------------------------------------------------

class Document {
public:
    Document();

    // Page set-up. Changes take effect on the pages started afterwards.
    PageSetup& setup() { return m_setup; }
    const PageSetup& setup() const { return m_setup; }
    void setMargins(int left, int top, int right, int bottom);

    // Starts the document: removes all pages, begins the first page, puts the
    // current position at the top-left corner of the printable area.
    void start();
    // Ends the document; content added afterwards is ignored.
    void end();
    bool isOpen() const { return m_open; }
    // Begins a new page; the current position goes to its top-left corner.
    void newPage();

    // The current font and drawing state, used by the operations below.
    Font& font() { return m_font; }
    const Font& font() const { return m_font; }
    int currentX() const { return m_x; }
    int currentY() const { return m_y; }
    void setCurrentX(int x) { m_x = x; }
    void setCurrentY(int y) { m_y = y; }
    Align textAlign = Align::Left;
    int textAngle = 0;
    int penWidth = 1;
    PenStyle penStyle = PenStyle::Solid;
    QColor penColor = Qt::black;
    FillStyle fillStyle = FillStyle::Transparent;
    QColor fillColor = Qt::white;
    QColor textColor = Qt::black;

    // The height of a line in the current font (twips).
    int lineHeight() const;
    // The width of a text in the current font (twips).
    int textWidth(const QString& text) const;

    // Prints the text at the current position in the current font, without
    // wrapping; the current x moves to the end of the text. With a right or
    // centred alignment the text is placed in the space from the current x to
    // the right margin. Line breaks in the text are printed as blanks.
    void text(const QString& text);
    // Prints the text as a paragraph: wrapped at words within the space from
    // the left margin to the right margin, one line below the other from the
    // current y, a new page when a line would cross the bottom margin; then the
    // current x goes back to the left margin and y below the last line. An
    // empty text gives an empty line.
    void paragraph(const QString& text);
    // Adds a table at the current y. format: column widths in twips, each
    // ended by "|" except the last, the whole ended by ";" (a leading ">"
    // right-aligns a column, "^" centres it); rows: cells separated by "|",
    // each row ended by ";". The first column starts at the left margin, or at
    // a leading width given as an empty first column. Cells wrap at words
    // within their column; a row that does not fit below the bottom margin
    // goes to a new page. The current y moves below the table.
    void addTable(const QString& format, const QString& rows);
    // Flows the pieces from the current position within the margins, wrapped
    // at words, across pages as needed; the current y moves below the text.
    void richText(const std::vector<RichPiece>& pieces);

    void line(int x1, int y1, int x2, int y2);
    void rectangle(int x1, int y1, int x2, int y2);
    void picture(const QImage& image, int x1, int y1, int x2, int y2);

    // The laid-out pages. A loaded document reads all its pages here and keeps
    // them; page() reads one at a time.
    const std::vector<Page>& pages() const;
    int pageCount() const;
    // One page (0-based); an empty page for a number out of range.
    Page page(int index) const;

    // Finds the text (case not regarded) in the texts of the pages, from the
    // given position on; none when it does not occur there.
    std::optional<Find> find(const QString& text, SearchFrom from = {}) const;

    // Renders one page (0-based) with its header, footer and page border onto
    // a painter whose coordinates are twips of the page (origin at the paper's
    // top-left corner).
    void renderPage(QPainter& painter, int page) const;
    // The page as an image at the given resolution (dots per inch).
    QImage pageImage(int page, double dpi) const;
    // Prints every page on the device (a printer or a PDF writer); the
    // device's page size and orientation are set from the set-up.
    void print(QPagedPaintDevice& device, const QString& documentName) const;
    // Writes the document as a PDF file; throws OpxError with a German text
    // when the file cannot be written.
    void writePdf(const QString& path) const;

    // Stores the document as a ".vs" file (replaced atomically); throws
    // OpxError with a German text when it cannot be written.
    void save(const QString& path) const;
    // Loads a stored document; throws OpxError with a German text when the
    // file is missing, no regular file, empty or larger than kMaxLoadBytes,
    // cannot be read, is damaged, has an unknown format version, or has more
    // than kMaxLoadPages pages, a page (or the set-up with its styles) above
    // kMaxLoadPart or a page of more than kMaxLoadItems items. A page is held
    // only while it is read, so memory follows the largest page.
    static Document load(const QString& path);
    static constexpr qint64 kMaxLoadBytes = 256LL * 1024 * 1024;
    static constexpr qint64 kMaxLoadPart = 1024LL * 1024;
    static constexpr int kMaxLoadPages = 100000;
    static constexpr int kMaxLoadItems = 20000;
    // The format version save writes; load reads this and the versions before.
    static constexpr int kFormatVersion = 2;

    bool operator==(const Document& other) const;

private:
    Page& currentPage();
    // The page from the laid-out pages, or read into scratch from the file.
    const Page& pageRef(int index, Page& scratch) const;
    int left() const;
    int right() const;
    int top() const;
    int bottom() const;
    void placeText(const QRect& rect, const QString& text, const Font& font, Align align, int angle);
    void breakPageIfBelow(int height);

    PageSetup m_setup;
    mutable std::vector<Page> m_pages;
    // The pages of a loaded document, until pages() reads them all.
    mutable std::shared_ptr<const StoredPages> m_stored;
    bool m_open = false;
    Font m_font;
    int m_x = 0;
    int m_y = 0;
};

// --- Helpers of the printouts --------------------------------------------------------

// fncVSTXmm: prints the cleaned text at (x mm, y mm) (MM) in the given size
// and weight; the document's font size and weight are kept.
void fncVSTXmm(Document& doc, const QString& text, double xMm, double yMm, double size, bool bold);
// fncVSTextSimple: sets y, then x, and prints the cleaned text there in the current font.
void fncVSTextSimple(Document& doc, const QString& text, int x, int y);
// fncVSText: sets y and adds a one-row table at x of the given width with the
// cleaned text, so the text is wrapped within the width.
void fncVSText(Document& doc, const QString& text, int x, int y, int width);
// VSDrawCB2mm: a 2 mm check box at (x mm, y mm) with the factor
// kCheckBoxTwipsPerMm, crossed when checked, with its label in size 8 to the
// right; pen width 0 keeps the document's pen width.
void VSDrawCB2mm(Document& doc, double xMm, double yMm, bool checked, const QString& label, bool bold, int pen);
// fncVSSetMargin: "top,right,bottom,left" in twips; further items are ignored,
// missing or unreadable items leave their margin unchanged.
void fncVSSetMargin(Document& doc, const QString& margins);

}  // namespace print
}  // namespace opx
