#include "codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <stdexcept>

namespace opx {

namespace {
constexpr const char* kCodePage = "windows-1252";
}

QByteArray toCp1252(const QString& text)
{
    QStringEncoder encoder(kCodePage);
    if (!encoder.isValid())
        throw std::runtime_error("Qt was built without the windows-1252 converter (ICU missing)");
    return encoder.encode(text);
}

QString fromCp1252(const QByteArray& bytes)
{
    QStringDecoder decoder(kCodePage);
    if (!decoder.isValid())
        throw std::runtime_error("Qt was built without the windows-1252 converter (ICU missing)");
    return decoder.decode(bytes);
}

}  // namespace opx
