#include "core/store/billingstore.h"

#include "core/data/database.h"

#include <QSqlQuery>

namespace opx {

int BillingStore::nextNumber() const
{
    const QVariant max = m_db.scalar(QStringLiteral("SELECT MAX(KASSABRID) FROM OPX_KASSABR"));
    return max.isNull() ? 1000 : max.toInt() + 1;
}

std::vector<int> BillingStore::placeholders() const
{
    std::vector<int> out;
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT KASSABRID FROM OPX_KASSABR WHERE STORNO = ?"), {-1});
    while (q.next())
        out.push_back(q.value(0).toInt());
    return out;
}

void BillingStore::insertPlaceholder(int kassAbrId, int kassId, const QDate& today)
{
    m_db.execute(QStringLiteral("INSERT INTO OPX_KASSABR (KASSABRID, KASSID, DATUM, SUMBRUTTO, STORNO) "
                                "VALUES (?, ?, ?, ?, ?)"),
                 {kassAbrId, kassId, today, 0.0, -1});
}

void BillingStore::removePlaceholder(int kassAbrId)
{
    m_db.execute(QStringLiteral("DELETE FROM OPX_KASSABR WHERE KASSABRID = ? AND STORNO = ?"), {kassAbrId, -1});
}

void BillingStore::removeAll()
{
    m_db.execute(QStringLiteral("DELETE FROM OPX_KASSABR"));
}

void BillingStore::store(const Billing& b)
{
    const QVariantList row{b.kassId, b.datum, b.info, b.sumBrutto, b.protocolName, b.fileName, b.storno};
    QVariantList update = row;
    update << b.kassAbrId;
    if (m_db.execute(QStringLiteral("UPDATE OPX_KASSABR SET KASSID = ?, DATUM = ?, INFO = ?, SUMBRUTTO = ?, "
                                    "DATEINAME = ?, DATEIDHH = ?, STORNO = ? WHERE KASSABRID = ?"),
                     update) > 0)
        return;
    QVariantList insert{b.kassAbrId};
    insert << row;
    m_db.execute(QStringLiteral("INSERT INTO OPX_KASSABR (KASSABRID, KASSID, DATUM, INFO, SUMBRUTTO, DATEINAME, "
                                "DATEIDHH, STORNO) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 insert);
}

}  // namespace opx
