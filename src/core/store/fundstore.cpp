#include "core/store/fundstore.h"

#include "core/claims/calc.h"
#include "core/claims/positions.h"
#include "core/common/values.h"
#include "core/data/database.h"

#include <QSqlQuery>

namespace opx {

namespace {

std::optional<double> nullableNumber(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

std::optional<int> nullableWhole(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toInt();
}

int leadingWhole(const QVariant& v)
{
    return leadingNumber(textOf(v));
}

}  // namespace

std::optional<Fund> FundStore::find(int kassId) const
{
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT KASSID, KBEZ, BEZ, ZUSATZ, VSTRASSE, VPLZ, VORT, SBTYP, SBABJ, SBPRZ, "
                                 "SBMINBRUTTO, KAMAXBRUTTO, ABRBEZUG, KZBRIWERTE, KZBEWILLNR, UIDNR "
                                 "FROM OPX_STKASS WHERE KASSID = ?"),
                  {kassId});
    if (!q.next())
        return std::nullopt;
    Fund f;
    f.kassId = q.value(0).toInt();
    f.kbez = textOf(q.value(1));
    f.bez = textOf(q.value(2));
    f.zusatz = textOf(q.value(3));
    f.vstrasse = textOf(q.value(4));
    f.vplz = textOf(q.value(5));
    f.vort = textOf(q.value(6));
    f.sbTyp = textOf(q.value(7));
    f.sbAbj = storedWholeNumber(q.value(8));
    f.sbPrz = storedWholeNumber(q.value(9));
    f.sbMinBrutto = q.value(10).toDouble();
    f.kaMaxBrutto = q.value(11).toDouble();
    f.abrBezug = leadingWhole(q.value(12));
    f.kzBriWerte = q.value(13).toInt();
    f.kzBewillNr = q.value(14).toInt();
    f.uidNr = textOf(q.value(15));
    return f;
}

std::optional<FundPosition> FundStore::position(int kassId, int kassLeistId) const
{
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT POSNR, ANZ, KBEZ, BEZ, MWSTSATZ, TARIFNETTO, SBBRUTTO, VART, GRP, "
                                 "KZNOSB, MAXKABRUTTO FROM OPX_STKASSPOS WHERE KASSID = ? AND KASSLEISTID = ?"),
                  {kassId, kassLeistId});
    if (!q.next())
        return std::nullopt;
    FundPosition p;
    p.kassId = kassId;
    p.kassLeistId = kassLeistId;
    p.posNr = textOf(q.value(0));
    p.anz = nullableWhole(q.value(1));
    p.kbez = textOf(q.value(2));
    p.bez = textOf(q.value(3));
    p.mwstSatz = nullableNumber(q.value(4));
    p.tarifNetto = nullableNumber(q.value(5));
    p.sbBrutto = nullableNumber(q.value(6));
    p.vart = nullableWhole(q.value(7));
    p.grp = q.value(8).toInt();
    p.kzNoSb = nullableWhole(q.value(9));
    p.maxKaBrutto = nullableNumber(q.value(10));
    return p;
}

std::optional<FundStore::MinimumDeductibles> FundStore::minimumDeductibles(int kassId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT KBEZ, SBMINBRUTTO1, SBMINBRUTTO2, SBMINBRUTTO3 FROM OPX_STKASS WHERE KASSID = ?"),
        {kassId});
    if (!q.next())
        return std::nullopt;
    return MinimumDeductibles{q.value(0).toString(), q.value(1), q.value(2), q.value(3)};
}

QString FundStore::byNameStatement()
{
    return QStringLiteral("SELECT KASSID,BEZ FROM OPX_STKASS ORDER BY BEZ");
}

QString FundStore::byOrderStatement() const
{
    return QStringLiteral("SELECT KASSID, KBEZ FROM OPX_STKASS ORDER BY FLGNR, ") +
           m_db.sortText(QStringLiteral("BEZ"));
}

}  // namespace opx
