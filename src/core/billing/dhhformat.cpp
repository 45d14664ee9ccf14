/*
 * Encodes the fields of DHH billing records as fixed-width text and maps a billing period to a DHH
 * version, then to the layout variants that version uses. Most encoders come in two forms: an
 * append form that writes into a line a caller is composing, and a returning form that runs it on
 * an empty QString, so both give the same text. The amount and hundredths encoders first read the
 * double at 15 significant digits, so binary noise in a product does not change a cent.
 * dhhVersionFor and dhhVersionText read one version table, and the small predicates below them
 * turn a version number into layout choices.
 */
#include "core/billing/dhhformat.h"

#include "core/claims/calc.h"
#include "core/common/codepage.h"
#include "core/common/prompter.h"
#include "core/common/values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace opx {

QString fncLC(const QString& record)
{
    QString r = record;
    r.replace(QLatin1Char('\r'), QLatin1Char(' '));
    r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return r;
}

int dhhEncodedLength(const QString& record)
{
    // Each character is one byte of the file; a surrogate pair is one character.
    qsizetype pairs = 0;
    // Only a high surrogate directly followed by a low one counts as a pair, and the loop then
    // skips the low half. So "a", an emoji and "b" (4 UTF-16 units) give 3, while a lone surrogate
    // counts as one character.
    for (qsizetype i = 0; i + 1 < record.size(); ++i)
        if (record.at(i).isHighSurrogate() && record.at(i + 1).isLowSurrogate()) {
            ++pairs;
            ++i;
        }
    return static_cast<int>(record.size() - pairs);
}

bool dhhHasLength(const QString& record, int expected)
{
    return dhhEncodedLength(record) == expected;
}

QString dhhLengthWarningText(const QString& checkName, int expected, int actual)
{
    return QStringLiteral("Satzlänge der Satzart ") + checkName + QStringLiteral(" ungleich ") +
           QString::number(expected) + QStringLiteral("! (Aktuelle Länge=") + QString::number(actual) +
           QStringLiteral(")");
}

bool dhhCheckLength(const QString& record, const QString& checkName, Prompter& prompter, int expected)
{
    // A false result only follows the warning; the record is not changed here, and the caller
    // decides what happens next.
    if (dhhHasLength(record, expected))
        return true;
    prompter.warning(QStringLiteral("Achtung"), dhhLengthWarningText(checkName, expected, dhhEncodedLength(record)));
    return false;
}

QString xPutzCrLf(const QString& text)
{
    QString r = text;
    // The pair is replaced first so that CR LF becomes a single blank, where fncLC would give two.
    r.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    r.replace(QLatin1Char('\r'), QLatin1Char(' '));
    r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return r;
}

namespace {

// Appends the ASCII text t, filled on the left with fill to width; a longer
// text keeps its last width characters.
void appendLeftFilled(QString& out, std::string_view t, int width, char fill)
{
    // A negative width acts as 0: a shorter text gets no fill, and a longer one is cut to nothing.
    width = std::max(width, 0);
    const auto n = static_cast<int>(t.size());
    if (n < width)
        out.resize(out.size() + (width - n), QLatin1Char(fill));
    else if (n > width)
        t.remove_prefix(static_cast<std::size_t>(n - width));
    out.append(QLatin1StringView(t.data(), static_cast<qsizetype>(t.size())));
}

}  // namespace

void dhhAppendFmtCent(QString& out, double amount, int width, bool* fraction)
{
    if (fraction)
        *fraction = false;
    // A NaN or infinite amount becomes 0 cents. The sign is dropped here, so only the magnitude is
    // written.
    const double cents = std::isfinite(amount) ? std::fabs(roundCents(amount) * 100.0) : 0.0;
    // Read at 15 significant digits, the precision a double holds reliably, so
    // that 28.999999999999996 counts as the whole cent value 29 it stands for.
    // A value within 0.4e-15 of its own size from a whole number below 1e15
    // reads as that number: the reading's last digit is worth more than 1e-15
    // of the value.
    const double whole = std::nearbyint(cents);
    // A whole of 0 passes only when cents is exactly 0, because the tolerance scales with whole.
    // Example: 28.999999999999996 gives whole 29, and a difference of 4e-15 is within 0.4e-15 *
    // 29, about 1.2e-14, so "29" is written.
    if (whole < 1e15 && std::fabs(cents - whole) <= 0.4e-15 * whole) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(whole)).ptr;
        appendLeftFilled(out, std::string_view(digits, static_cast<std::size_t>(end - digits)), width, '0');
        return;
    }
    char buf[64];
    // At 15 significant digits the general format gives plain digits, or a decimal part only when
    // the cent value is still not whole at that precision. From 1e15 on it switches to exponent
    // notation, which the next branch catches.
    const auto written = std::to_chars(buf, buf + sizeof buf, cents, std::chars_format::general, 15);
    std::string_view text(buf, static_cast<std::size_t>(written.ptr - buf));
    if (written.ec != std::errc() || text.find('e') != std::string_view::npos) {
        // Beyond 15 digits: all digits of the value, as fixed-point text.
        const QByteArray fixed = QByteArray::number(cents, 'f', 0);
        appendLeftFilled(out, std::string_view(fixed.constData(), static_cast<std::size_t>(fixed.size())), width, '0');
        return;
    }
    const std::size_t point = text.find('.');
    // A reading with no point, such as "1230", is a whole cent count that only missed the
    // tolerance test above.
    if (point == std::string_view::npos) {
        appendLeftFilled(out, text, width, '0');
        return;
    }
    if (fraction)
        *fraction = true;
    // Joining the digits on both sides of the point keeps the fraction's digits in the number:
    // 1234.5 cents is written as "12345" with fraction set. Only the flag tells the caller that
    // the value is scaled.
    std::string digits(text.substr(0, point));
    digits += text.substr(point + 1);
    appendLeftFilled(out, digits, width, '0');
}

QString fncFmtCent(double amount, int width, bool* fraction)
{
    QString out;
    dhhAppendFmtCent(out, amount, width, fraction);
    return out;
}

QString dhhCentWarningText(const QString& value)
{
    return QStringLiteral("Komma nicht erwartet! Wert=") + value;
}

QString xGetVZ(double value)
{
    // For NaN both comparisons are false, so NaN gives the empty text, as zero does.
    if (value > 0)
        return QStringLiteral("+");
    if (value < 0)
        return QStringLiteral("-");
    return QString();
}

double xNoVZ(double value)
{
    return std::fabs(value);
}

void dhhAppendNumber(QString& out, qint64 value, int width)
{
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the most negative qint64 exact, where -value would
    // overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    char buf[24];
    const auto written = std::to_chars(buf, buf + sizeof buf, magnitude);
    const auto n = static_cast<int>(written.ptr - buf);
    if (negative)
        out.append(QLatin1Char('-'));
    // The fill counts digits only, so a negative number comes out one character longer than width:
    // -5 at width 3 gives "-005". Digits are never cut here.
    if (n < width)
        out.resize(out.size() + (width - n), QLatin1Char('0'));
    out.append(QLatin1StringView(buf, n));
}

QString dhhNumber(qint64 value, int width)
{
    QString out;
    dhhAppendNumber(out, value, width);
    return out;
}

void dhhAppendText(QString& out, QStringView text, int width)
{
    width = std::max(width, 0);
    // Cut after folding to the code page, so that each character kept is one
    // byte of the file.
    QString folded;
    if (!cp1252Latin1(text)) {
        folded = cp1252Fold(text);
        text = folded;
    }
    // The cut counts UTF-16 units of the possibly folded text, not bytes of the file.
    if (text.size() > width)
        text = text.first(width);
    out.append(text);
    if (text.size() < width)
        out.resize(out.size() + (width - text.size()), QLatin1Char(' '));
}

QString dhhText(const QString& text, int width)
{
    QString out;
    dhhAppendText(out, text, width);
    return out;
}

QString dhhFundCode(const QString& code)
{
    return LPAD(cp1252Fold(code), 2, QStringLiteral("0"));
}

void dhhAppendDate(QString& out, const QDate& date, int width)
{
    // An invalid date appends nothing, so the field is left out of the line and the returning
    // forms give the empty text.
    if (!date.isValid())
        return;
    const int year = date.year();
    // Years outside 1 to 9999 are left to QDate::toString, whose text need not have the usual 6 or
    // 8 characters.
    if (year < 1 || year > 9999) {
        out.append(date.toString(width == 6 ? QStringLiteral("ddMMyy") : QStringLiteral("ddMMyyyy")));
        return;
    }
    // For ordinary years the digits are written by hand: 5 March 2024 gives "050324" at width 6
    // and "05032024" otherwise. Any width other than 6 gives the 8-digit form.
    const auto two = [&](int v) {
        out.append(QLatin1Char(char('0' + v / 10)));
        out.append(QLatin1Char(char('0' + v % 10)));
    };
    two(date.day());
    two(date.month());
    if (width == 6) {
        two(year % 100);
    } else {
        two(year / 100);
        two(year % 100);
    }
}

QString dhhDate6(const QDate& date)
{
    QString out;
    dhhAppendDate(out, date, 6);
    return out;
}

QString dhhDate8(const QDate& date)
{
    QString out;
    dhhAppendDate(out, date, 8);
    return out;
}

QString dhhTime6(const QTime& time)
{
    return time.isValid() ? time.toString(QStringLiteral("HHmmss")) : QString();
}

qint64 dhhHundredths(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double scaled = std::fabs(value) * 100.0;
    // Values at or beyond 1e18 hundredths are capped at the largest qint64, so the cast below
    // cannot overflow.
    if (scaled >= 1e18)
        return std::numeric_limits<qint64>::max();
    char buf[32];
    // The 15-digit reading removes binary noise before rounding: 1.005 * 100 is
    // 100.49999999999999, reads as "100.5", and std::round takes it away from zero to 101. If
    // to_chars fails, the raw product is rounded instead.
    const auto written = std::to_chars(buf, buf + sizeof buf, scaled, std::chars_format::general, 15);
    double decimal = scaled;
    if (written.ec == std::errc())
        std::from_chars(buf, written.ptr, decimal);
    return qint64(std::round(decimal));
}

QString dhhQuantity(double quantity)
{
    const qint64 h = dhhHundredths(quantity);
    const QString digits = dhhNumber(h, 6);
    // The sign is added only when the hundredths are not 0: -2 gives "-000200", but -0.001 gives
    // "000000" with no sign.
    return quantity < 0 && h != 0 ? QStringLiteral("-") + digits : digits;
}

void dhhAppendLensValue(QString& out, double value)
{
    // Only the absolute hundredths are written. The sign belongs in the separate one-character
    // column that dhhLensSign fills.
    dhhAppendNumber(out, dhhHundredths(value), 4);
}

QString dhhLensValue(double value)
{
    return dhhNumber(dhhHundredths(value), 4);
}

QString dhhLensSign(double value)
{
    return RPAD(xGetVZ(value), 1);
}

namespace {

// from and to are "yyyymm" texts. The first row's "0" sorts below any period starting with a digit
// from 1 to 9, so that row takes every such period up to "200406".
struct VersionRow {
    int number;
    const char* text;
    const char* from;
    const char* to;
};

// Numbers 8, 9, 11 and 12 have no row. No period maps to them and dhhVersionText has no text for
// them, but parameter 271 can still select them. The ranges follow one another without a gap from
// 200407 to 209912.
constexpr std::array<VersionRow, 13> kVersions{{
    {1, "1.0", "0", "200406"},
    {2, "1.1", "200407", "200412"},
    {3, "1.2", "200501", "200509"},
    {4, "1.3", "200510", "200512"},
    {5, "1.4.2", "200601", "200606"},
    {6, "1.5", "200607", "200612"},
    {7, "1.6", "200701", "200809"},
    {10, "1.9.1", "200810", "201009"},
    {13, "1.12", "201010", "201109"},
    {14, "2.0", "201110", "201306"},
    {15, "2.1", "201307", "201312"},
    {16, "2.1.1", "201401", "201809"},
    {17, "2.2", "201810", "209912"},
}};

}  // namespace

int dhhVersionFor(const QString& periodYyyymm, double param271)
{
    int version = 0;
    // The first matching row wins. For example, period "201905" falls in the last row and gives
    // 17.
    for (const VersionRow& row : kVersions) {
        // Compared as texts, character by character, both ends included.
        if (QString::compare(periodYyyymm, QLatin1String(row.from)) >= 0 &&
            QString::compare(periodYyyymm, QLatin1String(row.to)) <= 0) {
            version = row.number;
            break;
        }
    }
    // A fixed number counts from 1 on: a fraction below 1 would give no version at
    // all and keeps the table's, as does a value too large for any version.
    if (param271 >= 1 && param271 < 1000)
        version = int(std::trunc(param271));
    return version;
}

QString dhhVersionText(int version)
{
    for (const VersionRow& row : kVersions)
        if (row.number == version)
            return QString::fromLatin1(row.text);
    return QString();
}

bool dhhEldaSecondLayout(int version)
{
    return version >= 3;
}

int dhhSA06Variant(int version)
{
    // Version 0, for a period outside every range, gets variant 1, and so does any version up to
    // 2.
    if (version >= 5)
        return 3;
    return version >= 3 ? 2 : 1;
}

bool dhhWritesSA07(int version)
{
    return version >= 3;
}

bool dhhSA00Extended(int version)
{
    return version >= 13;
}

bool dhhSA30HasVorzPos(int version)
{
    return version >= 13;
}

bool dhhSA30HasKreg(int version)
{
    return version >= 17;
}

bool dhhAmountTailExtended(int version)
{
    return version >= 13;
}

int dhhSA99Variant(int version)
{
    // Variant 2 covers versions 3 to 9 and variant 3 covers 10 and later. layoutSA99 picks its
    // tables by these numbers.
    if (version >= 10)
        return 3;
    return version >= 3 ? 2 : 1;
}

bool dhhRequiresFundVatNumber(int version)
{
    return version >= 7;
}

bool dhhRequiresEldaSerial(int version)
{
    return version >= 7;
}

bool dhhRequiresSpectacleValues(int version)
{
    return version >= 17;
}

QString dhhFileName(qint64 vpnr, qint64 kassabrId)
{
    // QString::number writes no leading zeros and puts a "-" before a negative number: vpnr 42
    // with kassabrId 7 gives "HH42-KA7.dat".
    return QStringLiteral("HH") + QString::number(vpnr) + QStringLiteral("-KA") + QString::number(kassabrId) +
           QStringLiteral(".dat");
}

QString dhhTestFileName(qint64 vpnr, qint64 kassabrId)
{
    return QStringLiteral("HH") + QString::number(vpnr) + QStringLiteral("-KA") + QString::number(kassabrId) +
           QStringLiteral("-Test.dat");
}

}  // namespace opx
