#include "core/store/billingreads.h"

#include "core/billing/dhhrecords.h"
#include "core/common/values.h"
#include "core/data/database.h"

#include <QSqlQuery>
#include <QStringBuilder>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace opx::billrows {

namespace {

// Reads the columns of a row one after the other, in the order of the select
// list. A value that must be a number or a date and cannot be read as one is
// noted as a problem that names its column (and where it stands); it then
// counts as 0 or as no date, and the claim is not billed.
class Columns {
public:
    Columns(const QSqlQuery& q, std::vector<QString>& problems, QString where = QString())
        : m_q(q), m_problems(problems), m_where(std::move(where))
    {
    }
    QVariant value() { return m_q.value(m_next++); }
    QString text() { return textOf(value()); }
    // A number; null and the empty text are 0, or a problem when required.
    double number(const char* name, bool required = false) { return checked(value(), name, required); }
    // The value as stored, for the calculation, after the same check.
    QVariant numeric(const char* name, bool required = false)
    {
        const QVariant v = value();
        checked(v, name, required);
        return v;
    }
    // A whole number (a fraction is cut off, or rounded with rounded set); one
    // beyond the range of the fields is a problem.
    int whole(const char* name, bool required = false, bool rounded = false)
    {
        const double d = number(name, required);
        if (std::fabs(d) >= 2147483647.0) {
            problem(name, QStringLiteral("%1 ist zu groß").arg(d));
            return 0;
        }
        return static_cast<int>(rounded ? std::round(d) : d);
    }
    // A whole number of up to 15 digits, such as a partner number.
    qint64 wide(const char* name)
    {
        const double d = number(name);
        if (std::fabs(d) >= 1e15) {
            problem(name, QStringLiteral("%1 ist zu groß").arg(d));
            return 0;
        }
        return static_cast<qint64>(d);
    }
    // A date; null is no date, anything else that is no date is a problem.
    QDate date(const char* name)
    {
        const QVariant v = value();
        if (v.isNull())
            return {};
        const QDate d = columnDate(v);
        if (!d.isValid())
            problem(name, QStringLiteral("'%1' ist kein Datum").arg(textOf(v).left(30)));
        return d;
    }

private:
    double checked(const QVariant& v, const char* name, bool required)
    {
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())) {
            if (required)
                problem(name, QStringLiteral("fehlt"));
            return 0;
        }
        const std::optional<double> d = xCToDChecked(v);
        if (!d) {
            problem(name, QStringLiteral("'%1' ist keine Zahl").arg(textOf(v).left(30)));
            return 0;
        }
        return *d;
    }
    void problem(const char* name, const QString& what)
    {
        m_problems.push_back(QStringLiteral("Feld ") + QLatin1String(name) + m_where + QStringLiteral(": ") + what);
    }

    const QSqlQuery& m_q;
    std::vector<QString>& m_problems;
    QString m_where;
    int m_next = 0;
};

const char* const kClaimColumns =
    "S.SCHEINID, S.VDAT, S.DATBEW, S.DATEMP, S.KZVORZ, S.KASSID, S.BHKZ, S.VPNUW, "
    "S.KZNOSB, S.SBTYP, S.SBPRZ, S.SBMINBRUTTO, S.KAMAXBRUTTO, S.DIAG, S.TXT, S.BEWNR, "
    "P.PID, P.PTITEL, P.PNNAME, P.PVNAME, P.PGEBDC10, P.PSVNR, P.PSTRASSE, P.PPLZ, P.PORT, P.PLAND, P.PGESCH, "
    "P.SVKATNR, P.VNNAME, P.VVNAME, P.VGEBDC10, P.VSVNR, P.EVSNR, P.EIC, P.EAKRO, P.EKANR, P.EFORM, P.EAEND";

ClaimRow claimRowOf(const QSqlQuery& q)
{
    ClaimRow r;
    Columns c(q, r.problems);
    r.scheinId = c.whole("SCHEINID");
    r.vdat = c.date("VDAT");
    r.datbew = c.date("DATBEW");
    r.datemp = c.date("DATEMP");
    r.kzvorz = c.whole("KZVORZ");
    r.kassId = c.whole("KASSID");
    r.bhkz = c.whole("BHKZ");
    r.vpnuw = c.wide("VPNUW");
    StoredScheinRule rule;
    rule.kzNoSb = c.numeric("KZNOSB");
    rule.sbTyp = c.value();
    rule.sbPrz = c.numeric("SBPRZ");
    rule.sbMinBrutto = c.numeric("SBMINBRUTTO");
    rule.kaMaxBrutto = c.numeric("KAMAXBRUTTO");
    r.calc = scheinCalcInputOf(r.scheinId, rule);
    r.diag = c.text();
    r.txt = c.text();
    r.bewnr = c.text();
    const QVariant pid = c.value();
    const QString titel = c.text();
    const QString pnname = c.text();
    const QString pvname = c.text();
    // The name as the claim list shows it (surname, first name, title, blanks
    // trimmed at both ends), folded.
    QString name = pnname % QLatin1Char(' ') % pvname % QLatin1Char(' ') % titel;
    qsizetype from = 0;
    qsizetype to = name.size();
    while (from < to && name.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && name.at(to - 1) == QLatin1Char(' '))
        --to;
    r.name = name.mid(from, to - from);
    if (pid.isNull())
        return r;
    PatientRow& p = r.patient.emplace();
    p.pid = textOf(pid);
    p.pnname = pnname;
    p.pvname = pvname;
    p.pgebdc10 = c.text();
    p.psvnr = c.text();
    p.pstrasse = c.text();
    p.pplz = c.text();
    p.port = c.text();
    p.pland = c.text();
    p.pgesch = c.whole("PGESCH");
    p.svkatnr = c.whole("SVKATNR");
    p.vnname = c.text();
    p.vvname = c.text();
    p.vgebdc10 = c.text();
    p.vsvnr = c.text();
    p.evsnr = c.text();
    p.eic = c.text();
    p.eakro = c.text();
    p.ekanr = c.text();
    p.eform = c.text();
    p.eaend = c.date("EAEND");
    return r;
}

const char* const kPositionColumns =
    "SCHEINID, ANZ, TARIFNETTO, SBBRUTTO, MAXKABRUTTO, KZNOSB, MWSTSATZ, VART, POSNR, KBEZ, BEZ, "
    "LSPH, LCYL, LADD, RSPH, RCYL, RADD, KREG";

// The position after the SCHEINID column; index counts the claim's positions from 1.
PositionRow positionRowOf(const QSqlQuery& q, std::size_t index)
{
    PositionRow r;
    Columns c(q, r.problems, QStringLiteral(" der Position %1").arg(index));
    c.value();  // SCHEINID
    r.calc.anz = c.numeric("ANZ", true);
    r.calc.tarifNetto = c.numeric("TARIFNETTO", true);
    r.calc.sbBrutto = c.numeric("SBBRUTTO");
    r.calc.maxKaBrutto = c.numeric("MAXKABRUTTO");
    r.calc.kzNoSb = c.numeric("KZNOSB");
    r.anz = xCToD(r.calc.anz);
    r.tarifnetto = xCToD(r.calc.tarifNetto);
    r.mwstsatz = c.whole("MWSTSATZ", false, true);
    r.vart = c.whole("VART");
    r.posnr = c.text();
    r.kbez = c.text();
    r.bez = c.text();
    r.lsph = c.text();
    r.lcyl = c.text();
    r.ladd = c.text();
    r.rsph = c.text();
    r.rcyl = c.text();
    r.radd = c.text();
    r.kreg = c.text();
    const std::pair<const char*, const QString*> lens[] = {{"LSPH", &r.lsph}, {"LCYL", &r.lcyl}, {"LADD", &r.ladd},
                                                           {"RSPH", &r.rsph}, {"RCYL", &r.rcyl}, {"RADD", &r.radd}};
    for (const auto& [name, value] : lens)
        if (!dhhLensReadable(*value))
            r.problems.push_back(
                QStringLiteral("Feld ") + QLatin1String(name) +
                QStringLiteral(" der Position %1: '%2' ist kein Brillenwert").arg(index).arg(value->left(30)));
    return r;
}

}  // namespace

std::optional<FundRow> readBillingFund(Database& db, int kassId)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT KASSID, BEZ, SVKASSNR, SVBLNR, SVADRCODE, SVVPNR, UIDNR "
                                         "FROM OPX_STKASS WHERE KASSID = ?"),
                          {kassId});
    if (!q.next())
        return std::nullopt;
    FundRow f;
    Columns c(q, f.problems);
    f.kassId = c.whole("KASSID");
    f.bez = c.text();
    f.svKassNr = c.text();
    f.svBlNr = c.whole("SVBLNR");
    f.svAdrCode = c.whole("SVADRCODE");
    f.svVpnr = c.wide("SVVPNR");
    f.uidNr = c.text();
    return f;
}

PositionsByClaim readPositions(Database& db, const std::vector<int>& ids)
{
    PositionsByClaim positions;
    QSqlQuery q = db.exec(QStringLiteral("SELECT ") + QLatin1String(kPositionColumns) +
                              QStringLiteral(" FROM OPX_SCHEINPOS WHERE ") + db.inKeys(QStringLiteral("SCHEINID")) +
                              QStringLiteral(" ORDER BY SCHEINID, SCHEINPOSID"),
                          {db.keyList(ids)});
    while (q.next()) {
        std::vector<PositionRow>& rows = positions[q.value(0).toInt()];
        rows.push_back(positionRowOf(q, rows.size() + 1));
    }
    return positions;
}

// The claim rows in the order of the run: by patient name, then number. The
// names compare as the lists sort them (textCollator).
std::vector<ClaimRow> readClaims(Database& db, const std::vector<int>& ids)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT ") + QLatin1String(kClaimColumns) +
                              QStringLiteral(" FROM OPX_SCHEIN S LEFT JOIN OPX_PAT P ON P.PID = S.PID WHERE ") +
                              db.inKeys(QStringLiteral("S.SCHEINID")),
                          {db.keyList(ids)});
    std::vector<ClaimRow> rows;
    rows.reserve(ids.size());
    while (q.next())
        rows.push_back(claimRowOf(q));
    const QCollator collator = textCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(rows.size());
    for (const ClaimRow& row : rows)
        keys.push_back(collator.sortKey(row.name));
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int byName = keys[a].compare(keys[b]);
        return byName != 0 ? byName < 0 : rows[a].scheinId < rows[b].scheinId;
    });
    std::vector<ClaimRow> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(rows[i]));
    return sorted;
}

}  // namespace opx::billrows
