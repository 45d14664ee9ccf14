#pragma once

#include "core/claims/calc.h"
#include "core/store/billingreads.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

namespace opx {

class ErrorLog;

// --- The checks of one claim ------------------------------------------------------
//
// What the billing run finds wrong with a claim, from the claim's values alone:
// its patient, the dates, the positions and the calculated amounts. An error
// keeps a real run from billing; a warning is only listed.

enum class FindingKind {
    Error,    // an "F" row of the run
    Warning,  // a "W" row
};

struct ClaimFinding {
    FindingKind kind = FindingKind::Error;
    QString text;
    bool operator==(const ClaimFinding&) const = default;
};

// What the checks take from the run besides the claim.
struct ClaimCheckRun {
    QDate today;
    int kassId = 0;                              // the fund the run bills
    int version = 0;                             // DHH version of the file
    QString decimalPoint = QStringLiteral(".");  // of the numbers in the texts
    // The validity periods of the insurance categories (SV_KAT). Without
    // them, lookUpCategory tells whether a category is valid at a date.
    const std::vector<billrows::CategoryPeriod>* categories = nullptr;
    std::function<bool(int kat, const QDate& date)> lookUpCategory;
    // Where an unexpected failure of a social-insurance number check is
    // reported; the number then counts as invalid.
    ErrorLog* log = nullptr;
};

// The checks of a claim in the order the run lists them. The run reports them
// in three parts, each just before the records it concerns: the claim before
// its records, each position before its SA30, the amounts before SA32.
std::vector<ClaimFinding> checkClaim(const billrows::ClaimRow& claim,
                                     const std::vector<billrows::PositionRow>& positions,
                                     const ScheinCalcResult& amounts, const ClaimCheckRun& run);

// The claim without its positions: patient, co-insured person, dates. A claim
// without a patient has this one finding and nothing else to check.
std::vector<ClaimFinding> checkClaimHead(const billrows::ClaimRow& claim, const ClaimCheckRun& run);
// One position: its amount and, where the version requires them, its
// spectacle values.
std::vector<ClaimFinding> checkPosition(const billrows::PositionRow& position, const ClaimCheckRun& run);
// The positions taken together and the calculated amounts; amounts is all 0
// for a claim that is not calculated.
std::vector<ClaimFinding> checkClaimAmounts(const billrows::ClaimRow& claim,
                                            const std::vector<billrows::PositionRow>& positions,
                                            const ScheinCalcResult& amounts);

// True when one of the periods gives category kat validity at the date: the
// date as "yyyyMMdd" lies between DC8VON and DC8BIS, both included. No date
// is valid.
bool categoryValidAt(const std::vector<billrows::CategoryPeriod>& periods, int kat, const QDate& date);

// A number as the check texts and the protocol show it: up to 15 significant
// digits, no grouping, the given decimal sign.
QString billingNumberText(double value, const QString& decimalPoint);

}  // namespace opx
