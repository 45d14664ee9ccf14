#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

namespace opx {

class AppContext;

// fncYMDbyABZR: the last day of a billing period of a two-digit year ("20" +
// year + MMDDBIS of SV_ABZR, February ending on its real last day);
// std::nullopt when SV_ABZR has no such period.
std::optional<QDate> fncYMDbyABZR(AppContext& ctx, int period, int twoDigitYear);

// One row of the fund list of the billing window.
struct ReadyFund {
    int kassId = 0;
    int grp = 0;
    QString kassKBez;
    int count = 0;
};
// The funds (and position groups) with claims ready for billing up to a
// period's end (not billed, approved and handed over, not settled through the
// patient, signed, and with a billing date on or before the end), by KASSID and GRP.
std::vector<ReadyFund> readyFunds(AppContext& ctx, const QDate& periodEnd);

// fncSCHEINIDList: the ready claims of one fund and group, by SCHEINID.
std::vector<int> readyClaims(AppContext& ctx, const QDate& periodEnd, int kassId, int grp);

// A claim the selection up to a period's end leaves out though it is not
// billed yet (not settled through the patient, prescribed by the end or
// without prescription date), with every reason that keeps it out.
struct WaitingClaim {
    int scheinId = 0;
    int kassId = 0;  // 0: the claim has no fund
    QString kassKBez;
    QString pname;
    std::optional<QDate> vdat;
    bool noPrescription = false;  // "Verordnung am" empty
    bool noApproval = false;      // "bewilligt am" empty
    bool noHandover = false;      // "Übergabe am" empty
    bool noSignature = false;     // the patient's signature not ticked
    // All three dates given, yet no billing date stored: the editor stores it
    // when it saves the claim.
    bool noBillingDate = false;
    std::optional<QDate> laterBillingDate;  // the billing date, when it lies after the end
    // What the billing run's checks would reject as errors besides.
    std::vector<QString> errors;
};
// The waiting claims up to a period's end, by fund and number.
// True when the insurance category kat is valid at date in SV_KAT; the one
// lookup of a category for a claim's checks, in the run and in the waiting list.
bool categoryValidOn(AppContext& ctx, int kat, const QDate& date);

std::vector<WaitingClaim> waitingClaims(AppContext& ctx, const QDate& periodEnd);
// The reasons of a waiting claim as one line of text.
QString waitingReasons(const WaitingClaim& claim);

// The waiting claims of one fund, counted by reason (a claim may count for several).
struct WaitingFund {
    int kassId = 0;
    QString kassKBez;
    int claims = 0;
    int noPrescription = 0;
    int noApproval = 0;
    int noHandover = 0;
    int noSignature = 0;
    int noBillingDate = 0;
    int laterPeriod = 0;
    int withErrors = 0;
};
// The funds of the waiting claims, in their order.
std::vector<WaitingFund> waitingByFund(const std::vector<WaitingClaim>& claims);
// One fund's line: how many claims wait and why.
QString waitingSummary(const WaitingFund& fund);

}  // namespace opx
