#include "core/common/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <stdexcept>

namespace opx {

namespace {

constexpr const char* kCodePage = "windows-1252";

// Windows-1252 agrees with Latin-1 except for 0x80-0x9F.
bool latin1Printable(char16_t u)
{
    return u < 0x80 || (u >= 0xA0 && u <= 0xFF);
}

// True when the code page has the BMP character: Latin-1 or one of the
// typographic characters of 0x80-0x9F (€, „, Š, …). The converter writes 0x1A
// for a character it lacks.
bool inCodePage(char16_t u)
{
    if (latin1Printable(u))
        return true;
    if (u >= 0x80 && u <= 0x9F)
        return false;  // C1 controls: not characters of the code page
    QStringEncoder encoder(kCodePage);
    const QChar ch(u);
    const QByteArray b = encoder.encode(QStringView(&ch, 1));
    return b.size() == 1 && b.at(0) != '\x1a';
}

// Letters whose diacritic is part of the letter rather than a combining mark,
// so that decomposition does not take it off.
char16_t strokeless(char16_t u)
{
    switch (u) {
        case u'đ':
            return u'd';
        case u'Đ':
            return u'D';
        case u'ł':
            return u'l';
        case u'Ł':
            return u'L';
        case u'ħ':
            return u'h';
        case u'Ħ':
            return u'H';
        case u'ŧ':
            return u't';
        case u'Ŧ':
            return u'T';
        case u'ı':
            return u'i';
        case u'ŀ':
            return u'l';
        case u'Ŀ':
            return u'L';
        case u'ƀ':
            return u'b';
        case u'ƶ':
            return u'z';
        case u'Ƶ':
            return u'Z';
        default:
            return 0;
    }
}

// The character of the code page that stands for the BMP character u.
QChar fold(char16_t u)
{
    if (inCodePage(u))
        return QChar(u);
    if (const char16_t base = strokeless(u))
        return QChar(base);
    // A letter with combining marks: its base letter, when the marks are all
    // that decomposition adds (ć = c + ´, ő = o + ˝, ş = s + ¸).
    const QString decomposed = QString(QChar(u)).normalized(QString::NormalizationForm_D);
    if (decomposed.size() > 1 && inCodePage(decomposed.at(0).unicode()) &&
        std::all_of(decomposed.cbegin() + 1, decomposed.cend(), [](QChar m) { return m.isMark(); }))
        return decomposed.at(0);
    return QLatin1Char('?');
}

}  // namespace

bool cp1252Latin1(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return latin1Printable(ch.unicode()); });
}

QString cp1252Fold(QStringView text)
{
    if (cp1252Latin1(text))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += QLatin1Char('?');  // one character outside the BMP
            ++i;
        } else if (ch.isSurrogate()) {
            out += QLatin1Char('?');  // half a pair
        } else {
            out += fold(ch.unicode());
        }
    }
    return out;
}

Cp1252Encoder::Cp1252Encoder() : m_encoder(kCodePage)
{
    if (!m_encoder.isValid())
        throw std::runtime_error("Qt was built without the windows-1252 converter (ICU missing)");
}

QByteArray Cp1252Encoder::encode(const QString& text)
{
    if (cp1252Latin1(text))
        return text.toLatin1();
    // Each text starts as with a new converter.
    m_encoder.resetState();
    return m_encoder.encode(cp1252Fold(text));
}

Cp1252Decoder::Cp1252Decoder() : m_decoder(kCodePage)
{
    if (!m_decoder.isValid())
        throw std::runtime_error("Qt was built without the windows-1252 converter (ICU missing)");
}

QString Cp1252Decoder::decode(QByteArrayView bytes)
{
    m_decoder.resetState();
    return m_decoder.decode(bytes);
}

QByteArray toCp1252(const QString& text)
{
    return Cp1252Encoder().encode(text);
}

QString fromCp1252(const QByteArray& bytes)
{
    return Cp1252Decoder().decode(bytes);
}

}  // namespace opx
