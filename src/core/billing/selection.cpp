#include "core/billing/selection.h"

#include "core/common/context.h"
#include "core/data/database.h"
#include "core/store/claimstore.h"

#include <QSqlQuery>

namespace opx {

std::optional<QDate> fncYMDbyABZR(AppContext& ctx, int period, int twoDigitYear)
{
    QSqlQuery q = ctx.db().exec(QStringLiteral("SELECT MMDDVON, MMDDBIS FROM SV_ABZR WHERE ABZR = ?"), {period});
    if (!q.next())
        return std::nullopt;
    const QString mmdd = q.value(1).toString().trimmed();
    const int year = 2000 + twoDigitYear;
    const int month = mmdd.left(2).toInt();
    const int day = mmdd.mid(2, 2).toInt();
    QDate end(year, month, day);
    if (!end.isValid() && month >= 1 && month <= 12)
        end = QDate(year, month, 1).addMonths(1).addDays(-1);  // 0229 in a year without it
    return end.isValid() ? std::optional<QDate>(end) : std::nullopt;
}

std::vector<ReadyFund> readyFunds(AppContext& ctx, const QDate& periodEnd)
{
    std::vector<ReadyFund> out;
    for (const ClaimStore::ReadyGroup& g : ClaimStore(ctx.db()).readyGroups(periodEnd))
        out.push_back({g.kassId, g.grp, g.kassKBez, g.count});
    return out;
}

std::vector<int> readyClaims(AppContext& ctx, const QDate& periodEnd, int kassId, int grp)
{
    return ClaimStore(ctx.db()).readyClaims(periodEnd, kassId, grp);
}

}  // namespace opx
