/*
 * Builds the fixed-width lines of DHH billing records from field layout tables. Each writer packs
 * its input struct into an ordered list of named values, and compose walks that list alongside the
 * layout's fields. Fixed fields come from the table, prefix fields are cut from the SA00 prefix,
 * and every other field takes the next named value, which encode checks against the field's kind
 * and width before appending it. A wrong name, type, width or sign throws DhhFieldError naming the
 * record and field, so no line is returned partly built. Texts the code page must fold are
 * reported to the innermost DhhFoldWatch living on the calling thread.
 */
#include "core/billing/dhhrecords.h"

#include "core/billing/dhhformat.h"
#include "core/claims/calc.h"
#include "core/common/codepage.h"
#include "core/common/error.h"
#include "core/common/values.h"
#include "core/data/countries.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace opx {

namespace {

using K = DhhKind;

}  // namespace

// --- Composing a line from a layout ---------------------------------------------------

namespace {

// One value handed to a field; the field's kind decides how it is written.
class Value {
public:
    // The type records which constructor built the value; encode compares it with the kind the
    // field expects, so a number handed to a Text field throws instead of being converted.
    enum class Type { Integer, Real, Text, Date, Time };

    // int and qint64 both become Integer; a literal 0 in a writer's list is therefore an Integer,
    // while 0.0 is a Real, and each suits only the field kinds that expect that type.
    Value(int v) : m_type(Type::Integer), m_int(v) {}
    Value(qint64 v) : m_type(Type::Integer), m_int(v) {}
    // A bool is stored as the Integer 1 or 0, so sign flags such as VORZPOS (BETR < 0) reach their
    // field as one Number digit.
    Value(bool v) : m_type(Type::Integer), m_int(v ? 1 : 0) {}
    Value(double v) : m_type(Type::Real), m_real(v) {}
    Value(QString v) : m_type(Type::Text), m_text(std::move(v)) {}
    Value(QDate v) : m_type(Type::Date), m_date(v) {}
    Value(QTime v) : m_type(Type::Time), m_time(v) {}

    Type type() const { return m_type; }
    qint64 integer() const { return m_int; }
    double real() const { return m_real; }
    const QString& text() const { return m_text; }
    const QDate& date() const { return m_date; }
    const QTime& time() const { return m_time; }

private:
    // Only the member that matches m_type carries the value; the others keep their defaults and
    // are never read by encode for that type.
    Type m_type;
    qint64 m_int = 0;
    double m_real = 0;
    QString m_text;
    QDate m_date;
    QTime m_time;
};

// Pairs a value with the name of the field it must fill; compose matches names in order, so each
// writer lists its values exactly in the layout's field order.
struct Named {
    const char* name;
    Value value;
};

// The record name comes from the layout's checkName, so the error names the same record as the
// length check.
[[noreturn]] void fieldError(const DhhLayout& layout, const DhhField& field, const QString& what)
{
    throw DhhFieldError(layout.checkName, QString::fromUtf8(field.name), what);
}

QString numberText(double value)
{
    // Fifteen significant digits show the value in the error message as it was given, without the
    // rounding of the default format.
    return QString::number(value, 'g', 15);
}

// 10 to the width: the first value a field of that many digits cannot hold.
double limitOf(int width)
{
    // A width of 3 gives 1000, so 999 fits and 1000 does not; a negative width is clamped to 0,
    // giving 1, so only 0 fits.
    return std::pow(10.0, std::max(width, 0));
}

// Throws when the whole number has no room in the field: negative, or more
// digits than the field is wide.
void checkDigits(const DhhLayout& layout, const DhhField& f, double whole, const QString& shown)
{
    if (whole < 0)
        fieldError(layout, f, QStringLiteral("negativer Wert ") + shown);
    // With width 4, the value 12345 is at least 10000 and throws, naming the width in the message.
    if (whole >= limitOf(f.width))
        fieldError(layout, f,
                   QStringLiteral("Wert ") + shown + QStringLiteral(" hat mehr als %1 Stellen").arg(f.width));
}

void checkFinite(const DhhLayout& layout, const DhhField& f, double value)
{
    // NaN must be caught here: every comparison with NaN is false, so checkDigits would let it
    // through.
    if (!std::isfinite(value))
        fieldError(layout, f, QStringLiteral("Wert ist keine Zahl"));
}

bool eldaCodeAllowed(const QString& code)
{
    return code == QLatin1String("HH") || code == QLatin1String("H1") || code == QLatin1String("HR");
}

// The innermost watch of this thread, or null when none lives; each thread has its own, so
// parallel runs do not mix their reports.
thread_local DhhFoldWatch* tWatch = nullptr;

// Tells the watch of the thread about a text the code page cannot hold as it is.
void noteFolding(const DhhLayout& layout, const DhhField& f, const QString& text)
{
    // tWatch is tested first, so the two code-page tests are skipped when no watch listens; a text
    // is reported only when both tests fail.
    if (tWatch && !cp1252Latin1(text) && !cp1252Holds(text))
        DhhFoldWatch::folded({layout.checkName, QString::fromUtf8(f.name), text, cp1252Fold(text)});
}

// Appends the field's text for v.
void encode(QString& out, const DhhLayout& layout, const DhhField& f, const Value& v)
{
    // Every kind that takes a value first checks its type with this, before any range check.
    const auto expect = [&](Value::Type t) {
        if (v.type() != t)
            fieldError(layout, f, QStringLiteral("Typen unverträglich"));
    };
    switch (f.kind) {
        case K::Number:
            expect(Value::Type::Integer);
            // The integer is range-checked as a double: width 2 accepts 0 to 99, while 100 or -1
            // throws.
            checkDigits(layout, f, double(v.integer()), QString::number(v.integer()));
            dhhAppendNumber(out, v.integer(), f.width);
            return;
        case K::Text:
            expect(Value::Type::Text);
            noteFolding(layout, f, v.text());
            dhhAppendText(out, v.text(), f.width);
            return;
        case K::FundCode:
            expect(Value::Type::Text);
            noteFolding(layout, f, v.text());
            // The fund code is not range-checked here; dhhFundCode fixes its length itself.
            out += dhhFundCode(v.text());
            return;
        case K::Amount:
            expect(Value::Type::Real);
            checkFinite(layout, f, v.real());
            // The sign has a field of its own; the digits are the absolute cents.
            checkDigits(layout, f, std::fabs(std::nearbyint(roundCents(v.real()) * 100.0)), numberText(v.real()));
            // The digits check uses the absolute cents, so with width 4 both 99.99 and -99.99 give
            // 9999 and fit, while 100.00 gives 10000 and throws.
            dhhAppendFmtCent(out, v.real(), f.width);
            return;
        case K::Quantity:
            expect(Value::Type::Real);
            checkFinite(layout, f, v.real());
            // A negative quantity is checked as -1 so checkDigits throws with its negative-value
            // message; otherwise the hundredths are checked against the width.
            checkDigits(layout, f, v.real() < 0 ? -1.0 : double(dhhHundredths(v.real())), numberText(v.real()));
            out += dhhQuantity(v.real());
            return;
        case K::LensSign:
            expect(Value::Type::Real);
            // Zero gives a blank; the sign's value, if any, goes in a separate LensValue field.
            out += v.real() > 0 ? QLatin1Char('+') : v.real() < 0 ? QLatin1Char('-') : QLatin1Char(' ');
            return;
        case K::LensValue:
            expect(Value::Type::Real);
            checkFinite(layout, f, v.real());
            checkDigits(layout, f, double(dhhHundredths(v.real())), numberText(v.real()));
            dhhAppendLensValue(out, v.real());
            return;
        case K::Date6:
        case K::Date8:
            // A date field also accepts ready text, appended as it stands with no width or date
            // check; SA32 uses this for its "000000" replacement.
            if (v.type() == Value::Type::Text) {  // a fixed replacement such as "000000"
                out += v.text();
                return;
            }
            expect(Value::Type::Date);
            // A default-constructed QDate is invalid, so a date never set in the input struct
            // throws here.
            if (!v.date().isValid())
                fieldError(layout, f, QStringLiteral("Datum fehlt"));
            // Date6 writes "ddmmyy" and Date8 "ddmmyyyy".
            dhhAppendDate(out, v.date(), f.kind == K::Date6 ? 6 : 8);
            return;
        case K::Time6:
            expect(Value::Type::Time);
            if (!v.time().isValid())
                fieldError(layout, f, QStringLiteral("Uhrzeit fehlt"));
            out += dhhTime6(v.time());
            return;
        case K::EldaCode:
            expect(Value::Type::Text);
            // A code the funds do not know is left out; the short record then
            // fails the length check.
            if (eldaCodeAllowed(v.text()))
                out += v.text();
            return;
        case K::Prefix:
        case K::Constant:
            // Prefix and Constant fields are filled by compose itself; a value that reaches encode
            // for them falls through to the error below.
            break;
    }
    fieldError(layout, f, QStringLiteral("kein Wert vorgesehen"));
}

// Appends a field's fixed content, cut or padded with blanks to its width.
void appendFixed(QString& out, const DhhField& f)
{
    const auto n = static_cast<qsizetype>(std::strlen(f.fixed));
    // Non-ASCII fixed text is decoded from UTF-8 and written through dhhAppendText; plain ASCII is
    // appended directly as a Latin-1 view.
    const bool ascii = std::all_of(f.fixed, f.fixed + n, [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    if (!ascii) {
        dhhAppendText(out, QString::fromUtf8(f.fixed), f.width);
        return;
    }
    const qsizetype width = std::max(f.width, 0);
    // A fixed text longer than the width is cut; "SA00" in a width of 6 becomes "SA00" followed by
    // two blanks.
    out.append(QLatin1StringView(f.fixed, std::min(n, width)));
    if (n < width)
        out.resize(out.size() + (width - n), QLatin1Char(' '));
}

// Writes the fields in the layout's order: fixed fields from the table, prefix
// fields from the prefix, every other field from the next value, which must bear
// the field's name.
QString compose(const DhhLayout& layout, const DhhPrefix* prefix, const std::vector<Named>& values)
{
    QString out;
    out.reserve(kDhhRecordLength);
    // The value iterator advances only on fields that take a value, keeping the value list and the
    // layout in step.
    auto next = values.begin();
    for (const DhhField& f : layout.fields) {
        // The fixed content is checked before the kind, so a fixed field never consumes a value
        // whatever its kind is.
        if (f.fixed) {
            appendFixed(out, f);
            continue;
        }
        if (f.kind == K::Prefix) {
            if (!prefix)
                fieldError(layout, f, QStringLiteral("Satzpräfix fehlt"));
            // Columns are 1-based: a field at first 6 with width 3 takes prefix characters 6 to 8;
            // a shorter prefix yields a shorter piece.
            out += QStringView(prefix->text).mid(f.first - 1, f.width);
            continue;
        }
        // The first field whose name differs from the next value's name throws, so a missing or
        // reordered value is caught at that field.
        if (next == values.end() || qstrcmp(next->name, f.name) != 0)
            fieldError(layout, f, QStringLiteral("Wert fehlt"));
        encode(out, layout, f, next->value);
        ++next;
    }
    // A value left over after the last field is refused, named by that value.
    if (next != values.end())
        throw DhhFieldError(layout.checkName, QString::fromUtf8(next->name), QStringLiteral("Wert ohne Feld"));
    // The finished line is cleaned by fncLC before it is returned.
    return fncLC(out);
}

}  // namespace

bool dhhLensReadable(const QString& stored)
{
    // Only the general xCToDChecked reader is asked here, not the fast path that lensOf tries
    // first.
    return xCToDChecked(QStringView(stored).trimmed().toString()).has_value();
}

namespace {

// A stored lens value as a number. The usual forms "-2,50" and "1.25" are read
// directly; any other text as xCToD reads it, and one it cannot read is refused.
double lensOf(const QString& stored, const char* name)
{
    const QStringView t = QStringView(stored).trimmed();
    // An empty or blank stored value counts as 0.
    if (t.isEmpty())
        return 0.0;
    // The buffer holds 24 characters; a longer number stops filling it, leaves text unread and so
    // falls back to xCToDChecked.
    char buf[24];
    qsizetype n = 0;
    qsizetype i = 0;
    // Only a leading minus is taken in the fast path; a plus sign or any other character sends the
    // text to the fallback.
    if (t.front() == QLatin1Char('-')) {
        buf[n++] = '-';
        ++i;
    }
    // Copies a run of digits and reports whether it found at least one.
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < t.size() && n < qsizetype(sizeof buf) && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
            buf[n++] = char(t[i++].unicode());
        return i > from;
    };
    bool simple = digits();
    // A comma or a dot becomes a dot: "-2,50" is copied as "-2.50" and read as -2.5.
    if (simple && i < t.size() && (t[i] == QLatin1Char(',') || t[i] == QLatin1Char('.')) && n < qsizetype(sizeof buf)) {
        buf[n++] = '.';
        ++i;
        // Digits must follow the separator, so "2," is not simple and falls back.
        simple = digits();
    }
    double value = 0;
    // The fast path is used only when the whole text was consumed and from_chars read every copied
    // character.
    if (simple && i == t.size()) {
        const auto read = std::from_chars(buf, buf + n, value);
        if (read.ec == std::errc() && read.ptr == buf + n)
            return value;
    }
    if (const std::optional<double> read = xCToDChecked(t.toString()))
        return *read;
    // The record is always named SA30, since only fncDHHSA30 reads lens values; the text in the
    // message is cut to 30 characters.
    throw DhhFieldError(QStringLiteral("SA30"), QLatin1String(name),
                        QStringLiteral("'%1' ist kein Brillenwert").arg(t.left(30)));
}

QString eldaCodeMessage(const char* field, const QString& value)
{
    // For field BEST and value XX this gives "SA00/BEST/Unerlaubter Wert: >XX<".
    return QStringLiteral("SA00/") + QLatin1String(field) + QStringLiteral("/Unerlaubter Wert: >") + value +
           QStringLiteral("<");
}

}  // namespace

// --- Helpers -------------------------------------------------------------------------

DhhFoldWatch::DhhFoldWatch() : m_outer(tWatch)
{
    // Each new watch remembers the one it hides and becomes the innermost; the destructor restores
    // it, so watches on one thread must end in reverse order of creation.
    tWatch = this;
}

DhhFoldWatch::~DhhFoldWatch()
{
    tWatch = m_outer;
}

std::vector<DhhFoldedText> DhhFoldWatch::take()
{
    // Returns the collected texts and leaves the list empty for the next call.
    return std::exchange(m_folded, {});
}

void DhhFoldWatch::folded(DhhFoldedText text)
{
    // With no watch on the thread the report is dropped.
    if (tWatch)
        tWatch->m_folded.push_back(std::move(text));
}

// The message reads "Satzart SA30, Feld RSPH: ..."; an empty field name leaves the ", Feld" part
// out.
DhhFieldError::DhhFieldError(QString record, QString field, const QString& what)
    : OpxError(err::InvalidArgument, QStringLiteral("Satzart ") + record +
                                         (field.isEmpty() ? QString() : QStringLiteral(", Feld ") + field) +
                                         QStringLiteral(": ") + what),
      m_record(std::move(record)),
      m_field(std::move(field))
{
}

QString dhhVsnr(const QString& serial, const QString& birthDc10)
{
    // When the birth date cannot be converted, the serial part alone is returned.
    return serial + fncDC10toDC6(birthDc10).value_or(QString());
}

double dhhPositionAmount(double anz, double tarifNetto)
{
    return roundCents(anz * tarifNetto);
}

double fncAugCalcBAdd(double right, double left)
{
    // The result is the greater of the two additions; the case where both are 0 also returns 0.
    if (right == 0 && left == 0)
        return 0;
    return left > right ? left : right;
}

QStringList eldaCodeMessages(const DhhELDA00& v, int version)
{
    QStringList messages;
    // PROJ is checked only for the first layout, because the second layout's writer passes no PROJ
    // value.
    if (!dhhEldaSecondLayout(version) && !eldaCodeAllowed(v.PROJ))
        messages << eldaCodeMessage("PROJ", v.PROJ);
    if (!eldaCodeAllowed(v.BEST))
        messages << eldaCodeMessage("BEST", v.BEST);
    return messages;
}

// --- Writers ---------------------------------------------------------------------------

QString fncELDA00(const DhhELDA00& v)
{
    // SANR and DTNR are always 1 here; the order must follow layoutELDA00(1).
    return compose(layoutELDA00(1), nullptr,
                   {{"SANR", 1},
                    {"UVST", v.UVST},
                    {"OBUS", v.OBUS},
                    {"VSTR", v.VSTR},
                    {"PROJ", v.PROJ},
                    {"BEST", v.BEST},
                    {"DTNR", 1},
                    {"EDAT", v.EDAT},
                    {"EZEI", v.EZEI},
                    {"VERS", v.VERS}});
}

QString fncDHH12ELDA00(const DhhELDA00& v)
{
    // The second layout has no SANR and no PROJ but adds HRST, HPLZ and VSTRA.
    return compose(layoutELDA00(3), nullptr,
                   {{"UVST", v.UVST},
                    {"OBUS", v.OBUS},
                    {"VSTR", v.VSTR},
                    {"BEST", v.BEST},
                    {"DTNR", 1},
                    {"EDAT", v.EDAT},
                    {"EZEI", v.EZEI},
                    {"HRST", v.HRST},
                    {"HPLZ", v.HPLZ},
                    {"VSTRA", v.VSTRA},
                    {"VERS", v.VERS}});
}

QString dhhELDA00(const DhhELDA00& v, int version)
{
    return dhhEldaSecondLayout(version) ? fncDHH12ELDA00(v) : fncELDA00(v);
}

QString fncDHHSA00(const DhhSA00& v, int version)
{
    // ZVR carries the VPNR in its nine-digit form, as the files the funds have
    // always accepted do.
    std::vector<Named> values{
        {"VSTRA", v.VSTRA}, {"BLNDA", v.BLNDA}, {"VPNR", v.VPNR},  {"VPADR", v.VPADR},  {"AJAHR", v.AJAHR},
        {"ABZR", v.ABZR},   {"SATNR", 1},       {"DPNR", 1},       {"ERDAT", v.ERDAT},  {"VERSD", v.VERSD},
        {"DVR", v.DVR},     {"VPNRU", v.VPNR},  {"VPNRL", v.VPNR}, {"VPADRL", v.VPADR}, {"FACHL", v.FACHL},
        {"BLL", v.BLL},     {"UID", v.UID},     {"UIDV", v.UIDV},  {"ZVR", v.VPNR},
    };
    // Extended versions append a second VPADR and VPADRL holding VPADR3; compose matches by order,
    // so these fill the layout's later fields of those names.
    if (dhhSA00Extended(version))
        values.insert(values.end(), {{"VPADR", v.VPADR3}, {"VPADRL", v.VPADR3}});
    return compose(layoutSA00(version), nullptr, values);
}

QString fncDHHSA01(const DhhPrefix& prefix, int satnr, const DhhSA01& v)
{
    // EREIG, FREM and UNDAT are written as 0, VDAT fills both VDAT and UDAT, and a VPNUW of 0 is
    // replaced by the run's VPNR.
    return compose(layoutSA01(), &prefix,
                   {{"SATNR", satnr},
                    {"VSTRL", v.VSTRL},
                    {"BLNDL", v.BLNDL},
                    {"VONR", v.VONR},
                    {"EREIG", 0},
                    {"FREM", 0},
                    {"ZUNVS", v.ZUNVS},
                    {"VONVS", v.VONVS},
                    {"VSNRV", v.VSNRV},
                    {"KAT", v.KAT},
                    {"VDAT", v.VDAT},
                    {"UDAT", v.VDAT},
                    {"VPNUW", v.VPNUW != 0 ? v.VPNUW : v.VPNR},
                    {"UNDAT", 0},
                    {"VPNRLE", v.VPNR},
                    {"VPADRLE", v.VPADRLE},
                    {"FACHLE", v.FACHLE},
                    {"BLLE", v.BLLE},
                    {"VORZ", v.VORZ}});
}

QString fncDHHSA02(const DhhPrefix& prefix, int satnr, const DhhSA02& v)
{
    return compose(layoutSA02(), &prefix,
                   {{"SATNR", satnr}, {"VSNRA", v.VSNRA}, {"ZUNAA", v.ZUNAA}, {"VONAA", v.VONAA}});
}

QString fncDHHSA06(const DhhPrefix& prefix, int satnr, const DhhSA06& v)
{
    // The first two SA06 layouts get the diagnosis after xPutzCrLf; the fifth takes it unchanged.
    return compose(layoutSA06(1), &prefix,
                   {{"SATNR", satnr},
                    {"LKZ", v.LKZ},
                    {"LPLZ", v.LPLZ},
                    {"STRA", v.STRA},
                    {"ORT", v.ORT},
                    {"DIAG", xPutzCrLf(v.DIAG)}});
}

QString fncDHH12SA06(const DhhPrefix& prefix, int satnr, const DhhSA06& v)
{
    return compose(layoutSA06(3), &prefix,
                   {{"SATNR", satnr},
                    {"LKZ", v.LKZ},
                    {"LPLZ", v.LPLZ},
                    {"STRA", v.STRA},
                    {"ORT", v.ORT},
                    {"DIAG", xPutzCrLf(v.DIAG)}});
}

QString fncDHH14SA06(const DhhPrefix& prefix, int satnr, const DhhSA06& v)
{
    // The diagnosis goes in as stored: the record's cleaning turns each CR and
    // each LF into a blank of its own.
    return compose(
        layoutSA06(5), &prefix,
        {{"SATNR", satnr}, {"LKZ", v.LKZ}, {"LPLZ", v.LPLZ}, {"STRA", v.STRA}, {"ORT", v.ORT}, {"DIAGN", v.DIAG}});
}

QString dhhSA06(const DhhPrefix& prefix, int satnr, const DhhSA06& v, int version)
{
    // Variant 1 and 2 pick their writers; any other variant uses the newest layout.
    switch (dhhSA06Variant(version)) {
        case 1:
            return fncDHHSA06(prefix, satnr, v);
        case 2:
            return fncDHH12SA06(prefix, satnr, v);
        default:
            return fncDHH14SA06(prefix, satnr, v);
    }
}

QString fncDHHSA07P(const DhhPrefix& prefix, int satnr, const DhhSA07P& v)
{
    // LKZ is written as the two-letter country code; a birth date that cannot be converted becomes
    // an empty text.
    return compose(layoutSA07P(), &prefix,
                   {{"SATNR", satnr},
                    {"LKZ", countryAlpha2(v.LKZ)},
                    {"EVSNR", v.EVSNR},
                    {"ZUNAME", v.ZUNAME},
                    {"VORNAME", v.VORNAME},
                    {"GEBDAT", fncDC10toDDMMYYYY(v.GEBDAT).value_or(QString())}});
}

QString fncDHHSA07E(const DhhPrefix& prefix, int satnr, const DhhSA07E& v)
{
    return compose(layoutSA07E(), &prefix,
                   {{"SATNR", satnr},
                    {"GESCH", v.GESCH},
                    {"EIC", v.EIC},
                    {"EAKRO", v.EAKRO},
                    {"EKANR", v.EKANR},
                    {"EAEND", v.EAEND},
                    {"EFORM", v.EFORM}});
}

QString fncDHHSA30(const DhhPrefix& prefix, int satnr, const DhhSA30& v, int version)
{
    const QString posnr = v.POSNR.trimmed();
    // Blank, "0" and "00" count as no position number: 18 zeros are written and BEZ goes into
    // POSTXT; otherwise POSTXT stays empty.
    const bool noNumber = posnr.isEmpty() || posnr == QLatin1String("0") || posnr == QLatin1String("00");
    // FERNE is "F" when any sphere or cylinder of either eye is given; the additions do not count.
    const bool distance = !v.RSPH.trimmed().isEmpty() || !v.RCYL.trimmed().isEmpty() || !v.LSPH.trimmed().isEmpty() ||
                          !v.LCYL.trimmed().isEmpty();
    // Each lens value is read once and written to the two fields that follow each other in the
    // list; an unreadable value throws before any line is composed.
    const double rsph = lensOf(v.RSPH, "RSPH"), rcyl = lensOf(v.RCYL, "RCYL"), lsph = lensOf(v.LSPH, "LSPH"),
                 lcyl = lensOf(v.LCYL, "LCYL");
    // One addition is written for both eyes: the greater of right and left.
    const double add = fncAugCalcBAdd(lensOf(v.RADD, "RADD"), lensOf(v.LADD, "LADD"));

    std::vector<Named> values{
        {"SATNR", satnr},
        {"POSNR", noNumber ? QString(18, QLatin1Char('0')) : posnr},
        {"ANZ", v.ANZ},
        {"BETR", v.BETR},
        {"VART", v.VART},
        {"UST", v.UST},
        {"ABLG", 0},
        {"POSTXT", noNumber ? v.BEZ : QString()},
        {"FERNE", distance ? QStringLiteral("F") : QString()},
        {"FSPKZR", rsph},
        {"FSPWR", rsph},
        {"FZLKZR", rcyl},
        {"FZLWR", rcyl},
        {"FSPKZL", lsph},
        {"FSPWL", lsph},
        {"FZLKZL", lcyl},
        {"FZLWL", lcyl},
        {"ADDKZ", add},
        {"ADDWR", add},
    };
    // VORZPOS is written only for versions whose layout has it, as 1 for a negative amount.
    if (dhhSA30HasVorzPos(version))
        values.push_back({"VORZPOS", v.BETR < 0});
    if (dhhSA30HasKreg(version))
        values.push_back({"KREG", v.KREG.trimmed().right(1)});
    return compose(layoutSA30(version), &prefix, values);
}

QString fncDHHSA32(const DhhPrefix& prefix, int satnr, const DhhSA32& v, int version)
{
    // DATE is passed as text, so a missing handover date becomes "000000" instead of raising the
    // missing-date error.
    std::vector<Named> values{
        {"SATNR", satnr},
        {"PROZ", 0},
        {"KAL", v.KAL},
        {"KALUST", v.KALUST},
        {"VANT", v.VANT},
        {"VANUST", v.VANUST},
        {"GESUB", v.GESUB},
        {"GESUM", v.GESUM},
        {"DATE", v.DATE.isValid() ? dhhDate6(v.DATE) : QStringLiteral("000000")},
        {"REHA", 0},
        {"ABLG", 0},
        {"REZANZ", 0},
        {"BHKZ", v.BHKZ ? QStringLiteral("J") : QStringLiteral("N")},
        {"BEPROZ", 0.0},
    };
    // The sign flags for KAL, VANT and GESUM are needed because Amount fields hold only the
    // absolute cents.
    if (dhhAmountTailExtended(version))
        values.insert(values.end(), {{"AUFZAHL", 0.0},
                                     {"REZSUM", 0.0},
                                     {"VZK", v.KAL < 0},
                                     {"VZV", v.VANT < 0},
                                     {"VZG", v.GESUM < 0},
                                     {"VZR", 0}});
    return compose(layoutSA32(version), &prefix, values);
}

QString fncDHHSA39(const DhhPrefix& prefix, int satnr, const DhhSA39& v)
{
    return compose(layoutSA39(), &prefix, {{"SATNR", satnr}, {"TXT", v.TXT}});
}

QString fncDHHSA34(const DhhPrefix& prefix, int satnr, const DhhSA34& v, int version)
{
    std::vector<Named> values{
        {"SATNR", satnr},   {"KAL", v.KAL},     {"KALUST", v.KALUST}, {"VANT", v.VANT},   {"VANTUST", v.VANTUST},
        {"GESUB", v.GESUB}, {"GESUM", v.GESUM}, {"BHG", 0.0},         {"BEWNR", v.BEWNR}, {"REZANZ", 0},
    };
    // As in SA32, the extended tail adds the sign flags next to the absolute amounts.
    if (dhhAmountTailExtended(version))
        values.insert(values.end(),
                      {{"REZSUM", 0.0}, {"VZK", v.KAL < 0}, {"VZV", v.VANT < 0}, {"VZG", v.GESUM < 0}, {"VZR", 0}});
    return compose(layoutSA34(version), &prefix, values);
}

QString fncDHHSA36(const DhhPrefix& prefix, int satnr, const DhhSA36& v)
{
    // RENR is written as text, so its field takes the number's decimal digits.
    return compose(layoutSA36(), &prefix,
                   {{"SATNR", satnr},
                    {"RENR", QString::number(v.RENR)},
                    {"RDAT", v.RDAT},
                    {"KAL", v.KAL},
                    {"KALUST", v.KALUST},
                    {"VANT", v.VANT},
                    {"VANTUST", v.VANTUST},
                    {"PSKO", 0.0},
                    {"SKO", 0.0},
                    {"RAB", 0.0},
                    {"REZANZ", 0},
                    {"REZSUM", 0.0},
                    {"GESUB", v.GESUB},
                    {"GESUM", v.GESUM}});
}

namespace {

// The counters every SA99 variant writes, in their order; ANZ07 from the
// second variant on.
std::vector<Named> sa99Counts(int satnr, const DhhSA99& v, bool withSA07)
{
    // The counters in layout order; ANZ07 is inserted before ANDP, which is always 1 and always
    // last.
    std::vector<Named> values{{"SATNR", satnr},   {"ANZ01", v.ANZ01}, {"ANZ02", v.ANZ02},
                              {"ANZ06", v.ANZ06}, {"ANZ30", v.ANZ30}, {"ANZ32", v.ANZ32},
                              {"ANZ34", v.ANZ34}, {"ANZ36", v.ANZ36}, {"ANZ39", v.ANZ39}};
    if (withSA07)
        values.push_back({"ANZ07", v.ANZ07});
    values.push_back({"ANDP", 1});
    return values;
}

}  // namespace

QString fncDHHSA99(const DhhPrefix& prefix, int satnr, const DhhSA99& v)
{
    return compose(layoutSA99(1), &prefix, sa99Counts(satnr, v, false));
}

QString fncDHH12SA99(const DhhPrefix& prefix, int satnr, const DhhSA99& v)
{
    return compose(layoutSA99(3), &prefix, sa99Counts(satnr, v, true));
}

QString fncDHH112SA99(const DhhPrefix& prefix, int satnr, const DhhSA99& v)
{
    std::vector<Named> values = sa99Counts(satnr, v, true);
    // The version 10 layout adds ANZ11 and ANZ85 after ANDP, both always 0.
    values.insert(values.end(), {{"ANZ11", 0}, {"ANZ85", 0}});
    return compose(layoutSA99(10), &prefix, values);
}

QString dhhSA99(const DhhPrefix& prefix, int satnr, const DhhSA99& v, int version)
{
    switch (dhhSA99Variant(version)) {
        case 1:
            return fncDHHSA99(prefix, satnr, v);
        case 2:
            return fncDHH12SA99(prefix, satnr, v);
        default:
            return fncDHH112SA99(prefix, satnr, v);
    }
}

QString fncELDA99(const DhhELDA99& v)
{
    // Only the first ELDA99 layout has SANR, always written as 1.
    return compose(layoutELDA99(1), nullptr,
                   {{"SANR", 1}, {"UVST", v.UVST}, {"OBUS", v.OBUS}, {"VSTR", v.VSTR}, {"SANZ", v.SANZ}});
}

QString fncDHH12ELDA99(const DhhELDA99& v)
{
    return compose(layoutELDA99(3), nullptr, {{"UVST", v.UVST}, {"OBUS", v.OBUS}, {"VSTR", v.VSTR}, {"SANZ", v.SANZ}});
}

QString dhhELDA99(const DhhELDA99& v, int version)
{
    return dhhEldaSecondLayout(version) ? fncDHH12ELDA99(v) : fncELDA99(v);
}

}  // namespace opx
