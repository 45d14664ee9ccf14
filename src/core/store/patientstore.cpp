#include "core/store/patientstore.h"

#include "core/common/values.h"
#include "core/data/database.h"

#include <QSqlQuery>
#include <QStringList>

namespace opx {

namespace {

// The editor's columns in the order they are read and written; KZNOSB is
// only ever written, as a copy of REZGEBFREI.
const char* const kEditorColumns[] = {"PNNAME", "PVNAME", "PTITEL", "PGEBDC10", "PGESCH",     "PSVNR",  "PSTRASSE",
                                      "PPLZ",   "PORT",   "PLAND",  "VNNAME",   "VVNAME",     "VTITEL", "VGEBDC10",
                                      "VSVNR",  "VGESCH", "KASSID", "SVKATNR",  "REZGEBFREI", "KZNOSB"};

QStringList editorColumns()
{
    QStringList columns;
    for (const char* c : kEditorColumns)
        columns << QString::fromLatin1(c);
    return columns;
}

QVariantList editorValues(const Patient& p)
{
    const int rezgebfrei = p.rezGebFrei ? 1 : 0;
    return {p.pnname, p.pvname, p.ptitel, p.pgebdc10, p.pgesch,   p.psvnr,   p.pstrasse,
            p.pplz,   p.port,   p.pland,  p.vnname,   p.vvname,   p.vtitel,  p.vgebdc10,
            p.vsvnr,  p.vgesch, p.kassId, p.svKatNr,  rezgebfrei, rezgebfrei};
}

}  // namespace

std::optional<Patient> PatientStore::find(int pid) const
{
    QStringList columns = editorColumns();
    columns.removeLast();
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM OPX_PAT WHERE PID = ?"),
        {pid});
    if (!q.next())
        return std::nullopt;
    int i = 0;
    auto next = [&] { return textOf(q.value(i++)); };
    Patient p;
    p.pid = pid;
    for (QString* text : {&p.pnname, &p.pvname, &p.ptitel, &p.pgebdc10, &p.pgesch, &p.psvnr, &p.pstrasse, &p.pplz,
                          &p.port, &p.pland, &p.vnname, &p.vvname, &p.vtitel, &p.vgebdc10, &p.vsvnr, &p.vgesch})
        *text = next();
    p.kassId = next().trimmed().toInt();
    p.svKatNr = next().trimmed().toInt();
    p.rezGebFrei = xCToD(q.value(i)) != 0.0;
    return p;
}

bool PatientStore::update(const Patient& p)
{
    QStringList sets;
    for (const QString& c : editorColumns())
        sets << c + QStringLiteral(" = ?");
    QVariantList bound = editorValues(p);
    bound << p.pid;
    return m_db.execute(QStringLiteral("UPDATE OPX_PAT SET ") + sets.join(QStringLiteral(", ")) +
                            QStringLiteral(" WHERE PID = ?"),
                        bound) > 0;
}

void PatientStore::insert(const Patient& p, const QDate& created)
{
    QStringList columns = editorColumns();
    QVariantList bound = editorValues(p);
    bound << p.pid << created;
    columns << QStringLiteral("PID") << QStringLiteral("DATANL");
    m_db.execute(QStringLiteral("INSERT INTO OPX_PAT (") + columns.join(QLatin1Char(',')) +
                     QStringLiteral(") VALUES (") +
                     QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')'),
                 bound);
}

void PatientStore::insertEmpty(int pid, const QDate& created)
{
    if (!m_db.exec(QStringLiteral("SELECT PID FROM OPX_PAT WHERE PID = ?"), {pid}).next())
        m_db.execute(QStringLiteral("INSERT INTO OPX_PAT (PID, DATANL) VALUES (?, ?)"), {pid, created});
}

void PatientStore::remove(int pid)
{
    m_db.execute(QStringLiteral("DELETE FROM OPX_PAT WHERE PID = ?"), {pid});
}

void PatientStore::removeAll()
{
    m_db.execute(QStringLiteral("DELETE FROM OPX_PAT"));
}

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
    return ForClaim{textOf(q.value(0)), textOf(q.value(2)), q.value(1).toInt(), q.value(3).toInt() == 1};
}

std::optional<PatientStore::ForDeductible> PatientStore::forDeductible(int pid) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT PGEBDC10, VNNAME, REZGEBFREI FROM OPX_PAT WHERE PID = ?"), {pid});
    if (!q.next())
        return std::nullopt;
    return ForDeductible{q.value(0).toString(), q.value(1).toString(), q.value(2)};
}

bool PatientStore::anyWithFund(int kassId) const
{
    return m_db.exec(QStringLiteral("SELECT PID FROM OPX_PAT WHERE KASSID = ?"), {kassId}).next();
}

}  // namespace opx
