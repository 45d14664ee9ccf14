#include "core/claims/calc.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/store/claimstore.h"
#include "core/store/fundstore.h"
#include "core/store/patientstore.h"

#include <QLocale>
#include <QSqlQuery>

#include <charconv>
#include <cmath>
#include <limits>

namespace opx {

namespace {

const QString kScheinCalc = QStringLiteral("ModOPX/fncScheinCalc");
const QString kCalcMinSB = QStringLiteral("ModOPX/fncCalcMinSB");

// Gross and net amounts of a claim differ by 20 % VAT, whatever the positions carry.
constexpr double kVatFactor = 1.2;

// A number the calculation multiplies with; null counts as 0. A value that is
// not a number at all is a type mismatch, as the arithmetic would be.
double numberOf(const QVariant& value, const char* column)
{
    if (value.isNull())
        return 0.0;
    bool ok = false;
    const double d = value.metaType().id() == QMetaType::QString
                         ? QLocale::c().toDouble(value.toString().trimmed(), &ok)
                         : value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw OpxError(err::TypeMismatch,
                       QStringLiteral("Typen unverträglich: %1 = '%2'").arg(QLatin1String(column), value.toString()));
    return d;
}

// A flag counts as set when its numeric value is 1.
bool flagSet(const QVariant& value)
{
    return xCToD(value) == 1.0;
}

bool isPercentKind(const QString& kind)
{
    return kind.isEmpty() || kind == QLatin1String("P") || kind == QLatin1String("0");
}

}  // namespace

double roundCents(double value)
{
    const double scaled = value * 100.0;
    // From 2^52 on every double is whole; NaN and infinities stay as they are.
    if (!(std::fabs(scaled) < 4503599627370496.0))
        return value;
    // Below 1e9 the reading below moves the product by less than 1e-6, so a
    // product that far from a half rounds the same without it.
    if (std::fabs(scaled) < 1e9) {
        const double fraction = scaled - std::floor(scaled);
        if (std::fabs(fraction - 0.5) > 1e-6)
            return std::nearbyint(scaled) / 100.0 + 0.0;
    }
    // The product is read back at 15 significant digits, the precision a double
    // holds reliably, so that an amount meaning an exact half cent is treated as
    // one: 1.015 is stored just below itself and its product is
    // 101.49999999999999, which stands for 101.5.
    char buf[32];
    const auto written = std::to_chars(buf, buf + sizeof buf, scaled, std::chars_format::general, 15);
    double decimal = scaled;
    if (written.ec == std::errc())
        std::from_chars(buf, written.ptr, decimal);
    // nearbyint rounds an exact half to the even neighbour; + 0.0 turns -0 into 0.
    return std::nearbyint(decimal) / 100.0 + 0.0;
}

namespace {

// Steps 1 to 13 of fncScheinCalc; r holds what was computed so far when it throws.
void calculate(ScheinCalcResult& r, const ScheinCalcInput& input, const std::vector<ScheinCalcPosition>& positions)
{
    // 1-2. Sum the positions. Each product is rounded before it is added, so
    // the order of the rows changes nothing; it is fixed only to make runs
    // repeat to the last binary digit.
    double limits = 0;
    for (const ScheinCalcPosition& p : positions) {
        if (flagSet(p.kzNoSb))
            r.keinSelbstbehalt = true;
        const double anz = numberOf(p.anz, "ANZ");
        if (!p.tarifNetto.isNull())
            r.tarifNetto += xRound(anz * numberOf(p.tarifNetto, "TARIFNETTO"));
        if (!p.sbBrutto.isNull())
            r.sbBrutto += xRound(anz * numberOf(p.sbBrutto, "SBBRUTTO"));
        limits += roundCents(anz * numberOf(p.maxKaBrutto, "MAXKABRUTTO"));
    }
    // The sums are whole cents; rounding only drops the binary residue of
    // the additions, so that the comparisons below see the amounts as they are.
    r.tarifNetto = roundCents(r.tarifNetto);
    r.sbBrutto = roundCents(r.sbBrutto);
    limits = roundCents(limits);

    // 3.
    r.tarifBrutto = roundCents(r.tarifNetto * kVatFactor);
    // 4.
    if (isPercentKind(input.sbTyp))
        r.sbBrutto = roundCents(r.tarifBrutto * (input.sbPrz / 100.0));
    // 5. A minimum equal to or above the tariff is not applied.
    if (input.sbMinBrutto > 0 && input.sbMinBrutto < r.tarifBrutto && input.sbMinBrutto > r.sbBrutto) {
        r.sbBrutto = input.sbMinBrutto;
        r.meldung = QStringLiteral("Mindestselbstbehalt berücksichtigt!");
    }
    // 6. A minimum of 0 means no deductible at all.
    if (input.sbMinBrutto == 0)
        r.sbBrutto = 0;
    // 7.
    if (input.verrechnungUeberPatient)
        r.sbBrutto = r.tarifBrutto;
    // 8. Comes after 7 and wins.
    if (r.keinSelbstbehalt)
        r.sbBrutto = 0;
    // 9.
    r.kaBrutto = roundCents(r.tarifBrutto - r.sbBrutto);
    // 10. The positions' limits replace the claim's limit.
    if (limits > 0)
        r.kaMaxBrutto = limits;
    // 11.
    if (r.kaMaxBrutto > 0 && r.kaBrutto > 0 && r.kaMaxBrutto < r.kaBrutto) {
        r.bhg = roundCents(r.kaBrutto + r.sbBrutto - r.kaMaxBrutto);
        r.kaBrutto = r.kaMaxBrutto;
        r.sbBrutto = roundCents(r.tarifBrutto - r.kaMaxBrutto);
        r.meldung = QStringLiteral("Der Kassenanteil wurde limitiert!");
    }
    // 12. The fund share is left as it is.
    if (input.sbTyp == QLatin1String("K"))
        r.sbBrutto = input.sbMinBrutto;
    // 13.
    r.sbNetto = roundCents(r.sbBrutto / kVatFactor);
    r.kaNetto = roundCents(r.kaBrutto / kVatFactor);
}

// Runs the calculation and reports its errors; read supplies the positions.
template <typename Read>
ScheinCalcResult calculateReported(AppContext& ctx, const ScheinCalcInput& input, Read read)
{
    ScheinCalcResult r;
    r.keinSelbstbehalt = input.keinSelbstbehalt;
    r.kaMaxBrutto = input.kaMaxBrutto;
    try {
        calculate(r, input, read());
    } catch (const std::exception& e) {
        ctx.errlog().report(kScheinCalc, e);
        r.ok = false;
    } catch (...) {
        ctx.errlog().fncErr(kScheinCalc, QStringLiteral("0/Unbekannter Fehler"));
        r.ok = false;
    }
    return r;
}

}  // namespace

ScheinCalcResult fncScheinCalc(AppContext& ctx, const ScheinCalcInput& input)
{
    return calculateReported(ctx, input, [&] { return ClaimStore(ctx.db()).calcPositions(input.scheinId); });
}

ScheinCalcResult fncScheinCalc(AppContext& ctx, const ScheinCalcInput& input,
                               const std::vector<ScheinCalcPosition>& positions)
{
    return calculateReported(ctx, input, [&]() -> const std::vector<ScheinCalcPosition>& { return positions; });
}

bool storedFlag(const QVariant& value)
{
    return xCToD(value) == 1.0;
}

int storedWholeNumber(const QVariant& value)
{
    const double rounded = std::nearbyint(xCToD(value));
    if (rounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}

ScheinCalcInput scheinCalcInputOf(int scheinId, const StoredScheinRule& stored)
{
    ScheinCalcInput in;
    in.scheinId = scheinId;
    in.verrechnungUeberPatient = false;
    in.keinSelbstbehalt = storedFlag(stored.kzNoSb);
    in.sbTyp = textOf(stored.sbTyp);
    in.sbPrz = storedWholeNumber(stored.sbPrz);
    in.sbMinBrutto = xCToD(stored.sbMinBrutto);
    in.kaMaxBrutto = xCToD(stored.kaMaxBrutto);
    return in;
}

MinSB fncCalcMinSB(AppContext& ctx, int pid, int kassid, bool keinSelbstbehalt, const QDate& reference)
{
    MinSB r;
    r.keinSelbstbehalt = keinSelbstbehalt;
    try {
        Database& db = ctx.db();
        // 1.
        const std::optional<PatientStore::ForDeductible> pat = PatientStore(db).forDeductible(pid);
        if (!pat)
            return r;
        const QString birthText = pat->pgebdc10;
        const bool coInsured = !pat->vnname.trimmed().isEmpty();
        const bool exempt = flagSet(pat->rezGebFrei);
        // 2.
        const std::optional<FundStore::MinimumDeductibles> fund = FundStore(db).minimumDeductibles(kassid);
        if (!fund)
            return r;
        const QString kbez = fund->kbez;

        // 3. A birth date that gives no date has been reported by the conversion
        // and leaves the patient in the adult band, as does a missing reference date.
        enum class Band { Child, Young, Adult } band = Band::Adult;
        const std::optional<QDate> birth = fncDC10toDate(birthText, ctx.errlog());
        if (birth && reference.isValid()) {
            // addYears turns 29 February into 28 February in other years.
            if (birth->addYears(27) > reference)
                band = Band::Young;
            if (birth->addYears(15) > reference)
                band = Band::Child;
        }

        // 4.
        switch (band) {
            case Band::Child:
                r.minimum = numberOf(fund->child, "SBMINBRUTTO1");
                r.info = kbez + QStringLiteral("/Tarif unter 15 Jahre");
                break;
            case Band::Young:
                if (coInsured) {
                    r.minimum = numberOf(fund->young, "SBMINBRUTTO2");
                    r.info = kbez + QStringLiteral("/Tarif unter 27 Jahre und mitvers.");
                    break;
                }
                [[fallthrough]];
            case Band::Adult:
                r.minimum = numberOf(fund->adult, "SBMINBRUTTO3");
                r.info = kbez + QStringLiteral("/Normaltarif");
                break;
        }

        // 5. Exemption overrides the bands.
        if (exempt) {
            r.keinSelbstbehalt = true;
            r.minimum = 0;
            r.info = kbez + QStringLiteral("/Gebührenbefreiung");
        }
    } catch (const std::exception& e) {
        ctx.errlog().report(kCalcMinSB, e);
    } catch (...) {
        ctx.errlog().fncErr(kCalcMinSB, QStringLiteral("0/Unbekannter Fehler"));
    }
    return r;
}

}  // namespace opx
