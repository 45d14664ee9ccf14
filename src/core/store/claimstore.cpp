/*
 * Reads and writes claims (OPX_SCHEIN, with the view OPX_VW_SCHEIN for editor and list reads) and
 * their positions (OPX_SCHEINPOS) through the database wrapper. Editor saves build a field list
 * from the loaded and the edited copy, keep only the fields that differ, and pass them to
 * saveIfUnchanged together with the row version read with the claim or position. Billing links a
 * claim by writing KASSABRID into it: 0 means unbilled, and several queries count null as 0. The
 * claim list is one SQL statement; a part of it is either a set of keys or the rows after a given
 * row in the list's sort order, built by sortsAfter.
 */
#include "core/store/claimstore.h"

#include "core/claims/positions.h"
#include "core/common/values.h"
#include "core/data/database.h"

#include <QSqlQuery>

namespace opx {

namespace {

// A missing or invalid date is bound as a null typed as QDate, so the column is written as null
// and not as an invalid date.
QVariant dateValue(const std::optional<QDate>& date)
{
    if (!date || !date->isValid())
        return QVariant(QMetaType::fromType<QDate>());
    return *date;
}

// Null and values that do not convert to a valid date both come back as no date.
std::optional<QDate> dateOf(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    const QDate d = value.toDate();
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// An empty optional is bound as a null of T's type, so the column gets null and not a default
// value such as 0.
template <typename T>
QVariant nullable(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant(QMetaType::fromType<T>());
}

std::optional<double> amountOrNull(const QVariant& v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

// The claims ready for billing up to a period's end. DATABR is compared
// against the day after the end, so that a billing date carrying a time of day
// on the last day still counts.
const QString kReadyWhere = QStringLiteral(
    " WHERE KASSABRID = 0 AND DATBEW IS NOT NULL AND DATEMP IS NOT NULL"
    " AND KZVERRPAT = 0 AND KZSIGN = 1 AND DATABR < ?");

}  // namespace

void ClaimStore::insert(const NewClaim& c)
{
    // KZVERRPAT and KASSABRID start at 0, so a new claim is unbilled and not charged to the
    // patient. The fund columns are added only when the claim has a fund; otherwise the table's
    // defaults apply. Columns and values must be appended in the same order.
    QStringList columns{QStringLiteral("SCHEINID"),  QStringLiteral("PID"),      QStringLiteral("VDAT"),
                        QStringLiteral("DATBEW"),    QStringLiteral("DIAG"),     QStringLiteral("EXTID"),
                        QStringLiteral("KZVERRPAT"), QStringLiteral("KASSABRID")};
    QVariantList values{c.scheinId, c.pid, dateValue(c.vdat), dateValue(c.datBew), c.diag, c.extId, 0, 0};
    if (c.fund) {
        const Fund& f = *c.fund;
        columns << QStringLiteral("KASSID") << QStringLiteral("KASSKBEZ") << QStringLiteral("KASSBEZ")
                << QStringLiteral("SBTYP") << QStringLiteral("SBABJ") << QStringLiteral("SBPRZ")
                << QStringLiteral("KAMAXBRUTTO") << QStringLiteral("SBMINBRUTTO") << QStringLiteral("KZNOSB")
                << QStringLiteral("INFO");
        values << f.kassId << f.kbez << f.bez << f.sbTyp << f.sbAbj << f.sbPrz << f.kaMaxBrutto << c.sbMinBrutto
               << (c.kzNoSb ? 1 : 0) << c.info;
    }
    // One placeholder per column is generated, so the statement always matches the number of
    // values, with or without the fund block.
    m_db.execute(QStringLiteral("INSERT INTO OPX_SCHEIN (") + columns.join(QStringLiteral(", ")) +
                     QStringLiteral(") VALUES (") +
                     QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')'),
                 values);
}

std::optional<Claim> ClaimStore::find(int scheinId) const
{
    // One statement, so that the version read belongs to the values read.
    QSqlQuery q =
        m_db.exec(QStringLiteral(
                      "SELECT V.PID, V.KASSID, V.KASSKBEZ, V.KASSBEZ, V.SBABJ, V.SBPRZ, V.ABRVERS, V.EXTID, V.INFO, "
                      "V.BEWNR, V.VPNUW, V.DIAG, V.SBTYP, V.SBMINBRUTTO, V.KAMAXBRUTTO, V.KZNOSB, V.VDAT, V.BHKZ, "
                      "V.DATBEW, V.KZABG, V.ABLEHNGRUND, V.DATEMP, V.KZSIGN, V.KASSABRID, V.KZVORZ, V.TXT, V.PNAME, "
                      "V.PGEBDC10, V.TARIFNETTO, V.TARIFBRUTTO, V.KANETTO, V.KABRUTTO, V.SBNETTO, V.SBBRUTTO, V.BHG, "
                      "V.POSTEXT, V.DATABR, S.ROWVER FROM OPX_VW_SCHEIN V JOIN OPX_SCHEIN S ON S.SCHEINID = V.SCHEINID "
                      "WHERE V.SCHEINID = ?"),
                  {scheinId});
    if (!q.next())
        return std::nullopt;
    // Each lambda reads the next column through the counter i, so the order of the reads below
    // must stay the same as the select list; a new column goes in at the same place in both.
    int i = 0;
    const auto next = [&] { return q.value(i++); };
    const auto text = [&] { return textOf(next()); };
    const auto flag = [&] { return storedFlag(next()); };
    Claim c;
    c.scheinId = scheinId;
    c.pid = next().toInt();
    c.kassId = next().toInt();
    c.kassKBez = text();
    c.kassBez = text();
    c.sbAbj = storedWholeNumber(next());
    c.sbPrz = storedWholeNumber(next());
    c.abrVers = next().toInt();
    c.extId = text();
    c.info = text();
    c.bewNr = text();
    c.vpnuw = text();
    c.diag = text();
    c.sbTyp = text();
    c.sbMinBrutto = next().toDouble();
    c.kaMaxBrutto = next().toDouble();
    c.kzNoSb = flag();
    c.vdat = dateOf(next());
    c.bhkz = flag();
    c.datBew = dateOf(next());
    c.kzAbg = flag();
    c.ablehnGrund = text();
    c.datEmp = dateOf(next());
    c.kzSign = flag();
    // KASSABRID is kept as text; saveEdits decides whether the claim is billed from its leading
    // number.
    c.kassAbrId = text();
    c.kzVorz = flag();
    c.txt = text();
    c.pname = text();
    c.pgebdc10 = text();
    // The seven amounts follow the select order: TARIFNETTO, TARIFBRUTTO, KANETTO, KABRUTTO,
    // SBNETTO, SBBRUTTO, BHG.
    for (double* amount : {&c.tarifNetto, &c.tarifBrutto, &c.kaNetto, &c.kaBrutto, &c.sbNetto, &c.sbBrutto, &c.bhg})
        *amount = next().toDouble();
    c.posText = text();
    c.datAbr = dateOf(next());
    // ROWVER comes from the table, not the view, and is the version that later saves are checked
    // against.
    c.rowVersion = next().toInt();
    return c;
}

namespace {

// The columns the claim editor writes, with their values as bound.
FieldValues editorFields(const Claim& c)
{
    // loaded and edited are both listed through this function, so both lists have the same columns
    // in the same order, which changedFields needs. VPNUW is stored as the leading number of its
    // text.
    return {{QStringLiteral("PID"), c.pid},
            {QStringLiteral("KASSID"), c.kassId},
            {QStringLiteral("KASSKBEZ"), c.kassKBez},
            {QStringLiteral("KASSBEZ"), c.kassBez},
            {QStringLiteral("BEWNR"), c.bewNr},
            {QStringLiteral("VPNUW"), leadingNumber(c.vpnuw)},
            {QStringLiteral("POSTEXT"), c.posText},
            {QStringLiteral("SBTYP"), c.sbTyp},
            {QStringLiteral("SBABJ"), c.sbAbj},
            {QStringLiteral("SBPRZ"), c.sbPrz},
            {QStringLiteral("SBMINBRUTTO"), c.sbMinBrutto},
            {QStringLiteral("KAMAXBRUTTO"), c.kaMaxBrutto},
            {QStringLiteral("KZNOSB"), c.kzNoSb ? 1 : 0},
            {QStringLiteral("KZSIGN"), c.kzSign ? 1 : 0},
            {QStringLiteral("KZVORZ"), c.kzVorz ? 1 : 0},
            {QStringLiteral("VDAT"), dateValue(c.vdat)},
            {QStringLiteral("KZABG"), c.kzAbg ? 1 : 0},
            {QStringLiteral("DATBEW"), dateValue(c.datBew)},
            {QStringLiteral("DATEMP"), dateValue(c.datEmp)},
            {QStringLiteral("DIAG"), c.diag},
            {QStringLiteral("TARIFNETTO"), c.tarifNetto},
            {QStringLiteral("TARIFBRUTTO"), c.tarifBrutto},
            {QStringLiteral("SBNETTO"), c.sbNetto},
            {QStringLiteral("SBBRUTTO"), c.sbBrutto},
            {QStringLiteral("KANETTO"), c.kaNetto},
            {QStringLiteral("KABRUTTO"), c.kaBrutto},
            {QStringLiteral("ABLEHNGRUND"), xCToRsC(c.ablehnGrund, true)},  // an empty reason is stored as none
            {QStringLiteral("BHG"), c.bhg},
            {QStringLiteral("TXT"), c.txt},
            {QStringLiteral("BHKZ"), c.bhkz ? 1 : 0},
            {QStringLiteral("INFO"), c.info},
            {QStringLiteral("ABRVERS"), c.abrVers},
            {QStringLiteral("DATABR"), dateValue(c.datAbr)}};
}

// The fields of edited whose values differ from loaded's.
FieldValues changedFields(const FieldValues& loaded, const FieldValues& edited)
{
    // Compares by index and by QVariant equality; an edit that changes nothing gives an empty
    // list. When a field changes, for example TXT from one text to another, only that field is
    // returned.
    FieldValues out;
    for (std::size_t i = 0; i < edited.size(); ++i)
        if (loaded[i].second != edited[i].second)
            out.push_back(edited[i]);
    return out;
}

}  // namespace

VersionedSave ClaimStore::saveEdits(const Claim& loaded, const Claim& edited, bool resetBilling)
{
    // A claim counts as billed when the leading number of its loaded KASSABRID is not 0.
    const bool billed = leadingNumber(loaded.kassAbrId) != 0;
    FieldValues fields = changedFields(editorFields(loaded), editorFields(edited));
    // A billed claim that stays in its billing keeps ABRVERS and DATABR as they were billed,
    // whatever the editor changed.
    if (billed && !resetBilling)
        std::erase_if(fields, [](const auto& field) {
            return field.first == QLatin1String("ABRVERS") || field.first == QLatin1String("DATABR");
        });
    // Resetting a billed claim also writes KASSABRID 0, which makes the claim unbilled again.
    if (billed && resetBilling)
        fields.emplace_back(QStringLiteral("KASSABRID"), 0);
    // The key of the edited claim and the version of the loaded one go to saveIfUnchanged.
    return saveIfUnchanged(m_db, claimTable(), QStringLiteral("SCHEINID"), edited.scheinId, loaded.rowVersion, fields);
}

std::optional<int> ClaimStore::billingOf(int scheinId) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT KASSABRID FROM OPX_SCHEIN WHERE SCHEINID = ?"), {scheinId});
    // No row gives no value; a null KASSABRID reads as 0 through toInt, the same as unbilled.
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

bool ClaimStore::remove(int scheinId, bool onlyUnbilled)
{
    // The claim and its positions are deleted in one transaction; the early return below skips the
    // commit.
    Transaction tx(m_db);
    // With onlyUnbilled, a claim whose KASSABRID is neither 0 nor null is not deleted, and false
    // is returned without touching its positions.
    const int deleted =
        m_db.execute(QStringLiteral("DELETE FROM OPX_SCHEIN WHERE SCHEINID = ?") +
                         (onlyUnbilled ? QStringLiteral(" AND (KASSABRID = 0 OR KASSABRID IS NULL)") : QString()),
                     {scheinId});
    // Positions left without their claim are removed with it, also when the
    // claim row was already gone.
    if (deleted == 0 && onlyUnbilled)
        return false;
    removePositions(scheinId);
    tx.commit();
    // True only when the claim row itself was deleted; without onlyUnbilled its positions are
    // removed either way.
    return deleted > 0;
}

SaveOutcome ClaimStore::removeWithoutPatient(int scheinId)
{
    Transaction tx(m_db);
    // Deletes the claim only while it has no patient (PID null or 0) and no billing (KASSABRID
    // null or 0).
    const int deleted =
        m_db.execute(QStringLiteral("DELETE FROM OPX_SCHEIN WHERE SCHEINID = ? AND COALESCE(PID, 0) = 0 "
                                    "AND COALESCE(KASSABRID, 0) = 0"),
                     {scheinId});
    // Nothing was deleted but the row still exists, so it has since got a patient or a billing:
    // Changed, and nothing is committed.
    if (deleted == 0 && billingOf(scheinId))
        return SaveOutcome::Changed;
    removePositions(scheinId);
    tx.commit();
    // Saved when the row was deleted here, Removed when it was already gone; in both cases its
    // positions are deleted.
    return deleted > 0 ? SaveOutcome::Saved : SaveOutcome::Removed;
}

std::optional<int> ClaimStore::latestOfPatient(int pid, int exceptId) const
{
    // The highest claim number of the patient, leaving out exceptId; MAX over no rows is null,
    // which gives no value.
    const QVariant last = m_db.scalar(
        QStringLiteral("SELECT MAX(SCHEINID) FROM OPX_SCHEIN WHERE PID = ? AND SCHEINID <> ?"), {pid, exceptId});
    if (last.isNull())
        return std::nullopt;
    return last.toInt();
}

bool ClaimStore::anyOfPatient(int pid) const
{
    // True as soon as one row exists.
    return m_db.exec(QStringLiteral("SELECT SCHEINID FROM OPX_SCHEIN WHERE PID = ?"), {pid}).next();
}

int ClaimStore::patientOf(int scheinId) const
{
    // A missing claim or a null PID gives 0.
    return m_db.scalar(QStringLiteral("SELECT PID FROM OPX_SCHEIN WHERE SCHEINID = ?"), {scheinId}).toInt();
}

bool ClaimStore::anyUnbilledOfFund(int kassId) const
{
    // A null KASSABRID counts as unbilled here.
    return m_db
        .exec(QStringLiteral("SELECT SCHEINID FROM OPX_SCHEIN WHERE KASSID = ? AND COALESCE(KASSABRID, 0) = 0"),
              {kassId})
        .next();
}

std::optional<StoredScheinRule> ClaimStore::storedRule(int scheinId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT KZNOSB, SBTYP, SBPRZ, SBMINBRUTTO, KAMAXBRUTTO FROM OPX_SCHEIN WHERE SCHEINID = ?"),
        {scheinId});
    if (!q.next())
        return std::nullopt;
    // The rule values are kept as stored, nulls included, for the calculation to read.
    return StoredScheinRule{q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)};
}

std::vector<ClaimStore::ReadyGroup> ClaimStore::readyGroups(const QDate& periodEnd) const
{
    // The bound is the day after periodEnd, as kReadyWhere requires; counts are per fund, short
    // name and group.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT KASSID, KASSKBEZ, GRP, count(SCHEINID) AS ANZ FROM OPX_SCHEIN") +
                                kReadyWhere + QStringLiteral(" GROUP BY KASSID, KASSKBEZ, GRP ORDER BY KASSID, GRP"),
                            {periodEnd.addDays(1)});
    std::vector<ReadyGroup> out;
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(2).toInt(), q.value(1).toString(), q.value(3).toInt()});
    return out;
}

std::vector<int> ClaimStore::readyClaims(const QDate& periodEnd, int kassId, int grp) const
{
    // The same conditions as readyGroups narrowed to one fund and group, in claim-number order.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT SCHEINID FROM OPX_SCHEIN") + kReadyWhere +
                                QStringLiteral(" AND KASSID = ? AND GRP = ? ORDER BY SCHEINID"),
                            {periodEnd.addDays(1), kassId, grp});
    std::vector<int> out;
    while (q.next())
        out.push_back(q.value(0).toInt());
    return out;
}

std::vector<ClaimStore::WaitingRow> ClaimStore::waitingClaims(const QDate& periodEnd) const
{
    const QDate after = periodEnd.addDays(1);
    // Unbilled claims not charged to the patient, undated or dated before the bound, that fail at
    // least one ready condition of kReadyWhere. The bound is passed twice, once per placeholder. A
    // null KASSID is read and sorted as 0.
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT SCHEINID, COALESCE(KASSID, 0), KASSKBEZ, PNAME, VDAT, DATBEW, DATEMP, KZSIGN, DATABR"
                       " FROM OPX_VW_SCHEIN WHERE KASSABRID = 0 AND KZVERRPAT = 0 AND (VDAT IS NULL OR VDAT < ?)"
                       " AND (DATBEW IS NULL OR DATEMP IS NULL OR KZSIGN IS NULL OR KZSIGN <> 1"
                       " OR DATABR IS NULL OR DATABR >= ?)"
                       " ORDER BY COALESCE(KASSID, 0), SCHEINID"),
        {after, after});
    std::vector<WaitingRow> out;
    while (q.next()) {
        WaitingRow r;
        r.scheinId = q.value(0).toInt();
        r.kassId = q.value(1).toInt();
        r.kassKBez = textOf(q.value(2));
        r.pname = textOf(q.value(3));
        r.vdat = dateOf(q.value(4));
        r.datBew = dateOf(q.value(5));
        r.datEmp = dateOf(q.value(6));
        r.kzSign = storedFlag(q.value(7));
        r.datAbr = dateOf(q.value(8));
        out.push_back(std::move(r));
    }
    return out;
}

int ClaimStore::markBilled(int kassAbrId, const std::vector<int>& sortedIds)
{
    // Only claims still at KASSABRID 0 are taken, so a claim in another billing is not moved. The
    // count returned tells how many were taken: 10 ids of which 1 is already billed give 9.
    return m_db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET KASSABRID = ? WHERE KASSABRID = 0 AND ") +
                            m_db.inKeys(QStringLiteral("SCHEINID")),
                        {kassAbrId, m_db.keyList(sortedIds)});
}

int ClaimStore::countBilledBy(int kassAbrId) const
{
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM OPX_SCHEIN WHERE KASSABRID = ?"), {kassAbrId}).toInt();
}

int ClaimStore::unmarkBilled(int kassAbrId)
{
    // Returns every claim of the billing to unbilled; the count of rows changed is returned.
    return m_db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET KASSABRID = 0 WHERE KASSABRID = ?"), {kassAbrId});
}

std::vector<int> ClaimStore::billedBy(int kassAbrId, const std::vector<int>& sortedIds) const
{
    // Of the given ids, those that carry this billing.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT SCHEINID FROM OPX_SCHEIN WHERE KASSABRID = ? AND ") +
                                m_db.inKeys(QStringLiteral("SCHEINID")),
                            {kassAbrId, m_db.keyList(sortedIds)});
    std::vector<int> out;
    while (q.next())
        out.push_back(q.value(0).toInt());
    return out;
}

namespace {

// "The row sorts after the position" in the list's order, as the database
// itself orders: null first on SQLite, last on PostgreSQL; text with the
// list's collation; the claim number last.
QString sortsAfter(const Database& db, ClaimListSort sort, const ClaimListPosition& p, QVariantList& values)
{
    // nullsFirst follows the backend's null ordering, so the condition matches the ORDER BY of
    // listStatement.
    const bool nullsFirst = db.backend() == Backend::SQLite;
    std::vector<std::pair<QString, QVariant>> columns;
    switch (sort) {
        case ClaimListSort::Vdat:
            columns = {{QStringLiteral("VDAT"), p.vdat}};
            break;
        case ClaimListSort::Pname:
            columns = {{db.sortText(QStringLiteral("PNAME")), p.pname}};
            break;
        case ClaimListSort::KasskbezPname:
            columns = {{db.sortText(QStringLiteral("KASSKBEZ")), p.kasskbez},
                       {db.sortText(QStringLiteral("PNAME")), p.pname}};
            break;
    }
    // Built from the last column outwards: c > v OR (c = v AND <rest>).
    QString rest = QStringLiteral("SCHEINID > ?");
    QVariantList restValues{p.scheinId};
    // For KasskbezPname with non-null values on SQLite: first rest becomes "(PNAME > ? OR (PNAME =
    // ? AND SCHEINID > ?))" with values p, p, id; then the outer step wraps it as "(KASSKBEZ > ?
    // OR (KASSKBEZ = ? AND …))" with values k, k, p, p, id.
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
        const auto& [column, value] = *it;
        QString greater, equal;
        QVariantList greaterValues, equalValues;
        // A null position value: on SQLite every non-null row sorts after it; on PostgreSQL nulls
        // sort last, so nothing is greater (1=0) and only rows that are null too go on to the next
        // column.
        if (value.isNull()) {
            greater = nullsFirst ? column + QStringLiteral(" IS NOT NULL") : QStringLiteral("1=0");
            equal = column + QStringLiteral(" IS NULL");
        } else {
            // On PostgreSQL a row with null in the column sorts after any non-null value, so it is
            // counted as greater.
            greater = nullsFirst ? column + QStringLiteral(" > ?")
                                 : QStringLiteral("(") + column + QStringLiteral(" > ? OR ") + column +
                                       QStringLiteral(" IS NULL)");
            greaterValues << value;
            equal = column + QStringLiteral(" = ?");
            equalValues << value;
        }
        rest = QStringLiteral("(") + greater + QStringLiteral(" OR (") + equal + QStringLiteral(" AND ") + rest +
               QStringLiteral("))");
        // The values are put in the order their placeholders appear: greater, then equal, then the
        // inner condition.
        restValues = greaterValues + equalValues + restValues;
    }
    // Appended to the caller's list, so it must be called at the point in the statement where its
    // placeholders stand.
    values << restValues;
    return rest;
}

}  // namespace

SqlStatement ClaimStore::listStatement(const Database& db, const ClaimListFilter& filter, ClaimListSort sort,
                                       const ClaimListPart& part)
{
    SqlStatement s;
    s.sql = QStringLiteral(
        "SELECT PID, SCHEINID, PNAME, KASSKBEZ, POSTEXT, VDAT, DATABG, DATBEW, SBBRUTTO, KABRUTTO, KASSABRID, KZSIGN");
    // With both keys and after, the rows are fetched by key and each gets a 1 or 0 column telling
    // whether it lies after the position. Its values are added here because the select list comes
    // before the WHERE placeholders.
    if (part.keys && part.after)
        s.sql += QStringLiteral(", CASE WHEN ") + sortsAfter(db, sort, *part.after, s.values) +
                 QStringLiteral(" THEN 1 ELSE 0 END");
    s.sql += QStringLiteral(" FROM OPX_VW_SCHEIN WHERE 1=1");
    // A patient filter takes the place of the month filter.
    if (filter.patient != 0) {
        s.sql += QStringLiteral(" AND PID = ?");
        s.values << filter.patient;
    } else if (filter.month > 0) {
        // month / 100 is the year and month % 100 the month; the range runs from the first of that
        // month up to, not including, the first of the next. An invalid month such as 13 leaves
        // the date filter out.
        const QDate first(filter.month / 100, filter.month % 100, 1);
        if (first.isValid()) {
            s.sql += QStringLiteral(" AND VDAT >= ? AND VDAT < ?");
            s.values << first << first.addMonths(1);
        }
    }
    if (filter.kassId > 0) {
        s.sql += QStringLiteral(" AND KASSID = ?");
        s.values << filter.kassId;
    }
    // KASSABRID = 0 also leaves out claims with a null KASSABRID.
    if (filter.onlyUnbilled)
        s.sql += QStringLiteral(" AND KASSABRID = 0");
    // Keys restrict the result to those claims; otherwise after gives the part of the list that
    // follows the position.
    if (part.keys) {
        s.sql += QStringLiteral(" AND ") + db.inKeys(QStringLiteral("SCHEINID"));
        s.values << db.keyList(*part.keys);
    } else if (part.after) {
        s.sql += QStringLiteral(" AND ") + sortsAfter(db, sort, *part.after, s.values);
    }
    // Names sort as an Austrian reader expects on both backends; the claim
    // number keeps rows of the same sort value in a stable order.
    const QString pname = db.sortText(QStringLiteral("PNAME"));
    // The ORDER BY must stay in step with the columns of sortsAfter, or the next part would skip
    // or repeat rows.
    switch (sort) {
        case ClaimListSort::Vdat:
            s.sql += QStringLiteral(" ORDER BY VDAT, SCHEINID");
            break;
        case ClaimListSort::Pname:
            s.sql += QStringLiteral(" ORDER BY ") + pname + QStringLiteral(", SCHEINID");
            break;
        case ClaimListSort::KasskbezPname:
            s.sql += QStringLiteral(" ORDER BY ") + db.sortText(QStringLiteral("KASSKBEZ")) + QStringLiteral(", ") +
                     pname + QStringLiteral(", SCHEINID");
            break;
    }
    return s;
}

std::optional<int> ClaimStore::firstPositionGroup(int scheinId) const
{
    // GRP of the lowest-numbered position; no value when the claim has no positions.
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT GRP FROM OPX_SCHEINPOS WHERE SCHEINID = ? ORDER BY SCHEINPOSID"), {scheinId});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

QVariant ClaimStore::highestPositionGroup(int scheinId) const
{
    // Null when the claim has no positions.
    return m_db.scalar(QStringLiteral("SELECT MAX(GRP) FROM OPX_SCHEINPOS WHERE SCHEINID = ?"), {scheinId});
}

void ClaimStore::setGroup(int scheinId, int grp)
{
    // Writes without checking the row version.
    m_db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET GRP = ? WHERE SCHEINID = ?"), {grp, scheinId});
}

VersionedSave ClaimStore::setGroupIfUnchanged(int scheinId, int grp, int rowVersion)
{
    // A trigger raises the version on every update, also one that writes the
    // value the row already has.
    return saveIfUnchanged(m_db, claimTable(), QStringLiteral("SCHEINID"), scheinId, rowVersion,
                           {{QStringLiteral("GRP"), grp}});
}

void ClaimStore::insertPosition(int scheinPosId, int scheinId, const FundPosition& from, const QVariant& quantity,
                                const QVariant& tarifBrutto)
{
    // The optional fund values go in as typed nulls; quantity and gross tariff are bound as the
    // caller gives them.
    m_db.execute(QStringLiteral("INSERT INTO OPX_SCHEINPOS (SCHEINPOSID, SCHEINID, KASSLEISTID, POSNR, "
                                "KBEZ, BEZ, ANZ, TARIFNETTO, TARIFBRUTTO, SBBRUTTO, MAXKABRUTTO, "
                                "MWSTSATZ, VART, KZNOSB, GRP) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {scheinPosId, scheinId, from.kassLeistId, from.posNr, from.kbez, from.bez, quantity,
                  nullable(from.tarifNetto), tarifBrutto, nullable(from.sbBrutto), nullable(from.maxKaBrutto),
                  nullable(from.mwstSatz), nullable(from.vart), nullable(from.kzNoSb), from.grp});
}

std::vector<ClaimStore::PositionRow> ClaimStore::positionRows(int scheinId) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT SCHEINPOSID, ANZ, KASSLEISTID, KBEZ, BEZ, TARIFNETTO "
                                           "FROM OPX_SCHEINPOS WHERE SCHEINID = ? ORDER BY SCHEINPOSID"),
                            {scheinId});
    std::vector<PositionRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), textOf(q.value(3)),
                        textOf(q.value(4)), xCToD(q.value(5))});
    return rows;
}

std::vector<std::pair<QString, QString>> ClaimStore::positionTexts(int scheinId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT ANZ, KBEZ FROM OPX_SCHEINPOS WHERE SCHEINID = ? ORDER BY SCHEINPOSID"), {scheinId});
    std::vector<std::pair<QString, QString>> out;
    // ANZ is kept as its text, unlike positionRows.
    while (q.next())
        out.emplace_back(textOf(q.value(0)), textOf(q.value(1)));
    return out;
}

std::pair<int, int> ClaimStore::positionsWithSpectacleValues(int scheinId) const
{
    // The count of positions and how many of them have a right or left sphere that is not blank:
    // three positions, one with RSPH filled, give {3, 1}. SUM over no rows is null, which toInt
    // reads as 0.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN TRIM(COALESCE(RSPH, '')) <> '' OR "
                                           "TRIM(COALESCE(LSPH, '')) <> '' THEN 1 ELSE 0 END) "
                                           "FROM OPX_SCHEINPOS WHERE SCHEINID = ?"),
                            {scheinId});
    if (!q.next())
        return {0, 0};
    return {q.value(0).toInt(), q.value(1).toInt()};
}

std::optional<ClaimPosition> ClaimStore::position(int scheinPosId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT SCHEINID, ANZ, KBEZ, BEZ, TARIFNETTO, SBBRUTTO, MAXKABRUTTO, RSPH, RCYL, RAXE, RADD, "
                       "LSPH, LCYL, LAXE, LADD, SBTYP, KZNOSB, KREG, ROWVER FROM OPX_SCHEINPOS WHERE SCHEINPOSID = ?"),
        {scheinPosId});
    if (!q.next())
        return std::nullopt;
    ClaimPosition p;
    p.scheinPosId = scheinPosId;
    p.scheinId = q.value(0).toInt();
    p.anz = q.value(1).toInt();
    p.kbez = textOf(q.value(2));
    p.bez = textOf(q.value(3));
    p.tarifNetto = amountOrNull(q.value(4));
    p.sbBrutto = amountOrNull(q.value(5));
    p.maxKaBrutto = amountOrNull(q.value(6));
    // The lens texts follow the select order from column 7: right sphere, cylinder, axis and
    // addition, then the same for the left.
    QString* lens[] = {&p.rsph, &p.rcyl, &p.raxe, &p.radd, &p.lsph, &p.lcyl, &p.laxe, &p.ladd};
    for (int i = 0; i < 8; ++i)
        *lens[i] = textOf(q.value(7 + i));
    p.sbTyp = textOf(q.value(15));
    // Only 1 counts as set; null and any other value give false.
    p.kzNoSb = q.value(16).toInt() == 1;
    p.kreg = textOf(q.value(17));
    p.rowVersion = q.value(18).toInt();
    return p;
}

namespace {

// The columns the position dialog writes, with their values as bound.
FieldValues positionFields(const ClaimPosition& p)
{
    // loaded and edited are both listed through this function, so changedFields can compare them
    // by index.
    return {{QStringLiteral("ANZ"), p.anz},
            {QStringLiteral("TARIFNETTO"), nullable(p.tarifNetto)},
            {QStringLiteral("SBBRUTTO"), nullable(p.sbBrutto)},
            {QStringLiteral("MAXKABRUTTO"), nullable(p.maxKaBrutto)},
            {QStringLiteral("RSPH"), p.rsph},
            {QStringLiteral("RCYL"), p.rcyl},
            {QStringLiteral("RAXE"), p.raxe},
            {QStringLiteral("RADD"), p.radd},
            {QStringLiteral("LSPH"), p.lsph},
            {QStringLiteral("LCYL"), p.lcyl},
            {QStringLiteral("LAXE"), p.laxe},
            {QStringLiteral("LADD"), p.ladd},
            {QStringLiteral("SBTYP"), p.sbTyp},
            {QStringLiteral("KZNOSB"), p.kzNoSb ? 1 : 0},
            {QStringLiteral("KREG"), p.kreg}};
}

}  // namespace

VersionedSave ClaimStore::savePositionEdits(const ClaimPosition& loaded, const ClaimPosition& edited)
{
    // Only changed fields are written, against the version the dialog loaded.
    return saveIfUnchanged(m_db, positionTable(), QStringLiteral("SCHEINPOSID"), edited.scheinPosId, loaded.rowVersion,
                           changedFields(positionFields(loaded), positionFields(edited)));
}

ClaimStore::PositionRemoval ClaimStore::removePositionWhileBilledAs(int scheinPosId, int scheinId, int billing)
{
    // Deletes the position only while its claim still carries the billing the caller saw, with
    // null counted as 0, in one statement.
    const int deleted =
        m_db.execute(QStringLiteral("DELETE FROM OPX_SCHEINPOS WHERE SCHEINPOSID = ? AND SCHEINID = ? AND EXISTS "
                                    "(SELECT 1 FROM OPX_SCHEIN WHERE SCHEINID = ? AND COALESCE(KASSABRID, 0) = ?)"),
                     {scheinPosId, scheinId, scheinId, billing});
    if (deleted > 0)
        return PositionRemoval::Removed;
    // Nothing was deleted: a second read tells a position already gone from one whose claim has
    // since changed billing.
    if (!m_db.exec(QStringLiteral("SELECT 1 FROM OPX_SCHEINPOS WHERE SCHEINPOSID = ?"), {scheinPosId}).next())
        return PositionRemoval::Gone;
    return PositionRemoval::ClaimBilled;
}

void ClaimStore::removePosition(int scheinPosId)
{
    // Deletes without any billing check.
    m_db.execute(QStringLiteral("DELETE FROM OPX_SCHEINPOS WHERE SCHEINPOSID = ?"), {scheinPosId});
}

void ClaimStore::removePositions(int scheinId)
{
    // Also used by remove and removeWithoutPatient inside their transactions.
    m_db.execute(QStringLiteral("DELETE FROM OPX_SCHEINPOS WHERE SCHEINID = ?"), {scheinId});
}

void ClaimStore::removeAllClaims()
{
    // Positions are left in place; removeAllPositions deletes them.
    m_db.execute(QStringLiteral("DELETE FROM OPX_SCHEIN"));
}

void ClaimStore::removeAllPositions()
{
    m_db.execute(QStringLiteral("DELETE FROM OPX_SCHEINPOS"));
}

std::vector<ScheinCalcPosition> ClaimStore::calcPositions(int scheinId) const
{
    std::vector<ScheinCalcPosition> positions;
    // Raw stored values, nulls included, in position order for the calculation.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT ANZ, TARIFNETTO, SBBRUTTO, MAXKABRUTTO, KZNOSB FROM OPX_SCHEINPOS "
                                           "WHERE SCHEINID = ? ORDER BY SCHEINPOSID"),
                            {scheinId});
    while (q.next())
        positions.push_back({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)});
    return positions;
}

std::vector<ClaimStore::PrescriptionPosition> ClaimStore::prescriptionPositions(int scheinId) const
{
    std::vector<PrescriptionPosition> positions;
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT ANZ, TARIFNETTO, POSNR, RSPH, RCYL, RAXE, RADD, LSPH, LCYL, LAXE, "
                                           "LADD FROM OPX_SCHEINPOS WHERE SCHEINID = ? ORDER BY SCHEINPOSID"),
                            {scheinId});
    while (q.next()) {
        PrescriptionPosition p;
        p.anz = q.value(0);
        p.tarifNetto = q.value(1);
        p.posNr = textOf(q.value(2));
        // The lens texts follow the select order from column 3: right sphere, cylinder, axis and
        // addition, then the same for the left.
        QString* lens[] = {&p.rsph, &p.rcyl, &p.raxe, &p.radd, &p.lsph, &p.lcyl, &p.laxe, &p.ladd};
        for (int i = 0; i < 8; ++i)
            *lens[i] = textOf(q.value(3 + i));
        positions.push_back(std::move(p));
    }
    return positions;
}

}  // namespace opx

namespace opx {

std::optional<int> ClaimStore::openOfPatient(int pid) const
{
    // The lowest-numbered unbilled claim of the patient; = 0 does not match a null KASSABRID.
    const QVariant id =
        m_db.scalar(QStringLiteral("SELECT MIN(SCHEINID) FROM OPX_SCHEIN WHERE PID = ? AND KASSABRID = 0"), {pid});
    if (id.isNull() || !id.isValid())
        return std::nullopt;
    return id.toInt();
}

void ClaimStore::setExternalFields(int scheinId, const QString& extId, bool withVdat, const std::optional<QDate>& vdat,
                                   const std::optional<QDate>& datBew, const QString& diag)
{
    // An empty optional becomes a null typed as QDate.
    const auto date = [](const std::optional<QDate>& d) {
        return d ? QVariant(*d) : QVariant(QMetaType(QMetaType::QDate));
    };
    const QVariant bew = date(datBew);
    // withVdat decides whether VDAT is written at all; with it, an empty vdat writes null. An
    // empty datBew always writes null.
    if (withVdat)
        m_db.execute(
            QStringLiteral("UPDATE OPX_SCHEIN SET EXTID = ?, VDAT = ?, DATBEW = ?, DIAG = ? WHERE SCHEINID = ?"),
            {extId, date(vdat), bew, diag, scheinId});
    else
        m_db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET EXTID = ?, DATBEW = ?, DIAG = ? WHERE SCHEINID = ?"),
                     {extId, bew, diag, scheinId});
}

void ClaimStore::setPositionText(int scheinId, const QString& posText)
{
    // Writes the text without checking the row version.
    m_db.execute(QStringLiteral("UPDATE OPX_SCHEIN SET POSTEXT = ? WHERE SCHEINID = ?"), {posText, scheinId});
}

}  // namespace opx
