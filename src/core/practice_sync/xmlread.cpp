/*
 * Parses sync XML files and turns their values into the texts the sync stores. SyncXmlDoc::load
 * decodes the bytes, rejects control characters, re-encodes the text to UTF-8 and parses that
 * buffer in place with pugixml. It refuses documents that are malformed or nested too deep,
 * keeping buffer and tree together in Impl. xSelNode, fncXMLXPath and xNodeExists query the tree
 * by XPath; the first two differ in which match they read and how they decode character
 * references. The xc formatters and xVisus format measurement values, the xSync functions build
 * per-eye texts from them, and fncGebDatToDC10 and fncDC10toDate1 convert birth-date texts.
 */
#include "core/practice_sync/xmlread.h"

#include "core/common/codepage.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/practice_sync/sync.h"
#include "core/practice_sync/syncshared.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <array>
#include <cmath>

namespace opx {

using syncdetail::binaryRefusal;
using syncdetail::theSyncFile;

// Held behind a unique pointer, so moving a SyncXmlDoc never relocates text, whose bytes the
// parsed tree keeps pointing into.
struct SyncXmlDoc::Impl {
    QByteArray text;  // the document as UTF-8, which the parser's nodes point into
    pugi::xml_document doc;
};

SyncXmlDoc::SyncXmlDoc() : m_impl(std::make_unique<Impl>()) {}
SyncXmlDoc::~SyncXmlDoc() = default;
SyncXmlDoc::SyncXmlDoc(SyncXmlDoc&&) noexcept = default;
SyncXmlDoc& SyncXmlDoc::operator=(SyncXmlDoc&&) noexcept = default;

namespace {

// ---- encoding -----------------------------------------------------------

bool isCp1252Name(const QString& name)
{
    // Latin-1 names count as Windows-1252 as well; comparison is case-insensitive after trimming.
    static const QStringList names = {QStringLiteral("windows-1252"), QStringLiteral("cp1252"),
                                      QStringLiteral("iso-8859-1"), QStringLiteral("latin1")};
    return names.contains(name.trimmed(), Qt::CaseInsensitive);
}

// The encoding named by the XML declaration at the start of ASCII-compatible
// bytes; empty when there is none.
QString declaredEncoding(const QByteArray& bytes)
{
    // Only a declaration at the very first byte, closed within the first 1024 bytes, counts.
    // Leading white space or a byte order mark means no declared encoding.
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > 1024)
        return {};
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(bytes.left(end)));
    return m.hasMatch() ? m.captured(1) : QString();
}

// The document's characters. A byte order mark or the UTF-16/32 pattern of
// "<" decides first; then a declared Windows-1252 or Latin-1; then valid
// UTF-8; bytes that are no valid UTF-8 are the ANSI code page practice systems
// write, whatever the declaration claims.
QString decodeDocument(const QByteArray& bytes)
{
    // With a UTF-8 mark, text that is no valid UTF-8 is still the ANSI code
    // page; the mark alone does not make it UTF-8.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeSyncText(bytes);
    // Told that the document starts with "<", encodingForData recognises UTF-16 and UTF-32 by mark
    // or by that character's zero-byte pattern. ASCII-compatible bytes without a mark fall through
    // to the checks below.
    if (const std::optional<QStringConverter::Encoding> enc = QStringConverter::encodingForData(bytes, u'<')) {
        QStringDecoder decoder(*enc);
        return decoder.decode(bytes);
    }
    if (isCp1252Name(declaredEncoding(bytes)))
        return fromCp1252(bytes);
    // Strict UTF-8 comes first. Any invalid sequence sets hasError, and then the whole file is
    // read as Windows-1252 rather than keeping replacement characters.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return fromCp1252(bytes);
    return text;
}

// ---- parse errors -------------------------------------------------------

QString statusText(pugi::xml_parse_status status)
{
    // A German message for each pugixml parse status. Statuses without their own case get the
    // general one.
    switch (status) {
        case pugi::status_no_document_element:
            return QStringLiteral("Es fehlt das Wurzelelement.");
        case pugi::status_unrecognized_tag:
            return QStringLiteral("Unbekanntes oder unvollständiges Tag.");
        case pugi::status_bad_pi:
        case pugi::status_bad_comment:
        case pugi::status_bad_cdata:
        case pugi::status_bad_doctype:
            return QStringLiteral("Fehlerhafte Anweisung, Kommentar, CDATA- oder DOCTYPE-Abschnitt.");
        case pugi::status_bad_pcdata:
            return QStringLiteral("Fehlerhafter Text.");
        case pugi::status_bad_start_element:
            return QStringLiteral("Fehlerhaftes Start-Tag.");
        case pugi::status_bad_attribute:
            return QStringLiteral("Fehlerhaftes Attribut.");
        case pugi::status_bad_end_element:
            return QStringLiteral("Fehlerhaftes End-Tag.");
        case pugi::status_end_element_mismatch:
            return QStringLiteral("Das End-Tag passt nicht zum Start-Tag.");
        case pugi::status_append_invalid_root:
            return QStringLiteral("Ungültiges Wurzelelement.");
        case pugi::status_out_of_memory:
            return QStringLiteral("Nicht genügend Speicher.");
        default:
            return QStringLiteral("Das Dokument kann nicht gelesen werden.");
    }
}

QString notWellFormed(const QString& fileName, const QByteArray& utf8, qsizetype offset, const QString& what)
{
    offset = std::clamp<qsizetype>(offset, 0, utf8.size());
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset; ++i) {
        const char c = utf8.at(i);
        if (c == '\n' || (c == '\r' && (i + 1 >= utf8.size() || utf8.at(i + 1) != '\n'))) {
            ++line;
            lineStart = i + 1;
        }
    }
    const qsizetype column = QString::fromUtf8(utf8.mid(lineStart, offset - lineStart)).size() + 1;
    return theSyncFile(fileName) + QStringLiteral(" ist kein gültiges XML (Zeile %1, Spalte %2): %3")
                                       .arg(QString::number(line), QString::number(column), what);
}

// ---- references ---------------------------------------------------------

bool isXmlChar(char32_t c)
{
    // XML's Char production: tab, line feed, carriage return and the ranges that leave out the
    // surrogates and the two top non-characters of the Basic Multilingual Plane.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The number of a character reference "&#123;" or "&#x7B;" at text[i] and the
// reference's length; std::nullopt when there is none or it is too large.
struct Reference {
    char32_t code = 0;
    qsizetype length = 0;
    // hex marks the "&#x" form and leadingZero a first digit of 0; fncTransHTMLChar leaves both
    // kinds to the decoders.
    bool hex = false;
    bool leadingZero = false;
};
std::optional<Reference> numericReference(QStringView text, qsizetype i)
{
    // At least four characters must follow from i: "&#", a digit and ";". Only a lowercase x
    // starts a hex reference, so "&#X41;" yields none.
    if (i + 3 >= text.size() || text[i] != u'&' || text[i + 1] != u'#')
        return std::nullopt;
    Reference r;
    qsizetype j = i + 2;
    if (text[j] == u'x') {
        r.hex = true;
        ++j;
    }
    const qsizetype first = j;
    char32_t value = 0;
    // At most ten digits are read, and the value is checked after each one, so an overlong run
    // yields nothing rather than wrapping. "&#65;" gives code 65 and length 5. "&#x0041;" gives
    // code 65 and length 8, with hex and leadingZero set.
    for (; j < text.size() && j - first < 10; ++j) {
        const char16_t c = text[j].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (r.hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (r.hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        value = value * (r.hex ? 16 : 10) + static_cast<char32_t>(digit);
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    if (j == first || j >= text.size() || text[j] != u';')
        return std::nullopt;
    r.code = value;
    r.length = j + 1 - i;
    r.leadingZero = text[first] == u'0';
    return r;
}

void appendCode(QString& out, char32_t code)
{
    // fromUcs4 produces a surrogate pair for codes above the Basic Multilingual Plane.
    const char32_t c[1] = {code};
    out += QString::fromUcs4(c, 1);
}

// The five predefined entities and, with numeric, the character references
// whose character XML allows; everything else stays as written.
QString decodeEntities(QStringView text, bool numeric)
{
    static const std::array<std::pair<QLatin1StringView, QChar>, 5> predefined = {{
        {QLatin1StringView("&amp;"), u'&'},
        {QLatin1StringView("&lt;"), u'<'},
        {QLatin1StringView("&gt;"), u'>'},
        {QLatin1StringView("&quot;"), u'"'},
        {QLatin1StringView("&apos;"), u'\''},
    }};
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, amp - i);
        i = amp;
        bool done = false;
        // Predefined names are tried before numeric references. An unmatched "&" is copied, and
        // scanning resumes right after it, so "&foo;" stays as written.
        for (const auto& [name, ch] : predefined) {
            if (text.mid(i).startsWith(name)) {
                out += ch;
                i += name.size();
                done = true;
                break;
            }
        }
        if (!done && numeric) {
            // A reference to a disallowed code, such as 0 or a surrogate, is kept as literal text.
            if (const std::optional<Reference> r = numericReference(text, i); r && isXmlChar(r->code)) {
                appendCode(out, r->code);
                i += r->length;
                done = true;
            }
        }
        if (!done) {
            out += u'&';
            ++i;
        }
    }
    return out;
}

// The numeric character references that remain, XML's allowed characters only.
QString decodeNumeric(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // This is the same loop as decodeEntities, limited to numeric references. It runs after
        // fncTransHTMLChar, so it decodes what the table left, hex and leading-zero forms
        // included.
        const qsizetype amp = text.indexOf(u"&#", i);
        if (amp < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, amp - i);
        i = amp;
        if (const std::optional<Reference> r = numericReference(text, i); r && isXmlChar(r->code)) {
            appendCode(out, r->code);
            i += r->length;
        } else {
            out += u'&';
            ++i;
        }
    }
    return out;
}

const char* transText(char32_t code)
{
    // The 96-entry table covers codes 160 to 255, indexed by code minus 160, and the switch covers
    // some higher codes. nullptr leaves a reference untouched, while an empty entry removes it.
    static const std::array<const char*, 96> latin1 = {
        // 160 - 175
        " ", "!", "c", "GBP", "*", "JPY", "|", "S", "\"", "(c)", "a", "\"", "-", "", "(R)", "-",
        // 176 - 191
        "\xc2\xb0", "+-", "2", "3", "'", "my", "P", ".", ",", "1", "o", "\"", "1/4", "1/2", "3/4", "?",
        // 192 - 207
        "A", "A", "A", "A", "\xc3\x84", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
        // 208 - 223
        "D", "N", "O", "O", "O", "O", "\xc3\x96", "X", "0", "U", "U", "U", "\xc3\x9c", "Y", "b", "\xc3\x9f",
        // 224 - 239
        "a", "a", "a", "a", "\xc3\xa4", "a", "a", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        // 240 - 255
        "d", "n", "o", "o", "o", "o", "\xc3\xb6", "/", "0", "u", "u", "u", "\xc3\xbc", "y", "b", "y"};
    if (code >= 160 && code <= 255)
        return latin1[code - 160];
    switch (code) {
        case 338:
            return "OE";
        case 339:
            return "oe";
        case 352:
            return "S";
        case 353:
            return "s";
        case 376:
            return "Y";
        case 402:
            return "f";
        case 8211:
            return "-";
        case 8212:
            return "--";
        case 8216:
        case 8217:
        case 8218:
            return "'";
        case 8220:
        case 8221:
        case 8222:
            return "\"";
        case 8224:
            return "t";
        case 8225:
            return "|";
        case 8226:
            return "-";
        case 8230:
            return "...";
        case 8240:
            return "o/oo";
        case 8364:
            return "EUR";
        case 8482:
            return "TM";
        default:
            return nullptr;
    }
}

// ---- node text ----------------------------------------------------------

enum class TextRule {
    Translated,  // entities, then the table, then other character references
    Plain,       // entities and character references, as XML reads them
};

QString segmentText(const char* raw, bool cdata, TextRule rule)
{
    // CDATA holds no entities, so it gets at most the table translation. In the translated rule,
    // entities are decoded first without numeric references, so that fncTransHTMLChar still sees
    // every "&#...;".
    const QString text = QString::fromUtf8(raw);
    if (cdata)
        return rule == TextRule::Translated ? fncTransHTMLChar(text) : text;
    if (rule == TextRule::Plain)
        return decodeEntities(text, true);
    return decodeNumeric(fncTransHTMLChar(decodeEntities(text, false)));
}

bool isXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

QString trimXml(const QString& s)
{
    // Only the four XML white-space characters are stripped; QString::trimmed would also remove
    // other Unicode spaces that references can produce.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isXmlSpace(s[begin]))
        ++begin;
    while (end > begin && isXmlSpace(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

// The text of a node: an attribute's value, or the text and CDATA sections of
// the node and all its descendants in document order, walked without
// recursion; leading and trailing white space removed.
QString nodeText(const pugi::xpath_node& xn, TextRule rule)
{
    // An attribute match is read from its value alone, with the same decoding as text.
    if (xn.attribute())
        return trimXml(segmentText(xn.attribute().value(), false, rule));
    const pugi::xml_node start = xn.node();
    QString out;
    pugi::xml_node n = start;
    // Pre-order walk: descend to the first child, or else climb until a next sibling exists,
    // stopping once the climb reaches start. Text of nested elements joins without separators, so
    // <a>x<b>y</b>z</a> gives "xyz".
    while (n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            out += segmentText(n.value(), n.type() == pugi::node_cdata, rule);
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != start && !n.next_sibling())
            n = n.parent();
        if (!n || n == start)
            break;
        n = n.next_sibling();
    }
    return trimXml(out);
}

// The nodes matching path in document order; none for an invalid expression
// or a failed evaluation.
pugi::xpath_node_set selectNodes(const SyncXmlDoc& doc, const QString& path)
{
    try {
        const QByteArray expr = path.toUtf8();
        pugi::xpath_query query(expr.constData());
        // A syntax error arrives as a pugixml exception or as a false query state, depending on
        // how pugixml is built. Both give an empty set, as does a query that returns a number,
        // string or boolean.
        if (!query || query.return_type() != pugi::xpath_type_node_set)
            return {};
        pugi::xpath_node_set nodes = query.evaluate_node_set(doc.impl().doc);
        // Sorting puts the set in document order, which callers rely on when they pick the first
        // or last match.
        nodes.sort();
        return nodes;
    } catch (...) {
        return {};
    }
}

// ---- numbers ------------------------------------------------------------

// A decimal number with "." as decimal point: optional sign, digits, an
// optional fraction; nothing else.
std::optional<double> readNumber(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString twoDecimals(double v)
{
    // Only the magnitude is formatted, with a comma; callers add the sign. Example: -2.5 gives
    // "2,50".
    QString s = QString::number(std::fabs(v), 'f', 2);
    s.replace(u'.', u',');
    return s;
}

void reportNoNumber(ErrorLog& log, const QString& source, const QString& text)
{
    // Logs a type-mismatch description; a text longer than 40 characters is cut to 40 plus "...".
    const QString shown = text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
    log.fncErr(
        source,
        OpxError(err::TypeMismatch, QStringLiteral("Typen unverträglich: keine Zahl '%1'").arg(shown)).description());
}

// ---- value texts --------------------------------------------------------

const QString kXc03 = QStringLiteral("modSync/xc03");
// Sources under which xc03 and xc04 log texts that are no number.
const QString kXc04 = QStringLiteral("modSync/xc04");

// Reads one eye's values. raw addresses //block/eye/element, and common addresses //block/element,
// shared by both eyes. Both go through fncXMLXPath, so they take the first match with plain XML
// decoding, not the translation table. A missing element yields an empty text here, whereas xc03
// to xc05 alone would return "0".
struct EyeReader {
    ErrorLog& log;
    const SyncXmlDoc& doc;
    QString block;
    QString eye;

    QString raw(const QString& element) const
    {
        return fncXMLXPath(doc, QStringLiteral("//") + block + u'/' + eye + u'/' + element);
    }
    QString common(const QString& element) const
    {
        return fncXMLXPath(doc, QStringLiteral("//") + block + u'/' + element);
    }
    // A missing or empty element leaves its value empty.
    QString signedValue(const QString& element) const
    {
        const QString t = raw(element);
        return t.isEmpty() ? t : xc03(log, kXc03, t);
    }
    QString addition(const QString& element) const
    {
        const QString t = raw(element);
        return t.isEmpty() ? t : xc04(log, kXc04, t);
    }
    QString axis(const QString& element) const
    {
        const QString t = raw(element);
        return t.isEmpty() ? t : xc05(t);
    }
    static QString visus(const QString& t) { return t.isEmpty() ? t : xVisus(t); }
};

template <typename F>
EyeTexts buildEyes(ErrorLog& log, const SyncXmlDoc& doc, const QString& block, const QString& source, F&& eyeText)
{
    // An eye's text is built only when //block/R or //block/L exists; otherwise that side stays
    // empty. The reading runs inside guarded with source and an empty EyeTexts.
    return guarded(log, source, EyeTexts{}, [&] {
        EyeTexts texts;
        for (const auto& [eye, target] :
             {std::pair{QStringLiteral("R"), &texts.right}, std::pair{QStringLiteral("L"), &texts.left}}) {
            if (xNodeExists(doc, QStringLiteral("//") + block + u'/' + eye))
                *target = eyeText(EyeReader{log, doc, block, eye});
        }
        return texts;
    });
}

EyeTexts refraction(ErrorLog& log, const SyncXmlDoc& doc, const QString& block, const QString& source)
{
    return buildEyes(log, doc, block, source, [](const EyeReader& r) {
        // Example: Sphere "1.25", Cylinder "-0.5", Axis "90" and Addition "2" start the text with
        // "Sph:+1,25|Zyl:-0,50|Axe:090|Add:2,00". Both eyes then carry the block's binocular
        // VisBinFar and VisBinNear.
        return QStringLiteral("Sph:") + r.signedValue(QStringLiteral("Sphere")) + QStringLiteral("|Zyl:") +
               r.signedValue(QStringLiteral("Cylinder")) + QStringLiteral("|Axe:") + r.axis(QStringLiteral("Axis")) +
               QStringLiteral("|Add:") + r.addition(QStringLiteral("Addition")) + QStringLiteral("|VisF:") +
               EyeReader::visus(r.raw(QStringLiteral("VisFar"))) + QStringLiteral("|VisN:") +
               EyeReader::visus(r.raw(QStringLiteral("VisNear"))) + QStringLiteral("|VisBF:") +
               EyeReader::visus(r.common(QStringLiteral("VisBinFar"))) + QStringLiteral("|VisBN:") +
               EyeReader::visus(r.common(QStringLiteral("VisBinNear")));
    });
}

// True when an element lies more than limit elements deep (the root element
// is at depth 1); the walk stops at the first.
bool depthBeyond(const pugi::xml_document& doc, int limit)
{
    // The same pre-order walk as nodeText, with a depth counter. The climb ends when it passes the
    // document node, which has no parent. Only elements are tested: with limit 2,
    // <a><b><c/></b></a> is refused at c, depth 3.
    pugi::xml_node n = doc.first_child();
    int depth = 1;
    while (n) {
        if (n.type() == pugi::node_element && depth > limit)
            return true;
        if (n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n)
            n = n.next_sibling();
    }
    return false;
}

bool allDigits(QStringView s)
{
    // ASCII digits only, and an empty view is false.
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

}  // namespace

std::optional<SyncXmlDoc> SyncXmlDoc::load(const QByteArray& bytes, QString* error, const QString& fileName)
{
    // error is optional: a refusal sets it and success clears it.
    auto refuse = [&](const QString& why) -> std::optional<SyncXmlDoc> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    SyncXmlDoc result;
    QByteArray& utf8 = result.m_impl->text;
    {
        const QString text = decodeDocument(bytes);
        // XML allows no NUL and no other control character than tab and line
        // end; the parser would stop at a NUL.
        if (QString binary = binaryRefusal(fileName, text); !binary.isEmpty())
            return refuse(binary);
        // From here the UTF-8 copy is the text the parser reads and the tree references; the
        // decoded QString goes out of scope with the block.
        utf8 = text.toUtf8();
    }
    try {
        // No entity decoding and no DOCTYPE node: references stay in the text
        // for the program's own table, entities declared in a DTD are never
        // expanded and no external entity is ever read. The parser keeps no
        // stack of its own and parses the text in place.
        const unsigned options = pugi::parse_cdata | pugi::parse_eol;
        pugi::xml_document& doc = result.m_impl->doc;
        const pugi::xml_parse_result r =
            doc.load_buffer_inplace(utf8.data(), static_cast<size_t>(utf8.size()), options, pugi::encoding_utf8);
        if (!r) {
            // The parser changed the text it read; the position is counted
            // in the text as it was.
            return refuse(notWellFormed(fileName, decodeDocument(bytes).toUtf8(), static_cast<qsizetype>(r.offset),
                                        statusText(r.status)));
        }
        // Depth is checked after a successful parse, with the root element at depth 1 against
        // kMaxSyncXmlDepth.
        if (depthBeyond(doc, kMaxSyncXmlDepth))
            return refuse(theSyncFile(fileName) +
                          QStringLiteral(" ist tiefer als %1 Ebenen verschachtelt und wird nicht gelesen.")
                              .arg(kMaxSyncXmlDepth));
        if (error)
            error->clear();
        return result;
    } catch (const std::bad_alloc&) {
        return refuse(notWellFormed(fileName, QByteArray(), 0, statusText(pugi::status_out_of_memory)));
    }
}

QString xSelNode(const SyncXmlDoc& doc, const QString& path)
{
    const pugi::xpath_node_set nodes = selectNodes(doc, path);
    if (nodes.empty())
        return {};
    // The last match is read with the translating rule, so for a repeated element its final
    // occurrence wins.
    return nodeText(nodes[nodes.size() - 1], TextRule::Translated);
}

QString fncXMLXPath(const SyncXmlDoc& doc, const QString& path)
{
    const pugi::xpath_node_set nodes = selectNodes(doc, path);
    if (nodes.empty())
        return {};
    // The first match is read with plain XML decoding of entities and references.
    return nodeText(nodes[0], TextRule::Plain);
}

bool xNodeExists(const SyncXmlDoc& doc, const QString& path)
{
    return !selectNodes(doc, path).empty();
}

// Replaces decimal references without a leading zero that transText knows. Hex, leading-zero,
// unknown and malformed references keep their "&", and the scan moves on by one character.
// Example: "&#8364;" becomes the table's text, while "&#x20AC;" and "&#08364;" stay as written.
QString fncTransHTMLChar(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u"&#", i);
        if (amp < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, amp - i);
        i = amp;
        const std::optional<Reference> r = numericReference(text, i);
        const char* plain = (r && !r->hex && !r->leadingZero) ? transText(r->code) : nullptr;
        if (plain) {
            out += QString::fromUtf8(plain);
            i += r->length;
        } else {
            out += u'&';
            ++i;
        }
    }
    return out;
}

QString xc03(ErrorLog& log, const QString& source, const QString& text)
{
    // A blank text gives "0". A number gives its sign and two decimals with a comma, and a value
    // that rounds to zero is "+0,00" even when negative. Examples: "1.5" gives "+1,50" and
    // "-0.001" gives "+0,00". "1,5" is no number, so it is logged and yields an empty text.
    if (text.trimmed().isEmpty())
        return QStringLiteral("0");
    const std::optional<double> v = readNumber(text);
    if (!v) {
        reportNoNumber(log, source, text);
        return {};
    }
    const QString digits = twoDecimals(*v);
    const bool negative = *v < 0 && digits != QLatin1String("0,00");
    return (negative ? QStringLiteral("-") : QStringLiteral("+")) + digits;
}

QString xc04(ErrorLog& log, const QString& source, const QString& text)
{
    const QString t = text.trimmed();
    // "**.**" counts as blank and gives "0". Examples: "2.5" gives "2,50" and "-0.75" gives
    // "-0,75".
    if (t.isEmpty() || t == QLatin1String("**.**"))
        return QStringLiteral("0");
    const std::optional<double> v = readNumber(t);
    if (!v) {
        reportNoNumber(log, source, text);
        return {};
    }
    const QString digits = twoDecimals(*v);
    // No "+" is added; a negative value keeps its minus.
    return (*v < 0 && digits != QLatin1String("0,00") ? QStringLiteral("-") : QString()) + digits;
}

QString xc05(const QString& text)
{
    // Examples: "+007" gives "007" and "-45" gives "-045". "180.5" gives "180", "abc" and "0" give
    // "000", and "1234" stays "1234" because rightJustified does not cut.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("0");
    // The whole number at the start: an optional sign and the digits that
    // follow it; none reads as 0.
    qsizetype i = 0;
    QString sign;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-')
            sign = QStringLiteral("-");
        ++i;
    }
    qsizetype j = i;
    while (j < t.size() && t[j] >= u'0' && t[j] <= u'9')
        ++j;
    QString digits = t.mid(i, j - i);
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    if (digits.isEmpty() || digits == QLatin1String("0"))
        return QStringLiteral("000");
    return sign + digits.rightJustified(3, u'0');
}

QString xVisus(const QString& text)
{
    QString t = text.trimmed();
    // Each apostrophe becomes U+00B4, the acute accent.
    t.replace(u'\'', QChar(0x00B4));
    return t;
}

EyeTexts xSyncGlasses(ErrorLog& log, const SyncXmlDoc& doc)
{
    // Uses the same signed, axis and addition formatting as the refraction texts, without visus
    // values.
    return buildEyes(
        log, doc, QStringLiteral("Glasses"), QStringLiteral("modSync/xSyncGlasses"), [](const EyeReader& r) {
            return QStringLiteral("Sph:") + r.signedValue(QStringLiteral("Sphere")) + QStringLiteral("|Zyl:") +
                   r.signedValue(QStringLiteral("Cylinder")) + QStringLiteral("|Axe:") +
                   r.axis(QStringLiteral("Axis")) + QStringLiteral("|Add: ") + r.addition(QStringLiteral("Addition"));
        });
}

EyeTexts xSyncObjRefraction(ErrorLog& log, const SyncXmlDoc& doc)
{
    return refraction(log, doc, QStringLiteral("ObjectiveRefraction"), QStringLiteral("modSync/xSyncObjRefraction"));
}

EyeTexts xSyncSubjRefraction(ErrorLog& log, const SyncXmlDoc& doc)
{
    return refraction(log, doc, QStringLiteral("SubjectiveRefraction"), QStringLiteral("modSync/xSyncSubjRefraction"));
}

EyeTexts xSyncKeratometry(ErrorLog& log, const SyncXmlDoc& doc)
{
    // Paths lie below the eye, such as //Keratometry/R/R1/Radius. The axes use xc05 and everything
    // else uses xc03, so radii carry a sign as well.
    return buildEyes(log, doc, QStringLiteral("Keratometry"), QStringLiteral("modSync/xSyncKeratometry"),
                     [](const EyeReader& r) {
                         return QStringLiteral("R1:") + r.signedValue(QStringLiteral("R1/Radius")) +
                                QStringLiteral("|R1Dpt:") + r.signedValue(QStringLiteral("R1/Power")) +
                                QStringLiteral("|R1Axe:") + r.axis(QStringLiteral("R1/Axis")) + QStringLiteral("|R2:") +
                                r.signedValue(QStringLiteral("R2/Radius")) + QStringLiteral("|R2Dpt:") +
                                r.signedValue(QStringLiteral("R2/Power")) + QStringLiteral("|R2Axe:") +
                                r.axis(QStringLiteral("R2/Axis")) + QStringLiteral("|AvgR:") +
                                r.signedValue(QStringLiteral("Average/Radius")) + QStringLiteral("|AvgDpt:") +
                                r.signedValue(QStringLiteral("Average/Power")) + QStringLiteral("|Cyl:") +
                                r.signedValue(QStringLiteral("Cylinder/Power")) + QStringLiteral("|Axe:") +
                                r.axis(QStringLiteral("Cylinder/Axis"));
                     });
}

EyeTexts xSyncEccentricity(ErrorLog& log, const SyncXmlDoc& doc)
{
    return buildEyes(
        log, doc, QStringLiteral("Eccentricity"), QStringLiteral("modSync/xSyncEccentricity"), [](const EyeReader& r) {
            // Every distance is formatted by xc03 with a sign, and the single axis by xc05.
            return QStringLiteral("Sup:") + r.signedValue(QStringLiteral("Superior")) + QStringLiteral("|Nas:") +
                   r.signedValue(QStringLiteral("Nasal")) + QStringLiteral("|Temp:") +
                   r.signedValue(QStringLiteral("Temporal")) + QStringLiteral("|Inf:") +
                   r.signedValue(QStringLiteral("Inferior")) + QStringLiteral("|ExH:") +
                   r.signedValue(QStringLiteral("Horizontal")) + QStringLiteral("|ExV:") +
                   r.signedValue(QStringLiteral("Vertical")) + QStringLiteral("|ExG:") +
                   r.signedValue(QStringLiteral("Medium")) + QStringLiteral("|Axe:") + r.axis(QStringLiteral("Axis"));
        });
}

QString fncGebDatToDC10(Prompter& prompter, const QDate& today, const QString& digits, bool& invalid)
{
    // Blank input returns an empty text with invalid false and no warning.
    invalid = false;
    if (digits.trimmed().isEmpty())
        return {};
    const QString title = QStringLiteral("Eingabefehler");
    auto refuse = [&](const QString& text) {
        if (!text.isEmpty())
            prompter.warning(title, text);
        invalid = true;
        return QString();
    };
    const QString invalidText = QStringLiteral("Das eingegebene Datum '") + digits + QStringLiteral("' ist ungültig!");

    // Dots are removed anywhere, so "01.02.85" and "010285" read the same. Exactly six or eight
    // ASCII digits must remain.
    QString s = digits;
    s.remove(u'.');
    if ((s.size() != 6 && s.size() != 8) || !allDigits(s))
        return refuse(invalidText);
    const QString dayText = s.left(2);
    QString monthText = s.mid(2, 2);
    int year = 0;
    if (s.size() == 6) {
        const int yy = s.mid(4, 2).toInt();
        // Example: yy 85 above the current two-digit year gives 1985, while yy at or below it
        // gives 20yy.
        year = yy <= today.year() % 100 ? 2000 + yy : 1900 + yy;
    } else {
        year = s.mid(4, 4).toInt();
    }
    int month = monthText.toInt();
    // Month 60 is read as 12. Months 13 to 15 stay in the result text but are checked against
    // December, and anything above 15 is refused.
    if (month == 60) {
        month = 12;
        monthText = QStringLiteral("12");
    }
    if (month > 15)
        return refuse(invalidText);
    const int checkMonth = month >= 13 ? 12 : month;
    const QDate date(year, checkMonth, dayText.toInt());
    if (!date.isValid())
        return refuse(invalidText);
    // The age check compares years only, so a date more than 120 calendar years back is refused
    // whatever its day.
    if (date > today)
        return refuse(QStringLiteral("Das Datum liegt in der Zukunft!"));
    if (today.year() - date.year() > 120)
        return refuse(QStringLiteral("Das Datum ist unwahrscheinlich!"));
    // The result is "dd.mm.yyyy" with day and month as entered, such as "dd.13.1985" for month 13.
    return dayText + u'.' + monthText + u'.' + QString::number(year).rightJustified(4, u'0');
}

std::optional<QDate> fncDC10toDate1(const QString& dc10)
{
    // The text must be exactly "dd.mm.yyyy" after trimming, with digits only in each part.
    const QString t = dc10.trimmed();
    if (t.size() != 10 || t[2] != u'.' || t[5] != u'.')
        return std::nullopt;
    const QStringView dayText = QStringView(t).mid(0, 2);
    const QStringView monthText = QStringView(t).mid(3, 2);
    const QStringView yearText = QStringView(t).mid(6, 4);
    if (!allDigits(dayText) || !allDigits(monthText) || !allDigits(yearText))
        return std::nullopt;
    int day = dayText.toInt();
    const int month = monthText.toInt();
    const int year = yearText.toInt();
    // Day 29 of February becomes the last day of that year's February, so a non-leap year reads
    // 28.
    if (day == 29 && month == 2)
        day = QDate(year, 2, 1).daysInMonth();
    // A month of 13 or more gives 1 January of the year. Month 00 or an impossible day gives
    // nothing.
    const QDate date = month >= 13 ? QDate(year, 1, 1) : QDate(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

}  // namespace opx
