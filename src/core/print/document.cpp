#include "print/document.h"

#include "common/error.h"
#include "common/privatefile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>

namespace opx::print {

namespace {

// --- Limits ------------------------------------------------------------------------

constexpr int kCoordLimit = 10'000'000;
constexpr double kMinFontSize = 1;
constexpr double kMaxFontSize = 500;
constexpr int kMaxPenWidth = 2000;
constexpr int kTabStep = 720;
// Space between the header (footer) and the printable area.
constexpr int kHeaderGap = 60;

int clampInt(double v, int lo, int hi)
{
    if (std::isnan(v))
        return lo > 0 ? lo : (hi < 0 ? hi : 0);
    return static_cast<int>(std::lround(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi))));
}

int clampCoord(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, -kCoordLimit, kCoordLimit));
}

double clampFontSize(double size)
{
    if (std::isnan(size))
        return 10;
    return std::clamp(size, kMinFontSize, kMaxFontSize);
}

Font saneFont(Font f)
{
    f.size = clampFontSize(f.size);
    return f;
}

// Colours are kept as opaque RGB so that they survive the "#rrggbb" of the file.
QColor opaque(const QColor& c)
{
    if (!c.isValid())
        return QColor(Qt::black);
    return QColor(qRed(c.rgb()), qGreen(c.rgb()), qBlue(c.rgb()));
}

int normAngle(int angle)
{
    return angle % 3600;
}

// --- Fonts and their metrics -------------------------------------------------------

// Fonts are sized in pixels of one twip each (points × 20), so that a painter
// scaled from twips to its device draws them at the right size on any device.
QFont makeQFont(const Font& f)
{
    QFont q(f.name);
    // Typewriter families the platform may lack fall back to a fixed-pitch
    // font, so that columns of a printout stay aligned.
    static const QStringList fixedPitch{QStringLiteral("Courier New"), QStringLiteral("Courier"),
                                        QStringLiteral("Lucida Console"), QStringLiteral("Consolas")};
    if (fixedPitch.contains(f.name, Qt::CaseInsensitive)) {
        q.setStyleHint(QFont::TypeWriter);
        q.setFixedPitch(true);
    }
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(clampFontSize(f.size) * 20))));
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setKerning(false);
    return q;
}

// A device of 1440 dots per inch: its pixels are twips.
const QImage& twipsDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(56693);
        img.setDotsPerMeterY(56693);
        return img;
    }();
    return device;
}

// The measures of one font in twips. Fonts are used without kerning, so that
// the width of a text of simple characters (Latin scripts) is the sum of the
// widths of its characters: those are measured once, which keeps the layout
// of long printouts fast. Other texts are measured as a whole.
class Metrics {
public:
    explicit Metrics(const Font& f) : key(f), font(makeQFont(f)), m_fm(font, &twipsDevice())
    {
        lineHeight = std::max(1, static_cast<int>(std::lround(m_fm.lineSpacing())));
        averageChar = std::max<qreal>(1, m_fm.averageCharWidth());
        for (char16_t c = 0; c < kSimpleEnd; ++c)
            m_advance[c] = simple(c) ? m_fm.horizontalAdvance(QChar(c)) : 0;
    }

    qreal width(QStringView text) const
    {
        qreal w = 0;
        const char16_t* p = text.utf16();
        for (qsizetype i = 0, n = text.size(); i < n; ++i) {
            if (!simple(p[i]))
                return measured(text);
            w += m_advance[p[i]];
        }
        return w;
    }

    // The number of characters from the start of the text that fit into the
    // width: none up to all.
    qsizetype fitting(QStringView text, qreal width) const
    {
        qreal w = 0;
        const char16_t* p = text.utf16();
        for (qsizetype i = 0, n = text.size(); i < n; ++i) {
            if (!simple(p[i]))
                return fittingMeasured(text, width);
            w += m_advance[p[i]];
            if (w > width)
                return i;
        }
        return text.size();
    }

    Font key;
    QFont font;
    int lineHeight = 1;
    qreal averageChar = 1;

private:
    static constexpr char16_t kSimpleEnd = 0x0300;

    static bool simple(char16_t u) { return u >= 0x20 && u < kSimpleEnd && !(u >= 0x7f && u < 0xa0) && u != 0xad; }

    qreal measured(QStringView text) const
    {
        std::lock_guard lock(m_mutex);
        return m_fm.horizontalAdvance(text.toString());
    }

    // Found by growing a guess and halving, as each measure costs.
    qsizetype fittingMeasured(QStringView text, qreal width) const
    {
        const qsizetype rest = text.size();
        qsizetype lo = 0;
        qsizetype hi = std::clamp<qsizetype>(static_cast<qsizetype>(width / averageChar) + 1, 1, rest);
        while (this->width(text.left(hi)) <= width) {
            lo = hi;
            if (hi == rest)
                return rest;
            hi = std::min(rest, hi * 2);
        }
        while (hi - lo > 1) {
            const qsizetype mid = lo + (hi - lo) / 2;
            if (this->width(text.left(mid)) <= width)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }

    QFontMetricsF m_fm;
    std::array<qreal, kSimpleEnd> m_advance{};
    mutable std::mutex m_mutex;
};

// The metrics of the fonts used recently. Emptied when the application ends,
// as fonts must not outlive it.
struct MetricsCache {
    std::mutex mutex;
    std::vector<std::shared_ptr<const Metrics>> entries;
    bool cleanupRegistered = false;
};

MetricsCache& metricsCache()
{
    static MetricsCache cache;
    return cache;
}

void clearMetricsCache()
{
    MetricsCache& cache = metricsCache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
    cache.cleanupRegistered = false;
}

std::shared_ptr<const Metrics> metricsFor(const Font& font)
{
    const Font f = saneFont(font);
    MetricsCache& cache = metricsCache();
    std::lock_guard lock(cache.mutex);
    auto& entries = cache.entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if ((*it)->key == f) {
            if (it != entries.begin())
                std::rotate(entries.begin(), it, it + 1);
            return entries.front();
        }
    }
    if (!cache.cleanupRegistered) {
        qAddPostRoutine(clearMetricsCache);
        cache.cleanupRegistered = true;
    }
    if (entries.size() >= 32)
        entries.pop_back();
    entries.insert(entries.begin(), std::make_shared<const Metrics>(f));
    return entries.front();
}

int ceilWidth(qreal w)
{
    return std::clamp(static_cast<int>(std::ceil(w - 1e-6)), 0, kCoordLimit);
}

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
    qsizetype p = 0;
    while (p < n) {
        qsizetype e = n;
        const qsizetype fit = m.fitting(QStringView(t).mid(p), width);
        if (fit < n - p) {
            const qsizetype limit = p + fit;
            // The last break between words at or before the limit; without
            // keepBlanks the line must hold something besides blanks.
            qsizetype b = limit;
            for (; b > p; --b) {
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
            if (b > p) {
                e = b;
            } else {
                e = p + std::max<qsizetype>(fit, 1);
                if (e < n && t[e - 1].isHighSurrogate() && t[e].isLowSurrogate())
                    ++e;
            }
        }
        qsizetype next = e;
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
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out << text.mid(start, i - start);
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
    QStringList out = rows.split(QLatin1Char(';'));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    for (QString& row : out) {
        qsizetype k = 0;
        while (k < row.size() && (row[k] == QLatin1Char('\r') || row[k] == QLatin1Char('\n')))
            ++k;
        row.remove(0, k);
    }
    return out;
}

// --- Rendering ---------------------------------------------------------------------

int alignFlag(Align a)
{
    switch (a) {
        case Align::Center:
            return Qt::AlignHCenter;
        case Align::Right:
            return Qt::AlignRight;
        case Align::Left:
            break;
    }
    return Qt::AlignLeft;
}

Qt::PenStyle qtPenStyle(PenStyle s)
{
    switch (s) {
        case PenStyle::Dash:
            return Qt::DashLine;
        case PenStyle::Dot:
            return Qt::DotLine;
        case PenStyle::DashDot:
            return Qt::DashDotLine;
        case PenStyle::None:
            return Qt::NoPen;
        case PenStyle::Solid:
            break;
    }
    return Qt::SolidLine;
}

// Device pixels per twip of the painter.
qreal deviceScale(const QPainter& painter)
{
    const QTransform t = painter.deviceTransform();
    return std::hypot(t.m11(), t.m12());
}

// A pen of the width in twips; lines thinner than a device pixel are drawn one
// pixel wide so that they stay visible in a small preview.
QPen makePen(int width, PenStyle style, const QColor& color, qreal scale)
{
    if (style == PenStyle::None)
        return QPen(Qt::NoPen);
    QPen pen(color);
    pen.setStyle(qtPenStyle(style));
    const int w = std::clamp(width, 0, kMaxPenWidth);
    if (w * scale < 1.0) {
        pen.setCosmetic(true);
        pen.setWidthF(1);
    } else {
        pen.setWidthF(w);
    }
    return pen;
}

void drawText(QPainter& painter, const QRect& rect, const QString& text, const Font& font, Align align, int angle,
              const QColor& color)
{
    painter.setFont(makeQFont(font));
    painter.setPen(QPen(color));
    const int flags = alignFlag(align) | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
    if (angle == 0) {
        painter.drawText(QRectF(rect), flags, text);
        return;
    }
    painter.save();
    painter.translate(rect.topLeft());
    painter.rotate(-angle / 10.0);
    painter.drawText(QRectF(0, 0, rect.width(), rect.height()), flags, text);
    painter.restore();
}

// Header and footer: "left|centre|right" with "%d" for the page number.
void drawHeaderLine(QPainter& painter, const QRect& rect, const QString& pattern, const Font& font, int pageNumber)
{
    if (pattern.isEmpty())
        return;
    const QStringList sections =
        QString(pattern).replace(QStringLiteral("%d"), QString::number(pageNumber)).split(QLatin1Char('|'));
    const Align aligns[] = {Align::Left, Align::Center, Align::Right};
    for (int i = 0; i < 3 && i < sections.size(); ++i) {
        if (!sections[i].isEmpty())
            drawText(painter, rect, sections[i], font, aligns[i], 0, QColor(Qt::black));
    }
}

// --- Storage -----------------------------------------------------------------------

QString fileError(const QString& path)
{
    return QStringLiteral("Die Datei '") + path + QStringLiteral("' kann nicht geschrieben werden.");
}

const char* alignName(Align a)
{
    switch (a) {
        case Align::Center:
            return "center";
        case Align::Right:
            return "right";
        case Align::Left:
            break;
    }
    return "left";
}

const char* penStyleName(PenStyle s)
{
    switch (s) {
        case PenStyle::Dash:
            return "dash";
        case PenStyle::Dot:
            return "dot";
        case PenStyle::DashDot:
            return "dashdot";
        case PenStyle::None:
            return "none";
        case PenStyle::Solid:
            break;
    }
    return "solid";
}

QJsonObject fontJson(const Font& f)
{
    return {{"name", f.name}, {"size", f.size}, {"bold", f.bold}, {"italic", f.italic}, {"underline", f.underline}};
}

QJsonObject setupJson(const PageSetup& s)
{
    return {{"device", s.device},
            {"orientation", s.orientation == Orientation::Landscape ? "landscape" : "portrait"},
            {"paperWidth", s.paperWidth},
            {"paperHeight", s.paperHeight},
            {"paperBin", s.paperBin},
            {"marginLeft", s.marginLeft},
            {"marginTop", s.marginTop},
            {"marginRight", s.marginRight},
            {"marginBottom", s.marginBottom},
            {"pageBorder", s.pageBorder},
            {"header", s.header},
            {"footer", s.footer},
            {"headerFont", fontJson(s.headerFont)},
            {"zoom", s.zoom},
            {"zoomLabels", s.zoomLabels}};
}

// Writes the pages as JSON text, item by item, without building a tree of
// values first: a protocol of a thousand pages holds a quarter of a million
// items. Gives the structure the reader below expects.
class JsonWriter {
public:
    explicit JsonWriter(QByteArray& out) : m_out(out) {}

    void pages(const std::vector<Page>& pages)
    {
        m_out += '[';
        for (std::size_t p = 0; p < pages.size(); ++p) {
            if (p > 0)
                m_out += ',';
            m_out += '[';
            const std::vector<Item>& items = pages[p].items;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i > 0)
                    m_out += ',';
                std::visit(*this, items[i]);
            }
            m_out += ']';
        }
        m_out += ']';
    }

    void operator()(const TextItem& t)
    {
        m_out += "{\"kind\":\"text\",\"rect\":";
        rect(t.rect);
        m_out += ",\"text\":";
        string(t.text);
        m_out += ",\"font\":";
        font(t.font);
        m_out += ",\"align\":\"";
        m_out += alignName(t.align);
        m_out += "\",\"angle\":";
        m_out += QByteArray::number(t.angle);
        m_out += ",\"color\":";
        color(t.color);
        m_out += '}';
    }
    void operator()(const LineItem& l)
    {
        m_out += "{\"kind\":\"line\",\"from\":";
        point(l.from);
        m_out += ",\"to\":";
        point(l.to);
        m_out += ",\"penWidth\":";
        m_out += QByteArray::number(l.penWidth);
        m_out += ",\"penStyle\":\"";
        m_out += penStyleName(l.penStyle);
        m_out += "\",\"color\":";
        color(l.color);
        m_out += '}';
    }
    void operator()(const RectItem& r)
    {
        m_out += "{\"kind\":\"rect\",\"rect\":";
        rect(r.rect);
        m_out += ",\"penWidth\":";
        m_out += QByteArray::number(r.penWidth);
        m_out += ",\"penStyle\":\"";
        m_out += penStyleName(r.penStyle);
        m_out += "\",\"penColor\":";
        color(r.penColor);
        m_out += ",\"fillStyle\":\"";
        m_out += r.fillStyle == FillStyle::Solid ? "solid" : "transparent";
        m_out += "\",\"fillColor\":";
        color(r.fillColor);
        m_out += '}';
    }
    void operator()(const PictureItem& p)
    {
        m_out += "{\"kind\":\"picture\",\"rect\":";
        rect(p.rect);
        m_out += ",\"png\":\"";
        m_out += p.png.toBase64();
        m_out += "\"}";
    }

private:
    void rect(const QRect& r)
    {
        m_out += '[';
        m_out += QByteArray::number(r.x()) + ',' + QByteArray::number(r.y()) + ',' + QByteArray::number(r.width()) +
                 ',' + QByteArray::number(r.height());
        m_out += ']';
    }
    void point(const QPoint& p)
    {
        m_out += '[';
        m_out += QByteArray::number(p.x()) + ',' + QByteArray::number(p.y());
        m_out += ']';
    }
    void color(const QColor& c)
    {
        m_out += '"';
        m_out += opaque(c).name(QColor::HexRgb).toLatin1();
        m_out += '"';
    }
    void font(const Font& f)
    {
        m_out += "{\"name\":";
        string(f.name);
        m_out += ",\"size\":";
        // JSON has no text for a value that is not finite.
        m_out += QByteArray::number(std::isfinite(f.size) ? f.size : clampFontSize(f.size), 'g', 17);
        m_out += ",\"bold\":";
        m_out += f.bold ? "true" : "false";
        m_out += ",\"italic\":";
        m_out += f.italic ? "true" : "false";
        m_out += ",\"underline\":";
        m_out += f.underline ? "true" : "false";
        m_out += '}';
    }
    void string(const QString& text)
    {
        static const char hex[] = "0123456789abcdef";
        m_out += '"';
        for (const char ch : text.toUtf8()) {
            const auto u = static_cast<unsigned char>(ch);
            if (ch == '"' || ch == '\\') {
                m_out += '\\';
                m_out += ch;
            } else if (u < 0x20) {
                m_out += "\\u00";
                m_out += hex[u >> 4];
                m_out += hex[u & 0xF];
            } else {
                m_out += ch;
            }
        }
        m_out += '"';
    }

    QByteArray& m_out;
};

// Thrown by the reader below on any fault of the stored structure.
struct Damaged {};

// Reads the fields of a stored document, checking each one's type.
class Reader {
public:
    static QJsonValue field(const QJsonObject& o, const char* name)
    {
        const QJsonValue v = o.value(QLatin1String(name));
        if (v.isUndefined())
            throw Damaged{};
        return v;
    }
    static QJsonObject object(const QJsonValue& v)
    {
        if (!v.isObject())
            throw Damaged{};
        return v.toObject();
    }
    static QJsonArray array(const QJsonValue& v)
    {
        if (!v.isArray())
            throw Damaged{};
        return v.toArray();
    }
    static QString string(const QJsonObject& o, const char* name)
    {
        const QJsonValue v = field(o, name);
        if (!v.isString())
            throw Damaged{};
        return v.toString();
    }
    static bool boolean(const QJsonObject& o, const char* name)
    {
        const QJsonValue v = field(o, name);
        if (!v.isBool())
            throw Damaged{};
        return v.toBool();
    }
    static double number(const QJsonValue& v)
    {
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            throw Damaged{};
        return v.toDouble();
    }
    static int integer(const QJsonValue& v, int lo, int hi) { return clampInt(number(v), lo, hi); }
    static int integer(const QJsonObject& o, const char* name, int lo, int hi)
    {
        return integer(field(o, name), lo, hi);
    }
    static int coord(const QJsonValue& v) { return integer(v, -kCoordLimit, kCoordLimit); }

    static QRect rect(const QJsonObject& o)
    {
        const QJsonArray a = array(field(o, "rect"));
        if (a.size() != 4)
            throw Damaged{};
        return QRect(coord(a[0]), coord(a[1]), integer(a[2], 0, kCoordLimit), integer(a[3], 0, kCoordLimit));
    }
    static QPoint point(const QJsonObject& o, const char* name)
    {
        const QJsonArray a = array(field(o, name));
        if (a.size() != 2)
            throw Damaged{};
        return QPoint(coord(a[0]), coord(a[1]));
    }
    static QColor color(const QJsonObject& o, const char* name)
    {
        const QString s = string(o, name);
        bool ok = s.size() == 7 && s[0] == QLatin1Char('#');
        const uint rgb = ok ? s.mid(1).toUInt(&ok, 16) : 0;
        if (!ok)
            throw Damaged{};
        return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
    }
    static Font font(const QJsonValue& v)
    {
        const QJsonObject o = object(v);
        Font f;
        f.name = string(o, "name");
        f.size = clampFontSize(number(field(o, "size")));
        f.bold = boolean(o, "bold");
        f.italic = boolean(o, "italic");
        f.underline = boolean(o, "underline");
        return f;
    }
    static Align align(const QJsonObject& o)
    {
        const QString s = string(o, "align");
        if (s == QLatin1String("left"))
            return Align::Left;
        if (s == QLatin1String("center"))
            return Align::Center;
        if (s == QLatin1String("right"))
            return Align::Right;
        throw Damaged{};
    }
    static PenStyle penStyle(const QJsonObject& o)
    {
        const QString s = string(o, "penStyle");
        for (PenStyle p : {PenStyle::Solid, PenStyle::Dash, PenStyle::Dot, PenStyle::DashDot, PenStyle::None}) {
            if (s == QLatin1String(penStyleName(p)))
                return p;
        }
        throw Damaged{};
    }
    static int penWidth(const QJsonObject& o) { return integer(o, "penWidth", 0, kMaxPenWidth); }

    static PageSetup setup(const QJsonObject& o)
    {
        PageSetup s;
        s.device = string(o, "device");
        const QString orientation = string(o, "orientation");
        if (orientation == QLatin1String("portrait"))
            s.orientation = Orientation::Portrait;
        else if (orientation == QLatin1String("landscape"))
            s.orientation = Orientation::Landscape;
        else
            throw Damaged{};
        s.paperWidth = integer(o, "paperWidth", 1, kCoordLimit);
        s.paperHeight = integer(o, "paperHeight", 1, kCoordLimit);
        s.paperBin = integer(o, "paperBin", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        s.marginLeft = integer(o, "marginLeft", 0, kCoordLimit);
        s.marginTop = integer(o, "marginTop", 0, kCoordLimit);
        s.marginRight = integer(o, "marginRight", 0, kCoordLimit);
        s.marginBottom = integer(o, "marginBottom", 0, kCoordLimit);
        s.pageBorder = boolean(o, "pageBorder");
        s.header = string(o, "header");
        s.footer = string(o, "footer");
        s.headerFont = font(field(o, "headerFont"));
        s.zoom = integer(o, "zoom", 1, 10'000);
        s.zoomLabels = string(o, "zoomLabels");
        return s;
    }

    static Item item(const QJsonValue& v)
    {
        const QJsonObject o = object(v);
        const QString kind = string(o, "kind");
        if (kind == QLatin1String("text")) {
            TextItem t;
            t.rect = rect(o);
            t.text = string(o, "text");
            t.font = font(field(o, "font"));
            t.align = align(o);
            t.angle = normAngle(integer(o, "angle", -kCoordLimit, kCoordLimit));
            t.color = color(o, "color");
            return t;
        }
        if (kind == QLatin1String("line")) {
            LineItem l;
            l.from = point(o, "from");
            l.to = point(o, "to");
            l.penWidth = penWidth(o);
            l.penStyle = penStyle(o);
            l.color = color(o, "color");
            return l;
        }
        if (kind == QLatin1String("rect")) {
            RectItem r;
            r.rect = rect(o);
            r.penWidth = penWidth(o);
            r.penStyle = penStyle(o);
            r.penColor = color(o, "penColor");
            const QString fill = string(o, "fillStyle");
            if (fill == QLatin1String("solid"))
                r.fillStyle = FillStyle::Solid;
            else if (fill == QLatin1String("transparent"))
                r.fillStyle = FillStyle::Transparent;
            else
                throw Damaged{};
            r.fillColor = color(o, "fillColor");
            return r;
        }
        if (kind == QLatin1String("picture")) {
            PictureItem p;
            p.rect = rect(o);
            const auto decoded =
                QByteArray::fromBase64Encoding(string(o, "png").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw Damaged{};
            p.png = *decoded;
            return p;
        }
        throw Damaged{};
    }
};

QString versionText(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v);
}

}  // namespace

// --- Units and helpers -------------------------------------------------------------

int MM(double mm)
{
    const double v = std::nearbyint(56.62 * mm);
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

QString fncVSPutz(const QString& text)
{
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
    m_setup.marginLeft = std::clamp(left, 0, kCoordLimit);
    m_setup.marginTop = std::clamp(top, 0, kCoordLimit);
    m_setup.marginRight = std::clamp(right, 0, kCoordLimit);
    m_setup.marginBottom = std::clamp(bottom, 0, kCoordLimit);
}

void Document::start()
{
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
    if (!m_open)
        return;
    m_pages.emplace_back();
    m_x = left();
    m_y = top();
}

Page& Document::page()
{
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
    page().items.emplace_back(std::move(t));
}

void Document::breakPageIfBelow(int height)
{
    if (static_cast<qint64>(m_y) + height > bottom() && m_y > top())
        newPage();
}

void Document::text(const QString& text)
{
    if (!m_open || text.isEmpty())
        return;
    QString t = text;
    for (QChar& c : t) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    const auto m = metricsFor(m_font);
    const int w = ceilWidth(m->width(t));
    qint64 x = m_x;
    const qint64 space = static_cast<qint64>(right()) - m_x;
    if (textAlign == Align::Right)
        x += std::max<qint64>(0, space - w);
    else if (textAlign == Align::Center)
        x += std::max<qint64>(0, space - w) / 2;
    x = clampCoord(x);
    placeText(QRect(static_cast<int>(x), clampCoord(m_y), w, m->lineHeight), t, m_font, textAlign, textAngle);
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
    for (const QString& hard : hardLines(text)) {
        for (const Span& s : wrapText(*m, hard, width, false)) {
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
    if (columns.empty())
        return;
    for (const QString& row : parseRows(rows)) {
        const QStringList cells = row.split(QLatin1Char('|'));
        // The lines of each cell.
        std::vector<QStringList> cellLines(columns.size());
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
    auto metrics = [&](int style) -> const Metrics& {
        if (!styles[style]) {
            Font f = m_font;
            f.bold = (style & 2) != 0;
            f.underline = (style & 1) != 0;
            styles[style] = metricsFor(f);
        }
        return *styles[style];
    };
    const int lh = std::max(metrics(0).lineHeight, metrics(2).lineHeight);
    const int l = left();
    const int r = right();

    qreal x = m_x;
    bool lineChecked = false;  // the page break before the current line is decided
    bool lineUsed = false;     // something was added since the last line end
    bool softStart = false;    // the line began by wrapping: its leading blanks are left out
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
    auto ensureLine = [&] {
        if (lineChecked)
            return;
        if (static_cast<qint64>(m_y) + lh > bottom() && m_y > top()) {
            newPage();
            m_y = top();
        }
        lineChecked = true;
    };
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
            qsizetype k = std::max<qsizetype>(m.fitting(word.mid(p), r - x), 1);
            if (p + k < word.size() && word[p + k - 1].isHighSurrogate())
                ++k;
            const QStringView piece = word.mid(p, k);
            append(style, piece, m.width(piece));
            p += k;
        }
    };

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
    item.penWidth = std::clamp(penWidth, 0, kMaxPenWidth);
    item.penStyle = penStyle;
    item.color = opaque(penColor);
    page().items.emplace_back(item);
}

namespace {
QRect normalizedRect(int x1, int y1, int x2, int y2)
{
    x1 = clampCoord(x1);
    x2 = clampCoord(x2);
    y1 = clampCoord(y1);
    y2 = clampCoord(y2);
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
    page().items.emplace_back(item);
}

void Document::picture(const QImage& image, int x1, int y1, int x2, int y2)
{
    if (!m_open || image.isNull())
        return;
    PictureItem item;
    item.rect = normalizedRect(x1, y1, x2, y2);
    QBuffer buffer(&item.png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    page().items.emplace_back(std::move(item));
}

// --- Search ---------------------------------------------------------------------------

std::optional<Find> Document::find(const QString& text, SearchFrom from) const
{
    if (text.isEmpty())
        return std::nullopt;
    for (int p = std::max(0, from.page); p < pageCount(); ++p) {
        const auto& items = m_pages[static_cast<size_t>(p)].items;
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

// --- Rendering ---------------------------------------------------------------------

void Document::renderPage(QPainter& painter, int page) const
{
    if (page < 0 || page >= pageCount())
        return;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const qreal scale = deviceScale(painter);
    const PageSetup& s = m_setup;
    const int l = left();
    const int r = right();
    const int t = top();
    const int b = bottom();

    const int headerHeight = metricsFor(s.headerFont)->lineHeight;
    drawHeaderLine(painter, QRect(l, std::max(0, t - kHeaderGap - headerHeight), r - l, headerHeight), s.header,
                   s.headerFont, page + 1);
    drawHeaderLine(painter, QRect(l, b + kHeaderGap, r - l, headerHeight), s.footer, s.headerFont, page + 1);
    if (s.pageBorder) {
        painter.setPen(makePen(1, PenStyle::Solid, QColor(Qt::black), scale));
        painter.drawLine(QPointF(l, t), QPointF(r, t));
        painter.drawLine(QPointF(l, b), QPointF(r, b));
    }

    for (const Item& item : m_pages[static_cast<size_t>(page)].items) {
        if (const auto* text = std::get_if<TextItem>(&item)) {
            drawText(painter, text->rect, text->text, text->font, text->align, text->angle, text->color);
        } else if (const auto* line = std::get_if<LineItem>(&item)) {
            const QPen pen = makePen(line->penWidth, line->penStyle, line->color, scale);
            if (pen.style() == Qt::NoPen)
                continue;
            painter.setPen(pen);
            painter.drawLine(QPointF(line->from), QPointF(line->to));
        } else if (const auto* rect = std::get_if<RectItem>(&item)) {
            painter.setPen(makePen(rect->penWidth, rect->penStyle, rect->penColor, scale));
            painter.setBrush(rect->fillStyle == FillStyle::Solid ? QBrush(rect->fillColor) : QBrush(Qt::NoBrush));
            painter.drawRect(QRectF(rect->rect));
            painter.setBrush(Qt::NoBrush);
        } else if (const auto* pic = std::get_if<PictureItem>(&item)) {
            const QImage image = QImage::fromData(pic->png, "PNG");
            if (!image.isNull())
                painter.drawImage(QRectF(pic->rect), image);
        }
    }
    painter.restore();
}

QImage Document::pageImage(int page, double dpi) const
{
    if (page < 0 || page >= pageCount() || !std::isfinite(dpi) || dpi <= 0)
        return QImage();
    // Very large pages are drawn at a lower resolution rather than not at all.
    constexpr double kMaxSide = 20'000;
    const double w = std::max(1, m_setup.pageWidth());
    const double h = std::max(1, m_setup.pageHeight());
    dpi = std::min({dpi, 4800.0, kMaxSide * 1440 / w, kMaxSide * 1440 / h});
    const double scale = dpi / 1440.0;
    QImage image(std::max(1, static_cast<int>(std::ceil(w * scale))),
                 std::max(1, static_cast<int>(std::ceil(h * scale))), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    renderPage(painter, page);
    return image;
}

void Document::print(QPagedPaintDevice& device, const QString& documentName) const
{
    const QPageSize size(QSizeF(m_setup.paperWidth / 20.0, m_setup.paperHeight / 20.0), QPageSize::Point, QString(),
                         QPageSize::FuzzyMatch);
    QPageLayout layout(size,
                       m_setup.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
    layout.setMode(QPageLayout::FullPageMode);
    device.setPageLayout(layout);

    QPainter painter;
    if (!painter.begin(&device))
        throw OpxError(err::PathFileAccess, QStringLiteral("Das Dokument '") + documentName +
                                                QStringLiteral("' kann nicht gedruckt werden."));
    painter.scale(device.logicalDpiX() / 1440.0, device.logicalDpiY() / 1440.0);
    for (int p = 0; p < pageCount(); ++p) {
        if (p > 0)
            device.newPage();
        renderPage(painter, p);
    }
    painter.end();
}

void Document::writePdf(const QString& path) const
{
    PrivateSaveFile file(path);
    file.open();
    const QString title = QFileInfo(path).completeBaseName();
    {
        QPdfWriter writer(&file.device());
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("OPX"));
        print(writer, title);
    }
    file.commit();
}

// --- Storage -----------------------------------------------------------------------

void Document::save(const QString& path) const
{
    QByteArray data = "{\"format\":\"opx-druck\",\"version\":" + QByteArray::number(kFormatVersion) + ",\"setup\":";
    data += QJsonDocument(setupJson(m_setup)).toJson(QJsonDocument::Compact);
    data += ",\"pages\":";
    JsonWriter(data).pages(m_pages);
    data += '}';
    PrivateSaveFile file(path);
    file.open();
    if (file.device().write(data) != data.size())
        throw OpxError(err::PathFileAccess, fileError(path));
    file.commit();
}

Document Document::load(const QString& path)
{
    // A pipe would block the opening, a device the reading without end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw OpxError(err::PathFileAccess, QStringLiteral("Die Datei '") + path +
                                                QStringLiteral("' ist keine gewöhnliche Datei und kann nicht "
                                                               "gelesen werden."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OpxError(err::FileNotFound,
                       QStringLiteral("Die Datei '") + path + QStringLiteral("' kann nicht gelesen werden."));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw OpxError(err::FileNotFound,
                       QStringLiteral("Die Datei '") + path + QStringLiteral("' kann nicht gelesen werden."));
    const QString damaged = QStringLiteral("Das Druckdokument '") + path +
                            QStringLiteral("' ist beschädigt und kann nicht angezeigt werden.");

    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !json.isObject())
        throw OpxError(err::InvalidArgument, damaged);
    const QJsonObject root = json.object();
    if (root.value(QLatin1String("format")) != QJsonValue(QStringLiteral("opx-druck")) ||
        !root.value(QLatin1String("version")).isDouble())
        throw OpxError(err::InvalidArgument, damaged);
    const double version = root.value(QLatin1String("version")).toDouble();
    if (version != kFormatVersion)
        throw OpxError(err::InvalidArgument, QStringLiteral("Das Druckdokument '") + path +
                                                 QStringLiteral("' hat ein unbekanntes Format (Version ") +
                                                 versionText(version) + QStringLiteral(")."));
    Document doc;
    try {
        doc.m_setup = Reader::setup(Reader::object(Reader::field(root, "setup")));
        for (const QJsonValue& p : Reader::array(Reader::field(root, "pages"))) {
            Page page;
            for (const QJsonValue& item : Reader::array(p))
                page.items.push_back(Reader::item(item));
            doc.m_pages.push_back(std::move(page));
        }
    } catch (const Damaged&) {
        throw OpxError(err::InvalidArgument, damaged);
    }
    return doc;
}

// --- Helpers of the printouts --------------------------------------------------------

void fncVSTXmm(Document& doc, const QString& text, double xMm, double yMm, double size, bool bold)
{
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
    auto twips = [](double mm) {
        const double v = std::nearbyint(kCheckBoxTwipsPerMm * mm);
        return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -1e9, 1e9));
    };
    const int x1 = twips(xMm);
    const int y1 = twips(yMm);
    const int x2 = twips(xMm + 2);
    const int y2 = twips(yMm + 2);
    if (pen > 0)
        doc.penWidth = pen;
    doc.rectangle(x1, y1, x2, y2);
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
