#include "core/common/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <unicode/translit.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace opx {

namespace {

constexpr const char* kCodePage = "windows-1252";

// Windows-1252 agrees with Latin-1 except for 0x80-0x9F.
bool latin1Printable(char16_t u)
{
    return u < 0x80 || (u >= 0xA0 && u <= 0xFF);
}

// The typographic characters the code page puts in place of the C1 controls.
constexpr std::array<char16_t, 27> kExtras = {
    u'€', u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰', u'Š', u'‹', u'Œ', u'Ž', u'‘',
    u'’', u'“', u'”', u'•', u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', u'ž', u'Ÿ',
};

bool inCodePage(char16_t u)
{
    return latin1Printable(u) || std::find(kExtras.cbegin(), kExtras.cend(), u) != kExtras.cend();
}

// Everything the code page lacks, as an ICU set: the transliteration touches
// nothing else, so ä stays ä while the ó that Greek becomes turns into o.
icu::UnicodeSet lackedByCodePage()
{
    icu::UnicodeSet held;
    held.add(0x00, 0x7F);
    held.add(0xA0, 0xFF);
    for (const char16_t u : kExtras)
        held.add(u);
    held.complement();
    held.freeze();
    return held;
}

// One transliterator per thread: an ICU transliterator must not be used by two
// threads at once, and making one costs far more than using it. Null when ICU
// lacks the rules; the letters then become "?" as any other, so that writing a
// file or the error log never fails for it.
icu::Transliterator* transliterator()
{
    thread_local const std::unique_ptr<icu::Transliterator> t = []() -> std::unique_ptr<icu::Transliterator> {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !made)
            return nullptr;
        made->adoptFilter(lackedByCodePage().clone());
        return made;
    }();
    return t.get();
}

// What is left outside the code page after transliteration: "?" for each
// character, a surrogate pair counting as one.
QString replaceLacking(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += QLatin1Char('?');
            ++i;
        } else if (ch.isSurrogate() || !inCodePage(ch.unicode())) {
            out += QLatin1Char('?');
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

bool cp1252Latin1(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return latin1Printable(ch.unicode()); });
}

bool cp1252Holds(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return inCodePage(ch.unicode()); });
}

QString cp1252Fold(QStringView text)
{
    if (cp1252Holds(text))
        return text.toString();
    icu::UnicodeString work(text.utf16(), static_cast<int32_t>(text.size()));
    if (icu::Transliterator* t = transliterator())
        t->transliterate(work);
    return replaceLacking(QStringView(reinterpret_cast<const char16_t*>(work.getBuffer()), work.length()));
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
