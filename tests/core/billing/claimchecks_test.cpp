/*
 * Tests checkClaim by building one claim that passes every check, applying a single change per
 * case, and comparing the full list of findings by kind, text and order. Claim bundles the claim
 * row, its positions, the calculated amounts, the category periods and the run settings. check()
 * points the run at the category periods just before calling checkClaim, so edits a case makes to
 * the periods are seen. runCases builds a fresh Claim for each case, so no change carries over to
 * the next one, and shown prints the findings into the failure message.
 */
#include "core/billing/claimchecks.h"

#include "core/patients/vsnr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace opx;
using namespace opx::billrows;

// A fixed "today" keeps the future-date checks independent of the clock; every default claim date
// lies before it.
const QDate kToday(2024, 12, 5);

// The first serial number that passes the check for a birth date "dd.mm.yyyy".
QString validSerial(const QString& dc10)
{
    // Reorders "dd.mm.yyyy" into yyyymmdd; for example, "07.03.1961" becomes "19610307".
    const QString dc8 = dc10.right(4) + dc10.mid(3, 2) + dc10.left(2);
    // Tries each four-digit number from 1000 upward; if none passes, the empty result would make
    // the patient's number fail.
    for (int n = 1000; n < 10000; ++n)
        if (fncCalcVSNR(QString::number(n), dc8))
            return QString::number(n);
    return {};
}

// A claim that passes every check: its patient complete and insured in their
// own right, the dates in order, one position of 100.00 with spectacle values,
// and amounts that match it.
struct Claim {
    ClaimRow claim;
    std::vector<PositionRow> positions;
    ScheinCalcResult amounts;
    // Periods are yyyyMMdd text. Category 1 covers all of 2024 and so the default prescription
    // date of 2 Nov 2024. Category 2 ended on 31 Dec 2023, so a patient switched to it is reported
    // as expired.
    std::vector<CategoryPeriod> categories{{1, QStringLiteral("20240101"), QStringLiteral("20241231")},
                                           {2, QStringLiteral("20200101"), QStringLiteral("20231231")}};
    // The run settings: today's date, the fund being billed, the format version and where category
    // validity comes from.
    ClaimCheckRun run;

    Claim()
    {
        // The dates run in order, with prescription (2 Nov) before approval (3 Nov) before
        // handover (9 Nov), and all of them before kToday.
        claim.scheinId = 7001;
        claim.kassId = 5;
        claim.vdat = QDate(2024, 11, 2);
        claim.datbew = QDate(2024, 11, 3);
        claim.datemp = QDate(2024, 11, 9);
        // None of the insured-person fields is set, so the patient counts as insured in their own
        // right.
        PatientRow p;
        p.pid = QStringLiteral("1");
        p.pnname = QStringLiteral("Adler");
        p.pvname = QStringLiteral("Anna");
        p.pgebdc10 = QStringLiteral("07.03.1961");
        p.psvnr = validSerial(p.pgebdc10);
        p.pstrasse = QStringLiteral("Gasse 2");
        p.pplz = QStringLiteral("1020");
        p.port = QStringLiteral("Wien");
        p.pland = QStringLiteral("AUT");
        p.pgesch = 2;
        p.svkatnr = 1;
        claim.patient = p;
        positions.push_back(position(1, 100.0));
        // The net tariff of 100 matches the single position of 1 × 100. The fund share of 108 and
        // the deductible of 12 add up to the gross of 120, and neither is negative.
        amounts.tarifNetto = 100.0;
        amounts.tarifBrutto = 120.0;
        amounts.kaBrutto = 108.0;
        amounts.kaNetto = 90.0;
        amounts.sbBrutto = 12.0;
        amounts.sbNetto = 10.0;
        run.today = kToday;
        // The run's fund equals the claim's fund of 5, and version 17 switches on the
        // spectacle-value check.
        run.kassId = 5;
        run.version = 17;
    }

    // Builds a position with a quantity and a unit net tariff. Both sphere values are filled, so
    // it passes the spectacle check, and KL01 is the number that appears in the negative-amount
    // warning.
    static PositionRow position(double anz, double net)
    {
        PositionRow r;
        r.anz = anz;
        r.tarifnetto = net;
        r.posnr = QStringLiteral("KL01");
        r.rsph = QStringLiteral("-2,50");
        r.lsph = QStringLiteral("-2,25");
        return r;
    }

    // Dereferences claim.patient, so it may only be called while a patient is set.
    PatientRow& patient() { return *claim.patient; }

    // The patient co-insured with a complete insured person.
    void coInsured()
    {
        patient().vnname = QStringLiteral("Berger");
        patient().vvname = QStringLiteral("Jörg");
        patient().vgebdc10 = QStringLiteral("01.02.1975");
        // The insured person's number is derived from their own birth date, so the insured-person
        // checks pass.
        patient().vsvnr = validSerial(patient().vgebdc10);
    }

    std::vector<ClaimFinding> check()
    {
        // Setting the pointer here rather than in the constructor makes it point into this
        // object's vector, after any case has edited it.
        run.categories = &categories;
        // The positions and amounts are passed separately from the claim row, so a case can change
        // them independently.
        return checkClaim(claim, positions, amounts, run);
    }
};

// Builds an expected finding of kind Error, reading the message as UTF-8 so the umlauts compare
// correctly.
ClaimFinding error(const char* text)
{
    return {FindingKind::Error, QString::fromUtf8(text)};
}

// The Warning counterpart of error().
ClaimFinding warning(const char* text)
{
    return {FindingKind::Warning, QString::fromUtf8(text)};
}

// Prints each finding as "F text | " for an error or "W text | " for a warning, so a failing case
// shows everything found.
std::string shown(const std::vector<ClaimFinding>& findings)
{
    std::string s;
    for (const ClaimFinding& f : findings)
        s += std::string(f.kind == FindingKind::Error ? "F " : "W ") + f.text.toStdString() + " | ";
    return s;
}

struct Case {
    const char* name;
    std::function<void(Claim&)> change;
    // EXPECT_EQ compares the whole vector, so an extra, missing or reordered finding fails the
    // case.
    std::vector<ClaimFinding> expected;  // all findings, in their order
};

void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // A fresh Claim per case keeps each case's change isolated from the others.
        Claim claim;
        c.change(claim);
        const std::vector<ClaimFinding> found = claim.check();
        EXPECT_EQ(found, c.expected) << c.name << ": " << shown(found);
    }
}

TEST(BillingClaimChecks, Patient)
{
    // The text shared by every case where the patient's number fails its check.
    const char* invalidNumber = "Patient: SV-Nummer ungültig!";
    runCases({
        {"complete", [](Claim&) {}, {}},
        // A missing patient is the one finding, whatever else is wrong.
        {"no patient",
         [](Claim& c) {
             // Positions and a future prescription date would each cause findings of their own,
             // yet only the missing patient is expected.
             c.claim.patient.reset();
             c.positions.clear();
             c.claim.vdat = kToday.addDays(1);
         },
         {error("Schein: Patient fehlt!")}},
        {"invalid number", [](Claim& c) { c.patient().psvnr = QStringLiteral("1111"); }, {warning(invalidNumber)}},
        // The address is needed only when the number does not identify the patient.
        {"invalid number without address",
         [](Claim& c) {
             // Once the number fails, the address is checked. A single blank counts as missing,
             // just like an empty string.
             c.patient().psvnr = QStringLiteral("1111");
             c.patient().pstrasse = QString();
             c.patient().pplz = QStringLiteral(" ");
             c.patient().port = QString();
         },
         {warning(invalidNumber), error("Strasse fehlt!"), error("PLZ fehlt!"), error("Ort fehlt!")}},
        {"valid number without address",
         [](Claim& c) {
             c.patient().pstrasse = QString();
             c.patient().pplz = QString();
             c.patient().port = QString();
         },
         {}},
        {"unknown number 0000", [](Claim& c) { c.patient().psvnr = QStringLiteral("0000"); }, {}},
        {"unknown number without birth date",
         [](Claim& c) {
             // "0000" passes while a birth date is present (previous case), but gives the
             // invalid-number warning without one.
             c.patient().psvnr = QStringLiteral("0000");
             c.patient().pgebdc10 = QString();
         },
         {warning(invalidNumber)}},
        {"number with a sign", [](Claim& c) { c.patient().psvnr = QStringLiteral("-123"); }, {warning(invalidNumber)}},
        // Category 0 is missing and, having no period, not valid either.
        {"no category",
         [](Claim& c) { c.patient().svkatnr = 0; },
         {error("Patient: Versicherungskategorie fehlt!"),
          error("Patient: Versicherungskategorie nicht mehr gültig!")}},
        {"blank names and country",
         [](Claim& c) {
             // Texts made only of whitespace, including a tab, count as missing.
             c.patient().pnname = QStringLiteral(" ");
             c.patient().pvname = QString();
             c.patient().pland = QStringLiteral("\t");
         },
         {error("Patient: Nachname fehlt!"), error("Patient: Vorname fehlt!"), error("Patient: Land fehlt!")}},
        {"gender 1", [](Claim& c) { c.patient().pgesch = 1; }, {}},
        {"gender 0", [](Claim& c) { c.patient().pgesch = 0; }, {error("Patient: Geschlecht ungültig!")}},
        {"gender 3", [](Claim& c) { c.patient().pgesch = 3; }, {error("Patient: Geschlecht ungültig!")}},
        // Fund 12000 needs the numbers; it is the claim's fund that counts.
        {"fund 12000, number 0000",
         [](Claim& c) {
             // With the claim's fund at 12000, "0000" gives no invalid-number warning but does
             // give the fund's own warning.
             c.claim.kassId = 12000;
             c.patient().psvnr = QStringLiteral("0000");
         },
         {warning("NGKK: SV-Nummer des Patienten verpflichtend! Bitte korrigieren.")}},
        {"fund 12000, blank number",
         [](Claim& c) {
             c.claim.kassId = 12000;
             // A blank number is invalid and also fails the fund's rule, and the two warnings come
             // in that order.
             c.patient().psvnr = QStringLiteral(" ");
         },
         {warning(invalidNumber), warning("NGKK: SV-Nummer des Patienten verpflichtend! Bitte korrigieren.")}},
        {"run for fund 12000, claim of another fund",
         [](Claim& c) {
             // Only the run's fund is 12000 here while the claim stays on fund 5, so the stricter
             // rule does not apply.
             c.run.kassId = 12000;
             c.patient().psvnr = QStringLiteral("0000");
         },
         {}},
    });
}

TEST(BillingClaimChecks, InsuredPerson)
{
    runCases({
        {"complete", [](Claim& c) { c.coInsured(); }, {}},
        {"no first name",
         [](Claim& c) {
             c.coInsured();
             // A single blank counts as a missing first name, as it does for the patient.
             c.patient().vvname = QStringLiteral(" ");
         },
         {error("Hauptversicherter: Vorname fehlt!")}},
        // Without a birth date the number is not checked.
        {"no birth date",
         [](Claim& c) {
             c.coInsured();
             c.patient().vgebdc10 = QString();
             // The birth-date warning is the only finding; the invalid number 1111 goes
             // unreported.
             c.patient().vsvnr = QStringLiteral("1111");
         },
         {warning("Hauptversicherter: Geburtsdatum fehlt!")}},
        {"invalid number",
         [](Claim& c) {
             c.coInsured();
             // The insured person's number gets its own warning text, separate from the patient's.
             c.patient().vsvnr = QStringLiteral("1111");
         },
         {warning("Hauptversicherter: SV-Nummer ungültig!")}},
        {"fund 12000, number 0000",
         [](Claim& c) {
             c.coInsured();
             c.claim.kassId = 12000;
             c.patient().vsvnr = QStringLiteral("0000");
         },
         {warning("NGKK: SV-Nummer des Hauptversicherten verpflichtend! Bitte korrigieren.")}},
        // The insured person's values count only when the patient is co-insured.
        {"not co-insured",
         [](Claim& c) {
             // With these fields blank, not even the invalid number 1111 is reported.
             c.patient().vnname = QStringLiteral(" ");
             c.patient().vvname = QString();
             c.patient().vsvnr = QStringLiteral("1111");
         },
         {}},
    });
}

TEST(BillingClaimChecks, CategoryValidity)
{
    const char* expired = "Patient: Versicherungskategorie nicht mehr gültig!";
    runCases({
        // Both bounds are days of validity.
        {"first day", [](Claim& c) { c.claim.vdat = QDate(2024, 1, 1); }, {}},
        {"last day", [](Claim& c) { c.categories[0].bis = QStringLiteral("20241102"); }, {}},
        {"day after", [](Claim& c) { c.categories[0].bis = QStringLiteral("20241101"); }, {error(expired)}},
        {"day before", [](Claim& c) { c.categories[0].von = QStringLiteral("20241103"); }, {error(expired)}},
        {"period of another category", [](Claim& c) { c.patient().svkatnr = 3; }, {error(expired)}},
        {"category expired", [](Claim& c) { c.patient().svkatnr = 2; }, {error(expired)}},
        {"two periods, the second valid",
         [](Claim& c) {
             // The first period now ends before the prescription date, but the added one covers
             // it; one matching period is enough.
             c.categories[0].bis = QStringLiteral("20231231");
             c.categories.push_back({1, QStringLiteral("20241101"), QStringLiteral("20241130")});
         },
         {}},
        {"no periods", [](Claim& c) { c.categories.clear(); }, {error(expired)}},
        // No date compares with the bounds.
        {"no prescription date", [](Claim& c) { c.claim.vdat = QDate(); }, {error(expired)}},
    });

    // A run without the periods asks for each category instead.
    Claim c;
    // Records each lookup, to check what was asked and how often.
    std::vector<std::pair<int, QDate>> asked;
    // check() is never called on this Claim, so run.categories stays as constructed, and the
    // checks are expected to go through this lookup instead.
    c.run.lookUpCategory = [&](int kat, const QDate& date) {
        asked.push_back({kat, date});
        return kat == 1;
    };
    EXPECT_TRUE(checkClaim(c.claim, c.positions, c.amounts, c.run).empty());
    c.patient().svkatnr = 2;
    EXPECT_EQ(checkClaim(c.claim, c.positions, c.amounts, c.run), (std::vector<ClaimFinding>{error(expired)}));
    // Each run asks once, with the patient's category and the prescription date.
    EXPECT_EQ(asked, (std::vector<std::pair<int, QDate>>{{1, c.claim.vdat}, {2, c.claim.vdat}}));
    // Without either, no category is valid.
    c.run.lookUpCategory = nullptr;
    c.patient().svkatnr = 1;
    EXPECT_EQ(checkClaim(c.claim, c.positions, c.amounts, c.run), (std::vector<ClaimFinding>{error(expired)}));
}

TEST(BillingClaimChecks, Dates)
{
    // The shared error text for a prescription dated after the handover.
    const char* vdatLate = "Schein: Datum 'Verordnung' muss vor Datum 'Übergabe' liegen!";
    runCases({
        {"all on one day", [](Claim& c) { c.claim.vdat = c.claim.datbew = c.claim.datemp = kToday; }, {}},
        {"prescription after handover", [](Claim& c) { c.claim.vdat = c.claim.datemp.addDays(1); }, {error(vdatLate)}},
        // A run for fund 18000 only warns; what counts is the run's fund.
        {"prescription after handover, run for fund 18000",
         [](Claim& c) {
             // Setting only the run's fund to 18000 turns the ordering error into a warning.
             c.run.kassId = 18000;
             c.claim.vdat = c.claim.datemp.addDays(1);
         },
         {warning("Schein: Datum 'Verordnung' sollte vor Datum 'Übergabe' liegen! (ausgen. CL-Kontrolle)")}},
        {"claim of fund 18000 in another run",
         [](Claim& c) {
             // The claim's own fund being 18000 changes nothing while the run is for fund 5.
             c.claim.kassId = 18000;
             c.claim.vdat = c.claim.datemp.addDays(1);
         },
         {error(vdatLate)}},
        {"approval after handover",
         [](Claim& c) { c.claim.datbew = c.claim.datemp.addDays(1); },
         {error("Schein: Datum 'Bewilligung' muß vor Datum 'Übergabe' liegen!")}},
        // A missing date is compared with nothing.
        {"no handover date",
         [](Claim& c) {
             // Without a handover date, neither the approval nor the prescription is compared
             // against it. An approval dated today is not in the future.
             c.claim.datemp = QDate();
             c.claim.datbew = kToday;
         },
         {}},
        {"no approval date", [](Claim& c) { c.claim.datbew = QDate(); }, {}},
        {"prescription tomorrow",
         [](Claim& c) { c.claim.vdat = c.claim.datbew = c.claim.datemp = kToday.addDays(1); },
         {error("Schein: Datum 'Verordnung' in der Zukunft nicht erlaubt!"),
          error("Schein: Datum 'Bewilligung' in der Zukunft nicht erlaubt!"),
          error("Schein: Datum 'Übergabe' in der Zukunft nicht erlaubt!")}},
        {"handover tomorrow",
         [](Claim& c) { c.claim.datemp = kToday.addDays(1); },
         {error("Schein: Datum 'Übergabe' in der Zukunft nicht erlaubt!")}},
    });
}

TEST(BillingClaimChecks, Positions)
{
    // Shared text for a position that lacks both sphere values.
    const char* spectacles = "Schein: Brillenwerte fehlen! - verpflichtend seit 10/2018!";
    runCases({
        {"no positions",
         [](Claim& c) {
             // Zeroing the amounts keeps them matching the empty positions, so the missing
             // positions are the only finding.
             c.positions.clear();
             c.amounts = {};
         },
         {error("Schein: Keine Positionen erfasst!")}},
        {"negative position",
         [](Claim& c) {
             // The tariff is lowered by the added −10, giving 100 − 10 = 90, so no sum difference
             // appears.
             c.positions.push_back(Claim::position(1, -10.0));
             c.amounts.tarifNetto = 90.0;
         },
         {warning("Negativer Betrag! Sicher? Betrag = -10, Posnr=KL01")}},
        // The amount is quantity times tariff, in the run's decimal sign.
        {"negative position with decimals",
         [](Claim& c) {
             // 1.5 × −7 = −10.5, printed with the run's comma as "-10,5".
             c.run.decimalPoint = QStringLiteral(",");
             c.positions.push_back(Claim::position(1.5, -7.0));
             c.positions.back().posnr = QStringLiteral("X9");
             c.amounts.tarifNetto = 89.5;
         },
         {warning("Negativer Betrag! Sicher? Betrag = -10,5, Posnr=X9")}},
        {"zero position", [](Claim& c) { c.positions.push_back(Claim::position(1, 0.0)); }, {}},
        // Each position without spectacle values is a finding of its own, right after its amount.
        {"spectacle values missing",
         [](Claim& c) {
             // The first position's values are a blank and an empty string, and both count as
             // missing.
             c.positions[0].rsph = QStringLiteral(" ");
             c.positions[0].lsph = QString();
             c.positions.push_back(Claim::position(1, -10.0));
             c.positions.back().rsph = c.positions.back().lsph = QString();
             c.amounts.tarifNetto = 90.0;
         },
         {error(spectacles), warning("Negativer Betrag! Sicher? Betrag = -10, Posnr=KL01"), error(spectacles)}},
        {"one side given", [](Claim& c) { c.positions[0].rsph = QString(); }, {}},
        {"spectacle values before version 17",
         [](Claim& c) {
             // Version 16 does not require spectacle values.
             c.run.version = 16;
             c.positions[0].rsph = c.positions[0].lsph = QString();
         },
         {}},
    });
}

TEST(BillingClaimChecks, Amounts)
{
    // Shared texts for a sum difference and for a negative fund share or deductible.
    const char* difference = "Summendifferez (Veraltete Positionen nochmals erfassen)";
    const char* kaNegative = "Schein: Kassenanteil negativ! Bitte Selbstbehalt prüfen.";
    const char* sbNegative = "Schein: Selbstbehalt negativ! Bitte Selbstbehalt prüfen.";
    runCases({
        {"fund share negative",
         [](Claim& c) {
             // The deductible of 132 plus the fund share of −12 keeps the gross at 120, so only
             // the sign is at fault.
             c.amounts.sbBrutto = 132.0;
             c.amounts.kaBrutto = -12.0;
         },
         {error(kaNegative)}},
        {"deductible negative", [](Claim& c) { c.amounts.sbBrutto = -0.01; }, {error(sbNegative)}},
        // Less than half a cent is no amount.
        {"fund share below half a cent", [](Claim& c) { c.amounts.kaBrutto = -0.004; }, {}},
        // A reversal and a credit may have negative shares.
        {"reversal",
         [](Claim& c) {
             // kzvorz of 1 marks the claim so that negative shares give no finding.
             c.claim.kzvorz = 1;
             c.amounts.kaBrutto = -12.0;
             c.amounts.sbBrutto = -1.0;
         },
         {}},
        {"credit",
         [](Claim& c) {
             // With the whole claim negative, the negative shares pass and only the position's own
             // warning remains.
             c.positions = {Claim::position(1, -100.0)};
             c.amounts.tarifNetto = -100.0;
             c.amounts.tarifBrutto = -120.0;
             c.amounts.kaBrutto = -108.0;
             c.amounts.sbBrutto = -12.0;
         },
         {warning("Negativer Betrag! Sicher? Betrag = -100, Posnr=KL01")}},
        // The positions are rounded half to even, the calculation may round otherwise.
        {"positions and tariff a cent apart",
         [](Claim& c) {
             // The position amount 0.135 rounds to 0.14, a cent away from the tariff of 0.13.
             c.positions = {Claim::position(1, 0.135)};
             c.amounts.tarifNetto = 0.13;
         },
         {error(difference)}},
        {"positions and tariff in the same cent",
         [](Claim& c) {
             // 3 × 33.333 = 99.999, which rounds to 100.00 and matches the tariff.
             c.positions = {Claim::position(3, 33.333)};
             c.amounts.tarifNetto = 100.0;
         },
         {}},
        // A claim that was not calculated has no amounts to match its positions.
        {"not calculated", [](Claim& c) { c.amounts = {}; }, {error(difference)}},
    });
}

// Several findings of one claim come in the order of the run's error list:
// the patient, the dates, the insured person, each position, the amounts.
TEST(BillingClaimChecks, OrderOfSeveralFindings)
{
    // Each change triggers exactly one finding, so the expected list pins down the order of the
    // check groups.
    Claim c;
    c.coInsured();
    // The insured person's other fields stay set, so the patient is still co-insured and the
    // missing first name is reported.
    c.patient().vvname = QString();
    c.patient().pgesch = 0;
    c.claim.datemp = kToday.addDays(2);
    c.positions[0].lsph = c.positions[0].rsph = QString();
    // 2 × −1.25 = −2.5, printed with the default point. The positions now total 97.5 against a
    // tariff of 100, which causes the final sum difference.
    c.positions.push_back(Claim::position(2, -1.25));
    c.amounts.kaBrutto = -1.0;
    EXPECT_EQ(c.check(), (std::vector<ClaimFinding>{
                             error("Patient: Geschlecht ungültig!"),
                             error("Schein: Datum 'Übergabe' in der Zukunft nicht erlaubt!"),
                             error("Hauptversicherter: Vorname fehlt!"),
                             error("Schein: Brillenwerte fehlen! - verpflichtend seit 10/2018!"),
                             warning("Negativer Betrag! Sicher? Betrag = -2.5, Posnr=KL01"),
                             error("Schein: Kassenanteil negativ! Bitte Selbstbehalt prüfen."),
                             error("Summendifferez (Veraltete Positionen nochmals erfassen)"),
                         }))
        << shown(c.check());
}

}  // namespace
