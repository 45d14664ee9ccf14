#include "core/patients/patients.h"

#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/data/keys.h"
#include "core/data/lookup.h"
#include "core/patients/vsnr.h"

#include <QSqlQuery>

namespace opx {

namespace {

const QString kInputCheck = QStringLiteral("Eingabeprüfung");
const QString kNotice = QStringLiteral("Hinweis");

const QString kPatientSvnrInvalid =
    QStringLiteral("Fehler: Die SV-Nummer des Patienten ist ungültig! (Wählen Sie '0000' für unbekannte SV-Nummer)");
const QString kInsuredSvnrInvalid = QStringLiteral(
    "Fehler: Die SV-Nummer des Hauptversicherten ist ungültig! (Wählen Sie '0000' für unbekannte SV-Nummer)");

// The editor's columns in the order they are written.
const char* const kColumns[] = {"PNNAME", "PVNAME", "PTITEL", "PGEBDC10", "PGESCH",     "PSVNR",  "PSTRASSE",
                                "PPLZ",   "PORT",   "PLAND",  "VNNAME",   "VVNAME",     "VTITEL", "VGEBDC10",
                                "VSVNR",  "VGESCH", "KASSID", "SVKATNR",  "REZGEBFREI", "KZNOSB"};

bool isWordSeparator(uint c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// A check that failed: shown through the prompter and handed back.
struct Refusal {
    MsgIcon icon;
    QString title;
    QString text;
};

PatientSaveResult refuse(AppContext& ctx, const Refusal& r)
{
    ctx.prompter().message(r.icon, r.title, r.text);
    return {false, 0, r.icon, r.title, r.text};
}

// A refusal whose message fncParsDC10 has already shown.
PatientSaveResult refusedDate()
{
    return {false, 0, MsgIcon::Warning, QStringLiteral("Eingabefehler"),
            QStringLiteral("Das eingegebene Datum ist ungültig!")};
}

QVariantList columnValues(const PatientRecord& r, const QString& pgebdc10, const QString& vgebdc10)
{
    const int rezgebfrei = r.rezgebfrei ? 1 : 0;
    return {r.pnname,
            r.pvname,
            r.ptitel,
            pgebdc10,
            r.pgesch,
            r.psvnr,
            r.pstrasse,
            r.pplz,
            r.port,
            r.pland,
            r.vnname,
            r.vvname,
            r.vtitel,
            vgebdc10,
            r.vsvnr,
            r.vgesch,
            r.kassid.trimmed().toInt(),
            r.svkatnr.trimmed().toInt(),
            rezgebfrei,
            rezgebfrei};
}

int writeRow(AppContext& ctx, int pid, const QVariantList& values)
{
    Database& db = ctx.db();
    QStringList columns;
    for (const char* c : kColumns)
        columns << QString::fromLatin1(c);
    if (pid > 0) {
        QStringList sets;
        for (const QString& c : columns)
            sets << c + QStringLiteral(" = ?");
        QVariantList bound = values;
        bound << pid;
        if (db.execute(QStringLiteral("UPDATE OPX_PAT SET ") + sets.join(QStringLiteral(", ")) +
                           QStringLiteral(" WHERE PID = ?"),
                       bound) > 0)
            return pid;
    }
    const int newPid = fncSeqNextVal(ctx, QStringLiteral("PID"));
    if (newPid == 0)
        return 0;  // reported by the key drawing
    QVariantList bound = values;
    bound << newPid << ctx.clock().today();
    columns << QStringLiteral("PID") << QStringLiteral("DATANL");
    db.execute(QStringLiteral("INSERT INTO OPX_PAT (") + columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                   QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')'),
               bound);
    return newPid;
}

PatientSaveResult save(AppContext& ctx, int pid, const PatientRecord& r)
{
    Prompter& prompter = ctx.prompter();
    const QDate today = ctx.clock().today();

    const ParsedDC10 pgeb = fncParsDC10(r.pgebdc10, today, prompter);
    if (pgeb.error)
        return refusedDate();
    if (pgeb.text.isEmpty())
        return refuse(ctx, {MsgIcon::Warning, kInputCheck, QStringLiteral("Patient/Geburtsdatum erforderlich!")});
    if (isBlank(r.pnname))
        return refuse(ctx, {MsgIcon::Warning, kInputCheck, QStringLiteral("Patient/Nachname erforderlich!")});
    if (isBlank(r.pvname))
        return refuse(ctx, {MsgIcon::Warning, kInputCheck, QStringLiteral("Patient/Vorname erforderlich!")});
    if (pid == 0) {
        if (const int other = fncPatDoppelCheck(ctx, r.pnname, r.pvname, pgeb.text))
            return refuse(ctx, {MsgIcon::Warning, kInputCheck,
                                QStringLiteral("Es gibt bereits einen Patienten mit diesem Namen! (Nr=%1) Bitte "
                                               "verwenden Sie die Schaltfläche <Wählen>.")
                                    .arg(other)});
    }
    if (!fncCalcVSNR(r.psvnr, fncDC10toDC8(pgeb.text), &ctx.errlog()))
        return refuse(ctx, {MsgIcon::Warning, kNotice, kPatientSvnrInvalid});
    if (r.pgesch != QLatin1String("1") && r.pgesch != QLatin1String("2"))
        return refuse(ctx, {MsgIcon::Warning, kNotice,
                            QStringLiteral("Fehler: Das Geschlecht des Patienten ist ungültig! (Wählen Sie "
                                           "'männlich' oder 'weiblich')")});
    if (r.kassid.trimmed().toInt() == 0)
        return refuse(ctx, {MsgIcon::Warning, kInputCheck, QStringLiteral("Patient/Kasse erforderlich!")});
    if (r.svkatnr.trimmed().toInt() == 0)
        return refuse(ctx, {MsgIcon::Warning, kInputCheck, QStringLiteral("Patient/Kategorie erforderlich!")});

    QString vgeb = isBlank(r.vgebdc10) ? QString(QLatin1String("")) : r.vgebdc10;
    if (!isBlank(r.vnname)) {
        if (isBlank(r.vvname))
            return refuse(ctx, {MsgIcon::Warning, kInputCheck, QStringLiteral("Versicherter/Vorname erforderlich!")});
        const ParsedDC10 parsed = fncParsDC10(r.vgebdc10, today, prompter);
        if (parsed.error)
            return refusedDate();
        if (parsed.text.isEmpty())
            return refuse(ctx,
                          {MsgIcon::Warning, kInputCheck, QStringLiteral("Versicherter/Geburtsdatum erforderlich!")});
        if (!fncCalcVSNR(r.vsvnr, fncDC10toDC8(parsed.text), &ctx.errlog()))
            return refuse(ctx, {MsgIcon::Warning, kNotice, kInsuredSvnrInvalid});
        vgeb = parsed.text;
    }

    // A number already held by another patient with the same birth date is
    // worth a warning, not a refusal; "0000" (unknown) is never compared.
    if (r.psvnr.trimmed().toInt() > 0) {
        const QVariant other =
            fncDBLookUp(ctx, QStringLiteral("OPX_VW_PAT"), QStringLiteral("PNAME"),
                        QStringLiteral("PGEBDC10 = ? AND PSVNR = ? AND PID <> ?"), {pgeb.text, r.psvnr, pid});
        if (!other.isNull())
            prompter.message(MsgIcon::Warning, QStringLiteral("Achtung"),
                             QStringLiteral("Warnung: Die aktuelle SV-Nummer liegt bereits bei Patient: '") +
                                 other.toString() + QStringLiteral("' vor!"));
    }

    PatientSaveResult result;
    result.pid = writeRow(ctx, pid, columnValues(r, pgeb.text, vgeb));
    result.ok = result.pid != 0;
    return result;
}

}  // namespace

int fncPatAdd(AppContext& ctx)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncPatAdd"), 0, [&] {
        const int pid = fncSeqNextVal(ctx, QStringLiteral("PID"));
        if (pid == 0)
            return 0;
        Database& db = ctx.db();
        QSqlQuery q = db.exec(QStringLiteral("SELECT PID, DATANL FROM OPX_PAT WHERE PID = ?"), {pid});
        if (!q.next())
            db.execute(QStringLiteral("INSERT INTO OPX_PAT (PID, DATANL) VALUES (?, ?)"), {pid, ctx.clock().today()});
        return pid;
    });
}

bool fncPatDel(AppContext& ctx, int pid)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncPatDel"), false, [&] {
        Database& db = ctx.db();
        if (db.exec(QStringLiteral("SELECT SCHEINID FROM OPX_SCHEIN WHERE PID = ?"), {pid}).next()) {
            ctx.prompter().message(
                MsgIcon::None, QStringLiteral("OPX"),
                QStringLiteral("Es bestehen noch Kassenanträge zu diesem Patienten. Entfernen nicht möglich!"));
            return false;
        }
        if (!ctx.prompter().yesNo(QStringLiteral("Ihre Wahl ..."),
                                  QStringLiteral("Soll dieser Patient tatsächlich entfernt werden?")))
            return false;
        db.execute(QStringLiteral("DELETE FROM OPX_PAT WHERE PID = ?"), {pid});
        return true;
    });
}

int fncPatDoppelCheck(AppContext& ctx, const QString& nname, const QString& vname, const QString& gebdc10)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncPatDoppelCheck"), 0, [&] {
        Database& db = ctx.db();
        const QString param = db.fold(QStringLiteral("?"));
        auto same = [&](const char* column) {
            return db.fold(QString::fromLatin1(column)) + QStringLiteral(" = ") + param;
        };
        const QString sql = QStringLiteral("SELECT PID FROM OPX_PAT WHERE ") + same("PNNAME") +
                            QStringLiteral(" AND ") + same("PVNAME") + QStringLiteral(" AND ") + same("PGEBDC10") +
                            QStringLiteral(" ORDER BY PID");
        return db.scalar(sql, {nname, vname, gebdc10}).toInt();
    });
}

QString fncProperCase(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (const uint c : text.toUcs4()) {
        char32_t mapped = c;
        if (isWordSeparator(c)) {
            wordStart = true;
        } else {
            mapped = wordStart ? QChar::toUpper(mapped) : QChar::toLower(mapped);
            wordStart = false;
        }
        out += QChar::fromUcs4(mapped);
    }
    return out;
}

std::optional<PatientRecord> fncPatLoad(AppContext& ctx, int pid)
{
    using Result = std::optional<PatientRecord>;
    return guarded(ctx.errlog(), QStringLiteral("frmPatDet/fncReq"), Result(), [&]() -> Result {
        QStringList columns;
        for (const char* c : kColumns)
            columns << QString::fromLatin1(c);
        columns.removeLast();  // KZNOSB is only ever a copy of REZGEBFREI
        QSqlQuery q = ctx.db().exec(
            QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM OPX_PAT WHERE PID = ?"),
            {pid});
        if (!q.next())
            return std::nullopt;
        int i = 0;
        auto next = [&] { return textOf(q.value(i++)); };
        PatientRecord r;
        r.pnname = next();
        r.pvname = next();
        r.ptitel = next();
        r.pgebdc10 = next();
        r.pgesch = next();
        r.psvnr = next();
        r.pstrasse = next();
        r.pplz = next();
        r.port = next();
        r.pland = next();
        r.vnname = next();
        r.vvname = next();
        r.vtitel = next();
        r.vgebdc10 = next();
        r.vsvnr = next();
        r.vgesch = next();
        r.kassid = next();
        r.svkatnr = next();
        r.rezgebfrei = xCToD(q.value(i)) != 0.0;
        return r;
    });
}

PatientSaveResult fncPatSave(AppContext& ctx, int pid, const PatientRecord& rec)
{
    return guarded(ctx.errlog(), QStringLiteral("frmPatDet/fncSave"), PatientSaveResult(),
                   [&] { return save(ctx, pid, rec); });
}

bool fncPatChkSV(AppContext& ctx, const QString& number, const QString& gebdc10, bool mainInsured)
{
    if (isBlank(gebdc10))
        return false;
    if (fncCalcVSNR(number, fncDC10toDC8(gebdc10), &ctx.errlog())) {
        ctx.prompter().message(MsgIcon::Information, kNotice, QStringLiteral("Die SV-Nummer ist gültig!"));
        return true;
    }
    ctx.prompter().message(MsgIcon::Warning, kNotice, mainInsured ? kInsuredSvnrInvalid : kPatientSvnrInvalid);
    return false;
}

}  // namespace opx
