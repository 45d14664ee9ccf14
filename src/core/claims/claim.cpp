/*
 * Holds a claim's editor state and keeps it in step with the database. Opening or loading a claim
 * fills ScheinEditState from the stored row (fncReqMas), then from its fund (fncReqKass) and
 * patient (fncReqPat), and fncCalc recomputes the amounts through fncScheinCalc. s.stored keeps
 * the row as loaded, with its row version. Saves, fund changes and position edits compare against
 * it. After a successful write s.stored is replaced, and a refused write leads to a message and,
 * for a row still there, the choice to reload. Most steps run inside guarded, which reports errors
 * and returns the given default.
 */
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
#include "core/data/params.h"
#include "core/store/claimstore.h"
#include "core/store/fundstore.h"
#include "core/store/historystore.h"
#include "core/store/patientstore.h"

#include <cmath>
#include <optional>

namespace opx {

namespace {

// Only a present and valid date counts. An optional that holds an invalid QDate counts as empty.
bool filled(const std::optional<QDate>& date)
{
    return date && date->isValid();
}

// 0 when the birth text is blank, the reference date is invalid or the birth text gives no date
// (the conversion reports that).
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

// The referrer number from parameter 274, as the text of its leading number.
QString referrerParameter(AppContext& ctx)
{
    return QString::number(leadingNumber(ctx.params().get(274)));
}

const QString kChangedTitle = QStringLiteral("Schein geändert");
const QString kRemovedTitle = QStringLiteral("Schein entfernt");
const QString kReloadQuestion =
    QStringLiteral("\n\nBeim Neu laden gehen Ihre Eingaben verloren.\nNeu laden? (Nein: weiter bearbeiten)");

// The billing number a claim now has, when it differs from the one the editor
// loaded: billed at another workstation meanwhile. 0 otherwise.
int billedMeanwhile(AppContext& ctx, const ScheinEditState& s)
{
    // A claim no longer found, or found unbilled, gives 0. Example: loaded "0", now 1000 gives
    // 1000; loaded "1000", now 1000 gives 0.
    const std::optional<int> now = ClaimStore(ctx.db()).billingOf(s.scheinId);
    return now && *now != 0 && *now != leadingNumber(s.stored.kassAbrId) ? *now : 0;
}

// "(Abrechnung Nr. 1000, zuletzt von anna@empfang am 14.12.2026 um 10:15)"
QString billedText(AppContext& ctx, int scheinId, int billing)
{
    const QString number = QStringLiteral("Abrechnung Nr. ") + QString::number(billing);
    QString text = QStringLiteral("Der Schein wurde inzwischen an einem anderen Arbeitsplatz abgerechnet (") + number;
    // The user, time and action of the last history entry are added only when one exists. The
    // action is left out when it is empty or repeats "Abrechnung Nr. N".
    if (const std::optional<HistoryRow> last = HistoryStore(ctx.db()).lastChange(ClaimStore::claimTable(), scheinId)) {
        text += QStringLiteral(", zuletzt von ") + last->benutzer;
        if (last->zeit.isValid())
            text += QStringLiteral(" am ") + last->zeit.toString(QStringLiteral("dd.MM.yyyy")) +
                    QStringLiteral(" um ") + last->zeit.toString(QStringLiteral("HH:mm"));
        if (!last->aktion.isEmpty() && last->aktion != number)
            text += QStringLiteral(", ") + last->aktion;
    }
    return text + QStringLiteral(").");
}

// A write of the editor refused because the row is no longer as loaded: the
// message, then for a row still there the choice between reloading (the typed
// fields are lost) and editing on.
void refusedWrite(AppContext& ctx, ScheinEditState& s, SaveOutcome outcome)
{
    const QString text = fncScheinConflictText(ctx, s, outcome);
    // A removed row cannot be reloaded, so only the warning shows.
    if (outcome == SaveOutcome::Removed) {
        ctx.prompter().warning(kRemovedTitle,
                               text + QStringLiteral("\nIhre Eingaben können nicht mehr gespeichert werden."));
        return;
    }
    // Yes replaces the whole state by a fresh load. No keeps the typed fields and s.stored as they
    // were.
    if (ctx.prompter().yesNo(kChangedTitle, text + kReloadQuestion))
        fncScheinReload(ctx, s);
}

// Refused: a check stopped before anything was written. Conflict: the store refused the write
// because the row changed or went away. fncPosAdd acts on the difference.
enum class ClaimWrite { Refused, Saved, Conflict };

}  // namespace

int fncScheinAdd(AppContext& ctx, int pid, int kassId, const QDate& vdat, const std::optional<QDate>& datbew,
                 const QString& diag, const QString& extId)
{
    // Errors are reported and give 0, the same result as a failed key drawing.
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncScheinAdd"), 0, [&] {
        // A new claim is unbilled (KASSABRID 0), so that the list of open claims
        // and the billing selection see it before the editor first saves it.
        ClaimStore::NewClaim claim;
        claim.pid = pid;
        claim.vdat = vdat;
        claim.datBew = datbew;
        claim.diag = diag;
        claim.extId = extId;
        // A fund of 0 or one not found leaves the claim without fund, minimum deductible or info.
        if (kassId > 0) {
            claim.fund = FundStore(ctx.db()).find(kassId);
            if (claim.fund) {
                // The minimum for the patient at the prescription date. The exemption flag starts
                // false, so only the patient's exemption can set it.
                const MinSB min = fncCalcMinSB(ctx, pid, kassId, false, vdat);
                claim.sbMinBrutto = min.minimum;
                claim.kzNoSb = min.keinSelbstbehalt;
                // Without patient or fund data the info is stored as an empty text.
                claim.info = min.info.value_or(QString(QLatin1String("")));
            }
        }
        // The key is drawn only after the lookups. A result of 0 means the drawing failed and
        // nothing is inserted.
        claim.scheinId = fncSeqNextVal(ctx, QStringLiteral("SCHEINID"));
        if (claim.scheinId == 0)
            return 0;  // reported by the key drawing
        ClaimStore(ctx.db()).insert(claim);
        return claim.scheinId;
    });
}

// Picks the billing date among the three dates by the fund's ABRBEZUG, but only when all three are
// filled. 0, 1 or a missing fund take the prescription date, 2 the approval date and 3 the
// handover date. Any other value warns and gives none. Example: ABRBEZUG 2 gives datbew.
std::optional<QDate> fncGetDatAbr(AppContext& ctx, int kassId, const std::optional<QDate>& vdat,
                                  const std::optional<QDate>& datbew, const std::optional<QDate>& datemp)
{
    if (!filled(vdat) || !filled(datbew) || !filled(datemp))
        return std::nullopt;
    return guarded(ctx.errlog(), QStringLiteral("ModTarif/fncGetDatAbr"), std::optional<QDate>(),
                   [&]() -> std::optional<QDate> {
                       const std::optional<Fund> fund = FundStore(ctx.db()).find(kassId);
                       switch (fund ? fund->abrBezug : 0) {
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
    // Today stands in for the prescription date until fncReqMas finds a stored one.
    state.vdat = ctx.clock().today();
    if (scheinId != 0) {
        state.scheinId = scheinId;
        // An existing claim keeps its stored deductible rule (no refresh) and only has its amounts
        // recomputed.
        fncReqMas(ctx, state);
        fncReqKass(ctx, state, state.kassId, false);
        fncCalc(ctx, state);
    } else {
        state.vpnuw = referrerParameter(ctx);
        // A new claim is inserted without fund first. fncReqMas then reads it back, and the fund
        // refresh fills the deductible rule and, when the fund is found, calls fncCalc.
        state.scheinId = fncScheinAdd(ctx, state.pid, 0, state.vdat, std::nullopt, QString(), QString());
        fncReqMas(ctx, state);
        fncReqKass(ctx, state, state.kassId, true);
    }
    // A stored version of 0 is shown as 12.
    if (state.abrVers == 0)
        state.abrVers = 12;
    return state;
}

// Reads only the stored row: no fund lookup and no recalculation, so the amounts stay as stored.
ScheinEditState fncScheinLoad(AppContext& ctx, int scheinId)
{
    ScheinEditState state;
    state.scheinId = scheinId;
    state.vdat = ctx.clock().today();
    fncReqMas(ctx, state);
    return state;
}

// The claim must exist. The amounts are taken as stored, and s.stored keeps the whole row for the
// later conflict checks.
bool fncReqMas(AppContext& ctx, ScheinEditState& s)
{
    return guarded(ctx.errlog(), QStringLiteral("frmSchein/fncReqMas"), false, [&] {
        const std::optional<Claim> c = ClaimStore(ctx.db()).find(s.scheinId);
        if (!c)
            return false;
        s.pid = c->pid;
        s.kassId = c->kassId;
        s.kassKBez = c->kassKBez;
        s.kassBez = c->kassBez;
        s.sbAbj = c->sbAbj;
        s.sbPrz = c->sbPrz;
        s.abrVers = c->abrVers;
        s.extId = c->extId;
        s.info = c->info;
        s.bewNr = c->bewNr;
        s.vpnuw = c->vpnuw;
        s.diag = c->diag;
        s.sbTyp = c->sbTyp;
        s.sbMinBrutto = amountText(c->sbMinBrutto);
        s.kaMaxBrutto = amountText(c->kaMaxBrutto);
        s.keinSelbstbehalt = c->kzNoSb;
        // A claim without stored prescription date keeps the date the state already had.
        if (c->vdat)
            s.vdat = *c->vdat;
        s.bhkz = c->bhkz;
        s.datBew = c->datBew;
        s.kzAbg = c->kzAbg;
        s.ablehnGrund = c->ablehnGrund;
        s.datEmp = c->datEmp;
        s.kzSign = c->kzSign;
        s.kassAbrId = c->kassAbrId;
        s.kzVorz = c->kzVorz;
        s.txt = c->txt;
        s.amounts = {c->tarifNetto, c->tarifBrutto, c->kaNetto, c->kaBrutto, c->sbNetto, c->sbBrutto, c->bhg};
        s.alter = ageAt(ctx, c->pgebdc10, s.vdat);
        // A patient deleted meanwhile leaves the view's name empty: no label then.
        s.patLabel = s.pid == 0 || c->pname.isEmpty() ? QString() : patientLabel(c->pname, s.alter);
        // A stored referrer "0" is shown as parameter 274. s.stored still holds "0".
        if (s.vpnuw.trimmed() == QLatin1String("0"))
            s.vpnuw = referrerParameter(ctx);
        s.stored = *c;
        return true;
    });
}

// An unknown fund marks the state as fund-less only when it is the claim's own fund, so a failed
// lookup of another fund leaves kassFound as it was.
bool fncReqKass(AppContext& ctx, ScheinEditState& s, int kassId, bool refresh)
{
    const bool found = guarded(ctx.errlog(), QStringLiteral("frmSchein/fncReqKass"), false, [&] {
        const std::optional<Fund> fund = FundStore(ctx.db()).find(kassId);
        if (!fund) {
            if (kassId == s.kassId)
                s.kassFound = false;
            return false;
        }
        s.kassFound = true;
        s.kassKBez = fund->kbez;
        s.kassBez = fund->bez;
        s.sbAbj = fund->sbAbj;
        s.sbPrz = fund->sbPrz;
        // A refresh takes the fund's deductible type and limit and resets the version to 12. It
        // looks up the minimum with the patient's no-deductible flag, which an exempt patient
        // turns to true.
        if (refresh) {
            s.sbTyp = fund->sbTyp;
            s.kaMaxBrutto = amountText(fund->kaMaxBrutto);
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
    // fncCalc runs outside the guard, so its errors are reported under its own name and do not
    // turn a found fund into a failure.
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
            const std::optional<PatientStore::ForClaim> pat = PatientStore(ctx.db()).forClaim(s.pid);
            // A patient not found leaves the state untouched.
            if (!pat)
                return false;
            s.alter = ageAt(ctx, pat->pgebdc10, s.vdat);
            s.patLabel = patientLabel(pat->pname, s.alter);
            patKass = pat->kassId;
            patKeinSelbstbehalt = pat->kzNoSb;
        }
        s.patKeinSelbstbehalt = patKeinSelbstbehalt;
        // The fund refresh comes first and uses the patient's flag for the minimum. The claim's
        // flag is then set to the patient's own flag before the amounts are recomputed.
        if (refresh) {
            fncReqKass(ctx, s, s.kassId, true);
            s.keinSelbstbehalt = patKeinSelbstbehalt;
            fncCalc(ctx, s);
        }
        // A patient whose own fund differs moves the claim to that fund, which may ask and remove
        // positions.
        if (patKass > 0 && patKass != s.kassId)
            fncKassenwechsel(ctx, s, patKass, s.kassId);
        return true;
    });
}

bool fncSetPatient(AppContext& ctx, ScheinEditState& s, int pid)
{
    // Patient 0 is refused and leaves the state as it is.
    if (pid == 0)
        return false;
    s.pid = pid;
    fncReqPat(ctx, s, true);
    return true;
}

void fncKassenwechsel(AppContext& ctx, ScheinEditState& s, int newKass, int oldKass)
{
    // The same fund does nothing: no message, no removal.
    if (newKass == oldKass)
        return;
    const bool ok = guarded(ctx.errlog(), QStringLiteral("frmSchein/fncKassenwechsel"), false, [&] {
        // Positions are removed only when one fund replaces another. A claim without fund keeps
        // its positions.
        if (newKass > 0 && oldKass > 0) {
            // The positions of a claim billed meanwhile are part of its billing.
            if (billedMeanwhile(ctx, s) != 0) {
                refusedWrite(ctx, s, SaveOutcome::Changed);
                return false;
            }
            ctx.prompter().information(QStringLiteral("Hinweis"),
                                       QStringLiteral("Vorsicht: Kassenwechsel - Bitte Positionen neu erfassen!"));
            ClaimStore(ctx.db()).removePositions(s.scheinId);
        }
        return true;
    });
    // On refusal or error the state keeps the old fund.
    if (!ok)
        return;  // positions of the old fund must not stay under the new one
    s.kassId = newKass;
    fncReqKass(ctx, s, newKass, true);
    // fncCalc runs here as well, so the amounts are recomputed even when the new fund is not found
    // and fncReqKass skips it.
    fncCalc(ctx, s);
}

void fncSelKass(AppContext& ctx, ScheinEditState& s, const ChooseFund& chooseFund)
{
    // A missing chooser, or a choice of 0 or less, leaves the fund unchanged.
    const int chosen = chooseFund ? chooseFund() : 0;
    if (chosen > 0)
        fncKassenwechsel(ctx, s, chosen, s.kassId);
}

bool fncChkKasse(AppContext& ctx, ScheinEditState& s, const ChooseFund& chooseFund)
{
    if (s.kassId > 0 && s.kassFound)
        return true;
    // Passes silently when the fund is set and found. Otherwise the user is asked to choose, and
    // the result tells whether the choice gave a found fund.
    ctx.prompter().warning(
        QStringLiteral("Achtung"),
        QStringLiteral("Dieser Schein ist noch keiner Kasse zugeordnet! Bitte wählen Sie eine Kasse."));
    fncSelKass(ctx, s, chooseFund);
    return s.kassId > 0 && s.kassFound;
}

QString fncCalc(AppContext& ctx, ScheinEditState& s)
{
    // Without a claim nothing is computed, and the earlier message comes back unchanged.
    if (s.scheinId == 0)
        return s.lbLimit;
    // An empty or "0" type is stored in the state as "P", so the next save writes "P".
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
    // The limit comes back replaced by the positions' limits when they carry any, and the text
    // field shows that value.
    const ScheinCalcResult r = fncScheinCalc(ctx, in);
    s.amounts = {r.tarifNetto, r.tarifBrutto, r.kaNetto, r.kaBrutto, r.sbNetto, r.sbBrutto, r.bhg};
    s.kaMaxBrutto = amountText(r.kaMaxBrutto);
    s.lbLimit = r.meldung;
    // Type "K" sets the flag; this never clears it.
    if (s.sbTyp == QLatin1String("K"))
        s.bhkz = true;
    return s.lbLimit;
}

ScheinShownAmounts fncShownAmounts(const ScheinEditState& s)
{
    // A claim marked with kzVorz shows negated amounts, for example 12.50 as -12.50. The stored
    // amounts keep their sign.
    const double sign = s.kzVorz ? -1.0 : 1.0;
    return {sign * s.amounts.sbBrutto, sign * s.amounts.kaBrutto};
}

QString fncScheinCaption(const ScheinEditState& s)
{
    return QStringLiteral("Schein Nr. ") + QString::number(s.scheinId) + QStringLiteral("  -  Abrechnungsversion=") +
           QString::number(s.abrVers);
}

namespace {

ClaimWrite saveClaim(AppContext& ctx, ScheinEditState& s, const ChooseFund& chooseFund)
{
    // Reset on every call, so it reflects only this save's check.
    s.spectacleValuesMissing = false;
    if (s.pid == 0)
        return ClaimWrite::Refused;
    if (!fncChkKasse(ctx, s, chooseFund))
        return ClaimWrite::Refused;
    return guarded(ctx.errlog(), QStringLiteral("frmSchein/fncSave"), ClaimWrite::Refused, [&] {
        Prompter& p = ctx.prompter();
        const int vpnuw = leadingNumber(s.vpnuw);
        // Covers an empty field and numbers below six digits, for example "12345".
        if (vpnuw < 100000) {
            p.warning(QStringLiteral("Achtung"), QStringLiteral("Bitte Vertragspartnernummer des Zuweisers erfassen!"));
            return ClaimWrite::Refused;
        }
        if (!fncCalcVPNR(s.vpnuw.trimmed())) {
            p.warning(QStringLiteral("Achtung"),
                      QStringLiteral("Vertragspartnernummer des Zuweisers ist falsch! Bitte korrigieren."));
            return ClaimWrite::Refused;
        }
        // Warnings only: the save goes on. Their title says "Warnung", and so does their icon.
        if (s.bewNr.trimmed().isEmpty() && fncKZBewillNr(ctx, s.kassId) == 1)
            p.warning(
                QStringLiteral("Warnung"),
                QStringLiteral("Warnung: Bei dieser Kasse ist die Angabe einer Bewilligungsnummer erforderlich!"));
        if (!fncKZBriWertePerSchein(ctx, s.scheinId) && fncKZBriWerte(ctx, s.kassId) == 1) {
            s.spectacleValuesMissing = true;
            p.warning(QStringLiteral("Warnung"),
                      QStringLiteral("Warnung: Bei dieser Kasse ist die Angabe von Brillenwerten erforderlich!\n"
                                     "Geben Sie die Brillenwerte in den entsprechenden Positionen ein. "
                                     "Schaltfläche [Bearbeiten] "));
        }
        if (s.vdat.isValid() && filled(s.datBew) && filled(s.datEmp) && !s.kzSign)
            p.warning(QStringLiteral("Warnung"),
                      QStringLiteral("Warnung: Die Unterschrift des Patienten wurde nicht eingetragen!"));

        const QString posText = fncGetPosText(ctx, s.scheinId);
        const std::optional<QDate> datAbr = fncGetDatAbr(ctx, s.kassId, s.vdat, s.datBew, s.datEmp);
        const ScheinAmounts& a = s.amounts;
        Claim c;
        c.scheinId = s.scheinId;
        c.pid = s.pid;
        c.kassId = s.kassId;
        c.kassKBez = s.kassKBez;
        c.kassBez = s.kassBez;
        c.bewNr = s.bewNr;
        // Stored as the leading number, so blanks around "100003" are dropped.
        c.vpnuw = QString::number(vpnuw);
        c.posText = posText;
        c.sbTyp = s.sbTyp;
        c.sbAbj = s.sbAbj;
        c.sbPrz = s.sbPrz;
        // Negative typed amounts are stored as positive, for example -5 as 5.
        c.sbMinBrutto = std::fabs(xCToD(s.sbMinBrutto));
        c.kaMaxBrutto = std::fabs(xCToD(s.kaMaxBrutto));
        c.kzNoSb = s.keinSelbstbehalt;
        c.kzSign = s.kzSign;
        c.kzVorz = s.kzVorz;
        c.vdat = s.vdat;
        c.kzAbg = s.kzAbg;
        c.datBew = s.datBew;
        c.datEmp = s.datEmp;
        // The diagnosis is cut to 200 characters.
        c.diag = s.diag.left(200);
        c.tarifNetto = a.tarifNetto;
        c.tarifBrutto = a.tarifBrutto;
        c.sbNetto = a.sbNetto;
        c.sbBrutto = a.sbBrutto;
        c.kaNetto = a.kaNetto;
        c.kaBrutto = a.kaBrutto;
        c.ablehnGrund = s.ablehnGrund;
        c.bhg = a.bhg;
        c.txt = s.txt;
        c.bhkz = s.bhkz;
        c.info = s.info;
        c.abrVers = s.abrVers;
        c.datAbr = datAbr;
        // The billing number is the billing run's; the editor only returns a
        // claim it loaded billed to unbilled ("Abrechnungsreset").
        const bool resetBilling = leadingNumber(s.kassAbrId) == 0 && leadingNumber(s.stored.kassAbrId) != 0;
        c.kassAbrId = resetBilling ? QStringLiteral("0") : s.stored.kassAbrId;
        // The history action lives until the lambda ends, so it spans the save.
        std::optional<HistoryAction> resetAction;
        if (resetBilling)
            resetAction.emplace(ctx.db(),
                                QStringLiteral("Abrechnungsreset Nr. %1").arg(leadingNumber(s.stored.kassAbrId)));
        // The store writes only when the row still matches s.stored. Otherwise the outcome says
        // whether it changed or was removed.
        const VersionedSave saved = ClaimStore(ctx.db()).saveEdits(s.stored, c, resetBilling);
        if (saved.outcome != SaveOutcome::Saved) {
            refusedWrite(ctx, s, saved.outcome);
            return ClaimWrite::Conflict;
        }
        // Fields not written (ABRVERS, the billing date of a billed claim) stay as stored.
        if (!resetBilling && leadingNumber(c.kassAbrId) != 0) {
            c.abrVers = s.stored.abrVers;
            c.datAbr = s.stored.datAbr;
        }
        // Name and birth date are not among the written fields and are carried over from the
        // loaded row.
        c.pname = s.stored.pname;
        c.pgebdc10 = s.stored.pgebdc10;
        // The new row version becomes the base of the next write.
        c.rowVersion = saved.rowVersion;
        s.stored = c;
        s.kassAbrId = c.kassAbrId;
        return ClaimWrite::Saved;
    });
}

}  // namespace

bool fncScheinSave(AppContext& ctx, ScheinEditState& s, const ChooseFund& chooseFund)
{
    return saveClaim(ctx, s, chooseFund) == ClaimWrite::Saved;
}

bool fncScheinChanged(const ScheinEditState& s, const ScheinEditState& c)
{
    // Amounts are compared in whole cents of their absolute value, so the sign is ignored. For
    // example, 12.344 and 12.336 both give 1234.
    const auto cents = [](double value) { return std::llround(std::fabs(value) * 100); };
    const auto date = [](const std::optional<QDate>& d) { return filled(d) ? *d : QDate(); };
    // Dates present but invalid equal a missing date. Referrer and billing number compare by
    // leading number, and the refusal reason ignores surrounding blanks.
    const bool typed = s.pid != c.pid || s.kassId != c.kassId || s.bewNr != c.bewNr ||
                       leadingNumber(s.vpnuw) != leadingNumber(c.vpnuw) || s.sbTyp != c.sbTyp ||
                       cents(xCToD(s.sbMinBrutto)) != cents(xCToD(c.sbMinBrutto)) ||
                       cents(xCToD(s.kaMaxBrutto)) != cents(xCToD(c.kaMaxBrutto)) ||
                       s.keinSelbstbehalt != c.keinSelbstbehalt || s.kzSign != c.kzSign || s.kzVorz != c.kzVorz ||
                       date(s.vdat) != date(c.vdat) || s.kzAbg != c.kzAbg || date(s.datBew) != date(c.datBew) ||
                       date(s.datEmp) != date(c.datEmp) || s.diag != c.diag ||
                       s.ablehnGrund.trimmed() != c.ablehnGrund.trimmed() || s.txt != c.txt || s.bhkz != c.bhkz ||
                       s.info != c.info || leadingNumber(s.kassAbrId) != leadingNumber(c.kassAbrId);
    const ScheinAmounts& a = s.amounts;
    const ScheinAmounts& b = c.amounts;
    const bool amounts = cents(a.tarifNetto) != cents(b.tarifNetto) || cents(a.tarifBrutto) != cents(b.tarifBrutto) ||
                         cents(a.kaNetto) != cents(b.kaNetto) || cents(a.kaBrutto) != cents(b.kaBrutto) ||
                         cents(a.sbNetto) != cents(b.sbNetto) || cents(a.sbBrutto) != cents(b.sbBrutto) ||
                         cents(a.bhg) != cents(b.bhg);
    return typed || amounts;
}

QString fncScheinConflictText(AppContext& ctx, const ScheinEditState& s, SaveOutcome outcome)
{
    // An error gives an empty text.
    return guarded(ctx.errlog(), QStringLiteral("frmSchein/fncSave"), QString(), [&] {
        // A claim billed meanwhile gets the billing text; every other conflict gets the generic
        // message.
        if (outcome == SaveOutcome::Changed)
            if (const int billing = billedMeanwhile(ctx, s))
                return billedText(ctx, s.scheinId, billing);
        return conflictMessage(ctx.db(), QStringLiteral("Der Schein"), ClaimStore::claimTable(), s.scheinId, outcome);
    });
}

void fncScheinReload(AppContext& ctx, ScheinEditState& s)
{
    // Reopening discards every typed field and re-reads row, fund and amounts.
    s = fncScheinOpen(ctx, s.scheinId);
}

std::optional<int> fncPosAdd(AppContext& ctx, ScheinEditState& s, int anz, const ChooseFund& chooseFund,
                             const ChoosePosition& choosePosition)
{
    // Without a fund nothing is saved or added.
    if (!fncChkKasse(ctx, s, chooseFund))
        return std::nullopt;
    // Its messages show; a refused check does not stop the add, a claim
    // changed at another workstation does.
    if (saveClaim(ctx, s, chooseFund) == ClaimWrite::Conflict)
        return std::nullopt;
    const int kassLeistId = choosePosition ? choosePosition(s.kassId) : 0;
    // The add compares the claim's row version as saved just before and returns the new version,
    // so the next save does not see its own position as a foreign change.
    VersionedSave version{SaveOutcome::Saved, s.stored.rowVersion};
    const std::optional<int> id = fncScheinPosAdd(ctx, s.scheinId, s.kassId, anz, kassLeistId, &version);
    if (version.outcome != SaveOutcome::Saved) {
        refusedWrite(ctx, s, version.outcome);
        return std::nullopt;
    }
    s.stored.rowVersion = version.rowVersion;
    // The amounts are recomputed only when a position was added.
    if (id)
        fncCalc(ctx, s);
    return id;
}

bool fncScheinPosDelete(AppContext& ctx, ScheinEditState& s, int scheinPosId)
{
    return guarded(ctx.errlog(), QStringLiteral("frmSchein/fncPosDel"), false, [&] {
        const int loadedBilling = leadingNumber(s.stored.kassAbrId);
        // The store removes the position only while the claim still has the billing number loaded.
        switch (ClaimStore(ctx.db()).removePositionWhileBilledAs(scheinPosId, s.scheinId, loadedBilling)) {
            case ClaimStore::PositionRemoval::Removed:
                return true;
            case ClaimStore::PositionRemoval::Gone:
                return false;  // the grid shows it is gone
            case ClaimStore::PositionRemoval::ClaimBilled:
                break;
        }
        const int billing = billedMeanwhile(ctx, s);
        // A claim still found but billed differently is a change; one no longer found counts as
        // removed.
        const SaveOutcome outcome =
            ClaimStore(ctx.db()).billingOf(s.scheinId) ? SaveOutcome::Changed : SaveOutcome::Removed;
        const QString why = billing ? billedText(ctx, s.scheinId, billing)
                                    : conflictMessage(ctx.db(), QStringLiteral("Der Schein"), ClaimStore::claimTable(),
                                                      s.scheinId, outcome);
        ctx.prompter().warning(kChangedTitle, why + QStringLiteral("\nDie Position wird nicht entfernt."));
        return false;
    });
}

std::optional<QString> fncDateCaption(AppContext& ctx, int scheinId)
{
    return guarded(ctx.errlog(), QStringLiteral("frmSchein/fncReqDet"), std::optional<QString>(),
                   [&]() -> std::optional<QString> {
                       // A null group reads as 0 through toInt and gives "Verordnung am:"; groups
                       // other than 0 and 1 give no caption.
                       const QVariant grp = ClaimStore(ctx.db()).highestPositionGroup(scheinId);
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
        const ClaimStore claims(ctx.db());
        // The patient's latest other claim; the open one is left out.
        const std::optional<int> last = claims.latestOfPatient(s.pid, s.scheinId);
        if (!last) {
            ctx.prompter().information(QStringLiteral("Hinweis"), QStringLiteral("Es existiert kein älterer Schein!"));
            return false;
        }
        const std::optional<Claim> r = claims.find(*last);
        // A date missing, or a claim row not found, leaves its place in the text empty.
        const auto dc10 = [&](const std::optional<QDate> Claim::*column) {
            const std::optional<QDate> d = r ? (*r).*column : std::nullopt;
            return d ? d->toString(QStringLiteral("dd.MM.yyyy")) : QString();
        };
        // Replaces the whole text field, not only part of it.
        s.txt = QStringLiteral("letzte Bew.: ") + dc10(&Claim::datBew) + QStringLiteral(", letzte Abg.: ") +
                dc10(&Claim::datEmp);
        return true;
    });
}

void fncSelZuweiser(AppContext& ctx, ScheinEditState& s)
{
    // A parameter whose leading number is 0 or less leaves the referrer unchanged.
    if (leadingNumber(ctx.params().get(274)) > 0)
        s.vpnuw = referrerParameter(ctx);
}

bool fncScheinClose(AppContext& ctx, const ScheinEditState& s)
{
    // Only a claim that was created but never got a patient is removed. The result is true only
    // when the removal went through.
    if (s.pid != 0 || s.scheinId == 0)
        return false;
    return guarded(ctx.errlog(), QStringLiteral("frmSchein/Form_Unload"), false, [&] {
        // Positions added before the claim lost its purpose would be left
        // without claim; a claim another workstation took up meanwhile stays.
        return ClaimStore(ctx.db()).removeWithoutPatient(s.scheinId) == SaveOutcome::Saved;
    });
}

}  // namespace opx
