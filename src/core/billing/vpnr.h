#pragma once

#include <QString>

namespace opx {

// fncCalcVPNR: true when the text is an acceptable six-digit contract-partner number.
bool fncCalcVPNR(const QString& text);

}  // namespace opx
