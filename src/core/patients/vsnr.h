#pragma once

#include <QString>

#include <optional>

namespace opx {

class ErrorLog;

// fncCalcVSNR: checks the four leading digits of a social-insurance number
// (serial number and check digit) against the birth date as DC8 "yyyymmdd".
// The full number is the four digits followed by the birth date as "ddmmyy".
// "0000" stands for an unknown number and passes with any birth date; a
// missing birth date or a blank number fails. A remainder of 10 never matches
// a check digit, so such numbers fail. With a log, an unexpected error is
// reported under ModDHH/fncCalcVSNR and the number counts as invalid.
bool fncCalcVSNR(const QString& number, const std::optional<QString>& dc8, ErrorLog* log = nullptr);

}  // namespace opx
