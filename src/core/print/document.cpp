/*
 * Lays out a printout as pages of positioned items (text, lines, rectangles and PNG pictures)
 * inside the page setup's margins. A Document keeps a write cursor (m_x, m_y), a current font and
 * public text, pen and fill settings. The text, paragraph, addTable and richText methods measure
 * with metricsFor, break lines, advance the cursor and start a new page when the next line would
 * pass bottom(). Each of them hands finished lines to placeText, which appends them to the last
 * page. Drawing does nothing until start() opens the document, and nothing after end(). find
 * searches the placed text, and the free functions at the end wrap the methods for millimetre
 * positions and single-cell tables.
 */
#include "core/print/document.h"

#include "core/common/error.h"
#include "core/print/metrics.h"

#include <QBuffer>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace opx::print {

using namespace detail;

namespace {

// --- Line breaking -----------------------------------------------------------------

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
};

// Breaks a text without line breaks into lines of the width: at words where
// possible, else at characters. With keepBlanks every character stays on a
// line (the blanks at a break end the line before it); otherwise the blanks
// at a break are left out.
std::vector<Span> wrapText(const Metrics& m, const QString& t, qreal width, bool keepBlanks)
{
    std::vector<Span> lines;
    const qsizetype n = t.size();
    if (n == 0) {
        lines.push_back({0, 0});
        return lines;
    }
    // Each pass emits one Span and moves p to the start of the next line, so a non-empty text
    // never yields an empty span list.
    qsizetype p = 0;
    while (p < n) {
        qsizetype e = n;
        // fit is the number of characters from p that fit the width. If all of them fit, e stays
        // at n and this is the last line.
        const qsizetype fit = m.fitting(QStringView(t).mid(p), width);
        if (fit < n - p) {
            // limit < n holds here, so t[b] below is always in range.
            const qsizetype limit = p + fit;
            // The last break between words at or before the limit; without
            // keepBlanks the line must hold something besides blanks.
            qsizetype b = limit;
            for (; b > p; --b) {
                // A break may fall just after a blank or just before one.
                const bool boundary = isBlank(t[b - 1]) || isBlank(t[b]);
                if (!boundary)
                    continue;
                if (keepBlanks)
                    break;
                qsizetype k = p;
                while (k < b && isBlank(t[k]))
                    ++k;
                if (k < b)
                    break;
            }
            // Example without keepBlanks: t = "ab cd" with fit 4. At b=4, 'c' and 'd' are not
            // blanks. At b=3, t[2] is a blank and the line holds 'a', so e=3; the trailing blank
            // is trimmed below to give "ab", and the next line starts at "cd".
            if (b > p) {
                e = b;
            } else {
                // No usable word break: at least one character is taken so the loop always
                // advances, and a surrogate pair is kept whole.
                e = p + std::max<qsizetype>(fit, 1);
                if (e < n && t[e - 1].isHighSurrogate() && t[e].isLowSurrogate())
                    ++e;
            }
        }
        qsizetype next = e;
        // Blanks after the break belong to the ending line with keepBlanks, so no line starts with
        // a blank. Otherwise they are skipped over and also trimmed off the line's end.
        if (e < n) {
            if (keepBlanks) {
                while (e < n && isBlank(t[e]))
                    ++e;
                next = e;
            } else {
                while (next < n && isBlank(t[next]))
                    ++next;
                while (e > p && isBlank(t[e - 1]))
                    --e;
            }
        }
        lines.push_back({p, e - p});
        p = next;
    }
    return lines;
}

// Splits at "\r\n", "\n" and "\r".
QStringList hardLines(const QString& text)
{
    // Example: "a\r\nb\n" gives "a", "b" and a trailing "". An empty text gives one empty string,
    // so callers always get at least one line.
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out << text.mid(start, i - start);
            // "\r\n" counts as a single break.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    out << text.mid(start);
    return out;
}

// --- Tables ------------------------------------------------------------------------

struct Column {
    int width = 0;
    Align align = Align::Left;
};

// Only the part before the first ';' is read, so a "widths;..." format works. Each '|'-separated
// entry may start with any number of '>', '^' or '<' marks, and the last one wins. The rest is
// read as the width, and a non-number gives 0. Example: "<>1500|200" gives a right-aligned 1500
// and a left-aligned 200.
std::vector<Column> parseColumns(const QString& format)
{
    std::vector<Column> columns;
    QString f = format;
    const qsizetype semi = f.indexOf(QLatin1Char(';'));
    if (semi >= 0)
        f.truncate(semi);
    if (f.trimmed().isEmpty())
        return columns;
    const QStringList entries = f.split(QLatin1Char('|'));
    for (const QString& entry : entries) {
        Column c;
        QString w = entry.trimmed();
        while (!w.isEmpty() && (w[0] == QLatin1Char('>') || w[0] == QLatin1Char('^') || w[0] == QLatin1Char('<'))) {
            c.align = w[0] == QLatin1Char('>') ? Align::Right : w[0] == QLatin1Char('^') ? Align::Center : Align::Left;
            w = w.mid(1).trimmed();
        }
        bool ok = false;
        const double v = w.toDouble(&ok);
        c.width = ok ? clampInt(v, 0, kCoordLimit) : 0;
        columns.push_back(c);
    }
    return columns;
}

QStringList parseRows(const QString& rows)
{
    // "a|b;c|d;" gives "a|b" and "c|d": only a trailing empty row is dropped, and empty rows in
    // the middle stay.
    QStringList out = rows.split(QLatin1Char(';'));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    for (QString& row : out) {
        // CR and LF written after a ';' are stripped from the start of the next row.
        qsizetype k = 0;
        while (k < row.size() && (row[k] == QLatin1Char('\r') || row[k] == QLatin1Char('\n')))
            ++k;
        row.remove(0, k);
    }
    return out;
}

}  // namespace

// --- Units and helpers -------------------------------------------------------------

int MM(double mm)
{
    // NaN turns into 0, and other results are clamped to ±1e9 before the conversion to int, so
    // infinities and huge inputs stay defined.
    const double v = std::nearbyint(56.62 * mm);
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

QString fncVSPutz(const QString& text)
{
    // ';' and '|' would split rows and cells in addTable, so they become spaces.
    QString out = text;
    for (QChar& c : out) {
        if (c == QLatin1Char(';') || c == QLatin1Char('|'))
            c = QLatin1Char(' ');
    }
    return out;
}

// --- The document -------------------------------------------------------------------

Document::Document() = default;

void Document::setMargins(int left, int top, int right, int bottom)
{
    // Negative margins become 0.
    m_setup.marginLeft = std::clamp(left, 0, kCoordLimit);
    m_setup.marginTop = std::clamp(top, 0, kCoordLimit);
    m_setup.marginRight = std::clamp(right, 0, kCoordLimit);
    m_setup.marginBottom = std::clamp(bottom, 0, kCoordLimit);
}

void Document::start()
{
    // Drops all previous pages and starts one empty page with the cursor at the top-left margin
    // corner.
    m_stored.reset();
    m_pages.clear();
    m_pages.emplace_back();
    m_open = true;
    m_x = left();
    m_y = top();
}

void Document::end()
{
    m_open = false;
}

void Document::newPage()
{
    // After end() no more pages are added.
    if (!m_open)
        return;
    m_pages.emplace_back();
    m_x = left();
    m_y = top();
}

Page& Document::currentPage()
{
    // placeText can be reached without start(), so a page is created on demand.
    if (m_pages.empty())
        m_pages.emplace_back();
    return m_pages.back();
}

int Document::left() const
{
    return clampCoord(m_setup.marginLeft);
}

int Document::right() const
{
    // Never less than left(). Example: page width 1000 with both margins 600 gives 400, which is
    // raised to 600, so the usable width is 0 rather than negative.
    return std::max(left(), clampCoord(static_cast<qint64>(m_setup.pageWidth()) - m_setup.marginRight));
}

int Document::top() const
{
    return clampCoord(m_setup.marginTop);
}

int Document::bottom() const
{
    return std::max(top(), clampCoord(static_cast<qint64>(m_setup.pageHeight()) - m_setup.marginBottom));
}

int Document::lineHeight() const
{
    return metricsFor(m_font)->lineHeight;
}

int Document::textWidth(const QString& text) const
{
    return ceilWidth(metricsFor(m_font)->width(text));
}

void Document::placeText(const QRect& rect, const QString& text, const Font& font, Align align, int angle)
{
    // Empty strings add no item, although callers may still advance the cursor for them.
    if (text.isEmpty())
        return;
    TextItem t;
    t.rect = QRect(clampCoord(rect.x()), clampCoord(rect.y()), std::clamp(rect.width(), 0, kCoordLimit),
                   std::clamp(rect.height(), 0, kCoordLimit));
    t.text = text;
    t.font = saneFont(font);
    t.align = align;
    t.angle = normAngle(angle);
    t.color = opaque(textColor);
    currentPage().items.emplace_back(std::move(t));
}

void Document::breakPageIfBelow(int height)
{
    // The m_y > top() condition stops a block taller than a page from opening empty pages: at the
    // top of a page it is placed anyway.
    if (static_cast<qint64>(m_y) + height > bottom() && m_y > top())
        newPage();
}

void Document::text(const QString& text)
{
    if (!m_open || text.isEmpty())
        return;
    // text() writes a single line, so line ends become spaces; it neither wraps nor moves m_y.
    QString t = text;
    for (QChar& c : t) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    const auto m = metricsFor(m_font);
    const int w = ceilWidth(m->width(t));
    qint64 x = m_x;
    // Alignment uses the space from the cursor to the right margin. If the text is wider, it
    // starts at the cursor.
    const qint64 space = static_cast<qint64>(right()) - m_x;
    if (textAlign == Align::Right)
        x += std::max<qint64>(0, space - w);
    else if (textAlign == Align::Center)
        x += std::max<qint64>(0, space - w) / 2;
    x = clampCoord(x);
    placeText(QRect(static_cast<int>(x), clampCoord(m_y), w, m->lineHeight), t, m_font, textAlign, textAngle);
    // textAngle is in tenths of a degree. The cursor advances by the horizontal part of the width,
    // so at 900 (90°) m_x stays almost where it was.
    const double a = normAngle(textAngle) / 10.0 * std::numbers::pi / 180.0;
    m_x = clampCoord(x + std::lround(w * std::cos(a)));
}

void Document::paragraph(const QString& text)
{
    if (!m_open)
        return;
    const auto m = metricsFor(m_font);
    const int lh = m->lineHeight;
    const int l = left();
    const int width = right() - l;
    // Every hard line gives at least one span, so an empty text or an empty line still moves m_y
    // down by one line height.
    for (const QString& hard : hardLines(text)) {
        for (const Span& s : wrapText(*m, hard, width, false)) {
            // Each wrapped line is checked on its own, so a paragraph may continue on the next
            // page.
            breakPageIfBelow(lh);
            const QString line = hard.mid(s.start, s.length);
            const int w = ceilWidth(m->width(line));
            int x = l;
            if (textAlign == Align::Right)
                x += std::max(0, width - w);
            else if (textAlign == Align::Center)
                x += std::max(0, width - w) / 2;
            placeText(QRect(x, m_y, w, lh), line, m_font, textAlign, 0);
            m_y = clampCoord(static_cast<qint64>(m_y) + lh);
        }
    }
    m_x = l;
}

void Document::addTable(const QString& format, const QString& rows)
{
    if (!m_open)
        return;
    const std::vector<Column> columns = parseColumns(format);
    const auto m = metricsFor(m_font);
    const int lh = m->lineHeight;
    m_x = left();
    // m_x is reset even when the format has no columns.
    if (columns.empty())
        return;
    for (const QString& row : parseRows(rows)) {
        // Cells beyond the column count are ignored, and missing cells stay empty.
        const QStringList cells = row.split(QLatin1Char('|'));
        // The lines of each cell.
        std::vector<QStringList> cellLines(columns.size());
        // Starts at 1, so a row with no text still takes one line.
        qsizetype lineCount = 1;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (static_cast<qsizetype>(c) >= cells.size())
                break;
            for (const QString& hard : hardLines(cells[c])) {
                for (const Span& s : wrapText(*m, hard, columns[c].width, true))
                    cellLines[c] << hard.mid(s.start, s.length);
            }
            lineCount = std::max(lineCount, cellLines[c].size());
        }
        // A row moves to a new page as a whole when it fits there; a row taller
        // than a page continues line by line on the following pages.
        breakPageIfBelow(static_cast<int>(std::min<qsizetype>(lineCount * lh, kCoordLimit)));
        for (qsizetype i = 0; i < lineCount; ++i) {
            breakPageIfBelow(lh);
            int x = left();
            for (size_t c = 0; c < columns.size(); ++c) {
                if (i < cellLines[c].size())
                    placeText(QRect(x, m_y, columns[c].width, lh), cellLines[c][i], m_font, columns[c].align, 0);
                // The column positions are the running sum of the widths from the left margin, so
                // wrapped lines stay in their columns.
                x = clampCoord(x + columns[c].width);
            }
            m_y = clampCoord(static_cast<qint64>(m_y) + lh);
        }
    }
    m_x = left();
}

void Document::richText(const std::vector<RichPiece>& pieces)
{
    if (!m_open)
        return;
    // Metrics of the four styles, looked up when first used.
    std::shared_ptr<const Metrics> styles[4];
    // The style index holds underline in bit 1 and bold in bit 2, which matches the style computed
    // for each piece below.
    auto metrics = [&](int style) -> const Metrics& {
        if (!styles[style]) {
            Font f = m_font;
            f.bold = (style & 2) != 0;
            f.underline = (style & 1) != 0;
            styles[style] = metricsFor(f);
        }
        return *styles[style];
    };
    // One line height is used for all styles, so that bold and plain text on the same line line
    // up.
    const int lh = std::max(metrics(0).lineHeight, metrics(2).lineHeight);
    const int l = left();
    const int r = right();

    // x stays fractional while words are added; only a run's start is rounded when it is placed.
    qreal x = m_x;
    bool lineChecked = false;  // the page break before the current line is decided
    bool lineUsed = false;     // something was added since the last line end
    bool softStart = false;    // the line began by wrapping: its leading blanks are left out
    // Text of one style on the same line gathers into a run and becomes one TextItem. A style
    // change, a tab or a line end places it.
    QString run;
    int runStyle = 0;
    qreal runX = 0;
    int runY = 0;

    auto flush = [&] {
        if (run.isEmpty())
            return;
        const Metrics& m = metrics(runStyle);
        const qreal w = m.width(run);
        placeText(QRect(clampCoord(std::llround(runX)), runY, ceilWidth(w), lh), run, m.key, Align::Left, 0);
        x = runX + w;
        run.clear();
    };
    // The page break is decided once per line, when the first content arrives. Line ends alone
    // only advance m_y.
    auto ensureLine = [&] {
        if (lineChecked)
            return;
        // newPage() already puts m_y at top().
        if (static_cast<qint64>(m_y) + lh > bottom() && m_y > top()) {
            newPage();
            m_y = top();
        }
        lineChecked = true;
    };
    // soft marks a wrap: only the blanks left in the current run are trimmed, and leading blanks
    // on the next line will be skipped.
    auto endLine = [&](bool soft) {
        if (soft) {
            while (!run.isEmpty() && isBlank(run.back()))
                run.chop(1);
        }
        flush();
        m_y = clampCoord(static_cast<qint64>(m_y) + lh);
        x = l;
        lineChecked = false;
        softStart = soft;
    };
    auto append = [&](int style, QStringView text, qreal w) {
        ensureLine();
        if (!run.isEmpty() && style != runStyle)
            flush();
        if (run.isEmpty()) {
            runStyle = style;
            runX = x;
            runY = m_y;
        }
        run += text;
        x += w;
        softStart = false;
    };
    auto addWord = [&](int style, QStringView word) {
        const Metrics& m = metrics(style);
        qreal w = m.width(word);
        // A word that does not fit moves to a new line unless the line is still empty.
        if (x + w > r && x > l)
            endLine(true);
        if (x + w <= r || x > l) {
            append(style, word, w);
            return;
        }
        // Wider than the whole line: broken at characters.
        qsizetype p = 0;
        while (p < word.size()) {
            if (p > 0)
                endLine(true);
            // Takes what fits in the rest of the line, but at least one character so the loop
            // advances, and it never splits a surrogate pair.
            qsizetype k = std::max<qsizetype>(m.fitting(word.mid(p), r - x), 1);
            if (p + k < word.size() && word[p + k - 1].isHighSurrogate())
                ++k;
            const QStringView piece = word.mid(p, k);
            append(style, piece, m.width(piece));
            p += k;
        }
    };

    // afterCr carries over between pieces, so a "\r\n" split across two pieces still ends only one
    // line.
    bool afterCr = false;
    for (const RichPiece& piece : pieces) {
        const int style = (piece.bold ? 2 : 0) | (piece.underline ? 1 : 0);
        const QStringView t = piece.text;
        const char16_t* u = t.utf16();
        const qsizetype n = t.size();
        qsizetype i = 0;
        while (i < n) {
            const char16_t c = u[i];
            if (c == u'\n' || c == u'\r') {
                if (!(c == u'\n' && afterCr)) {
                    endLine(false);
                    // Content after the last hard line end decides whether a final line is counted
                    // at the end.
                    lineUsed = false;
                }
                afterCr = c == u'\r';
                ++i;
                continue;
            }
            afterCr = false;
            lineUsed = true;
            if (c == u'\t') {
                flush();
                // Tab stops lie every kTabStep from the left margin. Example: x = l + 1.5·kTabStep
                // moves to l + 2·kTabStep, and a cursor exactly on a stop moves to the next one. A
                // tab that would pass the right margin wraps the line instead.
                const qreal stop = l + (std::floor((x - l) / kTabStep) + 1) * kTabStep;
                if (stop > r) {
                    endLine(true);
                } else {
                    ensureLine();
                    x = stop;
                    softStart = false;
                }
                ++i;
                continue;
            }
            qsizetype j = i;
            if (c == u' ') {
                while (j < n && u[j] == u' ')
                    ++j;
                // Blanks at the start of a wrapped line are dropped, but blanks after a hard line
                // end are kept.
                if (!softStart) {
                    const QStringView blanks = t.mid(i, j - i);
                    append(style, blanks, metrics(style).width(blanks));
                }
            } else {
                while (j < n && u[j] != u' ' && u[j] != u'\t' && u[j] != u'\n' && u[j] != u'\r')
                    ++j;
                addWord(style, t.mid(i, j - i));
            }
            i = j;
        }
    }
    flush();
    // A trailing line end has already advanced m_y, so no extra line is added then.
    if (lineUsed)
        m_y = clampCoord(static_cast<qint64>(m_y) + lh);
    m_x = l;
}

void Document::line(int x1, int y1, int x2, int y2)
{
    if (!m_open)
        return;
    LineItem item;
    item.from = QPoint(clampCoord(x1), clampCoord(y1));
    item.to = QPoint(clampCoord(x2), clampCoord(y2));
    // Coordinates and pen width are clamped to the supported ranges, and the pen and colour are
    // copied at call time.
    item.penWidth = std::clamp(penWidth, 0, kMaxPenWidth);
    item.penStyle = penStyle;
    item.color = opaque(penColor);
    currentPage().items.emplace_back(item);
}

namespace {
QRect normalizedRect(int x1, int y1, int x2, int y2)
{
    x1 = clampCoord(x1);
    x2 = clampCoord(x2);
    y1 = clampCoord(y1);
    y2 = clampCoord(y2);
    // Corners may be given in any order; the result always starts at the smaller coordinates.
    return QRect(std::min(x1, x2), std::min(y1, y2), std::min(std::abs(x2 - x1), kCoordLimit),
                 std::min(std::abs(y2 - y1), kCoordLimit));
}
}  // namespace

void Document::rectangle(int x1, int y1, int x2, int y2)
{
    if (!m_open)
        return;
    RectItem item;
    item.rect = normalizedRect(x1, y1, x2, y2);
    item.penWidth = std::clamp(penWidth, 0, kMaxPenWidth);
    item.penStyle = penStyle;
    item.penColor = opaque(penColor);
    item.fillStyle = fillStyle;
    item.fillColor = opaque(fillColor);
    currentPage().items.emplace_back(item);
}

void Document::picture(const QImage& image, int x1, int y1, int x2, int y2)
{
    if (!m_open || image.isNull())
        return;
    PictureItem item;
    item.rect = normalizedRect(x1, y1, x2, y2);
    // The image is stored as PNG bytes in the item, not as a reference to the QImage.
    QBuffer buffer(&item.png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    currentPage().items.emplace_back(std::move(item));
}

// --- Search ---------------------------------------------------------------------------

std::optional<Find> Document::find(const QString& text, SearchFrom from) const
{
    if (text.isEmpty())
        return std::nullopt;
    // The search starts at from.page, at item from.item and at character from.offset. The offset
    // applies only to that first item, so a caller looking for the next match passes an offset
    // past the previous one. A negative page starts at page 0 with no offsets.
    for (int p = std::max(0, from.page); p < pageCount(); ++p) {
        Page scratch;
        const auto& items = pageRef(p, scratch).items;
        const int firstItem = p == from.page ? std::max(0, from.item) : 0;
        for (int i = firstItem; i < static_cast<int>(items.size()); ++i) {
            const auto* t = std::get_if<TextItem>(&items[static_cast<size_t>(i)]);
            if (!t)
                continue;
            const int start = p == from.page && i == from.item ? std::max(0, from.offset) : 0;
            if (start >= t->text.size())
                continue;
            const qsizetype at = t->text.indexOf(text, start, Qt::CaseInsensitive);
            if (at < 0)
                continue;
            Find f;
            f.page = p;
            f.item = i;
            f.offset = static_cast<int>(at);
            f.rect = t->rect;
            // For unrotated text the rectangle is narrowed to the match, placed the same way the
            // alignment placed the text. Example: x 1000, width 3000, right-aligned, full width
            // 2000 gives x0 2000; with 500 before the match and 300 matched, the result is x 2500,
            // width 300. Rotated text reports the whole item.
            if (t->angle == 0) {
                const auto m = metricsFor(t->font);
                const qreal full = m->width(t->text);
                qreal x0 = t->rect.x();
                if (t->align == Align::Right)
                    x0 += t->rect.width() - full;
                else if (t->align == Align::Center)
                    x0 += (t->rect.width() - full) / 2;
                const qreal before = m->width(QStringView(t->text).left(at));
                const qreal found = m->width(QStringView(t->text).mid(at, text.size()));
                f.rect =
                    QRect(static_cast<int>(std::lround(x0 + before)), t->rect.y(), ceilWidth(found), t->rect.height());
            }
            return f;
        }
    }
    return std::nullopt;
}

// --- Helpers of the printouts --------------------------------------------------------

void fncVSTXmm(Document& doc, const QString& text, double xMm, double yMm, double size, bool bold)
{
    // Font size and bold change only for this one text() call and are restored after it; the
    // cursor is left where text() moved it.
    const double oldSize = doc.font().size;
    const bool oldBold = doc.font().bold;
    doc.setCurrentY(MM(yMm));
    doc.setCurrentX(MM(xMm));
    doc.font().size = size;
    doc.font().bold = bold;
    doc.text(fncVSPutz(text));
    doc.font().size = oldSize;
    doc.font().bold = oldBold;
}

void fncVSTextSimple(Document& doc, const QString& text, int x, int y)
{
    doc.setCurrentY(y);
    doc.setCurrentX(x);
    doc.text(fncVSPutz(text));
}

void fncVSText(Document& doc, const QString& text, int x, int y, int width)
{
    doc.setCurrentY(y);
    // The table begins at the left margin; an empty first column moves the
    // text to x.
    const int spacer = clampCoord(std::max<qint64>(0, static_cast<qint64>(x) - doc.setup().marginLeft));
    doc.addTable(QString::number(spacer) + QLatin1Char('|') + QString::number(std::max(0, width)) + QLatin1Char(';'),
                 QLatin1Char('|') + fncVSPutz(text) + QLatin1Char(';'));
}

void VSDrawCB2mm(Document& doc, double xMm, double yMm, bool checked, const QString& label, bool bold, int pen)
{
    const int oldPen = doc.penWidth;
    const double oldSize = doc.font().size;
    const bool oldBold = doc.font().bold;
    // The box uses kCheckBoxTwipsPerMm, while the label offsets below use MM.
    auto twips = [](double mm) {
        const double v = std::nearbyint(kCheckBoxTwipsPerMm * mm);
        return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -1e9, 1e9));
    };
    const int x1 = twips(xMm);
    const int y1 = twips(yMm);
    const int x2 = twips(xMm + 2);
    const int y2 = twips(yMm + 2);
    // A pen of 0 or less keeps the current pen width. The pen and font are restored at the end.
    if (pen > 0)
        doc.penWidth = pen;
    doc.rectangle(x1, y1, x2, y2);
    // A checked box gets both diagonals drawn across it.
    if (checked) {
        doc.line(x1, y1, x2, y2);
        doc.line(x1, y2, x2, y1);
    }
    if (!label.trimmed().isEmpty()) {
        doc.font().size = 8;
        doc.font().bold = bold;
        fncVSTextSimple(doc, label, x1 + MM(3.5), y1 - MM(0.5));
    }
    doc.penWidth = oldPen;
    doc.font().size = oldSize;
    doc.font().bold = oldBold;
}

void fncVSSetMargin(Document& doc, const QString& margins)
{
    const QStringList items = margins.split(QLatin1Char(','));
    // Margins are read in the order top, right, bottom, left. Extra items are ignored, and an
    // empty, unparsable or non-finite item leaves its margin unchanged: "10,20,,40" keeps the
    // bottom margin.
    int* targets[] = {&doc.setup().marginTop, &doc.setup().marginRight, &doc.setup().marginBottom,
                      &doc.setup().marginLeft};
    for (int i = 0; i < 4 && i < items.size(); ++i) {
        bool ok = false;
        const double v = items[i].trimmed().toDouble(&ok);
        if (ok && std::isfinite(v))
            *targets[i] = clampInt(v, 0, kCoordLimit);
    }
}

}  // namespace opx::print
