#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QtGlobal>

namespace opx {

class Prompter;

// Every line of a DHH billing file has this many characters before its CR LF.
inline constexpr int kDhhRecordLength = 128;

// --- Record cleaning and the length check ----------------------------------

// fncLC: every CR and every LF of a record becomes one blank.
QString fncLC(const QString& record);
// The record's length in bytes of the file (Windows-1252: one byte for each
// character, a character outside the Basic Multilingual Plane included).
int dhhEncodedLength(const QString& record);
// True when the record is exactly the expected number of bytes long.
bool dhhHasLength(const QString& record, int expected = kDhhRecordLength);
// "Satzlänge der Satzart SA30 ungleich 128! (Aktuelle Länge=129)"
QString dhhLengthWarningText(const QString& checkName, int expected, int actual);
// Shows the length warning ("Achtung") when the record's length differs from
// the expected one; the record is written anyway. True when the length is right.
bool dhhCheckLength(const QString& record, const QString& checkName, Prompter& prompter,
                    int expected = kDhhRecordLength);

// xPutzCrLf: every CR LF pair, then every remaining CR, then every remaining LF
// becomes one blank.
QString xPutzCrLf(const QString& text);

// --- Field encodings ------------------------------------------------------

// fncFmtCent: the absolute amount in whole cents (rounded to cents first, an exact
// half going to the even cent), filled on the left with "0" to width; a longer
// number keeps its last width digits. fraction, when given, is set when the cent
// value still had a fractional part (its separator is dropped); the run then
// shows dhhCentWarningText. A value that is not finite is written as 0.
QString fncFmtCent(double amount, int width, bool* fraction = nullptr);
// "Komma nicht erwartet! Wert=" + value
QString dhhCentWarningText(const QString& value);

// xGetVZ: "+" above zero, "-" below zero, the empty text for zero.
QString xGetVZ(double value);
// xNoVZ: the absolute value.
double xNoVZ(double value);

// A number right-aligned and filled with "0" to width. A number with more digits
// is written in full (the record becomes too long and fails the length check);
// a negative number keeps its "-" in front of the filled digits.
QString dhhNumber(qint64 value, int width);
// Left-aligned, filled with blanks, cut to its first width characters.
QString dhhText(const QString& text, int width);
// The fund code of SA00: filled on the left with "0" to 2, a longer code keeps
// its last 2 characters.
QString dhhFundCode(const QString& code);
// "ddmmyy", "ddmmyyyy" and "hhnnss"; the empty text for an invalid value.
QString dhhDate6(const QDate& date);
QString dhhDate8(const QDate& date);
QString dhhTime6(const QTime& time);
// The quantity times 100 with two implied decimals, at least 6 digits (2 gives
// 000200, 1.5 gives 000150); from 10000 on the text has more digits. A negative
// quantity keeps its "-".
QString dhhQuantity(double quantity);
// The absolute value in hundredths, an exact half rounded away from zero (read
// at 15 significant digits, so 1.005 counts as the half it stands for); 0 for a
// value that is not finite, the largest qint64 for one beyond 1e16.
qint64 dhhHundredths(double value);
// The absolute lens value times 100, at least 4 digits (2.5 gives 0250).
QString dhhLensValue(double value);
// The one-character sign field in front of a lens value: "+", "-" or a blank.
QString dhhLensSign(double value);

// The encodings above appended to out rather than returned, for writers that
// compose a line field by field; each gives exactly the text of its counterpart.
void dhhAppendNumber(QString& out, qint64 value, int width);
void dhhAppendText(QString& out, QStringView text, int width);
void dhhAppendFmtCent(QString& out, double amount, int width, bool* fraction = nullptr);
void dhhAppendDate(QString& out, const QDate& date, int width);  // width 6 or 8
void dhhAppendLensValue(QString& out, double value);

// --- DHH versions ------------------------------------------------------------

// The version a run writes for the billing period ending in periodYyyymm
// ("yyyymm", compared as text with the table's ranges). A parameter 271 of 1 or
// more replaces it by its whole-number part (a value between 0 and 1 fixes
// nothing). 0 when the period lies in no range and parameter 271 fixes nothing.
int dhhVersionFor(const QString& periodYyyymm, double param271);
// "1.0" ... "2.2"; the empty text for numbers without a text (8, 9, 11, 12, ...).
QString dhhVersionText(int version);

// What the version decides.
bool dhhEldaSecondLayout(int version);         // ELDA00/ELDA99: 3 and later
int dhhSA06Variant(int version);               // 1 (up to 2), 2 (3-4), 3 (5 and later)
bool dhhWritesSA07(int version);               // 3 and later
bool dhhSA00Extended(int version);             // columns 94-128: 13 and later
bool dhhSA30HasVorzPos(int version);           // KART and VORZPOS: 13 and later
bool dhhSA30HasKreg(int version);              // KREG: 17 and later
bool dhhAmountTailExtended(int version);       // SA32 and SA34 tail: 13 and later
int dhhSA99Variant(int version);               // 1 (up to 2), 2 (3-9), 3 (10 and later)
bool dhhRequiresFundVatNumber(int version);    // 7 and later
bool dhhRequiresEldaSerial(int version);       // 7 and later, when parameter 273 is "1"
bool dhhRequiresSpectacleValues(int version);  // 17 and later

// --- File name ---------------------------------------------------------------

// "HH" + VPNR + "-KA" + KASSABRID + ".dat", the VPNR without leading zeros.
QString dhhFileName(qint64 vpnr, qint64 kassabrId);
// The file of a test run: "HH" + VPNR + "-KA" + number + "-Test.dat", a name no
// real run writes.
QString dhhTestFileName(qint64 vpnr, qint64 kassabrId);

}  // namespace opx
