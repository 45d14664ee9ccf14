/*
 * Reads and writes diagnosis rows in OPX_STDIAG through the shared Database: two ordered listings,
 * a lookup by key, insert, delete and a versioned save. Every SELECT that feeds diagnosisFrom must
 * list DIAGID, BEZ, FLGNR and ROWVER in that order, because the row is built by column position. A
 * save compares before and after over the columns in kWritten and hands only the differing ones,
 * with the loaded version, to saveIfUnchanged.
 */
#include "core/store/diagnosisstore.h"

#include "core/claims/calc.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/store/editing.h"

#include <QSqlQuery>

namespace opx {

namespace {

// Indices 0 to 3 are DIAGID, BEZ, FLGNR and ROWVER, as selected by byText and find.
Diagnosis diagnosisFrom(const QSqlQuery& q)
{
    return {q.value(0).toInt(), textOf(q.value(1)), storedWholeNumber(q.value(2)), q.value(3).toInt()};
}

// Only FLGNR and BEZ are compared on save. DIAGID is the key, and ROWVER travels separately as
// loadedVersion.
const ColumnOf<Diagnosis> kWritten[] = {
    {"FLGNR", [](const Diagnosis& d) { return QVariant(d.flgNr); }},
    {"BEZ", [](const Diagnosis& d) { return QVariant(d.bez); }},
};

}  // namespace

std::vector<Diagnosis> DiagnosisStore::byText() const
{
    // DIAGID as the last sort key keeps the order fixed when two texts compare equal under
    // sortText.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT DIAGID, BEZ, FLGNR, ROWVER FROM OPX_STDIAG ORDER BY ") +
                            m_db.sortText(QStringLiteral("BEZ")) + QStringLiteral(", DIAGID"));
    std::vector<Diagnosis> rows;
    while (q.next())
        rows.push_back(diagnosisFrom(q));
    return rows;
}

QStringList DiagnosisStore::textsBySortNumber() const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT BEZ FROM OPX_STDIAG ORDER BY FLGNR, ") +
                            m_db.sortText(QStringLiteral("BEZ")) + QStringLiteral(", DIAGID"));
    QStringList texts;
    while (q.next())
        texts << textOf(q.value(0));
    return texts;
}

std::optional<Diagnosis> DiagnosisStore::find(int diagId) const
{
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT DIAGID, BEZ, FLGNR, ROWVER FROM OPX_STDIAG WHERE DIAGID = ?"), {diagId});
    if (!q.next())
        return std::nullopt;
    return diagnosisFrom(q);
}

void DiagnosisStore::insert(const Diagnosis& d)
{
    m_db.execute(QStringLiteral("INSERT INTO OPX_STDIAG (DIAGID, FLGNR, BEZ) VALUES (?, ?, ?)"),
                 {d.diagId, d.flgNr, d.bez});
}

VersionedSave DiagnosisStore::saveChanges(const Diagnosis& before, const Diagnosis& after, int loadedVersion)
{
    return saveIfUnchanged(m_db, QStringLiteral("OPX_STDIAG"), QStringLiteral("DIAGID"), after.diagId, loadedVersion,
                           changedFields(kWritten, before, after));
}

void DiagnosisStore::remove(int diagId)
{
    m_db.execute(QStringLiteral("DELETE FROM OPX_STDIAG WHERE DIAGID = ?"), {diagId});
}

}  // namespace opx
