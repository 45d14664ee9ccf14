/*
 * Loads, saves and clears the EU insurance card of a patient through PatientStore. Each store call
 * is wrapped in guarded under the window's source name, so an error yields the given fallback. The
 * save checks the state code first and the insurance number second, warning and returning false at
 * the first one missing, so the store is only reached with both present.
 */
#include "core/patients/ekvk.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"

namespace opx {

std::optional<PatientStore::EuCard> fncEKVKLoad(AppContext& ctx, int pid)
{
    using Card = std::optional<PatientStore::EuCard>;
    return guarded(ctx.errlog(), QStringLiteral("frmEKVK/fncReq"), Card(),
                   [&] { return PatientStore(ctx.db()).euCard(pid); });
}

bool fncEKVKSave(AppContext& ctx, int pid, const PatientStore::EuCard& card)
{
    const QString title = QStringLiteral("Eingabeprüfung");
    // Empty and "00" both mean no state was chosen.
    if (card.estaat.isEmpty() || card.estaat == QStringLiteral("00")) {
        ctx.prompter().message(MsgIcon::Warning, title, QStringLiteral("Staatencode erforderlich!"));
        return false;
    }
    if (card.evsnr.isEmpty()) {
        ctx.prompter().message(MsgIcon::Warning, title, QStringLiteral("EWR-Versicherungsnummer erforderlich!"));
        return false;
    }
    return guarded(ctx.errlog(), QStringLiteral("frmEKVK/fncSave"), false,
                   [&] { return PatientStore(ctx.db()).setEuCard(pid, card); });
}

bool fncEKVKDel(AppContext& ctx, int pid)
{
    if (!ctx.prompter().yesNo(QStringLiteral("Ihre Wahl ..."),
                              QStringLiteral("Soll die Versichertenkarte entfernt werden?")))
        return false;
    return guarded(ctx.errlog(), QStringLiteral("frmEKVK/sfDel_Click"), false, [&] {
        PatientStore(ctx.db()).clearEuCard(pid);
        return true;
    });
}

}  // namespace opx
