#include "core/claims/claim.h"

#include "core/billing/vpnr.h"
#include "core/claims/calc.h"
#include "core/claims/positions.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/data/keys.h"
#include "core/data/lookup.h"
#include "core/data/params.h"

#include <QSqlQuery>
#include <QStringList>

#include <cmath>

namespace opx {

namespace {

QVariant dateValue(const std::optional<QDate>& date)
{
    if (!date || !date->isValid())
        return QVariant(QMetaType::fromType<QDate>());
    return *date;
}

std::optional<QDate> dateOf(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    const QDate d = value.toDate();
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

bool filled(const std::optional<QDate>& date)
{
    return date && date->isValid();
}

// SBABJ and SBPRZ are whole numbers; a stored fraction rounds half to even.
int wholeNumber(const QVariant& value)
{
    return storedWholeNumber(value);
}

// A row read by column name; names are matched as written in the statement,
// whatever case the backend reports them in.
class Row {
public:
    Row(Database& db, const QString& from, const QStringList& columns, const QString& where, const QVariantList& values)
        : m_columns(columns),
          m_query(db.exec(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                              from + QStringLiteral(" WHERE ") + where,
                          values))
    {
        m_found = m_query.next();
    }
    bool found() const { return m_found; }
    QVariant operator[](const char* column) const { return m_query.value(m_columns.indexOf(QLatin1String(column))); }
    QString text(const char* column) const { return textOf((*this)[column]); }
    bool flag(const char* column) const { return storedFlag((*this)[column]); }

private:
    QStringList m_columns;
    QSqlQuery m_query;
    bool m_found = false;
};

int ageAt(AppContext& ctx, const QString& birthDc10, const QDate& reference)
{
    if (birthDc10.trimmed().isEmpty() || !reference.isValid())
        return 0;
    const std::optional<QDate> birth = fncDC10toDate(birthDc10, ctx.errlog());
    return birth ? fncGetAlter(*birth, reference, ctx.errlog()) : 0;
}

QString patientLabel(const QString& pname, int age)
{
    return pname + QStringLiteral(" (") + QString::number(age) + QStringLiteral(" J)");
}

QString referrerParameter(AppContext& ctx)
{
    return QString::number(leadingNumber(ctx.params().get(274)));
}

}  // namespace

int fncScheinAdd(AppContext& ctx, int pid, int kassId, const QDate& vdat, const std::optional<QDate>& datbew,
                 const QString& diag, const QString& extId)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncScheinAdd"), 0, [&] {
        Database& db = ctx.db();
        QStringList columns{QStringLiteral("SCHEINID"),  QStringLiteral("PID"),      QStringLiteral("VDAT"),
                            QStringLiteral("DATBEW"),    QStringLiteral("DIAG"),     QStringLiteral("EXTID"),
                            QStringLiteral("KZVERRPAT"), QStringLiteral("KASSABRID")};
        // A new claim is unbilled (KASSABRID 0), so that the list of open claims
        // and the billing selection see it before the editor first saves it.
        QVariantList values{0, pid, dateValue(vdat), dateValue(datbew), diag, extId, 0, 0};
        if (kassId > 0) {
            Row fund(db, QStringLiteral("OPX_STKASS"),
                     {QStringLiteral("KBEZ"), QStringLiteral("BEZ"), QStringLiteral("SBTYP"), QStringLiteral("SBABJ"),
                      QStringLiteral("SBPRZ"), QStringLiteral("KAMAXBRUTTO")},
                     QStringLiteral("KASSID = ?"), {kassId});
            if (fund.found()) {
                const MinSB min = fncCalcMinSB(ctx, pid, kassId, false, vdat);
                columns << QStringLiteral("KASSID") << QStringLiteral("KASSKBEZ") << QStringLiteral("KASSBEZ")
                        << QStringLiteral("SBTYP") << QStringLiteral("SBABJ") << QStringLiteral("SBPRZ")
                        << QStringLiteral("KAMAXBRUTTO") << QStringLiteral("SBMINBRUTTO") << QStringLiteral("KZNOSB")
                        << QStringLiteral("INFO");
                values << kassId << fund["KBEZ"] << fund["BEZ"] << fund["SBTYP"] << fund["SBABJ"] << fund["SBPRZ"]
                       << fund["KAMAXBRUTTO"] << min.minimum << (min.keinSelbstbehalt ? 1 : 0)
                       << min.info.value_or(QString(QLatin1String("")));
            }
        }
        const int id = fncSeqNextVal(ctx, QStringLiteral("SCHEINID"));
        if (id == 0)
            return 0;  // reported by the key drawing
        values[0] = id;
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        db.execute(QStringLiteral("INSERT INTO OPX_SCHEIN (") + columns.join(QStringLiteral(", ")) +
                       QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                   values);
        return id;
    });
}

std::optional<QDate> fncGetDatAbr(AppContext& ctx, int kassId, const std::optional<QDate>& vdat,
                                  const std::optional<QDate>& datbew, const std::optional<QDate>& datemp)
{
    if (!filled(vdat) || !filled(datbew) || !filled(datemp))
        return std::nullopt;
    return guarded(ctx.errlog(), QStringLiteral("ModTarif/fncGetDatAbr"), std::optional<QDate>(),
                   [&]() -> std::optional<QDate> {
                       const QVariant bezug = fncDBLookUp(ctx, QStringLiteral("OPX_STKASS"), QStringLiteral("ABRBEZUG"),
                                                          QStringLiteral("KASSID = ?"), {kassId});
                       switch (leadingNumber(textOf(bezug))) {
                           case 0:
                           case 1:
                               return vdat;
                           case 2:
                               return datbew;
                           case 3:
                               return datemp;
                           default:
                               ctx.prompter().warning(QStringLiteral("Achtung"),
                                                      QStringLiteral("Fehler Einstellung Kasse/Abrechnungsbezug!"));
                               return std::nullopt;
                       }
                   });
}

ScheinEditState fncScheinOpen(AppContext& ctx, int scheinId)
{
    ScheinEditState state;
    state.vdat = ctx.clock().today();
    if (scheinId != 0) {
        state.scheinId = scheinId;
        fncReqMas(ctx, state);
        fncReqKass(ctx, state, state.kassId, false);
        fncCalc(ctx, state);
    } else {
        state.vpnuw = referrerParameter(ctx);
        state.scheinId = fncScheinAdd(ctx, state.pid, 0, state.vdat, std::nullopt, QString(), QString());
        fncReqMas(ctx, state);
        fncReqKass(ctx, state, state.kassId, true);
    }
    if (state.abrVers == 0)
        state.abrVers = 12;
    return state;
}

ScheinEditState fncScheinLoad(AppContext& ctx, int scheinId)
{
    ScheinEditState state;
    state.scheinId = scheinId;
    state.vdat = ctx.clock().today();
    fncReqMas(ctx, state);
    return state;
}

bool fncReqMas(AppContext& ctx, ScheinEditState& s)
{
    return guarded(ctx.errlog(), QStringLiteral("frmSchein/fncReqMas"), false, [&] {
        const Row r(ctx.db(), QStringLiteral("OPX_VW_SCHEIN"),
                    {QStringLiteral("PID"),      QStringLiteral("KASSID"),      QStringLiteral("KASSKBEZ"),
                     QStringLiteral("KASSBEZ"),  QStringLiteral("SBABJ"),       QStringLiteral("SBPRZ"),
                     QStringLiteral("ABRVERS"),  QStringLiteral("EXTID"),       QStringLiteral("INFO"),
                     QStringLiteral("BEWNR"),    QStringLiteral("VPNUW"),       QStringLiteral("DIAG"),
                     QStringLiteral("SBTYP"),    QStringLiteral("SBMINBRUTTO"), QStringLiteral("KAMAXBRUTTO"),
                     QStringLiteral("KZNOSB"),   QStringLiteral("VDAT"),        QStringLiteral("BHKZ"),
                     QStringLiteral("DATBEW"),   QStringLiteral("KZABG"),       QStringLiteral("ABLEHNGRUND"),
                     QStringLiteral("DATEMP"),   QStringLiteral("KZSIGN"),      QStringLiteral("KASSABRID"),
                     QStringLiteral("KZVORZ"),   QStringLiteral("TXT"),         QStringLiteral("PNAME"),
                     QStringLiteral("PGEBDC10"), QStringLiteral("TARIFNETTO"),  QStringLiteral("TARIFBRUTTO"),
                     QStringLiteral("KANETTO"),  QStringLiteral("KABRUTTO"),    QStringLiteral("SBNETTO"),
                     QStringLiteral("SBBRUTTO"), QStringLiteral("BHG")},
                    QStringLiteral("SCHEINID = ?"), {s.scheinId});
        if (!r.found())
            return false;
        s.pid = r["PID"].toInt();
        s.kassId = r["KASSID"].toInt();
        s.kassKBez = r.text("KASSKBEZ");
        s.kassBez = r.text("KASSBEZ");
        s.sbAbj = wholeNumber(r["SBABJ"]);
        s.sbPrz = wholeNumber(r["SBPRZ"]);
        s.abrVers = r["ABRVERS"].toInt();
        s.extId = r.text("EXTID");
        s.info = r.text("INFO");
        s.bewNr = r.text("BEWNR");
        s.vpnuw = r.text("VPNUW");
        s.diag = r.text("DIAG");
        s.sbTyp = r.text("SBTYP");
        s.sbMinBrutto = amountText(r["SBMINBRUTTO"].toDouble());
        s.kaMaxBrutto = amountText(r["KAMAXBRUTTO"].toDouble());
        s.keinSelbstbehalt = r.flag("KZNOSB");
        if (const std::optional<QDate> vdat = dateOf(r["VDAT"]))
            s.vdat = *vdat;
        s.bhkz = r.flag("BHKZ");
        s.datBew = dateOf(r["DATBEW"]);
        s.kzAbg = r.flag("KZABG");
        s.ablehnGrund = r.text("ABLEHNGRUND");
        s.datEmp = dateOf(r["DATEMP"]);
        s.kzSign = r.flag("KZSIGN");
        s.kassAbrId = r.text("KASSABRID");
        s.kzVorz = r.flag("KZVORZ");
        s.txt = r.text("TXT");
        s.amounts = {r["TARIFNETTO"].toDouble(), r["TARIFBRUTTO"].toDouble(), r["KANETTO"].toDouble(),
                     r["KABRUTTO"].toDouble(),   r["SBNETTO"].toDouble(),     r["SBBRUTTO"].toDouble(),
                     r["BHG"].toDouble()};
        s.alter = ageAt(ctx, r.text("PGEBDC10"), s.vdat);
        s.patLabel = s.pid == 0 ? QString() : patientLabel(r.text("PNAME"), s.alter);
        if (s.vpnuw.trimmed() == QLatin1String("0"))
            s.vpnuw = referrerParameter(ctx);
        return true;
    });
}

bool fncReqKass(AppContext& ctx, ScheinEditState& s, int kassId, bool refresh)
{
    const bool found = guarded(ctx.errlog(), QStringLiteral("frmSchein/fncReqKass"), false, [&] {
        const Row fund(ctx.db(), QStringLiteral("OPX_STKASS"),
                       {QStringLiteral("BEZ"), QStringLiteral("KBEZ"), QStringLiteral("SBTYP"), QStringLiteral("SBABJ"),
                        QStringLiteral("SBPRZ"), QStringLiteral("SBMINBRUTTO"), QStringLiteral("KAMAXBRUTTO")},
                       QStringLiteral("KASSID = ?"), {kassId});
        if (!fund.found())
            return false;
        s.kassKBez = fund.text("KBEZ");
        s.kassBez = fund.text("BEZ");
        s.sbAbj = wholeNumber(fund["SBABJ"]);
        s.sbPrz = wholeNumber(fund["SBPRZ"]);
        if (refresh) {
            s.sbTyp = fund.text("SBTYP");
            s.kaMaxBrutto = amountText(fund["KAMAXBRUTTO"].toDouble());
            s.abrVers = 12;
            const MinSB min = fncCalcMinSB(ctx, s.pid, kassId, s.patKeinSelbstbehalt, s.vdat);
            s.sbMinBrutto = amountText(min.minimum);
            if (min.info)
                s.info = *min.info;
            s.patKeinSelbstbehalt = min.keinSelbstbehalt;
            s.keinSelbstbehalt = min.keinSelbstbehalt;
        }
        return true;
    });
    if (found && refresh)
        fncCalc(ctx, s);
    return found;
}

void fncReqPat(AppContext& ctx, ScheinEditState& s, bool refresh)
{
    guarded(ctx.errlog(), QStringLiteral("frmSchein/fncReqPat"), false, [&] {
        int patKass = 0;
        bool patKeinSelbstbehalt = false;
        {
            const Row pat(ctx.db(), QStringLiteral("OPX_VW_PAT"),
                          {QStringLiteral("PNAME"), QStringLiteral("KASSID"), QStringLiteral("REZGEBFREI"),
                           QStringLiteral("PGEBDC10"), QStringLiteral("KZNOSB")},
                          QStringLiteral("PID = ?"), {s.pid});
            if (!pat.found())
                return false;
            s.alter = ageAt(ctx, pat.text("PGEBDC10"), s.vdat);
            s.patLabel = patientLabel(pat.text("PNAME"), s.alter);
            patKass = pat["KASSID"].toInt();
            patKeinSelbstbehalt = pat["KZNOSB"].toInt() == 1;
        }
        s.patKeinSelbstbehalt = patKeinSelbstbehalt;
        if (refresh) {
            fncReqKass(ctx, s, s.kassId, true);
            s.keinSelbstbehalt = patKeinSelbstbehalt;
            fncCalc(ctx, s);
        }
        if (patKass > 0 && patKass != s.kassId)
            fncKassenwechsel(ctx, s, patKass, s.kassId);
        return true;
    });
}

bool fncSetPatient(AppContext& ctx, ScheinEditState& s, int pid)
{
    if (pid == 0)
        return false;
    s.pid = pid;
    fncReqPat(ctx, s, true);
    return true;
}

void fncKassenwechsel(AppContext& ctx, ScheinEditState& s, int newKass, int oldKass)
{
    if (newKass == oldKass)
        return;
    const bool ok = guarded(ctx.errlog(), QStringLiteral("frmSchein/fncKassenwechsel"), false, [&] {
        if (newKass > 0 && oldKass > 0) {
            ctx.prompter().information(QStringLiteral("Hinweis"),
                                       QStringLiteral("Vorsicht: Kassenwechsel - Bitte Positionen neu erfassen!"));
            ctx.db().execute(QStringLiteral("DELETE FROM OPX_SCHEINPOS WHERE SCHEINID = ?"), {s.scheinId});
        }
        return true;
    });
    if (!ok)
        return;  // positions of the old fund must not stay under the new one
    s.kassId = newKass;
    fncReqKass(ctx, s, newKass, true);
    fncCalc(ctx, s);
}

void fncSelKass(AppContext& ctx, ScheinEditState& s, const ChooseFund& chooseFund)
{
    const int chosen = chooseFund ? chooseFund() : 0;
    if (chosen > 0)
        fncKassenwechsel(ctx, s, chosen, s.kassId);
}

bool fncChkKasse(AppContext& ctx, ScheinEditState& s, const ChooseFund& chooseFund)
{
    if (s.kassId > 0)
        return true;
    ctx.prompter().warning(
        QStringLiteral("Achtung"),
        QStringLiteral("Dieser Schein ist noch keiner Kasse zugeordnet! Bitte wählen Sie eine Kasse."));
    fncSelKass(ctx, s, chooseFund);
    return s.kassId > 0;
}

QString fncCalc(AppContext& ctx, ScheinEditState& s)
{
    if (s.scheinId == 0)
        return s.lbLimit;
    if (s.sbTyp.isEmpty() || s.sbTyp == QLatin1String("0"))
        s.sbTyp = QStringLiteral("P");
    s.lbLimit.clear();
    s.amounts = ScheinAmounts();
    ScheinCalcInput in;
    in.scheinId = s.scheinId;
    in.verrechnungUeberPatient = s.verrechnungUeberPatient;
    in.keinSelbstbehalt = s.keinSelbstbehalt;
    in.sbTyp = s.sbTyp;
    in.sbPrz = s.sbPrz;
    in.sbMinBrutto = xCToD(s.sbMinBrutto);
    in.kaMaxBrutto = xCToD(s.kaMaxBrutto);
    const ScheinCalcResult r = fncScheinCalc(ctx, in);
    s.amounts = {r.tarifNetto, r.tarifBrutto, r.kaNetto, r.kaBrutto, r.sbNetto, r.sbBrutto, r.bhg};
    s.kaMaxBrutto = amountText(r.kaMaxBrutto);
    s.lbLimit = r.meldung;
    if (s.sbTyp == QLatin1String("K"))
        s.bhkz = true;
    return s.lbLimit;
}

ScheinShownAmounts fncShownAmounts(const ScheinEditState& s)
{
    const double sign = s.kzVorz ? -1.0 : 1.0;
    return {sign * s.amounts.sbBrutto, sign * s.amounts.kaBrutto};
}

QString fncScheinCaption(const ScheinEditState& s)
{
    return QStringLiteral("Schein Nr. ") + QString::number(s.scheinId) + QStringLiteral("  -  Abrechnungsversion=") +
           QString::number(s.abrVers);
}

bool fncScheinSave(AppContext& ctx, ScheinEditState& s, const ChooseFund& chooseFund)
{
    if (s.pid == 0)
        return false;
    if (!fncChkKasse(ctx, s, chooseFund))
        return false;
    return guarded(ctx.errlog(), QStringLiteral("frmSchein/fncSave"), false, [&] {
        Prompter& p = ctx.prompter();
        const int vpnuw = leadingNumber(s.vpnuw);
        if (vpnuw < 100000) {
            p.warning(QStringLiteral("Achtung"), QStringLiteral("Bitte Vertragspartnernummer des Zuweisers erfassen!"));
            return false;
        }
        if (!fncCalcVPNR(s.vpnuw.trimmed())) {
            p.warning(QStringLiteral("Achtung"),
                      QStringLiteral("Vertragspartnernummer des Zuweisers ist falsch! Bitte korrigieren."));
            return false;
        }
        if (s.bewNr.trimmed().isEmpty() && fncKZBewillNr(ctx, s.kassId) == 1)
            p.information(
                QStringLiteral("Warnung"),
                QStringLiteral("Warnung: Bei dieser Kasse ist die Angabe einer Bewilligungsnummer erforderlich!"));
        if (!fncKZBriWertePerSchein(ctx, s.scheinId) && fncKZBriWerte(ctx, s.kassId) == 1)
            p.information(QStringLiteral("Warnung"),
                          QStringLiteral("Warnung: Bei dieser Kasse ist die Angabe von Brillenwerten erforderlich!\n"
                                         "Geben Sie die Brillenwerte in den entsprechenden Positionen ein. "
                                         "Schaltfläche [Bearbeiten] "));
        if (s.vdat.isValid() && filled(s.datBew) && filled(s.datEmp) && !s.kzSign)
            p.information(QStringLiteral("Warnung"),
                          QStringLiteral("Warnung: Die Unterschrift des Patienten wurde nicht eingetragen!"));

        const QString posText = fncGetPosText(ctx, s.scheinId);
        const std::optional<QDate> datAbr = fncGetDatAbr(ctx, s.kassId, s.vdat, s.datBew, s.datEmp);
        const ScheinAmounts& a = s.amounts;
        ctx.db().execute(
            QStringLiteral("UPDATE OPX_SCHEIN SET PID = ?, KASSID = ?, KASSKBEZ = ?, KASSBEZ = ?, BEWNR = ?, "
                           "VPNUW = ?, POSTEXT = ?, SBTYP = ?, SBABJ = ?, SBPRZ = ?, SBMINBRUTTO = ?, "
                           "KAMAXBRUTTO = ?, KZNOSB = ?, KZSIGN = ?, KZVORZ = ?, VDAT = ?, KZABG = ?, DATBEW = ?, "
                           "DATEMP = ?, DIAG = ?, TARIFNETTO = ?, TARIFBRUTTO = ?, SBNETTO = ?, SBBRUTTO = ?, "
                           "KANETTO = ?, KABRUTTO = ?, KASSABRID = ?, ABLEHNGRUND = ?, BHG = ?, TXT = ?, BHKZ = ?, "
                           "INFO = ?, ABRVERS = ?, DATABR = ? WHERE SCHEINID = ?"),
            {s.pid,
             s.kassId,
             s.kassKBez,
             s.kassBez,
             s.bewNr,
             vpnuw,
             posText,
             s.sbTyp,
             s.sbAbj,
             s.sbPrz,
             std::fabs(xCToD(s.sbMinBrutto)),
             std::fabs(xCToD(s.kaMaxBrutto)),
             s.keinSelbstbehalt ? 1 : 0,
             s.kzSign ? 1 : 0,
             s.kzVorz ? 1 : 0,
             dateValue(s.vdat),
             s.kzAbg ? 1 : 0,
             dateValue(s.datBew),
             dateValue(s.datEmp),
             s.diag.left(200),
             a.tarifNetto,
             a.tarifBrutto,
             a.sbNetto,
             a.sbBrutto,
             a.kaNetto,
             a.kaBrutto,
             leadingNumber(s.kassAbrId),
             xCToRsC(s.ablehnGrund, true),
             a.bhg,
             s.txt,
             s.bhkz ? 1 : 0,
             s.info,
             s.abrVers,
             dateValue(datAbr),
             s.scheinId});
        return true;
    });
}

std::optional<int> fncPosAdd(AppContext& ctx, ScheinEditState& s, int anz, const ChooseFund& chooseFund,
                             const ChoosePosition& choosePosition)
{
    if (!fncChkKasse(ctx, s, chooseFund))
        return std::nullopt;
    fncScheinSave(ctx, s, chooseFund);  // its messages show; its result does not matter here
    const int kassLeistId = choosePosition ? choosePosition(s.kassId) : 0;
    const std::optional<int> id = fncScheinPosAdd(ctx, s.scheinId, s.kassId, anz, kassLeistId);
    if (id)
        fncCalc(ctx, s);
    return id;
}

std::optional<QString> fncDateCaption(AppContext& ctx, int scheinId)
{
    return guarded(
        ctx.errlog(), QStringLiteral("frmSchein/fncReqDet"), std::optional<QString>(), [&]() -> std::optional<QString> {
            const QVariant grp =
                ctx.db().scalar(QStringLiteral("SELECT MAX(GRP) FROM OPX_SCHEINPOS WHERE SCHEINID = ?"), {scheinId});
            switch (grp.toInt()) {
                case 0:
                    return QStringLiteral("Verordnung am:");
                case 1:
                    return QStringLiteral("Kontrolle am:");
                default:
                    return std::nullopt;
            }
        });
}

bool fncInfoLetzterSchein(AppContext& ctx, ScheinEditState& s)
{
    return guarded(ctx.errlog(), QStringLiteral("frmSchein/fncInfoLetzterSchein"), false, [&] {
        const QVariant last = fncDBLookUp(ctx, QStringLiteral("OPX_SCHEIN"), QStringLiteral("MAX(SCHEINID)"),
                                          QStringLiteral("PID = ? AND SCHEINID <> ?"), {s.pid, s.scheinId});
        if (last.isNull()) {
            ctx.prompter().information(QStringLiteral("Hinweis"), QStringLiteral("Es existiert kein älterer Schein!"));
            return false;
        }
        const Row r(ctx.db(), QStringLiteral("OPX_SCHEIN"), {QStringLiteral("DATBEW"), QStringLiteral("DATEMP")},
                    QStringLiteral("SCHEINID = ?"), {last.toInt()});
        const auto dc10 = [&](const char* column) {
            const std::optional<QDate> d = r.found() ? dateOf(r[column]) : std::nullopt;
            return d ? d->toString(QStringLiteral("dd.MM.yyyy")) : QString();
        };
        s.txt = QStringLiteral("letzte Bew.: ") + dc10("DATBEW") + QStringLiteral(", letzte Abg.: ") + dc10("DATEMP");
        return true;
    });
}

void fncSelZuweiser(AppContext& ctx, ScheinEditState& s)
{
    if (leadingNumber(ctx.params().get(274)) > 0)
        s.vpnuw = referrerParameter(ctx);
}

bool fncScheinClose(AppContext& ctx, const ScheinEditState& s)
{
    if (s.pid != 0 || s.scheinId == 0)
        return false;
    return guarded(ctx.errlog(), QStringLiteral("frmSchein/Form_Unload"), false, [&] {
        Database& db = ctx.db();
        Transaction t(db);
        // Positions added before the claim lost its purpose would be left without claim.
        db.execute(QStringLiteral("DELETE FROM OPX_SCHEINPOS WHERE SCHEINID = ?"), {s.scheinId});
        db.execute(QStringLiteral("DELETE FROM OPX_SCHEIN WHERE SCHEINID = ?"), {s.scheinId});
        t.commit();
        return true;
    });
}

}  // namespace opx
