/*
 * Backs the diagnosis list and detail dialogs, each call opening a DiagnosisStore on the context's
 * database inside guarded, which reports a thrown error under the dialog's source name and returns
 * the given fallback instead. Loading turns a row into the form's texts and hands out the row's
 * version. Saving either draws a new key and inserts, or writes against that version. Deleting
 * asks first.
 */
#include "core/masterdata/diagnoses.h"

#include "core/claims/positions.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/data/keys.h"
#include "core/store/diagnosisstore.h"
#include "core/store/editing.h"

namespace opx {

std::vector<Diagnosis> fncDiagRows(AppContext& ctx)
{
    return guarded(ctx.errlog(), QStringLiteral("frmStDiagList/fncReq"), std::vector<Diagnosis>(),
                   [&] { return DiagnosisStore(ctx.db()).byText(); });
}

std::optional<DiagnosisForm> fncDiagLoad(AppContext& ctx, int diagId, int* rowVersion)
{
    return guarded(ctx.errlog(), QStringLiteral("frmStDiagDet/fncReq"), std::optional<DiagnosisForm>(),
                   [&]() -> std::optional<DiagnosisForm> {
                       const std::optional<Diagnosis> d = DiagnosisStore(ctx.db()).find(diagId);
                       if (!d)
                           return std::nullopt;
                       // The version goes to the caller so that a later save can be checked
                       // against it. A missing row leaves *rowVersion as it was.
                       if (rowVersion)
                           *rowVersion = d->rowVersion;
                       return DiagnosisForm{d->bez, QString::number(d->flgNr)};
                   });
}

DiagnosisSaveResult fncDiagSave(AppContext& ctx, int diagId, const DiagnosisForm& form,
                                const Loaded<DiagnosisForm>& loaded)
{
    return guarded(ctx.errlog(), QStringLiteral("frmStDiagDet/fncSave"), DiagnosisSaveResult{}, [&] {
        DiagnosisStore diagnoses(ctx.db());
        Diagnosis d{diagId, form.bez, leadingNumber(form.flgNr)};
        if (diagId == 0) {
            d.diagId = fncSeqNextVal(ctx, QStringLiteral("DIAGID"));
            // A key of 0 means none was drawn. The default result (ok false, diagId 0) goes back
            // and nothing is inserted.
            if (d.diagId == 0)
                return DiagnosisSaveResult{};
            diagnoses.insert(d);
            return DiagnosisSaveResult{.ok = true, .diagId = d.diagId};
        }
        // The loaded texts pass through the same conversion as the form, so saveChanges compares
        // stored values with stored values: "12a" typed where "12" was loaded gives 12 on both
        // sides.
        const Diagnosis before{diagId, loaded.fields.bez, leadingNumber(loaded.fields.flgNr)};
        const VersionedSave saved = diagnoses.saveChanges(before, d, loaded.rowVersion);
        DiagnosisSaveResult result{.ok = saved.outcome == SaveOutcome::Saved, .diagId = diagId};
        result.outcome = saved.outcome;
        result.rowVersion = saved.rowVersion;
        // On a conflict the user is asked whether to load the diagnosis again, and that answer
        // travels back in reload.
        if (!result.ok)
            result.reload = askReloadAfterConflict(ctx.db(), ctx.prompter(), QStringLiteral("Die Diagnose"),
                                                   QStringLiteral("OPX_STDIAG"), diagId, saved.outcome);
        return result;
    });
}

bool fncDiagDel(AppContext& ctx, int diagId)
{
    // Asked outside guarded, so a No returns false before the database is touched.
    if (!ctx.prompter().yesNo(QStringLiteral("Ihre Wahl ..."),
                              QStringLiteral("Soll dieser Eintrag wirklich entfernt werden?")))
        return false;
    return guarded(ctx.errlog(), QStringLiteral("frmStDiagList/sfDel"), false, [&] {
        DiagnosisStore(ctx.db()).remove(diagId);
        return true;
    });
}

}  // namespace opx
