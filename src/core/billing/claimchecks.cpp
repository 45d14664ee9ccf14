/*
 * Checks one claim before it enters a billing file and returns what it finds as errors or
 * warnings: the patient's and any main insured person's data, each position, and the claim's
 * amounts against its positions. Each public function wraps a local Findings collector around a
 * fresh vector and runs the matching private checks; checkClaim runs all three in turn. Money is
 * compared in whole cents, so rounding noise in doubles never counts as a difference. Whether an
 * insurance category is valid comes from a preloaded list of periods when the run has one,
 * otherwise from the run's lookup callback.
 */
#include "core/billing/claimchecks.h"

#include "core/billing/dhhformat.h"
#include "core/billing/dhhrecords.h"
#include "core/common/values.h"
#include "core/patients/vsnr.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace opx {

using namespace billrows;

namespace {

bool isEmpty(const QString& s)
{
    return s.trimmed().isEmpty();
}

// Rounds through roundCents first, then to an integer count of cents, so two amounts that agree to
// the cent compare equal even when their doubles differ in the last bits.
qint64 cents(double value)
{
    return std::llround(roundCents(value) * 100.0);
}

// An empty or blank birth date gives no DC8 date, so fncCalcVSNR is checked without one rather
// than with a converted empty string.
std::optional<QString> dc8Of(const QString& dc10)
{
    return isEmpty(dc10) ? std::nullopt : fncDC10toDC8(dc10);
}

// "0000" stands for a number the practice does not know.
bool noSerial(const QString& serial)
{
    // The "0000" comparison is exact, so " 0000" with spaces counts as a given number.
    return serial.trimmed().isEmpty() || serial == QStringLiteral("0000");
}

// True when both dates are given and a lies after b.
bool later(const QDate& a, const QDate& b)
{
    // A missing (invalid) date on either side makes this false, so an unset date never raises a
    // date error.
    return a.isValid() && b.isValid() && a > b;
}

// The findings of a check list, one after the other.
class Findings {
public:
    explicit Findings(std::vector<ClaimFinding>& out) : m_out(out) {}
    void error(const QString& text) { m_out.push_back({FindingKind::Error, text}); }
    void warning(const QString& text) { m_out.push_back({FindingKind::Warning, text}); }

private:
    std::vector<ClaimFinding>& m_out;
};

bool categoryValid(const ClaimCheckRun& run, int kat, const QDate& vdat)
{
    // A preloaded list wins over the callback; with neither, every category counts as invalid and
    // the claim gets an error.
    if (run.categories)
        return categoryValidAt(*run.categories, kat, vdat);
    return run.lookUpCategory && run.lookUpCategory(kat, vdat);
}

void checkHead(Findings& f, const ClaimRow& c, const ClaimCheckRun& run)
{
    // Every later head check needs the patient, so nothing else is reported for a claim without
    // one.
    if (!c.patient) {
        f.error(QStringLiteral("Schein: Patient fehlt!"));
        return;
    }
    const PatientRow& p = *c.patient;

    // The patient; an address is needed only when the number does not identify them.
    if (!fncCalcVSNR(p.psvnr, dc8Of(p.pgebdc10), run.log)) {
        f.warning(QStringLiteral("Patient: SV-Nummer ungültig!"));
        if (isEmpty(p.pstrasse))
            f.error(QStringLiteral("Strasse fehlt!"));
        if (isEmpty(p.pplz))
            f.error(QStringLiteral("PLZ fehlt!"));
        if (isEmpty(p.port))
            f.error(QStringLiteral("Ort fehlt!"));
    }
    if (p.svkatnr == 0)
        f.error(QStringLiteral("Patient: Versicherungskategorie fehlt!"));
    // A category of 0 usually raises this error as well as the one above.
    if (!categoryValid(run, p.svkatnr, c.vdat))
        f.error(QStringLiteral("Patient: Versicherungskategorie nicht mehr gültig!"));
    if (isEmpty(p.pnname))
        f.error(QStringLiteral("Patient: Nachname fehlt!"));
    if (isEmpty(p.pvname))
        f.error(QStringLiteral("Patient: Vorname fehlt!"));
    if (isEmpty(p.pland))
        f.error(QStringLiteral("Patient: Land fehlt!"));
    if (p.pgesch != 1 && p.pgesch != 2)
        f.error(QStringLiteral("Patient: Geschlecht ungültig!"));

    // The claim's dates. A run for fund 18000 only warns of a prescription
    // after the handover (contact-lens checks are excepted there).
    if (later(c.vdat, c.datemp)) {
        if (run.kassId == 18000)
            f.warning(QStringLiteral(
                "Schein: Datum 'Verordnung' sollte vor Datum 'Übergabe' liegen! (ausgen. CL-Kontrolle)"));
        else
            f.error(QStringLiteral("Schein: Datum 'Verordnung' muss vor Datum 'Übergabe' liegen!"));
    }
    if (later(c.datbew, c.datemp))
        f.error(QStringLiteral("Schein: Datum 'Bewilligung' muß vor Datum 'Übergabe' liegen!"));
    if (later(c.vdat, run.today))
        f.error(QStringLiteral("Schein: Datum 'Verordnung' in der Zukunft nicht erlaubt!"));
    if (later(c.datbew, run.today))
        f.error(QStringLiteral("Schein: Datum 'Bewilligung' in der Zukunft nicht erlaubt!"));
    if (later(c.datemp, run.today))
        f.error(QStringLiteral("Schein: Datum 'Übergabe' in der Zukunft nicht erlaubt!"));
    // Claims of fund 12000 need the social-insurance numbers.
    if (c.kassId == 12000 && noSerial(p.psvnr))
        f.warning(QStringLiteral("NGKK: SV-Nummer des Patienten verpflichtend! Bitte korrigieren."));

    // The insured person, when the patient is co-insured.
    if (isEmpty(p.vnname))
        return;
    if (isEmpty(p.vvname))
        f.error(QStringLiteral("Hauptversicherter: Vorname fehlt!"));
    if (isEmpty(p.vgebdc10))
        f.warning(QStringLiteral("Hauptversicherter: Geburtsdatum fehlt!"));
    else if (!fncCalcVSNR(p.vsvnr, dc8Of(p.vgebdc10), run.log))
        f.warning(QStringLiteral("Hauptversicherter: SV-Nummer ungültig!"));
    if (c.kassId == 12000 && noSerial(p.vsvnr))
        f.warning(QStringLiteral("NGKK: SV-Nummer des Hauptversicherten verpflichtend! Bitte korrigieren."));
}

void checkOnePosition(Findings& f, const PositionRow& pos, const ClaimCheckRun& run)
{
    // Uses the same dhhPositionAmount as the sum in checkAmounts, so a position's checked amount
    // is the one that is summed.
    const double amount = dhhPositionAmount(pos.anz, pos.tarifnetto);
    if (amount < 0)
        f.warning(QStringLiteral("Negativer Betrag! Sicher? Betrag = ") + billingNumberText(amount, run.decimalPoint) +
                  QStringLiteral(", Posnr=") + pos.posnr);
    // Only an error when both the right and the left sphere are blank; one eye alone is enough.
    if (dhhRequiresSpectacleValues(run.version) && isEmpty(pos.rsph) && isEmpty(pos.lsph))
        f.error(QStringLiteral("Schein: Brillenwerte fehlen! - verpflichtend seit 10/2018!"));
}

void checkAmounts(Findings& f, const ClaimRow& c, const std::vector<PositionRow>& positions, const ScheinCalcResult& a)
{
    if (positions.empty())
        f.error(QStringLiteral("Schein: Keine Positionen erfasst!"));
    // A negative claim (a credit) is allowed; a deductible rule that turns a
    // claim's share negative is not (a percentage above 100, say).
    if (c.kzvorz != 1 && cents(a.tarifBrutto) >= 0) {
        if (cents(a.kaBrutto) < 0)
            f.error(QStringLiteral("Schein: Kassenanteil negativ! Bitte Selbstbehalt prüfen."));
        if (cents(a.sbBrutto) < 0)
            f.error(QStringLiteral("Schein: Selbstbehalt negativ! Bitte Selbstbehalt prüfen."));
    }
    // The positions as the file lists them must add up to the calculated tariff.
    double positionSum = 0;
    for (const PositionRow& pos : positions)
        positionSum += dhhPositionAmount(pos.anz, pos.tarifnetto);
    // For example positions of 19.99 and 0.01 against a net tariff of 20.00 give 2000 cents on
    // both sides and no error.
    if (cents(positionSum) != cents(a.tarifNetto))
        f.error(QStringLiteral("Summendifferez (Veraltete Positionen nochmals erfassen)"));
}

}  // namespace

std::vector<ClaimFinding> checkClaimHead(const ClaimRow& claim, const ClaimCheckRun& run)
{
    std::vector<ClaimFinding> out;
    Findings f(out);
    checkHead(f, claim, run);
    return out;
}

std::vector<ClaimFinding> checkPosition(const PositionRow& position, const ClaimCheckRun& run)
{
    std::vector<ClaimFinding> out;
    Findings f(out);
    checkOnePosition(f, position, run);
    return out;
}

std::vector<ClaimFinding> checkClaimAmounts(const ClaimRow& claim, const std::vector<PositionRow>& positions,
                                            const ScheinCalcResult& amounts)
{
    std::vector<ClaimFinding> out;
    Findings f(out);
    checkAmounts(f, claim, positions, amounts);
    return out;
}

std::vector<ClaimFinding> checkClaim(const ClaimRow& claim, const std::vector<PositionRow>& positions,
                                     const ScheinCalcResult& amounts, const ClaimCheckRun& run)
{
    std::vector<ClaimFinding> out;
    Findings f(out);
    checkHead(f, claim, run);
    // Without a patient only the head's "Patient fehlt" error is returned; positions and amounts
    // are not checked.
    if (!claim.patient)
        return out;
    for (const PositionRow& pos : positions)
        checkOnePosition(f, pos, run);
    checkAmounts(f, claim, positions, amounts);
    return out;
}

bool categoryValidAt(const std::vector<CategoryPeriod>& periods, int kat, const QDate& date)
{
    // The bounds are compared as text, which orders correctly because yyyyMMdd is fixed-width,
    // provided von and bis are written in the same eight-digit form.
    const QString day = date.toString(QStringLiteral("yyyyMMdd"));
    if (day.isNull())
        return false;  // no date compares with the bounds
    return std::any_of(periods.begin(), periods.end(),
                       [&](const CategoryPeriod& p) { return p.svKatNr == kat && p.von <= day && day <= p.bis; });
}

QString billingNumberText(double value, const QString& decimalPoint)
{
    // With 15 significant digits, 12.5 becomes "12.5" and, with "," as decimalPoint, "12,5"; whole
    // numbers such as 20.0 come out as "20" with no point to replace.
    QString s = QString::number(value, 'g', 15);
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    if (point >= 0)
        s.replace(point, 1, decimalPoint);
    return s;
}

}  // namespace opx
