#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace opx {

class ErrorLog;
class Prompter;

// Date texts: DC10 "dd.mm.yyyy", DC8 "yyyymmdd", DC6 "ddmmyy", DDMMYYYY "ddmmyyyy".
// The DC10 conversions move characters without checking them; user input goes
// through fncParsDC10 first. std::nullopt stands for a null result.

std::optional<QString> fncDC10toDC6(const QString& dc10);
std::optional<QString> fncDC10toDC8(const QString& dc10);
std::optional<QString> fncDC10toDDMMYYYY(const QString& dc10);
// A month above 12 counts as January. A text that still gives no valid date
// (day 45, letters) is reported through the log and gives std::nullopt.
std::optional<QDate> fncDC10toDate(const QString& dc10, ErrorLog& log);
// Empty text for a blank value.
QString fncDC8toDC10(const QVariant& dc8);
std::optional<QString> fncDatetoDC8(const QVariant& date);
// DC8 gives a QDate, a 14-digit date-time text a QDateTime; else a null QVariant.
// "yyyy0229" becomes the last day of that February.
QVariant xDctoDate(const QString& text);
// Literal "#mm/dd/yyyy#" or "#mm/dd/yyyy hh:nn:ss#"; empty text for null.
// For display and exchange only: statements always bind their values.
QString xDatetoSQL(const QVariant& date, bool withTime = false);

struct ParsedDC10 {
    QString text;
    bool error = false;
};
// Turns what a user typed into a date field into DC10; a wrong input shows the
// warning "Das eingegebene Datum ist ungültig!" and sets error.
ParsedDC10 fncParsDC10(const QString& input, const QDate& today, Prompter& prompter);
// The four-digit year of a two-digit year: 00-29 are 2000-2029, 30-99 are 1930-1999.
int fullYearOf(int twoDigitYear);

// 0 for null, empty or non-numeric values.
double xCToD(const QVariant& value);
// The number xCToD reads, or none when the value is neither empty nor a finite
// number ("abc", "NaN", an infinite double): for values that must not be taken
// as 0 when they cannot be read. Null and the empty text give 0.
std::optional<double> xCToDChecked(const QVariant& value);
// A null text when nullIfEmpty is set and the text is empty; else the text.
QVariant xCToRsC(const QString& text, bool nullIfEmpty);
QVariant nvl(const QVariant& value, const QVariant& replacement);

// Pads on the left with the first character of fill (default " ") up to n; a
// longer text keeps its last n characters.
QString LPAD(const QString& text, int n, const QString& fill = QString());
// Pads on the right up to n; a longer value keeps its first n characters.
QString RPAD(const QVariant& value, int n, const QString& fill = QString());

// Rounds to cents; rounds up only when the third decimal is 6 or more.
double xRound(double x);

// Age in whole years at ref; a 29 February birthday falls on 1 March in other
// years. Invalid dates are reported and give 0.
int fncGetAlter(const QDate& birth, const QDate& ref, ErrorLog& log);

QString fncExtractPath(const QString& path);
QString fncExtractName(const QString& path);

// The text form of a variant value as the conversions above read it.
QString textOf(const QVariant& value);

}  // namespace opx
