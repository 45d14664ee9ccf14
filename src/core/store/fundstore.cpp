/*
 * Maps the fund table OPX_STKASS and its position table OPX_STKASSPOS to typed records. The
 * readers fill records from columns selected by position, so a SELECT list and the code that maps
 * it must change together. TariffWriter prepares its statements once and reruns them per row
 * through runWith. Empty optionals go back to the table as typed NULLs through bound(), so
 * COALESCE in those statements can supply fallbacks. The dialog records (FundDetail,
 * FundPositionDetail) carry ROWVER, and their saves send only the changed columns to
 * saveIfUnchanged.
 */
#include "core/store/fundstore.h"

#include "core/claims/calc.h"
#include "core/claims/positions.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/store/editing.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <QSqlQuery>

#include <algorithm>
#include <cstring>
#include <utility>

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

// ABRBEZUG is read as text and reduced to a whole number by leadingNumber.
int leadingWhole(const QVariant& v)
{
    return leadingNumber(textOf(v));
}

// An empty optional becomes a QVariant of T's meta type, which Qt's SQL layer binds as a NULL of
// that type. The column therefore receives NULL rather than 0.
template <typename T>
QVariant bound(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant(QMetaType::fromType<T>());
}

// Binds values by position from 0, so the caller must pass one value per placeholder in statement
// order.
void runWith(Database& db, QSqlQuery& q, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    db.run(q);
}

}  // namespace

// Fills only the 16 columns it selects; the other Fund fields keep their defaults. Here SBABJ is
// at index 8 and SBPRZ at 9, the reverse of their order in record().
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
    // SBMINBRUTTO and KAMAXBRUTTO read as 0.0 when NULL, unlike the optional fields of a position.
    f.sbMinBrutto = q.value(10).toDouble();
    f.kaMaxBrutto = q.value(11).toDouble();
    f.abrBezug = leadingWhole(q.value(12));
    f.kzBriWerte = q.value(13).toInt();
    f.kzBewillNr = q.value(14).toInt();
    f.uidNr = textOf(q.value(15));
    return f;
}

// kassId and kassLeistId are copied from the arguments, not read back. Optional fields stay empty
// where the column is NULL, so a missing rate or amount can be told apart from zero.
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

// The three SBMINBRUTTO columns come back as raw QVariants with NULL kept, so their reading is
// left to the caller.
std::optional<FundStore::MinimumDeductibles> FundStore::minimumDeductibles(int kassId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT KBEZ, SBMINBRUTTO1, SBMINBRUTTO2, SBMINBRUTTO3 FROM OPX_STKASS WHERE KASSID = ?"),
        {kassId});
    if (!q.next())
        return std::nullopt;
    return MinimumDeductibles{q.value(0).toString(), q.value(1), q.value(2), q.value(3)};
}

// Sorts by BEZ as stored, without sortText. Because of that it needs no database and can be
// static, unlike byOrderStatement.
QString FundStore::byNameStatement()
{
    return QStringLiteral("SELECT KASSID,BEZ FROM OPX_STKASS ORDER BY BEZ");
}

QString FundStore::byOrderStatement() const
{
    return QStringLiteral("SELECT KASSID, KBEZ FROM OPX_STKASS ORDER BY FLGNR, ") +
           m_db.sortText(QStringLiteral("BEZ"));
}

// Reads all 36 selected columns of a fund, but not ROWVER. The next lambda advances i by one on
// each call, so the assignments below must follow the SELECT list exactly.
std::optional<Fund> FundStore::record(int kassId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT KASSID, KBEZ, BEZ, ZUSATZ, EXTID, STRASSE, PLZ, ORT, VSTRASSE, VPLZ, VORT, TEL, FAX, "
                       "EMAIL, KONTAKT, FLGNR, SBTYP, SBPRZ, SBABJ, SBMINBRUTTO, KAMAXBRUTTO, KZVERRPAT, SVKASSNR, "
                       "SVBLNR, SVADRCODE, SVVPNR, FORMULAR, SBMINBRUTTO1, SBMINBRUTTO2, SBMINBRUTTO3, KZBRIWERTE, "
                       "KZBEWILLNR, ABRBEZUG, KZUPDATE, UIDNR, STORNO FROM OPX_STKASS WHERE KASSID = ?"),
        {kassId});
    if (!q.next())
        return std::nullopt;
    int i = 0;
    // Each call reads the column at i and then increments i. Keeping one call per statement keeps
    // the reading order defined.
    const auto next = [&] { return q.value(i++); };
    Fund f;
    f.kassId = next().toInt();
    f.kbez = textOf(next());
    f.bez = textOf(next());
    f.zusatz = textOf(next());
    f.extId = textOf(next());
    f.strasse = textOf(next());
    f.plz = textOf(next());
    f.ort = textOf(next());
    f.vstrasse = textOf(next());
    f.vplz = textOf(next());
    f.vort = textOf(next());
    f.tel = textOf(next());
    f.fax = textOf(next());
    f.email = textOf(next());
    f.kontakt = textOf(next());
    f.flgNr = next().toInt();
    f.sbTyp = textOf(next());
    f.sbPrz = storedWholeNumber(next());
    f.sbAbj = storedWholeNumber(next());
    f.sbMinBrutto = next().toDouble();
    f.kaMaxBrutto = next().toDouble();
    f.kzVerrPat = nullableWhole(next());
    f.svKassNr = textOf(next());
    f.svBlNr = nullableWhole(next());
    f.svAdrCode = nullableWhole(next());
    f.svVpNr = nullableWhole(next());
    f.formular = textOf(next());
    f.sbMinBrutto1 = nullableNumber(next());
    f.sbMinBrutto2 = nullableNumber(next());
    f.sbMinBrutto3 = nullableNumber(next());
    f.kzBriWerte = next().toInt();
    f.kzBewillNr = next().toInt();
    f.abrBezug = leadingWhole(next());
    f.kzUpdate = nullableWhole(next());
    f.uidNr = textOf(next());
    f.storno = nullableWhole(next());
    return f;
}

// The correlated subquery counts each fund's positions in the same pass; COUNT(*) gives 0, never
// NULL, for a fund without positions. KASSID as the last sort key breaks ties between equal FLGNR
// and KBEZ.
std::vector<FundStore::ListRow> FundStore::list() const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT K.KASSID, K.KBEZ, K.BEZ, K.SVKASSNR, K.KZUPDATE, "
                                           "(SELECT COUNT(*) FROM OPX_STKASSPOS P WHERE P.KASSID = K.KASSID) "
                                           "FROM OPX_STKASS K ORDER BY K.FLGNR, ") +
                            m_db.sortText(QStringLiteral("K.KBEZ")) + QStringLiteral(", K.KASSID"));
    std::vector<ListRow> rows;
    while (q.next()) {
        ListRow r;
        r.fund.kassId = q.value(0).toInt();
        r.fund.kbez = textOf(q.value(1));
        r.fund.bez = textOf(q.value(2));
        r.fund.svKassNr = textOf(q.value(3));
        r.fund.kzUpdate = nullableWhole(q.value(4));
        r.positions = q.value(5).toInt();
        rows.push_back(std::move(r));
    }
    return rows;
}

// Uses the same order as list, with KASSLEISTID breaking ties. Unlike position(), it also fills
// FLGNR and EXTID.
std::vector<FundPosition> FundStore::positions(int kassId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT KASSLEISTID, POSNR, ANZ, KBEZ, BEZ, MWSTSATZ, TARIFNETTO, SBBRUTTO, VART, GRP, "
                       "KZNOSB, MAXKABRUTTO, FLGNR, EXTID FROM OPX_STKASSPOS WHERE KASSID = ? ORDER BY FLGNR, ") +
            m_db.sortText(QStringLiteral("KBEZ")) + QStringLiteral(", KASSLEISTID"),
        {kassId});
    std::vector<FundPosition> rows;
    while (q.next()) {
        FundPosition p;
        p.kassId = kassId;
        p.kassLeistId = q.value(0).toInt();
        p.posNr = textOf(q.value(1));
        p.anz = nullableWhole(q.value(2));
        p.kbez = textOf(q.value(3));
        p.bez = textOf(q.value(4));
        p.mwstSatz = nullableNumber(q.value(5));
        p.tarifNetto = nullableNumber(q.value(6));
        p.sbBrutto = nullableNumber(q.value(7));
        p.vart = nullableWhole(q.value(8));
        p.grp = q.value(9).toInt();
        p.kzNoSb = nullableWhole(q.value(10));
        p.maxKaBrutto = nullableNumber(q.value(11));
        p.flgNr = nullableWhole(q.value(12));
        p.extId = textOf(q.value(13));
        rows.push_back(std::move(p));
    }
    return rows;
}

// Prepares the writer's statements once, so they can be run for row after row through runWith. On
// a KASSLEISTID conflict, the upsert in m_writePosition rewrites every column but KASSID, so an
// existing position keeps its fund. EXTID is neither inserted nor updated there.
// m_deleteFilePositions only removes positions with VART 1 whose EXTID is NULL or equals the bound
// text.
FundStore::TariffWriter::TariffWriter(Database& db)
    : m_db(db),
      m_updatable(db.prepare(QStringLiteral("SELECT KZUPDATE FROM OPX_STKASS WHERE KASSID = ?"))),
      m_insertFund(db.prepare(QStringLiteral(
          "INSERT INTO OPX_STKASS (KASSID, KBEZ, BEZ, ZUSATZ, EXTID, STRASSE, PLZ, ORT, VSTRASSE, VPLZ, VORT, TEL, "
          "FAX, EMAIL, KONTAKT, SBPRZ, SBABJ, SBTYP, FORMULAR, SBMINBRUTTO, KAMAXBRUTTO, SVKASSNR, SVBLNR, SVADRCODE, "
          "SBMINBRUTTO1, SBMINBRUTTO2, SBMINBRUTTO3, KZBRIWERTE, KZBEWILLNR, ABRBEZUG, UIDNR, "
          "KZUPDATE, FLGNR, KZVERRPAT, SVVPNR, STORNO) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, COALESCE(?, 0), "
          "?, ?, ?, ?, ?, ?, ?, 1, 0, 0, 0, 0)"))),
      m_updateFund(db.prepare(QStringLiteral(
          "UPDATE OPX_STKASS SET KBEZ = ?, BEZ = ?, STRASSE = ?, PLZ = ?, ORT = ?, VSTRASSE = ?, VPLZ = ?, VORT = ?, "
          "TEL = ?, FAX = ?, SBPRZ = ?, SBABJ = ?, SBTYP = ?, FORMULAR = ?, SBMINBRUTTO = COALESCE(?, SBMINBRUTTO), "
          "KAMAXBRUTTO = COALESCE(?, KAMAXBRUTTO), SVKASSNR = ?, SVBLNR = ?, SVADRCODE = COALESCE(?, SVADRCODE, 0), "
          "SBMINBRUTTO1 = ?, SBMINBRUTTO2 = ?, SBMINBRUTTO3 = ?, KZBRIWERTE = ?, KZBEWILLNR = ?, ABRBEZUG = ?, "
          "UIDNR = ?, KZVERRPAT = COALESCE(KZVERRPAT, 0), SVVPNR = COALESCE(SVVPNR, 0), "
          "STORNO = COALESCE(STORNO, 0) WHERE KASSID = ?"))),
      m_deleteFilePositions(db.prepare(
          QStringLiteral("DELETE FROM OPX_STKASSPOS WHERE KASSID = ? AND VART = 1 AND (EXTID IS NULL OR EXTID = ?)"))),
      m_writePosition(db.prepare(QStringLiteral(
          "INSERT INTO OPX_STKASSPOS (KASSLEISTID, KASSID, POSNR, KBEZ, BEZ, TARIFNETTO, SBBRUTTO, MWSTSATZ, FLGNR, "
          "VART, ANZ, GRP, KZNOSB, MAXKABRUTTO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
          "ON CONFLICT (KASSLEISTID) DO UPDATE SET POSNR = excluded.POSNR, KBEZ = excluded.KBEZ, "
          "BEZ = excluded.BEZ, TARIFNETTO = excluded.TARIFNETTO, SBBRUTTO = excluded.SBBRUTTO, "
          "MWSTSATZ = excluded.MWSTSATZ, FLGNR = excluded.FLGNR, VART = excluded.VART, ANZ = excluded.ANZ, "
          "GRP = excluded.GRP, KZNOSB = excluded.KZNOSB, MAXKABRUTTO = excluded.MAXKABRUTTO")))
{
}

// Empty when no fund has kassId. Otherwise the result is true only for a KZUPDATE that is neither
// NULL nor 0. finish() releases the read row so the prepared statement can run again for the next
// fund.
std::optional<bool> FundStore::TariffWriter::updatable(int kassId)
{
    runWith(m_db, m_updatable, {kassId});
    if (!m_updatable.next())
        return std::nullopt;
    const QVariant flag = m_updatable.value(0);
    m_updatable.finish();
    return !flag.isNull() && flag.toInt() != 0;
}

// The 31 values fill the placeholders in column order. The statement itself writes KZUPDATE as 1
// and FLGNR, KZVERRPAT, SVVPNR and STORNO as 0. SVADRCODE becomes 0 when it is bound as NULL.
void FundStore::TariffWriter::insertFund(const TariffFund& f)
{
    runWith(m_db, m_insertFund,
            {f.kassId,
             f.kbez,
             f.bez,
             f.zusatz,
             f.extId,
             f.strasse,
             f.plz,
             f.ort,
             f.vstrasse,
             f.vplz,
             f.vort,
             f.tel,
             f.fax,
             f.email,
             f.kontakt,
             bound(f.sbPrz),
             bound(f.sbAbj),
             f.sbTyp,
             f.formular,
             bound(f.sbMinBrutto),
             bound(f.kaMaxBrutto),
             f.svKassNr,
             bound(f.svBlNr),
             bound(f.svAdrCode),
             f.sbMinBrutto1,
             f.sbMinBrutto2,
             f.sbMinBrutto3,
             f.kzBriWerte,
             f.kzBewillNr,
             f.abrBezug,
             f.uidNr});
}

// A NULL for SBMINBRUTTO or KAMAXBRUTTO keeps the stored amount. A NULL for SVADRCODE keeps the
// stored code, or gives 0 if that is NULL too. KZVERRPAT, SVVPNR and STORNO only change from NULL
// to 0. ZUSATZ, EXTID, EMAIL, KONTAKT, FLGNR and KZUPDATE are left untouched, and kassId binds
// last, to the WHERE clause.
void FundStore::TariffWriter::updateFund(const TariffFund& f)
{
    runWith(m_db, m_updateFund,
            {f.kbez,
             f.bez,
             f.strasse,
             f.plz,
             f.ort,
             f.vstrasse,
             f.vplz,
             f.vort,
             f.tel,
             f.fax,
             bound(f.sbPrz),
             bound(f.sbAbj),
             f.sbTyp,
             f.formular,
             bound(f.sbMinBrutto),
             bound(f.kaMaxBrutto),
             f.svKassNr,
             bound(f.svBlNr),
             bound(f.svAdrCode),
             f.sbMinBrutto1,
             f.sbMinBrutto2,
             f.sbMinBrutto3,
             f.kzBriWerte,
             f.kzBewillNr,
             f.abrBezug,
             f.uidNr,
             f.kassId});
}

int FundStore::TariffWriter::deleteFilePositions(int kassId)
{
    // A NULL bound here would make EXTID = ? match nothing, so positions with an empty EXTID would
    // stay. Positions carrying a non-empty EXTID are kept either way.
    runWith(m_db, m_deleteFilePositions, {kassId, QStringLiteral("")});  // an empty text, not null
    // The count of deleted positions, as QSqlQuery reports it for the last run.
    return m_deleteFilePositions.numRowsAffected();
}

// Inserts the position, or overwrites it when its KASSLEISTID already exists. Optional fields that
// are empty reach the table as NULL.
void FundStore::TariffWriter::writePosition(const FundPosition& p)
{
    runWith(m_db, m_writePosition,
            {p.kassLeistId, p.kassId, p.posNr, p.kbez, p.bez, bound(p.tarifNetto), bound(p.sbBrutto), bound(p.mwstSatz),
             bound(p.flgNr), bound(p.vart), bound(p.anz), p.grp, bound(p.kzNoSb), bound(p.maxKaBrutto)});
}

// Positions go first, then the fund. The returned count is that of the deleted fund rows only.
int FundStore::TariffWriter::deleteFund(int kassId)
{
    m_db.execute(QStringLiteral("DELETE FROM OPX_STKASSPOS WHERE KASSID = ?"), {kassId});
    return m_db.execute(QStringLiteral("DELETE FROM OPX_STKASS WHERE KASSID = ?"), {kassId});
}

int FundStore::TariffWriter::deletePosition(int kassLeistId)
{
    return m_db.execute(QStringLiteral("DELETE FROM OPX_STKASSPOS WHERE KASSLEISTID = ?"), {kassLeistId});
}

// Gives each position a 64-bit fingerprint of its stored content, paired with its KASSLEISTID and
// sorted, so positions can be compared by content without keeping whole rows. The fingerprint is
// the first 8 bytes of a SHA-256 hash over the QDataStream serialization of columns 1 to 13.
std::vector<std::pair<int, quint64>> FundStore::tariffPositionDigests() const
{
    QSqlQuery q = m_db.exec(QStringLiteral(
        "SELECT KASSLEISTID, KASSID, POSNR, KBEZ, BEZ, TARIFNETTO, SBBRUTTO, MWSTSATZ, FLGNR, VART, ANZ, "
        "GRP, KZNOSB, MAXKABRUTTO FROM OPX_STKASSPOS"));
    std::vector<std::pair<int, quint64>> digests;
    QByteArray row;
    while (q.next()) {
        row.clear();
        // A fresh stream over the cleared buffer writes each row from its start, so no bytes of
        // the previous row remain.
        QDataStream out(&row, QIODevice::WriteOnly);
        // Starting at 1 leaves KASSLEISTID out of the hash. A column added to the SELECT also
        // needs this bound raised from 14.
        for (int i = 1; i < 14; ++i)
            out << q.value(i);
        const QByteArray hash = QCryptographicHash::hash(row, QCryptographicHash::Sha256);
        quint64 digest = 0;
        std::memcpy(&digest, hash.constData(), sizeof digest);
        digests.emplace_back(q.value(0).toInt(), digest);
    }
    // Pairs sort by KASSLEISTID first and by digest only for equal keys.
    std::sort(digests.begin(), digests.end());
    return digests;
}

namespace {

// These 30 columns are shared by detail's SELECT and insertDetail's INSERT. insertDetail binds
// KASSID and then kFundDetailWritten's 29 values, so that array must list the remaining columns in
// exactly this order.
const QString kFundDetailColumns = QStringLiteral(
    "KASSID, KBEZ, BEZ, ZUSATZ, EXTID, STRASSE, PLZ, ORT, VSTRASSE, VPLZ, VORT, TEL, FAX, EMAIL, "
    "SBTYP, SBPRZ, SBMINBRUTTO1, SBMINBRUTTO2, SBMINBRUTTO3, KAMAXBRUTTO, KZVERRPAT, SVKASSNR, "
    "SVBLNR, SVADRCODE, SVVPNR, KZBRIWERTE, KZBEWILLNR, ABRBEZUG, KZUPDATE, UIDNR");

// These 15 columns are shared by the position readers and insertPosition. positionFrom reads them
// in this order and then ROWVER at index 15. insertPosition binds the key, the fund and then
// kPositionWritten's 13 values in the same order.
const QString kPositionColumns = QStringLiteral(
    "KASSLEISTID, KASSID, POSNR, KBEZ, BEZ, EXTID, FLGNR, ANZ, TARIFNETTO, SBBRUTTO, MAXKABRUTTO, "
    "MWSTSATZ, GRP, VART, KZNOSB");

FundPositionDetail positionFrom(const QSqlQuery& q)
{
    FundPositionDetail p;
    p.kassLeistId = q.value(0).toInt();
    p.kassId = q.value(1).toInt();
    p.posNr = textOf(q.value(2));
    p.kbez = textOf(q.value(3));
    p.bez = textOf(q.value(4));
    p.extId = textOf(q.value(5));
    p.flgNr = storedWholeNumber(q.value(6));
    p.anz = storedWholeNumber(q.value(7));
    p.tarifNetto = q.value(8).toDouble();
    p.sbBrutto = q.value(9).toDouble();
    p.maxKaBrutto = q.value(10).toDouble();
    p.mwstSatz = q.value(11).toDouble();
    p.grp = storedWholeNumber(q.value(12));
    p.vart = storedWholeNumber(q.value(13));
    p.kzNoSb = storedWholeNumber(q.value(14));
    p.rowVersion = q.value(15).toInt();
    return p;
}

// The fund dialog's columns as written (KASSID is the key, never written).
const ColumnOf<FundDetail> kFundDetailWritten[] = {
    {"KBEZ", [](const FundDetail& f) { return QVariant(f.kbez); }},
    {"BEZ", [](const FundDetail& f) { return QVariant(f.bez); }},
    {"ZUSATZ", [](const FundDetail& f) { return QVariant(f.zusatz); }},
    {"EXTID", [](const FundDetail& f) { return QVariant(f.extId); }},
    {"STRASSE", [](const FundDetail& f) { return QVariant(f.strasse); }},
    {"PLZ", [](const FundDetail& f) { return QVariant(f.plz); }},
    {"ORT", [](const FundDetail& f) { return QVariant(f.ort); }},
    {"VSTRASSE", [](const FundDetail& f) { return QVariant(f.vstrasse); }},
    {"VPLZ", [](const FundDetail& f) { return QVariant(f.vplz); }},
    {"VORT", [](const FundDetail& f) { return QVariant(f.vort); }},
    {"TEL", [](const FundDetail& f) { return QVariant(f.tel); }},
    {"FAX", [](const FundDetail& f) { return QVariant(f.fax); }},
    {"EMAIL", [](const FundDetail& f) { return QVariant(f.email); }},
    {"SBTYP", [](const FundDetail& f) { return QVariant(f.sbTyp); }},
    {"SBPRZ", [](const FundDetail& f) { return QVariant(f.sbPrz); }},
    {"SBMINBRUTTO1", [](const FundDetail& f) { return QVariant(f.sbMinBrutto1); }},
    {"SBMINBRUTTO2", [](const FundDetail& f) { return QVariant(f.sbMinBrutto2); }},
    {"SBMINBRUTTO3", [](const FundDetail& f) { return QVariant(f.sbMinBrutto3); }},
    {"KAMAXBRUTTO", [](const FundDetail& f) { return QVariant(f.kaMaxBrutto); }},
    {"KZVERRPAT", [](const FundDetail& f) { return QVariant(f.kzVerrPat); }},
    {"SVKASSNR", [](const FundDetail& f) { return QVariant(f.svKassNr); }},
    {"SVBLNR", [](const FundDetail& f) { return QVariant(f.svBlNr); }},
    {"SVADRCODE", [](const FundDetail& f) { return QVariant(f.svAdrCode); }},
    {"SVVPNR", [](const FundDetail& f) { return QVariant(f.svVpnr); }},
    {"KZBRIWERTE", [](const FundDetail& f) { return QVariant(f.kzBriWerte); }},
    {"KZBEWILLNR", [](const FundDetail& f) { return QVariant(f.kzBewillNr); }},
    {"ABRBEZUG", [](const FundDetail& f) { return QVariant(f.abrBezug); }},
    {"KZUPDATE", [](const FundDetail& f) { return QVariant(f.kzUpdate); }},
    {"UIDNR", [](const FundDetail& f) { return QVariant(f.uidNr); }},
};

// The position dialog's columns as written (the key and the fund never are).
const ColumnOf<FundPositionDetail> kPositionWritten[] = {
    {"POSNR", [](const FundPositionDetail& p) { return QVariant(p.posNr); }},
    {"KBEZ", [](const FundPositionDetail& p) { return QVariant(p.kbez); }},
    {"BEZ", [](const FundPositionDetail& p) { return QVariant(p.bez); }},
    {"EXTID", [](const FundPositionDetail& p) { return QVariant(p.extId); }},
    {"FLGNR", [](const FundPositionDetail& p) { return QVariant(p.flgNr); }},
    {"ANZ", [](const FundPositionDetail& p) { return QVariant(p.anz); }},
    {"TARIFNETTO", [](const FundPositionDetail& p) { return QVariant(p.tarifNetto); }},
    {"SBBRUTTO", [](const FundPositionDetail& p) { return QVariant(p.sbBrutto); }},
    {"MAXKABRUTTO", [](const FundPositionDetail& p) { return QVariant(p.maxKaBrutto); }},
    {"MWSTSATZ", [](const FundPositionDetail& p) { return QVariant(p.mwstSatz); }},
    {"GRP", [](const FundPositionDetail& p) { return QVariant(p.grp); }},
    {"VART", [](const FundPositionDetail& p) { return QVariant(p.vart); }},
    {"KZNOSB", [](const FundPositionDetail& p) { return QVariant(p.kzNoSb); }},
};

}  // namespace

// COALESCE(FLGNR, 0) sorts funds without a sort number together with those numbered 0. KASSID
// breaks any remaining ties.
std::vector<FundListRow> FundStore::listRows() const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT KASSID, KBEZ, BEZ, EXTID, SBTYP, SBMINBRUTTO, KAMAXBRUTTO, SVVPNR "
                                           "FROM OPX_STKASS ORDER BY COALESCE(FLGNR, 0), ") +
                            m_db.sortText(QStringLiteral("KBEZ")) + QStringLiteral(", KASSID"));
    std::vector<FundListRow> rows;
    while (q.next()) {
        FundListRow r;
        r.kassId = q.value(0).toInt();
        r.kbez = textOf(q.value(1));
        r.bez = textOf(q.value(2));
        r.extId = textOf(q.value(3));
        r.sbTyp = textOf(q.value(4));
        r.sbMinBrutto = q.value(5).toDouble();
        r.kaMaxBrutto = q.value(6).toDouble();
        r.svVpnr = q.value(7).toInt();
        rows.push_back(std::move(r));
    }
    return rows;
}

// The three lambdas share the column counter c, so the order of the calls must mirror
// kFundDetailColumns. ROWVER, appended after those columns, is read last at index c, which is 30
// by then.
std::optional<FundDetail> FundStore::detail(int kassId) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT ") + kFundDetailColumns + QStringLiteral(", ROWVER FROM OPX_STKASS WHERE KASSID = ?"),
        {kassId});
    if (!q.next())
        return std::nullopt;
    FundDetail f;
    int c = 0;
    const auto text = [&q, &c] { return textOf(q.value(c++)); };
    const auto whole = [&q, &c] { return storedWholeNumber(q.value(c++)); };
    const auto amount = [&q, &c] { return q.value(c++).toDouble(); };
    f.kassId = whole();
    f.kbez = text();
    f.bez = text();
    f.zusatz = text();
    f.extId = text();
    f.strasse = text();
    f.plz = text();
    f.ort = text();
    f.vstrasse = text();
    f.vplz = text();
    f.vort = text();
    f.tel = text();
    f.fax = text();
    f.email = text();
    f.sbTyp = text();
    f.sbPrz = whole();
    f.sbMinBrutto1 = amount();
    f.sbMinBrutto2 = amount();
    f.sbMinBrutto3 = amount();
    f.kaMaxBrutto = amount();
    f.kzVerrPat = whole();
    f.svKassNr = text();
    f.svBlNr = whole();
    f.svAdrCode = whole();
    f.svVpnr = whole();
    f.kzBriWerte = whole();
    f.kzBewillNr = whole();
    f.abrBezug = whole();
    f.kzUpdate = whole();
    f.uidNr = text();
    f.rowVersion = q.value(c).toInt();
    return f;
}

void FundStore::insertDetail(const FundDetail& f)
{
    // KASSID goes first because kFundDetailWritten leaves the key out. The 29 written values
    // follow to give the 30 placeholders, and ROWVER is not part of the insert.
    QVariantList values{f.kassId};
    for (const ColumnOf<FundDetail>& c : kFundDetailWritten)
        values << c.value(f);
    m_db.execute(QStringLiteral("INSERT INTO OPX_STKASS (") + kFundDetailColumns +
                     QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                    "?, ?, ?, ?, ?, ?, ?)"),
                 values);
}

// The key is taken from after, so before and after must describe the same fund. KASSID is never
// among the changed columns.
VersionedSave FundStore::saveDetailChanges(const FundDetail& before, const FundDetail& after, int loadedVersion)
{
    return saveIfUnchanged(m_db, QStringLiteral("OPX_STKASS"), QStringLiteral("KASSID"), after.kassId, loadedVersion,
                           changedFields(kFundDetailWritten, before, after));
}

void FundStore::removeWithPositions(int kassId)
{
    // Both deletes run inside one Transaction. If either execute throws, commit() is never
    // reached.
    Transaction t(m_db);
    m_db.execute(QStringLiteral("DELETE FROM OPX_STKASSPOS WHERE KASSID = ?"), {kassId});
    m_db.execute(QStringLiteral("DELETE FROM OPX_STKASS WHERE KASSID = ?"), {kassId});
    t.commit();
}

// Uses the same ordering as listRows: FLGNR with NULL treated as 0, then sortText(KBEZ), then
// KASSLEISTID.
std::vector<FundPositionDetail> FundStore::positionRows(int kassId) const
{
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT ") + kPositionColumns +
                      QStringLiteral(", ROWVER FROM OPX_STKASSPOS WHERE KASSID = ? ORDER BY COALESCE(FLGNR, 0), ") +
                      m_db.sortText(QStringLiteral("KBEZ")) + QStringLiteral(", KASSLEISTID"),
                  {kassId});
    std::vector<FundPositionDetail> rows;
    while (q.next())
        rows.push_back(positionFrom(q));
    return rows;
}

// Besides the fund's own positions, this returns the position with KASSLEISTID 0 whatever its
// fund, so that row appears for every kassId.
std::vector<FundPositionDetail> FundStore::pickerRows(int kassId) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT ") + kPositionColumns +
                                QStringLiteral(", ROWVER FROM OPX_STKASSPOS WHERE KASSID = ? OR KASSLEISTID = 0 "
                                               "ORDER BY COALESCE(FLGNR, 0), ") +
                                m_db.sortText(QStringLiteral("KBEZ")) + QStringLiteral(", KASSLEISTID"),
                            {kassId});
    std::vector<FundPositionDetail> rows;
    while (q.next())
        rows.push_back(positionFrom(q));
    return rows;
}

std::optional<FundPositionDetail> FundStore::positionDetail(int kassLeistId) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT ") + kPositionColumns +
                                QStringLiteral(", ROWVER FROM OPX_STKASSPOS WHERE KASSLEISTID = ?"),
                            {kassLeistId});
    if (!q.next())
        return std::nullopt;
    return positionFrom(q);
}

void FundStore::insertPosition(const FundPositionDetail& p)
{
    // The key and the fund come first, then kPositionWritten's 13 values, which fills the 15
    // placeholders in kPositionColumns order.
    QVariantList values{p.kassLeistId, p.kassId};
    for (const ColumnOf<FundPositionDetail>& c : kPositionWritten)
        values << c.value(p);
    m_db.execute(QStringLiteral("INSERT INTO OPX_STKASSPOS (") + kPositionColumns +
                     QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 values);
}

VersionedSave FundStore::savePositionChanges(const FundPositionDetail& before, const FundPositionDetail& after,
                                             int loadedVersion)
{
    // KASSID is not among the compared columns, so a save can never move a position to another
    // fund.
    return saveIfUnchanged(m_db, QStringLiteral("OPX_STKASSPOS"), QStringLiteral("KASSLEISTID"), after.kassLeistId,
                           loadedVersion, changedFields(kPositionWritten, before, after));
}

void FundStore::removePosition(int kassLeistId)
{
    m_db.execute(QStringLiteral("DELETE FROM OPX_STKASSPOS WHERE KASSLEISTID = ?"), {kassLeistId});
}

}  // namespace opx

namespace opx {

// Returns only funds with a KASSID of 1000 or more whose EXTID is not blank after trimming, in
// KASSID order. The codes themselves are passed on untrimmed.
std::vector<std::pair<int, QString>> FundStore::externalCodeLists() const
{
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT KASSID, EXTID FROM OPX_STKASS WHERE KASSID >= 1000 AND "
                                 "EXTID IS NOT NULL ORDER BY KASSID"));
    std::vector<std::pair<int, QString>> lists;
    while (q.next()) {
        const QString codes = textOf(q.value(1));
        if (!codes.trimmed().isEmpty())
            lists.emplace_back(q.value(0).toInt(), codes);
    }
    return lists;
}

// An empty optional means no fund has kassId. A fund whose EXTID is NULL still yields whatever
// textOf makes of NULL.
std::optional<QString> FundStore::externalCodes(int kassId) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT EXTID FROM OPX_STKASS WHERE KASSID = ?"), {kassId});
    if (!q.next())
        return std::nullopt;
    return textOf(q.value(0));
}

void FundStore::setExternalCodes(int kassId, const QString& codes)
{
    // Replaces the whole EXTID text of the fund in one write.
    m_db.execute(QStringLiteral("UPDATE OPX_STKASS SET EXTID = ? WHERE KASSID = ?"), {codes, kassId});
}

int FundStore::positionByExternalId(int kassId, const QString& extId) const
{
    // MIN picks the lowest key when several positions share the external id. With no match, MIN
    // yields NULL, which toInt turns into 0.
    return m_db
        .scalar(QStringLiteral("SELECT MIN(KASSLEISTID) FROM OPX_STKASSPOS WHERE KASSID = ? AND EXTID = ?"),
                {kassId, extId})
        .toInt();
}

}  // namespace opx
