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

}  // namespace opx
