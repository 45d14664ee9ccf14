/*
 * Carries the patient editor's work on the store: adding an empty row, deleting, the duplicate
 * search, name casing, loading a patient as PatientRecord texts, the number check and the save.
 * fncPatSave runs save, which checks the fields in a fixed order and stops at the first failure
 * through refuse. It then builds a Patient with patientOf and either inserts it under a newly
 * drawn PID or passes it with the loaded version to writeChanges. Every function that reaches the
 * store runs inside guarded under its own source name.
 */
#include "core/patients/patients.h"

#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/data/keys.h"
#include "core/patients/vsnr.h"
#include "core/store/claimstore.h"
#include "core/store/patientstore.h"

namespace opx {

namespace {

const QString kInputCheck = QStringLiteral("Eingabeprüfung");
const QString kNotice = QStringLiteral("Hinweis");

// Shared by the save and fncPatChkSV, so a Prüfe button and a refused save show the same text.
const QString kPatientSvnrInvalid =
    QStringLiteral("Fehler: Die SV-Nummer des Patienten ist ungültig! (Wählen Sie '0000' für unbekannte SV-Nummer)");
const QString kInsuredSvnrInvalid = QStringLiteral(
    "Fehler: Die SV-Nummer des Hauptversicherten ist ungültig! (Wählen Sie '0000' für unbekannte SV-Nummer)");

// Hyphens, apostrophes and other punctuation are not separators and stay inside a word.
bool isWordSeparator(uint c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
}

// A text of blanks only counts as empty, so "  " fails the name checks.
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
    // The result carries the message exactly as shown, with ok false and pid 0.
    ctx.prompter().message(r.icon, r.title, r.text);
    return {false, 0, r.icon, r.title, r.text};
}

// A refusal whose message fncParsDC10 has already shown.
PatientSaveResult refusedDate()
{
    return {false, 0, MsgIcon::Warning, QStringLiteral("Eingabefehler"),
            QStringLiteral("Das eingegebene Datum ist ungültig!")};
}

Patient patientOf(const PatientRecord& r, const QString& pgebdc10, const QString& vgebdc10)
{
    Patient p;
    p.pnname = r.pnname;
    p.pvname = r.pvname;
    p.ptitel = r.ptitel;
    p.pgebdc10 = pgebdc10;
    p.pgesch = r.pgesch;
    p.psvnr = r.psvnr;
    p.pstrasse = r.pstrasse;
    p.pplz = r.pplz;
    p.port = r.port;
    p.pland = r.pland;
    p.vnname = r.vnname;
    p.vvname = r.vvname;
    p.vtitel = r.vtitel;
    p.vgebdc10 = vgebdc10;
    p.vsvnr = r.vsvnr;
    p.vgesch = r.vgesch;
    // Fund and category come as list codes in text; blank or non-numeric codes become 0, the value
    // the save refuses as missing.
    p.kassId = r.kassid.trimmed().toInt();
    p.svKatNr = r.svkatnr.trimmed().toInt();
    p.rezGebFrei = r.rezgebfrei;
    return p;
}

PatientSaveResult insertRow(AppContext& ctx, Patient p)
{
    PatientSaveResult result;
    // The key is drawn only after all checks passed, so a refused save uses up no number.
    p.pid = fncSeqNextVal(ctx, QStringLiteral("PID"));
    if (p.pid == 0)
        return result;  // reported by the key drawing
    PatientStore(ctx.db()).insert(p, ctx.clock().today());
    result.ok = true;
    result.pid = p.pid;
    return result;
}

// Writes the fields typed differently from what the editor loaded, onto the
// version it loaded. A date left as it was loaded stays as stored, even where
// the check would write it another way.
PatientSaveResult writeChanges(AppContext& ctx, int pid, const PatientRecord& r, Patient after,
                               const Loaded<PatientRecord>& loaded)
{
    // before is rebuilt from the loaded fields with their stored dates, so saveChanges has the
    // editor's starting state to compare with.
    Patient before = patientOf(loaded.fields, loaded.fields.pgebdc10, loaded.fields.vgebdc10);
    // patientOf sets no pid, so both sides get it here.
    before.pid = after.pid = pid;
    // The typed text is compared with the loaded text, so an untouched date is written back in its
    // stored form and its parsed form never counts as a change.
    if (r.pgebdc10 == loaded.fields.pgebdc10)
        after.pgebdc10 = before.pgebdc10;
    if (r.vgebdc10 == loaded.fields.vgebdc10)
        after.vgebdc10 = before.vgebdc10;
    // The store writes only while the row still has loaded.rowVersion; its outcome and new version
    // go into the result.
    const VersionedSave saved = PatientStore(ctx.db()).saveChanges(before, after, loaded.rowVersion);
    PatientSaveResult result;
    result.ok = saved.outcome == SaveOutcome::Saved;
    result.pid = pid;
    result.outcome = saved.outcome;
    result.rowVersion = saved.rowVersion;
    if (!result.ok) {
        // On a conflict the user is asked at once; the answer goes into reload, and text ends as
        // the question reloadQuestion builds from the conflict message.
        result.icon = MsgIcon::Question;
        result.title = QStringLiteral("Ihre Wahl ...");
        result.text =
            conflictMessage(ctx.db(), QStringLiteral("Der Patient"), QStringLiteral("OPX_PAT"), pid, saved.outcome);
        result.reload = askReload(ctx.prompter(), result.text);
        result.text = reloadQuestion(result.text);
    }
    return result;
}

PatientSaveResult save(AppContext& ctx, int pid, const PatientRecord& r, const Loaded<PatientRecord>& loaded)
{
    Prompter& prompter = ctx.prompter();
    const QDate today = ctx.clock().today();

    // The parse also shows its own warning on error, so refusedDate returns without a second
    // prompt.
    const ParsedDC10 pgeb = fncParsDC10(r.pgebdc10, today, prompter);
    if (pgeb.error)
        return refusedDate();
    if (pgeb.text.isEmpty())
        return refuse(ctx, {MsgIcon::Warning, kInputCheck, QStringLiteral("Patient/Geburtsdatum erforderlich!")});
    if (isBlank(r.pnname))
        return refuse(ctx, {MsgIcon::Warning, kInputCheck, QStringLiteral("Patient/Nachname erforderlich!")});
    if (isBlank(r.pvname))
        return refuse(ctx, {MsgIcon::Warning, kInputCheck, QStringLiteral("Patient/Vorname erforderlich!")});
    // Only a new patient is checked for a duplicate, since a stored patient's own row would match
    // itself.
    if (pid == 0) {
        if (const int other = fncPatDoppelCheck(ctx, r.pnname, r.pvname, pgeb.text))
            return refuse(ctx, {MsgIcon::Warning, kInputCheck,
                                QStringLiteral("Es gibt bereits einen Patienten mit diesem Namen! (Nr=%1) Bitte "
                                               "verwenden Sie die Schaltfläche <Wählen>.")
                                    .arg(other)});
    }
    if (!fncCalcVSNR(r.psvnr, fncDC10toDC8(pgeb.text), &ctx.errlog()))
        return refuse(ctx, {MsgIcon::Warning, kNotice, kPatientSvnrInvalid});
    // The unset code " " is refused like any code other than "1" and "2".
    if (r.pgesch != QLatin1String("1") && r.pgesch != QLatin1String("2"))
        return refuse(ctx, {MsgIcon::Warning, kNotice,
                            QStringLiteral("Fehler: Das Geschlecht des Patienten ist ungültig! (Wählen Sie "
                                           "'männlich' oder 'weiblich')")});
    // "0", empty or non-numeric codes give 0 and are refused.
    if (r.kassid.trimmed().toInt() == 0)
        return refuse(ctx, {MsgIcon::Warning, kInputCheck, QStringLiteral("Patient/Kasse erforderlich!")});
    if (r.svkatnr.trimmed().toInt() == 0)
        return refuse(ctx, {MsgIcon::Warning, kInputCheck, QStringLiteral("Patient/Kategorie erforderlich!")});

    // When the patient is not co-insured, the main insured person's date is kept as typed and
    // unparsed, with a blank one stored as empty text.
    QString vgeb = isBlank(r.vgebdc10) ? QString(QLatin1String("")) : r.vgebdc10;
    // A non-blank last name of the main insured person makes the patient co-insured; only then are
    // first name, date and number required.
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
        const std::optional<QString> other = PatientStore(ctx.db()).nameWithInsuranceNumber(pgeb.text, r.psvnr, pid);
        if (other)
            prompter.message(MsgIcon::Warning, QStringLiteral("Achtung"),
                             QStringLiteral("Warnung: Die aktuelle SV-Nummer liegt bereits bei Patient: '") + *other +
                                 QStringLiteral("' vor!"));
    }

    const Patient edited = patientOf(r, pgeb.text, vgeb);
    return pid > 0 ? writeChanges(ctx, pid, r, edited, loaded) : insertRow(ctx, edited);
}

}  // namespace

int fncPatAdd(AppContext& ctx)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncPatAdd"), 0, [&] {
        // A 0 from the sequence means the draw failed and was reported there; nothing is inserted.
        const int pid = fncSeqNextVal(ctx, QStringLiteral("PID"));
        if (pid == 0)
            return 0;
        PatientStore(ctx.db()).insertEmpty(pid, ctx.clock().today());
        return pid;
    });
}

bool fncPatDel(AppContext& ctx, int pid)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncPatDel"), false, [&] {
        // Claims are looked up before the question, so the user is never asked about a patient
        // that cannot be removed.
        if (ClaimStore(ctx.db()).anyOfPatient(pid)) {
            ctx.prompter().message(
                MsgIcon::None, QStringLiteral("OPX"),
                QStringLiteral("Es bestehen noch Kassenanträge zu diesem Patienten. Entfernen nicht möglich!"));
            return false;
        }
        if (!ctx.prompter().yesNo(QStringLiteral("Ihre Wahl ..."),
                                  QStringLiteral("Soll dieser Patient tatsächlich entfernt werden?")))
            return false;
        PatientStore(ctx.db()).remove(pid);
        return true;
    });
}

int fncPatDoppelCheck(AppContext& ctx, const QString& nname, const QString& vname, const QString& gebdc10)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncPatDoppelCheck"), 0,
                   [&] { return PatientStore(ctx.db()).sameNameAndBirth(nname, vname, gebdc10); });
}

QString fncProperCase(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    // Working on code points from toUcs4 keeps characters outside the basic plane whole; "aNNA
    // mARIA" gives "Anna Maria".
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

std::optional<PatientRecord> fncPatLoad(AppContext& ctx, int pid, int* rowVersion)
{
    using Result = std::optional<PatientRecord>;
    return guarded(ctx.errlog(), QStringLiteral("frmPatDet/fncReq"), Result(), [&]() -> Result {
        const std::optional<Patient> p = PatientStore(ctx.db()).find(pid);
        if (!p)
            return std::nullopt;
        PatientRecord r;
        r.pnname = p->pnname;
        r.pvname = p->pvname;
        r.ptitel = p->ptitel;
        r.pgebdc10 = p->pgebdc10;
        r.pgesch = p->pgesch;
        r.psvnr = p->psvnr;
        r.pstrasse = p->pstrasse;
        r.pplz = p->pplz;
        r.port = p->port;
        r.pland = p->pland;
        r.vnname = p->vnname;
        r.vvname = p->vvname;
        r.vtitel = p->vtitel;
        r.vgebdc10 = p->vgebdc10;
        r.vsvnr = p->vsvnr;
        r.vgesch = p->vgesch;
        // A zero fund or category becomes empty text, which the save reads back as 0 and refuses
        // as missing.
        r.kassid = p->kassId ? QString::number(p->kassId) : QString();
        r.svkatnr = p->svKatNr ? QString::number(p->svKatNr) : QString();
        r.rezgebfrei = p->rezGebFrei;
        // rowVersion is written only for a found row, so without one it keeps the caller's value.
        if (rowVersion)
            *rowVersion = p->rowVersion;
        return r;
    });
}

PatientSaveResult fncPatSave(AppContext& ctx, int pid, const PatientRecord& rec, const Loaded<PatientRecord>& loaded)
{
    // The fallback is a default PatientSaveResult: ok false, pid 0 and no message.
    return guarded(ctx.errlog(), QStringLiteral("frmPatDet/fncSave"), PatientSaveResult(),
                   [&] { return save(ctx, pid, rec, loaded); });
}

bool fncPatChkSV(AppContext& ctx, const QString& number, const QString& gebdc10, bool mainInsured)
{
    // A blank birth date gives false with no message, unlike an invalid number.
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
