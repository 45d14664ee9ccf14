/*
 * Reads and writes the billing archive table through the database wrapper. A row with STORNO -1
 * reserves a billing number: nextNumber finds the next free number, insertPlaceholder writes the
 * reservation, and store later turns it into the finished billing or inserts the billing anew.
 * removePlaceholder drops only such reservations. The archive reads and removeBilling skip them
 * and count a null STORNO as 0.
 */
#include "core/store/billingstore.h"

#include "core/data/database.h"

#include <QSqlQuery>

namespace opx {

int BillingStore::nextNumber() const
{
    const QVariant max = m_db.scalar(QStringLiteral("SELECT MAX(KASSABRID) FROM OPX_KASSABR"));
    // MAX over an empty table is null, so the first number is 1000; otherwise a highest number of
    // 1042 gives 1043. Placeholder rows are counted too, so a reserved number is not handed out
    // again.
    return max.isNull() ? 1000 : max.toInt() + 1;
}

std::vector<int> BillingStore::placeholders() const
{
    std::vector<int> out;
    // STORNO -1 marks a reservation; stored billings carry any other value.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT KASSABRID FROM OPX_KASSABR WHERE STORNO = ?"), {-1});
    while (q.next())
        out.push_back(q.value(0).toInt());
    return out;
}

void BillingStore::insertPlaceholder(int kassAbrId, int kassId, const QDate& today, const QString& holder)
{
    m_db.execute(QStringLiteral("INSERT INTO OPX_KASSABR (KASSABRID, KASSID, DATUM, INFO, SUMBRUTTO, STORNO) "
                                "VALUES (?, ?, ?, ?, ?, ?)"),
                 {kassAbrId, kassId, today, holder, 0.0, -1});
}

QString BillingStore::newestPlaceholderHolder() const
{
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT INFO FROM OPX_KASSABR WHERE STORNO = ? ORDER BY KASSABRID DESC"), {-1});
    // Newest number first; notes that are empty or only blanks are passed over, so the first
    // non-blank note is returned.
    while (q.next()) {
        const QString holder = q.value(0).toString().trimmed();
        if (!holder.isEmpty())
            return holder;
    }
    return {};
}

void BillingStore::removePlaceholder(int kassAbrId)
{
    // The STORNO condition keeps a stored billing with the same number from being deleted.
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
    // The update takes the row values followed by the key. When it changed a row, that row was the
    // placeholder or an earlier store, and nothing more is written.
    if (m_db.execute(QStringLiteral("UPDATE OPX_KASSABR SET KASSID = ?, DATUM = ?, INFO = ?, SUMBRUTTO = ?, "
                                    "DATEINAME = ?, DATEIDHH = ?, STORNO = ? WHERE KASSABRID = ?"),
                     update) > 0)
        return;
    // No row had the number, so the key goes first to match the column order of the insert.
    QVariantList insert{b.kassAbrId};
    insert << row;
    m_db.execute(QStringLiteral("INSERT INTO OPX_KASSABR (KASSABRID, KASSID, DATUM, INFO, SUMBRUTTO, DATEINAME, "
                                "DATEIDHH, STORNO) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 insert);
}

namespace {

const QString kArchiveColumns =
    QStringLiteral("SELECT KASSABRID, KASSID, DATUM, INFO, SUMBRUTTO, DATEINAME, DATEIDHH, STORNO FROM OPX_KASSABR ");

// Reads by position, so the column order of kArchiveColumns must stay as listed here.
Billing billingOf(const QSqlQuery& q)
{
    Billing b;
    b.kassAbrId = q.value(0).toInt();
    b.kassId = q.value(1).toInt();
    b.datum = q.value(2).toDate();
    b.info = q.value(3).toString();
    b.sumBrutto = q.value(4).toDouble();
    b.protocolName = q.value(5).toString();
    b.fileName = q.value(6).toString();
    b.storno = q.value(7).toInt();
    return b;
}

}  // namespace

std::vector<Billing> BillingStore::archived() const
{
    // COALESCE counts a null STORNO as 0, so such rows still show as stored billings; a plain
    // comparison with null would drop them.
    QSqlQuery q =
        m_db.exec(kArchiveColumns + QStringLiteral("WHERE COALESCE(STORNO, 0) <> ? ORDER BY KASSABRID DESC"), {-1});
    std::vector<Billing> out;
    while (q.next())
        out.push_back(billingOf(q));
    return out;
}

std::optional<Billing> BillingStore::archivedBilling(int kassAbrId) const
{
    QSqlQuery q = m_db.exec(kArchiveColumns + QStringLiteral("WHERE KASSABRID = ? AND COALESCE(STORNO, 0) <> ?"),
                            {kassAbrId, -1});
    if (!q.next())
        return std::nullopt;
    return billingOf(q);
}

int BillingStore::removeBilling(int kassAbrId)
{
    // Same test as archived, so a reserved number is never deleted here and gives 0.
    return m_db.execute(QStringLiteral("DELETE FROM OPX_KASSABR WHERE KASSABRID = ? AND COALESCE(STORNO, 0) <> ?"),
                        {kassAbrId, -1});
}

}  // namespace opx
