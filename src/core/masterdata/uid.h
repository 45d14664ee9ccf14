#pragma once

#include <QString>

namespace opx {

class Prompter;

// An Austrian VAT identification number: "ATU" and eight digits, the last the
// check digit over the seven before it. Blanks and case are not looked at.
bool fncUidValid(const QString& uid);

// Warns ("Warnung") when a VAT number is given and is not valid; an empty one
// passes. The save goes on either way; true when nothing was said.
bool fncUidCheck(Prompter& prompter, const QString& uid);

}  // namespace opx
