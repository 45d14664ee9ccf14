#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace opx {

class AppContext;

// Cents, the exact half going to the even cent (the rounding of claim amounts).
double roundCents(double value);

// What fncScheinCalc takes besides the claim's stored positions.
struct ScheinCalcInput {
    int scheinId = 0;
    bool verrechnungUeberPatient = false;  // the patient pays the whole gross amount
    bool keinSelbstbehalt = false;         // KZNOSB of the claim
    QString sbTyp;                         // "P", "F", "K", "" or "0"
    int sbPrz = 0;                         // percentage, whole number
    double sbMinBrutto = 0;                // minimum deductible, gross; 0 = no deductible
    double kaMaxBrutto = 0;                // limit of the fund's share, gross; 0 = none
};

// A claim's deductible rule as stored, as the database gives its values.
struct StoredScheinRule {
    QVariant kzNoSb;
    QVariant sbTyp;
    QVariant sbPrz;
    QVariant sbMinBrutto;
    QVariant kaMaxBrutto;
};

// A stored flag: set only when its value is the number 1.
bool storedFlag(const QVariant& value);
// A stored whole number such as SBPRZ: the value rounded to the nearest whole
// number, an exact half to the even one (12.5 gives 12, 13.5 gives 14); 0 for
// what is not a number, the nearest int for what lies beyond.
int storedWholeNumber(const QVariant& value);
// The calculation's input for a stored claim, as the billing run and every
// other recalculation of a stored claim take it: no settlement through the
// patient.
ScheinCalcInput scheinCalcInputOf(int scheinId, const StoredScheinRule& stored);

// The amounts of a claim. keinSelbstbehalt and kaMaxBrutto come back as the
// calculation left them (set by a position's KZNOSB, replaced by the positions'
// limits); meldung is empty when there is nothing to tell.
struct ScheinCalcResult {
    double tarifNetto = 0;
    double tarifBrutto = 0;
    double kaNetto = 0;
    double kaBrutto = 0;
    double sbNetto = 0;
    double sbBrutto = 0;
    double bhg = 0;
    bool keinSelbstbehalt = false;
    double kaMaxBrutto = 0;
    QString meldung;
    bool ok = true;  // false after a reported error; the amounts hold what was computed so far
};

// One position as the calculation reads it: the values as the database gives
// them, null kept as null.
struct ScheinCalcPosition {
    QVariant anz;          // ANZ
    QVariant tarifNetto;   // TARIFNETTO
    QVariant sbBrutto;     // SBBRUTTO
    QVariant maxKaBrutto;  // MAXKABRUTTO
    QVariant kzNoSb;       // KZNOSB
};

// fncScheinCalc: tariff, deductible and fund share of the claim from its positions.
ScheinCalcResult fncScheinCalc(AppContext& ctx, const ScheinCalcInput& input);

// The same calculation over the claim's positions already read, in SCHEINPOSID
// order; input.scheinId is not used. Errors are reported the same way.
ScheinCalcResult fncScheinCalc(AppContext& ctx, const ScheinCalcInput& input,
                               const std::vector<ScheinCalcPosition>& positions);

// The minimum deductible that applies to a patient at a date, and what the
// claim shows about it.
struct MinSB {
    double minimum = 0;
    bool keinSelbstbehalt = false;  // the flag passed in, set for an exempt patient
    std::optional<QString> info;    // written whenever patient and fund exist
};

// fncCalcMinSB: the band of the patient at the reference date (the claim's
// prescription date) chooses SBMINBRUTTO1, 2 or 3 of the fund.
MinSB fncCalcMinSB(AppContext& ctx, int pid, int kassid, bool keinSelbstbehalt, const QDate& reference);

}  // namespace opx
