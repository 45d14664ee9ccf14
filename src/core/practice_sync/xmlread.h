#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <memory>
#include <optional>

namespace opx {

class ErrorLog;
class Prompter;

// A loaded synchronisation document. Loading never expands entities or reads
// another file: a DOCTYPE is skipped, entity references stay in the text as
// written, and character references are decoded only when a node's text is
// taken (see xSelNode). Elements nested deeper than kMaxSyncXmlDepth are
// refused; the parser and every walk over the tree work without recursion.
inline constexpr int kMaxSyncXmlDepth = 100;

class SyncXmlDoc {
public:
    SyncXmlDoc();
    ~SyncXmlDoc();
    SyncXmlDoc(SyncXmlDoc&&) noexcept;
    SyncXmlDoc& operator=(SyncXmlDoc&&) noexcept;

    // The document of bytes; std::nullopt with a German error naming the file
    // (when given) when they are none: no well-formed XML (empty bytes
    // included; the error names line and column), binary data (a NUL or
    // another control character XML does not allow; the error names the
    // line) or elements nested too deep.
    // A UTF-8 byte order mark is dropped and the rest read as UTF-8 when it
    // is valid UTF-8, else as Windows-1252; a UTF-16 or UTF-32 mark or text
    // decides its encoding; a declared "windows-1252", "cp1252",
    // "ISO-8859-1" or "latin1" is read as Windows-1252; other bytes as UTF-8
    // when they are valid UTF-8, else as Windows-1252.
    static std::optional<SyncXmlDoc> load(const QByteArray& bytes, QString* error, const QString& fileName = QString());

    struct Impl;
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// A node's text is the text and CDATA of the node and all its descendants
// (an attribute: its value), without leading and trailing white space.
//
// xSelNode: the text of the last node matching the XPath expression, decoded
// in three passes: the five predefined entities ("&amp;#233;" becomes
// "&#233;", "&amp;amp;" stays "&amp;"), then the references of the table of
// fncTransHTMLChar, then the other numeric references, decimal or hex, to
// their characters. A reference to a character XML does not allow (&#0;,
// control characters, surrogates, beyond U+10FFFF) stays as written; other
// entity references stay as written. CDATA is translated by the table only.
// Empty when none matches or the path is no XPath node-set expression.
QString xSelNode(const SyncXmlDoc& doc, const QString& path);
// The text of the first node matching as XML reads it: entities and character
// references decoded, the table not applied; empty when none.
QString fncXMLXPath(const SyncXmlDoc& doc, const QString& path);
// True when at least one node matches; false for a path that is no XPath.
bool xNodeExists(const SyncXmlDoc& doc, const QString& path);

// The decimal character references of the table ("&#160;" to "&#255;" and
// some of the Windows-1252 extras) replaced by plain text everywhere in the
// text; any other reference stays.
QString fncTransHTMLChar(const QString& text);

// The value conversions of the eye-value texts: "." is the decimal point read,
// "," the one written, whatever the locale. A text that is no number (only a
// sign, digits and one "." are) gives an empty value and an entry in the
// error log under source. xc03 writes sign and two decimals (0 as +0,00),
// xc04 two decimals ("**.**" reads as 0; a negative value keeps its minus),
// xc05 the whole number at the start with at least three digits, xVisus the
// trimmed text with "'" replaced by "´". A blank text gives "0".
QString xc03(ErrorLog& log, const QString& source, const QString& text);  // signed
QString xc04(ErrorLog& log, const QString& source, const QString& text);  // addition
QString xc05(const QString& text);                                        // axis
QString xVisus(const QString& text);                                      // visus

// The value texts of one block for the right and the left eye. An eye whose
// element is missing has an empty text; a missing or empty value leaves its
// place after the label empty. Values are the first matching nodes.
struct EyeTexts {
    QString right;
    QString left;
};
EyeTexts xSyncGlasses(ErrorLog& log, const SyncXmlDoc& doc);
EyeTexts xSyncObjRefraction(ErrorLog& log, const SyncXmlDoc& doc);
EyeTexts xSyncSubjRefraction(ErrorLog& log, const SyncXmlDoc& doc);
EyeTexts xSyncKeratometry(ErrorLog& log, const SyncXmlDoc& doc);
EyeTexts xSyncEccentricity(ErrorLog& log, const SyncXmlDoc& doc);

// fncGebDatToDC10: the birth date of date digits ("ddmmyy", "ddmmyyyy", dots
// removed) as DC10, the month as read (13 to 15 kept, 60 read as 12); empty
// with invalid set on every refusal, with the warning of the refusal titled
// "Eingabefehler" through the prompter. A blank text gives an empty result
// without warning and without invalid.
QString fncGebDatToDC10(Prompter& prompter, const QDate& today, const QString& digits, bool& invalid);
// fncDC10toDate1: the date of a DC10 text; 29 February becomes the last day of
// February of its year, a month of 13 or more 1 January. std::nullopt for a
// blank or unreadable text.
std::optional<QDate> fncDC10toDate1(const QString& dc10);

}  // namespace opx
