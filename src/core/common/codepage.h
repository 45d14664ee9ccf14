#pragma once

#include <QByteArray>
#include <QString>

namespace opx {

// Text files exchanged with the practice, the funds and older installations are
// single-byte Windows-1252. Characters outside the code page become 0x1A.
QByteArray toCp1252(const QString& text);
QString fromCp1252(const QByteArray& bytes);

}  // namespace opx
