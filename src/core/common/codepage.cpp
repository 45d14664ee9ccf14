#include "codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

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
