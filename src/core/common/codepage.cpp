#include "codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <stdexcept>

namespace opx {

namespace {
constexpr const char* kCodePage = "windows-1252";
}

Cp1252Encoder::Cp1252Encoder() : m_encoder(kCodePage)
{
    if (!m_encoder.isValid())
        throw std::runtime_error("Qt was built without the windows-1252 converter (ICU missing)");
}

QByteArray Cp1252Encoder::encode(const QString& text)
{
    // Windows-1252 agrees with Latin-1 except for 0x80-0x9F; a text without
    // those characters is converted directly.
    const bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar ch) {
        const char16_t u = ch.unicode();
        return u < 0x80 || (u >= 0xA0 && u <= 0xFF);
    });
    if (latin1)
        return text.toLatin1();
    // Each text starts as with a new converter.
    m_encoder.resetState();
    return m_encoder.encode(text);
}

QByteArray toCp1252(const QString& text)
{
    return Cp1252Encoder().encode(text);
}

QString fromCp1252(const QByteArray& bytes)
{
    QStringDecoder decoder(kCodePage);
    if (!decoder.isValid())
        throw std::runtime_error("Qt was built without the windows-1252 converter (ICU missing)");
    return decoder.decode(bytes);
}

}  // namespace opx
