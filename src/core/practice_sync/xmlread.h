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
// another file; references stay in the text and are translated by
// fncTransHTMLChar.
class SyncXmlDoc {
public:
    SyncXmlDoc();
    ~SyncXmlDoc();
    SyncXmlDoc(SyncXmlDoc&&) noexcept;
    SyncXmlDoc& operator=(SyncXmlDoc&&) noexcept;

    // The document of bytes; std::nullopt with a German error (naming the line
    // where it can) when they are no well-formed XML.
    static std::optional<SyncXmlDoc> load(const QByteArray& bytes, QString* error);

    struct Impl;
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// The text of the last node matching the XPath expression, character
// references translated; empty when none matches or the path is no XPath.
QString xSelNode(const SyncXmlDoc& doc, const QString& path);
// The text of the first node matching, untranslated; empty when none.
QString fncXMLXPath(const SyncXmlDoc& doc, const QString& path);
// True when at least one node matches.
bool xNodeExists(const SyncXmlDoc& doc, const QString& path);

// The numeric character references of the table replaced by plain text.
QString fncTransHTMLChar(const QString& text);

// The value conversions of the eye-value texts. A text that is no number
// gives an empty value and an entry in the error log (under source).
QString xc03(ErrorLog& log, const QString& source, const QString& text);  // signed
QString xc04(ErrorLog& log, const QString& source, const QString& text);  // addition
QString xc05(const QString& text);                                        // axis
QString xVisus(const QString& text);                                      // visus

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
// removed) as DC10, the month as read (13 to 15 kept); empty with invalid set
// on every refusal, with the warnings of the refusal through the prompter.
QString fncGebDatToDC10(Prompter& prompter, const QDate& today, const QString& digits, bool& invalid);
// fncDC10toDate1: the date of a DC10 text; 29 February becomes the last day of
// February of its year, a month of 13 or more 1 January. std::nullopt for a
// blank or unreadable text.
std::optional<QDate> fncDC10toDate1(const QString& dc10);

}  // namespace opx
