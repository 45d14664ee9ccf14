#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

namespace opx {

// Text files exchanged with the practice, the funds and older installations are
// single-byte Windows-1252. Characters outside the code page become 0x1A.
QByteArray toCp1252(const QString& text);
QString fromCp1252(const QByteArray& bytes);

// Encodes texts one after the other with one converter, each exactly as
// toCp1252 encodes it alone; for writing many lines.
class Cp1252Encoder {
public:
    Cp1252Encoder();
    QByteArray encode(const QString& text);

private:
    QStringEncoder m_encoder;
};

}  // namespace opx
