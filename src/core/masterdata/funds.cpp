/*
 * Turns the fund and fund-position dialogs' texts into stored records and back, and runs their
 * list, save and delete actions against FundStore, consulting PatientStore and ClaimStore before a
 * fund is deleted. Each action runs inside guarded, which reports a thrown error under the named
 * dialog source and returns the given fallback. Loading converts a record into form texts and
 * hands out its row version. Saving key 0 draws a new key from a sequence and inserts; otherwise
 * loaded and typed fields go through the same conversion into the store's versioned save. A failed
 * versioned save asks whether to reload.
 */
#include "core/masterdata/funds.h"

#include "core/claims/positions.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/common/values.h"
#include "core/data/keys.h"
#include "core/masterdata/uid.h"
#include "core/store/claimstore.h"
#include "core/store/editing.h"
#include "core/store/fundstore.h"
#include "core/store/patientstore.h"

namespace opx {

namespace {

// A stored whole number shown in its field, so 0 shows as "0" rather than a blank field.
QString numberText(int n)
{
    return QString::number(n);
}

// Trace: 13.5 gives "13.50", the loop drops one zero to "13.5", there is no trailing dot to chop,
// and the dot becomes a comma, giving "13,5". 20 gives "20.00", then "20.", then "20".
QString mwstText(double rate)
{
    // The rate as it was typed: "20", "10", "13,5".
    QString text = QString::number(rate, 'f', 2);
    // The dot stops this loop, so zeros before it survive: 100 gives "100." and then "100", never
    // "1". 0 gives "0." and then "0".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

// Title of the yes/no questions below.
const QString kChoice = QStringLiteral("Ihre Wahl ...");

// The fund dialog's fields as stored values: numbers are the whole number
// their text starts with, amounts read as xCToD reads them (0 for what is no
// number). The key stays 0.
FundDetail fundDetailOf(const FundForm& form)
{
    FundDetail d;
    d.kbez = form.kbez;
    d.bez = form.bez;
    d.zusatz = form.zusatz;
    d.extId = form.extId;
    d.strasse = form.strasse;
    d.plz = form.plz;
    d.ort = form.ort;
    d.vstrasse = form.vstrasse;
    d.vplz = form.vplz;
    d.vort = form.vort;
    d.tel = form.tel;
    d.fax = form.fax;
    d.email = form.email;
    d.sbTyp = form.sbTyp;
    d.sbPrz = leadingNumber(form.sbPrz);
    d.sbMinBrutto1 = xCToD(form.sbMinBrutto1);
    d.sbMinBrutto2 = xCToD(form.sbMinBrutto2);
    d.sbMinBrutto3 = xCToD(form.sbMinBrutto3);
    d.kaMaxBrutto = xCToD(form.kaMaxBrutto);
    // Check boxes are stored as 1 or 0.
    d.kzVerrPat = form.kzVerrPat ? 1 : 0;
    d.svKassNr = form.svKassNr;
    d.svBlNr = leadingNumber(form.svBlNr);
    d.svAdrCode = leadingNumber(form.svAdrCode);
    d.svVpnr = leadingNumber(form.svVpnr);
    d.kzBriWerte = form.kzBriWerte ? 1 : 0;
    d.kzBewillNr = form.kzBewillNr ? 1 : 0;
    d.abrBezug = leadingNumber(form.abrBezug);
    d.kzUpdate = form.kzUpdate ? 1 : 0;
    d.uidNr = form.uidNr;
    return d;
}

// The position dialog's fields as stored values; key and fund stay 0.
FundPositionDetail positionDetailOf(const FundPositionForm& form)
{
    FundPositionDetail p;
    p.posNr = form.posNr;
    p.kbez = form.kbez;
    p.bez = form.bez;
    p.extId = form.extId;
    p.flgNr = leadingNumber(form.flgNr);
    p.anz = leadingNumber(form.anz);
    p.tarifNetto = xCToD(form.tarifNetto);
    p.sbBrutto = xCToD(form.sbBrutto);
    p.maxKaBrutto = xCToD(form.maxKaBrutto);
    // The column holds a number: a rate that is none is stored as 0.
    p.mwstSatz = xCToD(form.mwstSatz);
    p.grp = leadingNumber(form.grp);
    p.vart = leadingNumber(form.vart);
    p.kzNoSb = form.kzNoSb ? 1 : 0;
    return p;
}

}  // namespace

std::optional<FundForm> fncKassLoad(AppContext& ctx, int kassId, int* rowVersion)
{
    return guarded(ctx.errlog(), QStringLiteral("frmStKassDet/fncReq"), std::optional<FundForm>(),
                   [&]() -> std::optional<FundForm> {
                       const std::optional<FundDetail> d = FundStore(ctx.db()).detail(kassId);
                       if (!d)
                           return std::nullopt;
                       FundForm f;
                       f.kbez = d->kbez;
                       f.bez = d->bez;
                       f.zusatz = d->zusatz;
                       f.extId = d->extId;
                       f.strasse = d->strasse;
                       f.plz = d->plz;
                       f.ort = d->ort;
                       f.vstrasse = d->vstrasse;
                       f.vplz = d->vplz;
                       f.vort = d->vort;
                       f.tel = d->tel;
                       f.fax = d->fax;
                       f.email = d->email;
                       f.sbTyp = d->sbTyp;
                       // The reverse of fundDetailOf: numbers are shown through numberText,
                       // amounts through amountText, and any nonzero flag shows as ticked.
                       f.sbPrz = numberText(d->sbPrz);
                       f.sbMinBrutto1 = amountText(d->sbMinBrutto1);
                       f.sbMinBrutto2 = amountText(d->sbMinBrutto2);
                       f.sbMinBrutto3 = amountText(d->sbMinBrutto3);
                       f.kaMaxBrutto = amountText(d->kaMaxBrutto);
                       f.kzVerrPat = d->kzVerrPat != 0;
                       f.svKassNr = d->svKassNr;
                       f.svBlNr = numberText(d->svBlNr);
                       f.svAdrCode = numberText(d->svAdrCode);
                       f.svVpnr = numberText(d->svVpnr);
                       f.kzBriWerte = d->kzBriWerte != 0;
                       f.kzBewillNr = d->kzBewillNr != 0;
                       f.abrBezug = numberText(d->abrBezug);
                       f.kzUpdate = d->kzUpdate != 0;
                       f.uidNr = d->uidNr;
                       // Set only when the row exists, so a missing fund leaves the caller's
                       // version as it was.
                       if (rowVersion)
                           *rowVersion = d->rowVersion;
                       return f;
                   });
}

FundSaveResult fncKassSave(AppContext& ctx, int kassId, const FundForm& form, const Loaded<FundForm>& loaded)
{
    return guarded(ctx.errlog(), QStringLiteral("frmStKassDet/fncSave"), FundSaveResult{}, [&] {
        // The UID number is checked through the prompter before any store is opened.
        fncUidCheck(ctx.prompter(), form.uidNr);
        FundStore funds(ctx.db());
        FundDetail d = fundDetailOf(form);
        if (kassId == 0) {
            d.kassId = fncSeqNextVal(ctx, QStringLiteral("KASSID"));
            // A key of 0 means none was drawn. The default result (ok false, kassId 0) returns
            // with nothing inserted.
            if (d.kassId == 0)
                return FundSaveResult{};
            funds.insertDetail(d);
            return FundSaveResult{.ok = true, .kassId = d.kassId};
        }
        d.kassId = kassId;
        // Loaded fields pass through the same conversion as the form. A field typed as "12abc"
        // where "12" was loaded therefore compares equal, since both give 12.
        FundDetail before = fundDetailOf(loaded.fields);
        before.kassId = kassId;
        const VersionedSave saved = funds.saveDetailChanges(before, d, loaded.rowVersion);
        FundSaveResult result{.ok = saved.outcome == SaveOutcome::Saved, .kassId = kassId};
        result.outcome = saved.outcome;
        result.rowVersion = saved.rowVersion;
        // Not Saved means the row changed or went since loading. The user's answer whether to load
        // it again goes back in reload.
        if (!result.ok)
            result.reload = askReloadAfterConflict(ctx.db(), ctx.prompter(), QStringLiteral("Die Kasse"),
                                                   QStringLiteral("OPX_STKASS"), kassId, saved.outcome);
        return result;
    });
}

bool fncKassDel(AppContext& ctx, int kassId)
{
    // The guard also covers the warnings and the question, so an error anywhere returns false.
    return guarded(ctx.errlog(), QStringLiteral("frmStKassList/fncKassDel"), false, [&] {
        const QString title = QStringLiteral("Hinweis");
        const QString replace =
            QStringLiteral("(Sie können jedoch einen Import mit Ersatz des bestehenden Codes durchführen.)");
        // Patients with this fund block the delete and are checked first. The message points to an
        // import that replaces the code instead.
        if (PatientStore(ctx.db()).anyWithFund(kassId)) {
            ctx.prompter().warning(title, QStringLiteral("Es exisiteren bereits Patienten mit diesem Kassencode. "
                                                         "Ein Entfernen ist daher nicht möglich.\n") +
                                              replace);
            return false;
        }
        // Unbilled claims of this fund block it next. The user is asked only when neither exists.
        if (ClaimStore(ctx.db()).anyUnbilledOfFund(kassId)) {
            ctx.prompter().warning(title, QStringLiteral("Es exisiteren bereits Kassenanträge mit diesem Kassencode. "
                                                         "Ein Entfernen ist daher nicht möglich!\n") +
                                              replace);
            return false;
        }
        if (!ctx.prompter().yesNo(kChoice, QStringLiteral("Soll diese Kasse wirklich entfernt werden?")))
            return false;
        // The fund goes together with its positions.
        FundStore(ctx.db()).removeWithPositions(kassId);
        return true;
    });
}

std::vector<FundListRow> fncKassListRows(AppContext& ctx, const QString& source)
{
    // The caller names the dialog, so errors are reported under that dialog's own fncReq.
    return guarded(ctx.errlog(), source + QStringLiteral("/fncReq"), std::vector<FundListRow>(),
                   [&] { return FundStore(ctx.db()).listRows(); });
}

std::optional<FundPositionForm> fncKassPosLoad(AppContext& ctx, int kassLeistId, int* rowVersion)
{
    return guarded(ctx.errlog(), QStringLiteral("frmStKassPosDet/fncReq"), std::optional<FundPositionForm>(),
                   [&]() -> std::optional<FundPositionForm> {
                       const std::optional<FundPositionDetail> p = FundStore(ctx.db()).positionDetail(kassLeistId);
                       if (!p)
                           return std::nullopt;
                       FundPositionForm f;
                       f.posNr = p->posNr;
                       f.kbez = p->kbez;
                       f.flgNr = numberText(p->flgNr);
                       f.bez = p->bez;
                       f.tarifNetto = amountText(p->tarifNetto);
                       f.sbBrutto = amountText(p->sbBrutto);
                       f.maxKaBrutto = amountText(p->maxKaBrutto);
                       f.kzNoSb = p->kzNoSb != 0;
                       // The rate is shown with a decimal comma and without trailing zeros, as
                       // mwstText trims it.
                       f.mwstSatz = mwstText(p->mwstSatz);
                       f.anz = numberText(p->anz);
                       f.grp = numberText(p->grp);
                       f.vart = numberText(p->vart);
                       f.extId = p->extId;
                       if (rowVersion)
                           *rowVersion = p->rowVersion;
                       return f;
                   });
}

FundPositionSaveResult fncKassPosSave(AppContext& ctx, int kassId, int kassLeistId, const FundPositionForm& form,
                                      const Loaded<FundPositionForm>& loaded)
{
    // A position number of only spaces counts as missing. The check runs before guarded, so it
    // shows a warning and returns the default result without touching the database.
    if (form.posNr.trimmed().isEmpty()) {
        ctx.prompter().warning(QStringLiteral("Eingabefehler"), QStringLiteral("PosNr erforderlich!"));
        return {};
    }
    return guarded(ctx.errlog(), QStringLiteral("frmStKassPosDet/fncSave"), FundPositionSaveResult{}, [&] {
        FundStore funds(ctx.db());
        FundPositionDetail p = positionDetailOf(form);
        if (kassLeistId == 0) {
            // Position keys come from their own sequence. A key of 0 means none was drawn, and
            // nothing is inserted.
            p.kassLeistId = fncSeqNextVal(ctx, QStringLiteral("KASSLEISTID"));
            if (p.kassLeistId == 0)
                return FundPositionSaveResult{};
            // Only a new position takes its fund from kassId. For an existing position the
            // argument is not used, since positionDetailOf leaves the fund at 0.
            p.kassId = kassId;
            funds.insertPosition(p);
            return FundPositionSaveResult{.ok = true, .kassLeistId = p.kassLeistId};
        }
        p.kassLeistId = kassLeistId;
        FundPositionDetail before = positionDetailOf(loaded.fields);
        // Both before and p carry the key, so the store's comparison and version check address the
        // same row.
        before.kassLeistId = kassLeistId;
        const VersionedSave saved = funds.savePositionChanges(before, p, loaded.rowVersion);
        FundPositionSaveResult result{.ok = saved.outcome == SaveOutcome::Saved, .kassLeistId = kassLeistId};
        result.outcome = saved.outcome;
        result.rowVersion = saved.rowVersion;
        if (!result.ok)
            result.reload = askReloadAfterConflict(ctx.db(), ctx.prompter(), QStringLiteral("Die Kassenposition"),
                                                   QStringLiteral("OPX_STKASSPOS"), kassLeistId, saved.outcome);
        return result;
    });
}

bool fncKassPosDel(AppContext& ctx, int kassLeistId)
{
    // A No returns false before the guard, with the database untouched.
    if (!ctx.prompter().yesNo(kChoice, QStringLiteral("Soll dieser Eintrag wirklich entfernt werden?")))
        return false;
    return guarded(ctx.errlog(), QStringLiteral("frmStKassPosList/sfDel"), false, [&] {
        FundStore(ctx.db()).removePosition(kassLeistId);
        return true;
    });
}

std::vector<FundPositionDetail> fncKassPosRows(AppContext& ctx, int kassId)
{
    // The positions of the one fund, or an empty list after a reported error.
    return guarded(ctx.errlog(), QStringLiteral("frmStKassPosList/fncReq"), std::vector<FundPositionDetail>(),
                   [&] { return FundStore(ctx.db()).positionRows(kassId); });
}

}  // namespace opx
