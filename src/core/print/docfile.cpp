/*
 * Saves a print document as compact JSON and loads it back without holding its pages in memory.
 * Saving first collects every item's font and style into numbered tables that store each distinct
 * entry once (Styles over Table, with objects built by Fields), then writes the setup, the tables
 * and the pages; each item becomes a short array that starts with its style number (ItemWriter),
 * and the output is written out in pieces. Loading scans the top of the file, checks format and
 * version, reads the setup and, for version 2, the fonts and styles through Reader and ReaderV2,
 * then reads each page once to check it and keeps only its byte range in StoredPages, which reads
 * pages again from the still open file when they are asked for. Document's page accessors use
 * m_stored while it is set and m_pages otherwise. The Damaged, TooLarge and ReadFailed thrown
 * while reading become OpxError with German messages in load.
 */
#include "core/print/document.h"

#include "core/common/error.h"
#include "core/common/infile.h"
#include "core/common/privatefile.h"
#include "core/print/jsonscan.h"
#include "core/print/metrics.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace opx::print {

using namespace detail;

namespace {

// The message thrown by the flush in save when a write to the file falls short.
QString fileError(const QString& path)
{
    return QStringLiteral("Die Datei '") + path + QStringLiteral("' kann nicht geschrieben werden.");
}

// Left, and any value outside the listed cases, gives "left". These names are written to files and
// matched again by ReaderV2::named, so changing one makes stored files unreadable.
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

// Solid and any unlisted value give "solid"; Reader::penStyle and ReaderV2::named look values up
// by these same names.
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

// Every style other than Solid is written as "transparent".
const char* fillStyleName(FillStyle s)
{
    return s == FillStyle::Solid ? "solid" : "transparent";
}

// Used only for the setup's header font. All five fields are written, because Reader::setup reads
// the header font through Reader::font, which requires every field in both versions.
QJsonObject fontJson(const Font& f)
{
    return {{"name", f.name}, {"size", f.size}, {"bold", f.bold}, {"italic", f.italic}, {"underline", f.underline}};
}

// Every field is written, because Reader::setup requires all of them whatever the version; any
// orientation other than Landscape is written as "portrait".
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

// --- Writing -----------------------------------------------------------------------
//
// The file (version 2):
//   {"format":"opx-druck","version":2,"setup":{...},
//    "fonts":[{"name":..,"size":..,"bold":..,"italic":..,"underline":..},...],
//    "styles":[{"kind":"text","font":N,"height":..,"align":..,"angle":..,"color":..},
//              {"kind":"line","penWidth":..,"penStyle":..,"color":..},
//              {"kind":"rect","penWidth":..,"penStyle":..,"penColor":..,"fillStyle":..,"fillColor":..},
//              {"kind":"picture"},...],
//    "pages":[[item,...],...]}
// A font or style leaves out the fields that have their default value (a
// text style always has the height of its texts' boxes). An
// item is a list that starts with the number of its style, which gives its
// kind: [style,x,y,width,"text"], [style,x1,y1,x2,y2],
// [style,x,y,width,height] and [style,x,y,width,height,"png in base64"].
// Version 1 stored every item as an object with all its fields.

void appendString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text.toUtf8()) {
        // The byte is compared as unsigned: where char is signed, bytes of 0x80 and above are
        // negative and would otherwise pass the test below 0x20 and be escaped.
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20) {
            out += "\\u00";
            // The high nibble comes first, then the low one: 0x1b gives "1b".
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else {
            out += ch;
        }
    }
    out += '"';
}

QByteArray colorName(const QColor& c)
{
    // opaque(c) written as "#rrggbb" in lower case; Reader::color accepts exactly this form of
    // seven characters.
    return opaque(c).name(QColor::HexRgb).toLatin1();
}

// A JSON object of the fields given; fields are added only when they differ
// from their default.
class Fields {
public:
    // A kind given here is written first, so it leads the object.
    explicit Fields(const char* kind = nullptr)
    {
        if (kind)
            raw("kind", '"' + QByteArray(kind) + '"');
    }
    void raw(const char* name, const QByteArray& value)
    {
        // m_out starts as "{", so a size above 1 means a field is already there and a comma must
        // come first.
        m_out += m_out.size() > 1 ? ",\"" : "\"";
        m_out += name;
        m_out += "\":";
        m_out += value;
    }
    // A value equal to the default is left out; ReaderV2 puts the default back when the field is
    // missing.
    void text(const char* name, const QString& value, const QString& def)
    {
        if (value == def)
            return;
        QByteArray s;
        appendString(s, value);
        raw(name, s);
    }
    void integer(const char* name, int value, int def)
    {
        if (value != def)
            raw(name, QByteArray::number(value));
    }
    void flag(const char* name, bool value)
    {
        // Only true is written, since ReaderV2::boolean reads a missing flag as false.
        if (value)
            raw(name, "true");
    }
    void name(const char* name, const char* value, const char* def)
    {
        if (qstrcmp(value, def) != 0)
            raw(name, '"' + QByteArray(value) + '"');
    }
    // The colors are compared by their written names, so a color that writes the same name as the
    // default is left out.
    void color(const char* name, const QColor& value, const QColor& def)
    {
        const QByteArray v = colorName(value);
        if (v != colorName(def))
            raw(name, '"' + v + '"');
    }
    // Every call appends a closing brace, so take is called once per object.
    QByteArray take()
    {
        m_out += '}';
        return m_out;
    }

private:
    QByteArray m_out = "{";
};

// The returned bytes are the key of the font table, so fonts whose written fields are equal share
// one entry.
QByteArray fontEntry(const Font& f)
{
    const Font def;
    Fields o;
    o.text("name", f.name, def.name);
    // JSON has no text for a value that is not finite.
    const double size = std::isfinite(f.size) ? f.size : clampFontSize(f.size);
    // 17 significant digits give back the same double when read, so a size that round-trips never
    // turns into a near-default value.
    if (size != def.size)
        o.raw("size", QByteArray::number(size, 'g', 17));
    o.flag("bold", f.bold);
    o.flag("italic", f.italic);
    o.flag("underline", f.underline);
    return o.take();
}

// Numbered entries, each stored once.
class Table {
public:
    // Identical bytes get back the number they already have; new entries are numbered from 0 in
    // the order they first appear. Adding A, B, A returns 0, 1, 0 and stores [A,B].
    int add(const QByteArray& entry)
    {
        const auto it = m_index.constFind(entry);
        if (it != m_index.cend())
            return it.value();
        const int number = static_cast<int>(m_entries.size());
        m_index.insert(entry, number);
        m_entries.push_back(entry);
        return number;
    }
    // The entries are written in number order, which is the index that the readers use.
    void write(QByteArray& out) const
    {
        out += '[';
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (i > 0)
                out += ',';
            out += m_entries[i];
        }
        out += ']';
    }

private:
    QHash<QByteArray, int> m_index;
    std::vector<QByteArray> m_entries;
};

// The fonts and styles of the items, and each item's style number in order.
class Styles {
public:
    // std::visit calls the operator() for the item's kind to build its style object, which is
    // numbered in m_styles; the numbers are kept in item order across all pages, so save must add
    // the items in the same order in which it later writes them.
    void add(const Item& item) { m_numbers.push_back(m_styles.add(std::visit(*this, item))); }
    // item is an item's position counted across all pages, not within one page.
    int number(std::size_t item) const { return m_numbers[item]; }
    // Both parts start with a comma, so the setup must already have been written before them.
    void write(QByteArray& out) const
    {
        out += ",\"fonts\":";
        m_fonts.write(out);
        out += ",\"styles\":";
        m_styles.write(out);
    }

    // Font number 0 is left out, because ReaderV2::style takes 0 when the field is missing. The
    // height is always written, because ReaderV2::style requires it and the item array carries
    // only x, y and width; texts that differ only in height therefore get separate styles.
    QByteArray operator()(const TextItem& t)
    {
        const TextItem def;
        Fields o("text");
        o.integer("font", m_fonts.add(fontEntry(t.font)), 0);
        o.raw("height", QByteArray::number(t.rect.height()));
        o.name("align", alignName(t.align), alignName(def.align));
        o.integer("angle", t.angle, def.angle);
        o.color("color", t.color, def.color);
        return o.take();
    }
    // The end points are not part of the style; ItemWriter puts them in the item array.
    QByteArray operator()(const LineItem& l)
    {
        const LineItem def;
        Fields o("line");
        o.integer("penWidth", l.penWidth, def.penWidth);
        o.name("penStyle", penStyleName(l.penStyle), penStyleName(def.penStyle));
        o.color("color", l.color, def.color);
        return o.take();
    }
    QByteArray operator()(const RectItem& r)
    {
        const RectItem def;
        Fields o("rect");
        o.integer("penWidth", r.penWidth, def.penWidth);
        o.name("penStyle", penStyleName(r.penStyle), penStyleName(def.penStyle));
        o.color("penColor", r.penColor, def.penColor);
        o.name("fillStyle", fillStyleName(r.fillStyle), fillStyleName(def.fillStyle));
        o.color("fillColor", r.fillColor, def.fillColor);
        return o.take();
    }
    // A picture's style holds nothing but its kind; the place and the image are in the item.
    QByteArray operator()(const PictureItem&) { return Fields("picture").take(); }

private:
    Table m_fonts;
    Table m_styles;
    std::vector<int> m_numbers;
};

// Appends the items of a page, given the style number of each.
class ItemWriter {
public:
    // The style number is the one Styles gave this item, passed in by save.
    ItemWriter(QByteArray& out, int style) : m_out(out), m_style(style) {}

    // The array is [style,x,y,width,"text"]; the height comes back from the style when read.
    void operator()(const TextItem& t)
    {
        numbers({t.rect.x(), t.rect.y(), t.rect.width()});
        m_out += ',';
        appendString(m_out, t.text);
        m_out += ']';
    }
    void operator()(const LineItem& l)
    {
        numbers({l.from.x(), l.from.y(), l.to.x(), l.to.y()});
        m_out += ']';
    }
    void operator()(const RectItem& r)
    {
        rect(r.rect);
        m_out += ']';
    }
    void operator()(const PictureItem& p)
    {
        // The image follows the four place numbers as base64, making six elements, which is the
        // count ReaderV2::item expects for a picture.
        rect(p.rect);
        m_out += ",\"";
        m_out += p.png.toBase64();
        m_out += "\"]";
    }

private:
    void rect(const QRect& r) { numbers({r.x(), r.y(), r.width(), r.height()}); }
    // Opens the item array and writes the style number followed by the values; each operator()
    // closes the array itself.
    void numbers(std::initializer_list<int> values)
    {
        m_out += '[';
        m_out += QByteArray::number(m_style);
        for (const int v : values) {
            m_out += ',';
            m_out += QByteArray::number(v);
        }
    }

    QByteArray& m_out;
    int m_style;
};

// Reads the fields of a stored document, checking each one's type.
class Reader {
public:
    // Reader serves version 1 files and the setup of every version. A field must be present and of
    // the expected type, or Damaged is thrown, which load turns into its "beschädigt" message.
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
        // A value that is not a number, and a NaN or an infinity, throws before clampInt sees it.
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            throw Damaged{};
        return v.toDouble();
    }
    static int integer(const QJsonValue& v, int lo, int hi) { return clampInt(number(v), lo, hi); }
    static int integer(const QJsonObject& o, const char* name, int lo, int hi)
    {
        return integer(field(o, name), lo, hi);
    }
    // Coordinates are bounded by kCoordLimit on both sides; widths and heights (see rect) use 0 as
    // their lower bound.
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
    // The text must be "#" followed by six hex digits; toUInt with base 16 fails on any other
    // characters. qRed, qGreen and qBlue take the bytes of the 0xRRGGBB value, so "#ff8000" gives
    // 255, 128, 0, opaque.
    static QColor color(const QJsonObject& o, const char* name)
    {
        const QString s = string(o, name);
        bool ok = s.size() == 7 && s[0] == QLatin1Char('#');
        const uint rgb = ok ? s.mid(1).toUInt(&ok, 16) : 0;
        if (!ok)
            throw Damaged{};
        return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
    }
    // All five font fields are required here, unlike in ReaderV2::font.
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
        // The paper bin takes the whole int range, while zoom below is bounded to 1 to 10000.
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

    // A version 1 item is one object holding its kind and all of its fields; an unknown kind
    // throws Damaged.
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
            // AbortOnBase64DecodingErrors makes invalid base64 give no result rather than partial
            // bytes; characters outside Latin-1 become "?" in toLatin1 and so fail here as well.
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

// Reads the fonts, styles and items of version 2; a field left out has its
// default value.
class ReaderV2 {
public:
    // The value is kept in the caller's slot so that the pointer stays valid. Only a missing field
    // gives nullptr; a JSON null counts as present and then fails the type check in Reader,
    // throwing Damaged.
    static const QJsonValue* optional(const QJsonObject& o, const char* name, QJsonValue& slot)
    {
        slot = o.value(QLatin1String(name));
        return slot.isUndefined() ? nullptr : &slot;
    }
    static QString string(const QJsonObject& o, const char* name, const QString& def)
    {
        QJsonValue v;
        // Once the field is found, Reader looks it up again by name to check its type.
        return optional(o, name, v) ? Reader::string(o, name) : def;
    }
    static bool boolean(const QJsonObject& o, const char* name)
    {
        QJsonValue v;
        return optional(o, name, v) ? Reader::boolean(o, name) : false;
    }
    // lo and hi apply only to a stored value; def is returned as it is.
    static int integer(const QJsonObject& o, const char* name, int def, int lo, int hi)
    {
        QJsonValue v;
        return optional(o, name, v) ? Reader::integer(v, lo, hi) : def;
    }
    static QColor color(const QJsonObject& o, const char* name, const QColor& def)
    {
        QJsonValue v;
        return optional(o, name, v) ? Reader::color(o, name) : def;
    }
    // A missing field gives def; a present field must carry one of the names of values, or Damaged
    // is thrown.
    template <typename E>
    static E named(const QJsonObject& o, const char* name, E def, std::initializer_list<E> values,
                   const char* (*nameOf)(E))
    {
        QJsonValue v;
        if (!optional(o, name, v))
            return def;
        const QString s = Reader::string(o, name);
        for (const E e : values) {
            if (s == QLatin1String(nameOf(e)))
                return e;
        }
        throw Damaged{};
    }

    // Missing fields keep the values of a default Font; the size goes through clampFontSize only
    // when it is stored.
    static Font font(const QJsonValue& v)
    {
        const QJsonObject o = Reader::object(v);
        Font f;
        f.name = string(o, "name", f.name);
        QJsonValue size;
        if (optional(o, "size", size))
            f.size = clampFontSize(Reader::number(size));
        f.bold = boolean(o, "bold");
        f.italic = boolean(o, "italic");
        f.underline = boolean(o, "underline");
        return f;
    }

    // A style is kept as an item of its kind with its fields set.
    static Item style(const QJsonValue& v, const std::vector<Font>& fonts)
    {
        const QJsonObject o = Reader::object(v);
        const QString kind = Reader::string(o, "kind");
        const auto pens = {PenStyle::Solid, PenStyle::Dash, PenStyle::Dot, PenStyle::DashDot, PenStyle::None};
        if (kind == QLatin1String("text")) {
            TextItem t;
            // The next check refuses any number outside 0 to fonts.size() - 1. When the font table
            // is empty, every text style throws Damaged, the default 0 included.
            const int font = integer(o, "font", 0, -1, static_cast<int>(fonts.size()));
            if (font < 0 || font >= static_cast<int>(fonts.size()))
                throw Damaged{};
            t.font = fonts[static_cast<std::size_t>(font)];
            // Reader::integer by name requires the field, matching the writer, which always writes
            // a text style's height.
            t.rect.setHeight(Reader::integer(o, "height", 0, kCoordLimit));
            t.align = named(o, "align", t.align, {Align::Left, Align::Center, Align::Right}, alignName);
            // The default angle goes through normAngle as well as a stored one.
            t.angle = normAngle(integer(o, "angle", t.angle, -kCoordLimit, kCoordLimit));
            t.color = color(o, "color", t.color);
            return t;
        }
        if (kind == QLatin1String("line")) {
            LineItem l;
            l.penWidth = integer(o, "penWidth", l.penWidth, 0, kMaxPenWidth);
            l.penStyle = named(o, "penStyle", l.penStyle, pens, penStyleName);
            l.color = color(o, "color", l.color);
            return l;
        }
        if (kind == QLatin1String("rect")) {
            RectItem r;
            r.penWidth = integer(o, "penWidth", r.penWidth, 0, kMaxPenWidth);
            r.penStyle = named(o, "penStyle", r.penStyle, pens, penStyleName);
            r.penColor = color(o, "penColor", r.penColor);
            r.fillStyle = named(o, "fillStyle", r.fillStyle, {FillStyle::Transparent, FillStyle::Solid}, fillStyleName);
            r.fillColor = color(o, "fillColor", r.fillColor);
            return r;
        }
        if (kind == QLatin1String("picture"))
            return PictureItem{};
        throw Damaged{};
    }

    // Reads elements 1 to 4 of an item array whose size the caller has already checked.
    static QRect rect(const QJsonArray& a)
    {
        return QRect(Reader::coord(a[1]), Reader::coord(a[2]), Reader::integer(a[3], 0, kCoordLimit),
                     Reader::integer(a[4], 0, kCoordLimit));
    }

    // An item: its style's item with the place, and the text or picture.
    static Item item(const QJsonValue& v, const std::vector<Item>& styles)
    {
        const QJsonArray a = Reader::array(v);
        if (a.isEmpty())
            throw Damaged{};
        // As with the font number, any style number outside 0 to styles.size() - 1 is refused on
        // the next line.
        const int number = Reader::integer(a[0], -1, static_cast<int>(styles.size()));
        if (number < 0 || number >= static_cast<int>(styles.size()))
            throw Damaged{};
        Item item = styles[static_cast<std::size_t>(number)];
        // A text's height is its style's, as all texts of a font have one.
        const bool picture = std::holds_alternative<PictureItem>(item);
        // A picture array has six elements and every other kind five; the size is checked before
        // any element is read.
        if (a.size() != (picture ? 6 : 5))
            throw Damaged{};
        if (auto* t = std::get_if<TextItem>(&item)) {
            // x, y and width come from the array, while the height stays the one that the style
            // gave.
            t->rect = QRect(Reader::coord(a[1]), Reader::coord(a[2]), Reader::integer(a[3], 0, kCoordLimit),
                            t->rect.height());
            if (!a[4].isString())
                throw Damaged{};
            t->text = a[4].toString();
        } else if (auto* l = std::get_if<LineItem>(&item)) {
            l->from = QPoint(Reader::coord(a[1]), Reader::coord(a[2]));
            l->to = QPoint(Reader::coord(a[3]), Reader::coord(a[4]));
        } else if (auto* r = std::get_if<RectItem>(&item)) {
            r->rect = rect(a);
        } else if (auto* p = std::get_if<PictureItem>(&item)) {
            p->rect = rect(a);
            if (!a[5].isString())
                throw Damaged{};
            const auto decoded =
                QByteArray::fromBase64Encoding(a[5].toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw Damaged{};
            p->png = *decoded;
        }
        return item;
    }
};

// A whole number below 1e15 is shown as an integer without exponent, so 1000000 gives "1000000"
// where QString::number(double) would give "1e+06"; any other value, such as 2.5, goes through
// QString::number.
QString versionText(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v);
}

}  // namespace

// --- Stored pages --------------------------------------------------------------------

// The pages of a loaded document, read from the file one at a time. The file
// stays open, so that a file put in its place (saving renames a new file
// over the old one) does not change the document.
class StoredPages {
public:
    // Takes ownership of the open file; the ranges, the styles and the version are set by load
    // before any page is read.
    explicit StoredPages(std::unique_ptr<QFile> file) : m_file(std::move(file)) {}

    QFile& file() { return *m_file; }
    int count() const { return static_cast<int>(m_ranges.size()); }
    void setRanges(std::vector<std::pair<qint64, qint64>> ranges) { m_ranges = std::move(ranges); }
    void setStyles(std::vector<Item> styles) { m_styles = std::move(styles); }
    void setVersion(int version) { m_version = version; }

    // Throws Damaged when the page does not read as stored, ReadFailed when
    // the file cannot be read.
    Page read(int index) const
    {
        // The lock covers only the seek and the read, which share the file's position; the parsing
        // happens outside it.
        QByteArray text;
        {
            std::lock_guard lock(m_mutex);
            // at() throws std::out_of_range for an index outside the ranges, which page() does not
            // catch, so callers keep the index within count().
            const auto [offset, length] = m_ranges.at(static_cast<std::size_t>(index));
            if (!m_file->seek(offset))
                throw ReadFailed{};
            text = m_file->read(length);
            // A short read counts as ReadFailed, the same as a failed seek.
            if (text.size() != length)
                throw ReadFailed{};
        }
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !json.isArray())
            throw Damaged{};
        Page page;
        const QJsonArray items = json.array();
        // Each page is held to the same item limit as the check in load.
        if (items.size() > Document::kMaxLoadItems)
            throw TooLarge{};
        page.items.reserve(static_cast<std::size_t>(items.size()));
        for (const QJsonValue& item : items)
            page.items.push_back(m_version == 1 ? Reader::item(item) : ReaderV2::item(item, m_styles));
        return page;
    }

    // The page, or an empty one when the file no longer reads.
    Page page(int index) const
    {
        // Each of the three read failures gives an empty page. load has read every page once
        // already, so an empty page here means reading failed after loading.
        try {
            return read(index);
        } catch (const Damaged&) {
        } catch (const ReadFailed&) {
        } catch (const TooLarge&) {
        }
        return {};
    }

private:
    std::unique_ptr<QFile> m_file;
    mutable std::mutex m_mutex;
    // Holds the current version until load sets the version found in the file.
    int m_version = Document::kFormatVersion;
    std::vector<std::pair<qint64, qint64>> m_ranges;
    std::vector<Item> m_styles;
};

// --- The pages ------------------------------------------------------------------------

int Document::pageCount() const
{
    return m_stored ? m_stored->count() : static_cast<int>(m_pages.size());
}

// A stored page is read into the caller's scratch and a reference to scratch is returned, so the
// reference lives only as long as scratch; a held page is referenced in m_pages, where at() throws
// for a bad index.
const Page& Document::pageRef(int index, Page& scratch) const
{
    if (m_stored) {
        scratch = m_stored->page(index);
        return scratch;
    }
    return m_pages.at(static_cast<std::size_t>(index));
}

Page Document::page(int index) const
{
    // Checked here, so that an index out of range gives an empty page instead of an exception.
    if (index < 0 || index >= pageCount())
        return {};
    Page scratch;
    return pageRef(index, scratch);
}

const std::vector<Page>& Document::pages() const
{
    // Reads every page into m_pages and drops m_stored, so from then on the document holds its
    // pages and no longer reads the file; a page that fails to read at this point stays empty for
    // good.
    if (m_stored) {
        std::vector<Page> pages;
        for (int p = 0; p < m_stored->count(); ++p)
            pages.push_back(m_stored->page(p));
        m_pages = std::move(pages);
        m_stored.reset();
    }
    return m_pages;
}

bool Document::operator==(const Document& other) const
{
    // The setups and page counts are compared first, then the pages in turn, each side reading
    // into its own scratch so that only one pair of stored pages is held at a time.
    if (m_setup != other.m_setup || pageCount() != other.pageCount())
        return false;
    for (int p = 0; p < pageCount(); ++p) {
        Page mine;
        Page theirs;
        if (pageRef(p, mine) != other.pageRef(p, theirs))
            return false;
    }
    return true;
}

// --- Storage -----------------------------------------------------------------------

void Document::save(const QString& path) const
{
    // First pass: every item gets its style number before any item is written, because the font
    // and style tables come before the pages in the file.
    const int count = pageCount();
    Styles styles;
    for (int p = 0; p < count; ++p) {
        Page scratch;
        for (const Item& item : pageRef(p, scratch).items)
            styles.add(item);
    }

    PrivateSaveFile file(path);
    file.open();
    // The fields are written in a fixed order: format, version, setup, then the fonts and styles
    // through styles.write, then the pages.
    QByteArray data = "{\"format\":\"opx-druck\",\"version\":" + QByteArray::number(kFormatVersion) + ",\"setup\":";
    data += QJsonDocument(setupJson(m_setup)).toJson(QJsonDocument::Compact);
    styles.write(data);
    data += ",\"pages\":[";
    // Written in pieces, so that a long document is not held twice.
    auto flush = [&] {
        if (file.device().write(data) != data.size())
            throw OpxError(err::PathFileAccess, fileError(path));
        data.clear();
    };
    // number counts the items across all pages in the same order as the first pass, so
    // styles.number gives each item its own style.
    std::size_t number = 0;
    for (int p = 0; p < count; ++p) {
        if (p > 0)
            data += ',';
        data += '[';
        Page scratch;
        const std::vector<Item>& items = pageRef(p, scratch).items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0)
                data += ',';
            std::visit(ItemWriter(data, styles.number(number++)), items[i]);
        }
        data += ']';
        // The buffer is written out after a whole page once it holds more than 1 MiB; a page is
        // never split between two writes.
        if (data.size() > 1024 * 1024)
            flush();
    }
    data += "]}";
    flush();
    file.commit();
}

Document Document::load(const QString& path)
{
    // Only a regular file is opened: a pipe would block the opening, a device
    // the reading without end.
    InFile in = openInFile(path, kMaxLoadBytes);
    // A missing file gives FileNotFound; every other problem gives PathFileAccess with the message
    // of openInFile.
    if (!in)
        throw OpxError(in.problem == InFileProblem::Missing ? err::FileNotFound : err::PathFileAccess, in.message);
    const QString unreadable = QStringLiteral("Die Datei '") + path + QStringLiteral("' kann nicht gelesen werden.");
    const QString damaged = QStringLiteral("Das Druckdokument '") + path +
                            QStringLiteral("' ist beschädigt und kann nicht angezeigt werden.");
    const QLocale german(QLocale::German, QLocale::Germany);
    // The limits are formatted with German digit grouping, so 1000 shows as "1.000".
    const QString tooLarge =
        QStringLiteral(
            "Das Druckdokument '%1' ist zu umfangreich (mehr als %2 Seiten, eine "
            "Seite über %3 oder mit mehr als %4 Einträgen) und wird nicht angezeigt.")
            .arg(path, german.toString(kMaxLoadPages), fileSizeText(kMaxLoadPart), german.toString(kMaxLoadItems));
    // The file that is checked here is the one the pages are read from later,
    // even when another is put in its place meanwhile.
    auto stored = std::make_shared<StoredPages>(std::move(in.file));

    // The top is read first, the pages one after the other, each checked and
    // let go again: a loaded document holds where its pages stand, not the pages.
    Top top;
    try {
        // The limits passed here are the part size and the page count that the tooLarge text
        // names; each failure is mapped to the same messages as the reading of the fields below.
        top = scanTop(stored->file(), QStringLiteral("pages"), {kMaxLoadPart, kMaxLoadPages});
    } catch (const Damaged&) {
        throw OpxError(err::InvalidArgument, damaged);
    } catch (const TooLarge&) {
        throw OpxError(err::InvalidArgument, tooLarge);
    } catch (const ReadFailed&) {
        throw OpxError(err::FileNotFound, unreadable);
    }
    const QJsonValue format = top.fields.value(QStringLiteral("format"));
    const QJsonValue versionValue = top.fields.value(QStringLiteral("version"));
    // The format must be exactly the string "opx-druck" and the version a JSON number.
    if (format != QJsonValue(QStringLiteral("opx-druck")) || !versionValue.isDouble())
        throw OpxError(err::InvalidArgument, damaged);
    const double version = versionValue.toDouble();
    // Only 1 and kFormatVersion are accepted; any other number is named in the message through
    // versionText.
    if (version != 1 && version != kFormatVersion)
        throw OpxError(err::InvalidArgument, QStringLiteral("Das Druckdokument '") + path +
                                                 QStringLiteral("' hat ein unbekanntes Format (Version ") +
                                                 versionText(version) + QStringLiteral(")."));
    Document doc;
    // The cast is exact, since version is 1 or kFormatVersion at this point.
    stored->setVersion(static_cast<int>(version));
    try {
        auto field = [&](const char* name) {
            const auto it = top.fields.constFind(QLatin1String(name));
            if (it == top.fields.cend())
                throw Damaged{};
            return *it;
        };
        // A file without the list of pages counts as damaged.
        if (!top.hasList)
            throw Damaged{};
        // The setup is read through Reader in both versions, so all of its fields are required.
        doc.m_setup = Reader::setup(Reader::object(field("setup")));
        // Fonts are read before styles, because text styles refer to fonts by their number in this
        // table.
        if (version == 2) {
            std::vector<Font> fonts;
            for (const QJsonValue& f : Reader::array(field("fonts")))
                fonts.push_back(ReaderV2::font(f));
            std::vector<Item> styles;
            for (const QJsonValue& s : Reader::array(field("styles")))
                styles.push_back(ReaderV2::style(s, fonts));
            stored->setStyles(std::move(styles));
        }
        // Every page is read once and let go, so a page that fails makes the whole load fail
        // instead of showing up empty later.
        stored->setRanges(std::move(top.list));
        for (int p = 0; p < stored->count(); ++p)
            (void)stored->read(p);
    } catch (const Damaged&) {
        throw OpxError(err::InvalidArgument, damaged);
    } catch (const TooLarge&) {
        throw OpxError(err::InvalidArgument, tooLarge);
    } catch (const ReadFailed&) {
        throw OpxError(err::FileNotFound, unreadable);
    }
    // m_stored is set only after every check has passed; a failing load throws without returning a
    // document.
    doc.m_stored = std::move(stored);
    return doc;
}

}  // namespace opx::print
