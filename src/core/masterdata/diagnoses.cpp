#include "core/masterdata/diagnoses.h"

#include "core/claims/positions.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/data/keys.h"
#include "core/store/diagnosisstore.h"

namespace opx {

std::vector<Diagnosis> fncDiagRows(AppContext& ctx)
{
    return guarded(ctx.errlog(), QStringLiteral("frmStDiagList/fncReq"), std::vector<Diagnosis>(),
                   [&] { return DiagnosisStore(ctx.db()).byText(); });
}

std::optional<DiagnosisForm> fncDiagLoad(AppContext& ctx, int diagId)
{
    return guarded(ctx.errlog(), QStringLiteral("frmStDiagDet/fncReq"), std::optional<DiagnosisForm>(),
                   [&]() -> std::optional<DiagnosisForm> {
                       const std::optional<Diagnosis> d = DiagnosisStore(ctx.db()).find(diagId);
                       if (!d)
                           return std::nullopt;
                       return DiagnosisForm{d->bez, QString::number(d->flgNr)};
                   });
}

int fncDiagSave(AppContext& ctx, int diagId, const DiagnosisForm& form)
{
    return guarded(ctx.errlog(), QStringLiteral("frmStDiagDet/fncSave"), 0, [&] {
        Diagnosis d{diagId, form.bez, leadingNumber(form.flgNr)};
        if (d.diagId == 0) {
            d.diagId = fncSeqNextVal(ctx, QStringLiteral("DIAGID"));
            if (d.diagId == 0)
                return 0;
        }
        DiagnosisStore(ctx.db()).save(d);
        return d.diagId;
    });
}

bool fncDiagDel(AppContext& ctx, int diagId)
{
    if (!ctx.prompter().yesNo(QStringLiteral("Ihre Wahl ..."),
                              QStringLiteral("Soll dieser Eintrag wirklich entfernt werden?")))
        return false;
    return guarded(ctx.errlog(), QStringLiteral("frmStDiagList/sfDel"), false, [&] {
        DiagnosisStore(ctx.db()).remove(diagId);
        return true;
    });
}

}  // namespace opx
