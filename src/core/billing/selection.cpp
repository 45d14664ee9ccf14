#include "core/billing/selection.h"

#include "core/common/context.h"
#include "core/data/database.h"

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

ClaimSelection claimSelection(const QDate& periodEnd)
{
    // DATABR is compared against the day after the period end, so that a
    // billing date carrying a time of day on the last day still counts.
    return {QStringLiteral(" WHERE KASSABRID = 0 AND DATBEW IS NOT NULL AND DATEMP IS NOT NULL"
                           " AND KZVERRPAT = 0 AND KZSIGN = 1 AND DATABR < ?"),
            {periodEnd.addDays(1)}};
}

std::vector<ReadyFund> readyFunds(AppContext& ctx, const QDate& periodEnd)
{
    const ClaimSelection s = claimSelection(periodEnd);
    QSqlQuery q = ctx.db().exec(QStringLiteral("SELECT KASSID, KASSKBEZ, GRP, count(SCHEINID) AS ANZ FROM OPX_SCHEIN") +
                                    s.where + QStringLiteral(" GROUP BY KASSID, KASSKBEZ, GRP ORDER BY KASSID, GRP"),
                                s.values);
    std::vector<ReadyFund> out;
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(2).toInt(), q.value(1).toString(), q.value(3).toInt()});
    return out;
}

std::vector<int> readyClaims(AppContext& ctx, const QDate& periodEnd, int kassId, int grp)
{
    const ClaimSelection s = claimSelection(periodEnd);
    QVariantList values = s.values;
    values << kassId << grp;
    QSqlQuery q = ctx.db().exec(QStringLiteral("SELECT SCHEINID FROM OPX_SCHEIN") + s.where +
                                    QStringLiteral(" AND KASSID = ? AND GRP = ? ORDER BY SCHEINID"),
                                values);
    std::vector<int> out;
    while (q.next())
        out.push_back(q.value(0).toInt());
    return out;
}

}  // namespace opx
