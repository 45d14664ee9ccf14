/*
 * Maps the patient table OPX_PAT and the view OPX_VW_PAT to the records used by the patient
 * editor, the patient lists, claims, the deductible check, eye values and the sync file. Every
 * list query goes through list(), which appends an optional condition with bound values and orders
 * by the database's sort text of PNAME, then PID. The editor reads through find and writes through
 * saveChanges, which hands only the changed columns of kEditorWritten to saveIfUnchanged together
 * with the row version read. The sync path reads all kSyncColumns as raw QVariants through syncRow
 * and writes back only those the caller changed.
 */
#include "core/store/patientstore.h"

#include "core/common/values.h"
#include "core/data/database.h"
#include "core/store/editing.h"

#include <QSqlQuery>
#include <QStringList>

#include <iterator>

namespace opx {

namespace {

// The editor's columns in the order they are read and written; KZNOSB is
// only ever written, as a copy of REZGEBFREI.
const char* const kEditorColumns[] = {"PNNAME", "PVNAME", "PTITEL", "PGEBDC10", "PGESCH",     "PSVNR",  "PSTRASSE",
                                      "PPLZ",   "PORT",   "PLAND",  "VNNAME",   "VVNAME",     "VTITEL", "VGEBDC10",
                                      "VSVNR",  "VGESCH", "KASSID", "SVKATNR",  "REZGEBFREI", "KZNOSB"};

// find drops the last entry and reads ROWVER in its place, so KZNOSB must stay the last column of
// kEditorColumns.
QStringList editorColumns()
{
    QStringList columns;
    for (const char* c : kEditorColumns)
        columns << QString::fromLatin1(c);
    return columns;
}

// The values must be in the column order of kEditorColumns and have the same count, since insert
// pairs them by position. rezgebfrei appears twice, so KZNOSB is always inserted equal to
// REZGEBFREI.
QVariantList editorValues(const Patient& p)
{
    const int rezgebfrei = p.rezGebFrei ? 1 : 0;
    return {p.pnname, p.pvname, p.ptitel, p.pgebdc10, p.pgesch,   p.psvnr,   p.pstrasse,
            p.pplz,   p.port,   p.pland,  p.vnname,   p.vvname,   p.vtitel,  p.vgebdc10,
            p.vsvnr,  p.vgesch, p.kassId, p.svKatNr,  rezgebfrei, rezgebfrei};
}

// The editor's columns as written; KZNOSB follows REZGEBFREI.
QVariant rezGebFreiValue(const Patient& p)
{
    return p.rezGebFrei ? 1 : 0;
}

// changedFields compares before and after through these accessors. REZGEBFREI and KZNOSB both read
// the same flag, so a change in the flag produces the same result for both columns, and the two
// are written together.
const ColumnOf<Patient> kEditorWritten[] = {
    {"PNNAME", [](const Patient& p) { return QVariant(p.pnname); }},
    {"PVNAME", [](const Patient& p) { return QVariant(p.pvname); }},
    {"PTITEL", [](const Patient& p) { return QVariant(p.ptitel); }},
    {"PGEBDC10", [](const Patient& p) { return QVariant(p.pgebdc10); }},
    {"PGESCH", [](const Patient& p) { return QVariant(p.pgesch); }},
    {"PSVNR", [](const Patient& p) { return QVariant(p.psvnr); }},
    {"PSTRASSE", [](const Patient& p) { return QVariant(p.pstrasse); }},
    {"PPLZ", [](const Patient& p) { return QVariant(p.pplz); }},
    {"PORT", [](const Patient& p) { return QVariant(p.port); }},
    {"PLAND", [](const Patient& p) { return QVariant(p.pland); }},
    {"VNNAME", [](const Patient& p) { return QVariant(p.vnname); }},
    {"VVNAME", [](const Patient& p) { return QVariant(p.vvname); }},
    {"VTITEL", [](const Patient& p) { return QVariant(p.vtitel); }},
    {"VGEBDC10", [](const Patient& p) { return QVariant(p.vgebdc10); }},
    {"VSVNR", [](const Patient& p) { return QVariant(p.vsvnr); }},
    {"VGESCH", [](const Patient& p) { return QVariant(p.vgesch); }},
    {"KASSID", [](const Patient& p) { return QVariant(p.kassId); }},
    {"SVKATNR", [](const Patient& p) { return QVariant(p.svKatNr); }},
    {"REZGEBFREI", rezGebFreiValue},
    {"KZNOSB", rezGebFreiValue},
};

// Text as a LIKE pattern matching it literally, with "!" as the escape character.
QString likeLiteral(const QString& text)
{
    // Example: "50%_a!" becomes "50!%!_a!!". The reserve covers the common case of text with no
    // characters to escape.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('!');
        out += c;
    }
    return out;
}

// euCard reads these columns by index, and setEuCard binds its values in this order.
const char* const kEuCardColumns[] = {"ESTAAT", "EVSNR", "EIC", "EAKRO", "EKANR", "EAEND", "EFORM"};

QStringList euCardColumns()
{
    QStringList columns;
    for (const char* c : kEuCardColumns)
        columns << QString::fromLatin1(c);
    return columns;
}

}  // namespace

// where is inserted as written, so callers must pass user input as bound values in values and
// never as text. PID as the second sort key gives patients with the same name a fixed order.
std::vector<PatientStore::ListRow> PatientStore::list(const QString& where, const QVariantList& values) const
{
    QString sql = QStringLiteral("SELECT PID, PNAME, PGEBDC10 FROM OPX_VW_PAT");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + m_db.sortText(QStringLiteral("PNAME")) + QStringLiteral(", PID");
    QSqlQuery q = m_db.exec(sql, values);
    std::vector<ListRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toInt(), textOf(q.value(1)), textOf(q.value(2))});
    return rows;
}

std::vector<PatientStore::ListRow> PatientStore::listAll() const
{
    return list(QString(), {});
}

std::vector<PatientStore::ListRow> PatientStore::listByPid(int pid) const
{
    return list(QStringLiteral("PID = ?"), {pid});
}

// The column and the parameter both pass through fold, so both sides are compared in the same
// form. ESCAPE '!' matches the escaping that likeLiteral applies.
QString PatientStore::likeCondition(const char* column) const
{
    return m_db.fold(QString::fromLatin1(column)) + QStringLiteral(" LIKE ") + m_db.fold(QStringLiteral("?")) +
           QStringLiteral(" ESCAPE '!'");
}

std::vector<PatientStore::ListRow> PatientStore::listBySurnamePart(const QString& part) const
{
    // The part may appear anywhere in the surname: "ab" becomes the pattern "%ab%".
    return list(likeCondition("PNNAME"), {QLatin1Char('%') + likeLiteral(part) + QLatin1Char('%')});
}

std::vector<PatientStore::ListRow> PatientStore::listByNamePrefixes(const QString& surname,
                                                                    const QString& firstName) const
{
    // Both names are matched as prefixes. Example: "Mei" and "" give the patterns "Mei%" and "%".
    return list(likeCondition("PNNAME") + QStringLiteral(" AND ") + likeCondition("PVNAME"),
                {likeLiteral(surname) + QLatin1Char('%'), likeLiteral(firstName) + QLatin1Char('%')});
}

std::optional<PatientStore::EuCard> PatientStore::euCard(int pid) const
{
    // There is no row for an unknown pid. EAEND is read through columnDate; the other columns are
    // read as text.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT ") + euCardColumns().join(QLatin1Char(',')) +
                                QStringLiteral(" FROM OPX_PAT WHERE PID = ?"),
                            {pid});
    if (!q.next())
        return std::nullopt;
    return EuCard{textOf(q.value(0)), textOf(q.value(1)),     textOf(q.value(2)), textOf(q.value(3)),
                  textOf(q.value(4)), columnDate(q.value(5)), textOf(q.value(6))};
}

bool PatientStore::setEuCard(int pid, const EuCard& card)
{
    QStringList sets;
    for (const QString& c : euCardColumns())
        sets << c + QStringLiteral(" = ?");
    // An invalid date is bound as a null of type QDate, so EAEND becomes NULL rather than an
    // invalid value.
    const QVariant eaend = card.eaend.isValid() ? QVariant(card.eaend) : QVariant(QMetaType(QMetaType::QDate));
    // The values follow the order of kEuCardColumns, with pid last for the WHERE. The result is
    // false when no row has this pid.
    return m_db.execute(QStringLiteral("UPDATE OPX_PAT SET ") + sets.join(QStringLiteral(", ")) +
                            QStringLiteral(" WHERE PID = ?"),
                        {card.estaat, card.evsnr, card.eic, card.eakro, card.ekanr, eaend, card.eform, pid}) > 0;
}

void PatientStore::clearEuCard(int pid)
{
    QStringList sets;
    for (const QString& c : euCardColumns())
        sets << c + QStringLiteral(" = NULL");
    // Every card column is set to NULL. An unknown pid changes nothing and goes unreported.
    m_db.execute(
        QStringLiteral("UPDATE OPX_PAT SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE PID = ?"),
        {pid});
}

std::optional<Patient> PatientStore::find(int pid) const
{
    QStringList columns = editorColumns();
    // KZNOSB is replaced by ROWVER, so the query has 20 columns: 16 text fields, then KASSID,
    // SVKATNR and REZGEBFREI, with ROWVER at index 19.
    columns.removeLast();
    columns << QStringLiteral("ROWVER");
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM OPX_PAT WHERE PID = ?"),
        {pid});
    if (!q.next())
        return std::nullopt;
    int i = 0;
    // Each call advances i, so the order of the reads below must follow the column list exactly.
    auto next = [&] { return textOf(q.value(i++)); };
    Patient p;
    p.pid = pid;
    for (QString* text : {&p.pnname, &p.pvname, &p.ptitel, &p.pgebdc10, &p.pgesch, &p.psvnr, &p.pstrasse, &p.pplz,
                          &p.port, &p.pland, &p.vnname, &p.vvname, &p.vtitel, &p.vgebdc10, &p.vsvnr, &p.vgesch})
        *text = next();
    // KASSID and SVKATNR are trimmed and parsed as text. Text that is not a number becomes 0.
    p.kassId = next().trimmed().toInt();
    p.svKatNr = next().trimmed().toInt();
    // REZGEBFREI counts as set for any stored value that xCToD turns into something other than 0.
    p.rezGebFrei = xCToD(q.value(i++)) != 0.0;
    p.rowVersion = q.value(i).toInt();
    return p;
}

VersionedSave PatientStore::saveChanges(const Patient& before, const Patient& after, int loadedVersion)
{
    // Only columns whose values differ between before and after reach saveIfUnchanged, which also
    // gets the row version read by find.
    return saveIfUnchanged(m_db, QStringLiteral("OPX_PAT"), QStringLiteral("PID"), after.pid, loadedVersion,
                           changedFields(kEditorWritten, before, after));
}

void PatientStore::insert(const Patient& p, const QDate& created)
{
    // PID and DATANL follow the 20 editor values in both lists, so the statement has 22 columns
    // and 22 placeholders, generated from columns.size().
    QStringList columns = editorColumns();
    QVariantList bound = editorValues(p);
    bound << p.pid << created;
    columns << QStringLiteral("PID") << QStringLiteral("DATANL");
    m_db.execute(QStringLiteral("INSERT INTO OPX_PAT (") + columns.join(QLatin1Char(',')) +
                     QStringLiteral(") VALUES (") +
                     QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')'),
                 bound);
}

// Every other column takes the table's default.
void PatientStore::insertEmpty(int pid, const QDate& created)
{
    // A key in use is an error, never a row to take over: the caller would
    // write the new person over the one who has it.
    m_db.execute(QStringLiteral("INSERT INTO OPX_PAT (PID, DATANL) VALUES (?, ?)"), {pid, created});
}

void PatientStore::remove(int pid)
{
    m_db.execute(QStringLiteral("DELETE FROM OPX_PAT WHERE PID = ?"), {pid});
}

void PatientStore::removeAll()
{
    // There is no condition: this deletes every patient row.
    m_db.execute(QStringLiteral("DELETE FROM OPX_PAT"));
}

// All three values are compared in folded form. The rows are ordered by PID, so the lowest
// matching PID comes first.
int PatientStore::sameNameAndBirth(const QString& nname, const QString& vname, const QString& gebdc10) const
{
    const QString param = m_db.fold(QStringLiteral("?"));
    auto same = [&](const char* column) {
        return m_db.fold(QString::fromLatin1(column)) + QStringLiteral(" = ") + param;
    };
    const QString sql = QStringLiteral("SELECT PID FROM OPX_PAT WHERE ") + same("PNNAME") + QStringLiteral(" AND ") +
                        same("PVNAME") + QStringLiteral(" AND ") + same("PGEBDC10") + QStringLiteral(" ORDER BY PID");
    return m_db.scalar(sql, {nname, vname, gebdc10}).toInt();
}

std::optional<QString> PatientStore::nameWithInsuranceNumber(const QString& gebdc10, const QString& svnr,
                                                             int exceptPid) const
{
    // exceptPid keeps an edited patient from finding its own insurance number. Only the first
    // match's name is used, and a null name counts as no match.
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT PNAME FROM OPX_VW_PAT WHERE PGEBDC10 = ? AND PSVNR = ? AND PID <> ?"),
                  {gebdc10, svnr, exceptPid});
    if (!q.next() || q.value(0).isNull())
        return std::nullopt;
    return q.value(0).toString();
}

std::optional<PatientStore::ForClaim> PatientStore::forClaim(int pid) const
{
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT PNAME, KASSID, PGEBDC10, KZNOSB FROM OPX_VW_PAT WHERE PID = ?"), {pid});
    if (!q.next())
        return std::nullopt;
    // The values are taken in the order 0, 2, 1, 3 so that they fill ForClaim in its field order.
    // Only a KZNOSB of exactly 1 counts as set.
    return ForClaim{textOf(q.value(0)), textOf(q.value(2)), q.value(1).toInt(), q.value(3).toInt() == 1};
}

std::optional<PatientStore::ForDeductible> PatientStore::forDeductible(int pid) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT PGEBDC10, VNNAME, REZGEBFREI FROM OPX_PAT WHERE PID = ?"), {pid});
    if (!q.next())
        return std::nullopt;
    // REZGEBFREI is passed on as the stored QVariant, without conversion.
    return ForDeductible{q.value(0).toString(), q.value(1).toString(), q.value(2)};
}

std::optional<PatientStore::EyeValues> PatientStore::eyeValues(int pid) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT EXTINFO, BRILLER, BRILLEL, REFRAKTIONR, REFRAKTIONL, XGLASSESR, "
                                           "XGLASSESL, XREFOBJR, XREFOBJL, XREFSUBJR, XREFSUBJL FROM OPX_PAT "
                                           "WHERE PID = ?"),
                            {pid});
    if (!q.next())
        return std::nullopt;
    EyeValues v;
    // Entry i receives column i of the SELECT, so this array and the column list must stay in the
    // same order.
    QString* const columns[] = {&v.extInfo,   &v.brilleR,  &v.brilleL,  &v.refraktionR, &v.refraktionL, &v.xGlassesR,
                                &v.xGlassesL, &v.xRefObjR, &v.xRefObjL, &v.xRefSubjR,   &v.xRefSubjL};
    for (int i = 0; i < int(std::size(columns)); ++i)
        *columns[i] = q.value(i).toString();
    return v;
}

bool PatientStore::anyWithFund(int kassId) const
{
    // This is true as soon as one patient refers to the fund; only the first row is fetched.
    return m_db.exec(QStringLiteral("SELECT PID FROM OPX_PAT WHERE KASSID = ?"), {kassId}).next();
}

}  // namespace opx

namespace opx {

namespace {

// Pairs a column name with a pointer to a QVariant member of PatientSyncRow, so that one table
// drives both the SELECT of syncRow and the UPDATE of saveSyncRow.
struct SyncColumn {
    const char* name;
    QVariant PatientSyncRow::*member;
};

// syncRow reads by index in this order. A new column needs only a new entry here and a matching
// member.
const SyncColumn kSyncColumns[] = {
    {"DATANL", &PatientSyncRow::datanl},
    {"EXTID", &PatientSyncRow::extId},
    {"PNNAME", &PatientSyncRow::pnname},
    {"PVNAME", &PatientSyncRow::pvname},
    {"PTITEL", &PatientSyncRow::ptitel},
    {"PGEBDC10", &PatientSyncRow::pgebdc10},
    {"PGEBDAT", &PatientSyncRow::pgebdat},
    {"PGESCH", &PatientSyncRow::pgesch},
    {"PSVNR", &PatientSyncRow::psvnr},
    {"PSTRASSE", &PatientSyncRow::pstrasse},
    {"PPLZ", &PatientSyncRow::pplz},
    {"PORT", &PatientSyncRow::port},
    {"PLAND", &PatientSyncRow::pland},
    {"PTEL", &PatientSyncRow::ptel},
    {"PTELMOBIL", &PatientSyncRow::ptelmobil},
    {"PEMAIL", &PatientSyncRow::pemail},
    {"VNNAME", &PatientSyncRow::vnname},
    {"VVNAME", &PatientSyncRow::vvname},
    {"VTITEL", &PatientSyncRow::vtitel},
    {"VGEBDC10", &PatientSyncRow::vgebdc10},
    {"VGEBDAT", &PatientSyncRow::vgebdat},
    {"VSVNR", &PatientSyncRow::vsvnr},
    {"VGESCH", &PatientSyncRow::vgesch},
    {"VDIEGEB", &PatientSyncRow::vdiegeb},
    {"KASSID", &PatientSyncRow::kassId},
    {"SVKATNR", &PatientSyncRow::svKatNr},
    {"REZGEBFREI", &PatientSyncRow::rezGebFrei},
    {"KZNOSB", &PatientSyncRow::kzNoSb},
    {"EXTINFO", &PatientSyncRow::extInfo},
    {"BRILLER", &PatientSyncRow::brilleR},
    {"BRILLEL", &PatientSyncRow::brilleL},
    {"REFRAKTIONR", &PatientSyncRow::refraktionR},
    {"REFRAKTIONL", &PatientSyncRow::refraktionL},
    {"KERATOREFR", &PatientSyncRow::keratoRefR},
    {"KERATOREFL", &PatientSyncRow::keratoRefL},
    {"KERATCLR", &PatientSyncRow::keratClR},
    {"KERATCLL", &PatientSyncRow::keratClL},
    {"XGLASSESR", &PatientSyncRow::xGlassesR},
    {"XGLASSESL", &PatientSyncRow::xGlassesL},
    {"XREFOBJR", &PatientSyncRow::xRefObjR},
    {"XREFOBJL", &PatientSyncRow::xRefObjL},
    {"XREFSUBJR", &PatientSyncRow::xRefSubjR},
    {"XREFSUBJL", &PatientSyncRow::xRefSubjL},
    {"XKERATOR", &PatientSyncRow::xKeratoR},
    {"XKERATOL", &PatientSyncRow::xKeratoL},
    {"XECCENTR", &PatientSyncRow::xEccentR},
    {"XECCENTL", &PatientSyncRow::xEccentL},
};

}  // namespace

int PatientStore::byExternalId(const QString& extId) const
{
    // An empty id returns 0 without any query. When several patients share the id, MIN picks the
    // lowest PID. When none matches, MIN gives NULL, which reads as 0.
    if (extId.isEmpty())
        return 0;
    return m_db.scalar(QStringLiteral("SELECT MIN(PID) FROM OPX_PAT WHERE EXTID = ?"), {extId}).toInt();
}

std::vector<PatientStore::ListRow> PatientStore::listByName(const QString& surname, const QString& firstName) const
{
    // This is exact equality of the folded names, not a LIKE pattern, so no escaping is needed.
    const QString cond = m_db.fold(QStringLiteral("PNNAME")) + QStringLiteral(" = ") + m_db.fold(QStringLiteral("?")) +
                         QStringLiteral(" AND ") + m_db.fold(QStringLiteral("PVNAME")) + QStringLiteral(" = ") +
                         m_db.fold(QStringLiteral("?"));
    return list(cond, {surname, firstName});
}

std::optional<PatientSyncRow> PatientStore::syncRow(int pid) const
{
    QStringList columns;
    for (const SyncColumn& c : kSyncColumns)
        columns << QString::fromLatin1(c.name);
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM OPX_PAT WHERE PID = ?"),
        {pid});
    // Values stay raw QVariants, and a null column stays null in the row.
    if (!q.next())
        return std::nullopt;
    PatientSyncRow row;
    row.pid = pid;
    int i = 0;
    for (const SyncColumn& c : kSyncColumns)
        row.*c.member = q.value(i++);
    return row;
}

bool PatientStore::saveSyncRow(const PatientSyncRow& read, const PatientSyncRow& row)
{
    QStringList sets;
    QVariantList values;
    for (const SyncColumn& c : kSyncColumns) {
        // A column the file left as read is not written: a change another
        // workstation made meanwhile stays.
        const QVariant& now = row.*c.member;
        const QVariant& before = read.*c.member;
        // Null is compared first, so a null and an empty or zero value count as a change even
        // where QVariant equality would treat them as equal.
        if (now.isNull() == before.isNull() && now == before)
            continue;
        sets << QString::fromLatin1(c.name) + QStringLiteral(" = ?");
        values << now;
    }
    if (sets.isEmpty())
        return m_db.exec(QStringLiteral("SELECT PID FROM OPX_PAT WHERE PID = ?"), {row.pid}).next();
    // pid is bound last, to fill the WHERE placeholder after the changed columns.
    values << row.pid;
    return m_db.execute(QStringLiteral("UPDATE OPX_PAT SET ") + sets.join(QStringLiteral(", ")) +
                            QStringLiteral(" WHERE PID = ?"),
                        values) > 0;
}

}  // namespace opx
