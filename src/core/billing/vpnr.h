#pragma once

#include <QString>

#include <optional>

namespace opx {

// fncCalcVPNR: true when the text is an acceptable six-digit contract-partner number.
bool fncCalcVPNR(const QString& text);

// Why a text cannot be the practice's own contract-partner number (the
// number the funds issued to it, parameter 100 or a fund's SVVPNR): none when
// it is six digits, leading zeros allowed, and not 0. Funds issue these
// numbers, so the check digit of fncCalcVPNR is not asked for. The reason is
// a sentence part such as "fehlt" or "„12a456“ ist keine sechsstellige Zahl".
std::optional<QString> ownPartnerNumberProblem(const QString& text);

// Why a text cannot be the practice's specialty code (parameter 502, the
// two-digit field FACHL): none for one or two digits other than 0.
std::optional<QString> specialtyCodeProblem(const QString& text);

}  // namespace opx
