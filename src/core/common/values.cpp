/*
 * Converts between the date text forms DC10, DC8, DC6 and DDMMYYYY, QDate or QDateTime values and
 * variants, and adds number parsing, padding, rounding, age and path helpers. The private isBlank,
 * the 1-based mid and allDigits carry the text slicing, and textOf turns any variant into the text
 * the others slice. A conversion that cannot give a value returns std::nullopt or a null QVariant.
 * fncDC10toDate and fncGetAlter report bad dates through the ErrorLog, and fncParsDC10 warns
 * through the Prompter; nothing is shared between calls.
 */
#include "core/common/values.h"

#include "core/common/error.h"
#include "core/common/prompter.h"

#include <QDir>
#include <QLocale>

#include <cmath>

namespace opx {

namespace {

// Blank means empty after trimming whitespace, so "  " is blank and "0" is not; the DC10
// conversions treat blank input as null.
bool isBlank(const QString& s)
{
    return s.trimmed().isEmpty();
}

// Mid$ of the older program: 1-based, clipped to the text.
QString mid(const QString& s, qsizetype start1, qsizetype len)
{
    // start1 counts from 1, so mid("31.12.2023", 4, 2) reads from index 3 and gives "12"; a start
    // past the end or a short text gives a shorter or empty result instead of failing.
    return s.mid(start1 - 1, len);
}

// Only the ASCII digits 0 to 9 pass, so signs, blanks and dots fail; the empty text passes.
bool allDigits(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

}  // namespace

// Dates take the DC10 form and date-times "dd.MM.yyyy HH:mm:ss". Doubles print with up to 15
// significant digits in 'g' form, so 2.5 gives "2.5" and 1e20 gives "1e+20". Other types use
// QVariant::toString, and null gives the empty text.
QString textOf(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.metaType().id()) {
        case QMetaType::QDate:
            return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        case QMetaType::QDateTime:
            return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        case QMetaType::Double:
        case QMetaType::Float:
            return QString::number(value.toDouble(), 'g', 15);
        default:
            return value.toString();
    }
}

// Takes characters 1-2, 4-5 and the last two, so "31.12.2023" gives "311223".
std::optional<QString> fncDC10toDC6(const QString& dc10)
{
    if (isBlank(dc10))
        return std::nullopt;
    return mid(dc10, 1, 2) + mid(dc10, 4, 2) + dc10.right(2);
}

// "31.12.2023" gives "2023" + "12" + "31" = "20231231".
std::optional<QString> fncDC10toDC8(const QString& dc10)
{
    if (isBlank(dc10))
        return std::nullopt;
    return dc10.right(4) + mid(dc10, 4, 2) + mid(dc10, 1, 2);
}

// "31.12.2023" gives "31122023"; the dots are dropped and nothing is checked.
std::optional<QString> fncDC10toDDMMYYYY(const QString& dc10)
{
    if (isBlank(dc10))
        return std::nullopt;
    return mid(dc10, 1, 2) + mid(dc10, 4, 2) + dc10.right(4);
}

// Day, month and year come from the DC10 positions and must each read as an integer. The year text
// must also be digits only, so "01.01.-202" (year text "-202") gives no date even though toInt
// reads it.
std::optional<QDate> fncDC10toDate(const QString& dc10, ErrorLog& log)
{
    const QString dayText = mid(dc10, 1, 2);
    QString monthText = mid(dc10, 4, 2);
    const QString yearText = dc10.right(4);
    bool okDay = false, okMonth = false, okYear = false;
    const int day = dayText.toInt(&okDay);
    int month = monthText.toInt(&okMonth);
    const int year = yearText.toInt(&okYear);
    // A month of 13 or more becomes 1, so "15.13.2023" gives 15 January 2023. Month 0 stays as it
    // is and fails below as an invalid date.
    if (okMonth && month > 12)
        month = 1;
    const QDate date = (okDay && okMonth && okYear && allDigits(yearText)) ? QDate(year, month, day) : QDate();
    // The OpxError is built only for its description and is not thrown; the caller sees just
    // std::nullopt.
    if (!date.isValid()) {
        log.fncErr(
            QStringLiteral("ModOPX/fncDC10toDate"),
            OpxError(err::TypeMismatch, QStringLiteral("Typen unverträglich: kein gültiges Datum '%1'").arg(dc10))
                .description());
        return std::nullopt;
    }
    return date;
}

// Slices positions 7-8, 5-6 and 1-4, so "20231231" gives "31.12.2023". An integer variant 20231231
// gives the same through textOf.
QString fncDC8toDC10(const QVariant& dc8)
{
    const QString s = textOf(dc8);
    if (isBlank(s))
        return QString(QLatin1String(""));
    return mid(s, 7, 2) + QLatin1Char('.') + mid(s, 5, 2) + QLatin1Char('.') + mid(s, 1, 4);
}

// A QDateTime gives only its date. A text is trimmed, then tried as day.month.year with dots and
// then as an ISO yyyy-MM-dd date. Numbers and other types give std::nullopt.
std::optional<QString> fncDatetoDC8(const QVariant& date)
{
    QDate d;
    switch (date.metaType().id()) {
        case QMetaType::QDate:
            d = date.toDate();
            break;
        case QMetaType::QDateTime:
            d = date.toDateTime().date();
            break;
        case QMetaType::QString: {
            const QString s = date.toString().trimmed();
            d = QDate::fromString(s, QStringLiteral("d.M.yyyy"));
            if (!d.isValid())
                d = QDate::fromString(s, Qt::ISODate);
            break;
        }
        default:
            break;
    }
    // A null variant gives std::nullopt even when it is typed as a date.
    if (date.isNull() || !d.isValid())
        return std::nullopt;
    return d.toString(QStringLiteral("yyyyMMdd"));
}

// Blank input, non-digits, or a length other than 8 or 14 give a null QVariant. The format parse
// also refuses out-of-range parts such as month 13.
QVariant xDctoDate(const QString& input)
{
    if (isBlank(input))
        return {};
    QString text = input;
    // Characters 5-8 are month and day. "20230229" becomes "20230228" through the day before 1
    // March 2023, and "20230229120000" keeps its time as "20230228120000". In a leap year such as
    // 2024 the text stays as it is.
    if (mid(text, 5, 4) == QStringLiteral("0229")) {
        // 29 February of a year without it becomes the 28th; a time part stays.
        bool ok = false;
        const int year = text.left(4).toInt(&ok);
        // A year that is not four digits ends the conversion with null before any QDate is built.
        if (!ok || !allDigits(text.left(4)))
            return {};
        const QString lastDay = QDate(year, 3, 1).addDays(-1).toString(QStringLiteral("yyyyMMdd"));
        text = lastDay + text.mid(8);
    }
    if (!allDigits(text))
        return {};
    if (text.size() == 8) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    if (text.size() == 14) {
        const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyyMMddHHmmss"));
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    return {};
}

// A QDate becomes the start of its day, so withTime shows "00:00:00", and 31 December 2023 gives
// "#12/31/2023#". A value that gives no valid date-time yields the empty text.
QString xDatetoSQL(const QVariant& date, bool withTime)
{
    if (date.isNull())
        return QString(QLatin1String(""));
    const QDateTime dt = date.metaType().id() == QMetaType::QDate ? date.toDate().startOfDay() : date.toDateTime();
    if (!dt.isValid())
        return QString(QLatin1String(""));
    return QLatin1Char('#') +
           dt.toString(withTime ? QStringLiteral("MM/dd/yyyy HH:mm:ss") : QStringLiteral("MM/dd/yyyy")) +
           QLatin1Char('#');
}

// The input is not range-checked: 123 gives 1900 + 123 = 2023 and -5 gives 1995. fncParsDC10
// passes only two-digit values.
int fullYearOf(int twoDigitYear)
{
    return twoDigitYear < 30 ? 2000 + twoDigitYear : 1900 + twoDigitYear;
}

// Empty input returns empty text with no error and no warning. Otherwise commas become dots, a
// lone "." stands for today, and all dots are removed before the digit count picks the form. For
// example, "31.12.23" becomes "311223", six digits, and gives "31.12.2023".
ParsedDC10 fncParsDC10(const QString& input, const QDate& today, Prompter& prompter)
{
    ParsedDC10 r;
    if (input.isEmpty())
        return r;
    QString s = input.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    if (s == QStringLiteral("."))
        s = today.toString(QStringLiteral("ddMMyyyy"));
    s.remove(QLatin1Char('.'));

    // Each failure sets error, keeps the given text in r.text and shows the warning once before
    // returning.
    auto fail = [&](const QString& result) {
        r.text = result;
        r.error = true;
        prompter.warning(QStringLiteral("Eingabefehler"), QStringLiteral("Das eingegebene Datum ist ungültig!"));
        return r;
    };
    // Input of only blanks or dots, such as "..", leaves nothing and returns empty text without a
    // warning.
    if (s.isEmpty())
        return r;
    if (!allDigits(s))
        return fail(s);

    const QString dot = QStringLiteral(".");
    // Lengths 4, 6 and 8 are only reshaped, with no range check on day or month, so "9999" gives
    // "99.99." plus the current year without an error. Any other length fails and keeps its
    // digits.
    switch (s.size()) {
        case 1:
        case 2:
            // One or two digits are a day in today's month and year, kept unpadded: on 10 March
            // 2024, "5" gives "5.03.2024". A day above 31 fails with empty text.
            if (s.toInt() > 31)
                return fail(QString(QLatin1String("")));
            r.text = s + dot + today.toString(QStringLiteral("MM.yyyy"));
            return r;
        case 4:
            r.text = s.left(2) + dot + s.mid(2, 2) + dot + QString::number(today.year());
            return r;
        case 6:
            r.text = s.left(2) + dot + s.mid(2, 2) + dot + QString::number(fullYearOf(s.mid(4, 2).toInt()));
            return r;
        case 8:
            r.text = s.left(2) + dot + s.mid(2, 2) + dot + s.mid(4, 4);
            return r;
        default:
            return fail(s);
    }
}

// Null gives 0. Numeric types convert directly but refuse NaN and infinities; true gives -1 and
// false gives 0. Any other type is parsed as trimmed text, and the empty text gives 0.
std::optional<double> xCToDChecked(const QVariant& value)
{
    if (value.isNull())
        return 0.0;
    switch (value.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort: {
            const double d = value.toDouble();
            return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
        }
        case QMetaType::Bool:
            return value.toBool() ? -1.0 : 0.0;
        default:
            break;
    }
    const QString s = value.toString().trimmed();
    if (s.isEmpty())
        return 0.0;
    bool ok = false;
    double d = 0.0;
    // With a comma, the German locale reads first and the Austrian one second, so "1.234,5" gives
    // 1234.5 and "1,5" gives 1.5. Without a comma, the C locale takes a dot as the decimal point.
    if (s.contains(QLatin1Char(','))) {
        // Decimal comma; the thousands may be grouped with a dot or a space.
        static const QLocale germany(QLocale::German, QLocale::Germany);
        static const QLocale austria(QLocale::German, QLocale::Austria);
        d = germany.toDouble(s, &ok);
        if (!ok)
            d = austria.toDouble(s, &ok);
    } else
        d = QLocale::c().toDouble(s, &ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// Each std::nullopt from xCToDChecked becomes 0, so "abc" and "" both give 0.
double xCToD(const QVariant& value)
{
    return xCToDChecked(value).value_or(0.0);
}

// The null result is a QVariant of type QString, not an untyped invalid one.
QVariant xCToRsC(const QString& text, bool nullIfEmpty)
{
    if (nullIfEmpty && text.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    return text;
}

// Only a null value is replaced; an empty but non-null text is kept.
QVariant nvl(const QVariant& value, const QVariant& replacement)
{
    return value.isNull() ? replacement : value;
}

// A negative n counts as 0 and gives the empty text. LPAD("7", 3, "0") gives "007", and
// LPAD("12345", 3) gives "345".
QString LPAD(const QString& text, int n, const QString& fill)
{
    n = std::max(n, 0);
    const QChar f = fill.isEmpty() ? QLatin1Char(' ') : fill.at(0);
    if (text.size() < n)
        return QString(n - text.size(), f) + text;
    if (text.size() > n)
        return text.right(n);
    return text;
}

// The value becomes text through textOf, so a date pads its "dd.MM.yyyy" form. RPAD("ab", 4, "*")
// gives "ab**", and RPAD("abcdef", 3) gives "abc".
QString RPAD(const QVariant& value, int n, const QString& fill)
{
    n = std::max(n, 0);
    const QString text = textOf(value);
    const QChar f = fill.isEmpty() ? QLatin1Char(' ') : fill.at(0);
    if (text.size() < n)
        return text + QString(n - text.size(), f);
    if (text.size() > n)
        return text.left(n);
    return text;
}

// b is the value in whole cents rounded down, and c is the next decimal digit. For 0.0078125,
// which a double holds exactly, b is 0 and c is 7, giving 0.01. For 0.015625, b is 1 and c is 5,
// giving 0.01 without rounding up.
double xRound(double x)
{
    const double b = std::floor(x * 100.0);
    const double c = std::floor((x * 100.0 - b) * 10.0);
    return c >= 6.0 ? (b + 1.0) / 100.0 : b / 100.0;
}

// The birthday is placed in ref's year, and one year is taken off while ref lies before it. For
// someone born 29 February 2000, on 28 February 2023 the birthday counts as 1 March, giving 23 - 1
// = 22; on 1 March 2023 the age is 23. A ref before birth gives a negative age.
int fncGetAlter(const QDate& birth, const QDate& ref, ErrorLog& log)
{
    if (!birth.isValid() || !ref.isValid()) {
        log.fncErr(
            QStringLiteral("ModOPX/fncGetAlter"),
            OpxError(err::InvalidArgument, QStringLiteral("Ungültiges Datum für die Altersberechnung")).description());
        return 0;
    }
    QDate birthday(ref.year(), birth.month(), birth.day());
    if (!birthday.isValid())  // 29 February in a year without it
        birthday = QDate(ref.year(), 3, 1);
    int age = ref.year() - birth.year();
    if (ref < birthday)
        --age;
    return age;
}

// Splits at the last QDir::separator(), so "/data/a/b.txt" gives "/data/a". A text without a
// separator, or with one only at the start, gives the empty text.
QString fncExtractPath(const QString& path)
{
    const qsizetype i = path.lastIndexOf(QDir::separator());
    return i < 0 ? QString(QLatin1String("")) : path.left(i);
}

// Takes what follows the last separator and cuts it at the first blank: "/data/a/b.txt" gives
// "b.txt" and "/data/my file.txt" gives "my". A text without a separator gives the empty text.
QString fncExtractName(const QString& path)
{
    const qsizetype i = path.lastIndexOf(QDir::separator());
    if (i < 0)
        return QString(QLatin1String(""));
    QString name = path.mid(i + 1);
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        name = name.left(blank).trimmed();
    return name;
}

}  // namespace opx
