/*
 * Holds the administration actions: the password test against the stored setting, and the reset of
 * the movement data, which offers a backup first and then empties the stores and resets the
 * sequences in one transaction.
 */
#include "core/shell/admin.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/common/settingkeys.h"
#include "core/data/backup.h"
#include "core/data/database.h"
#include "core/data/keys.h"
#include "core/store/billingstore.h"
#include "core/store/claimstore.h"
#include "core/store/patientstore.h"

namespace opx {

bool adminPasswordMatches(const AppContext& ctx, const QString& typed)
{
    // Refusing an empty text first means an empty stored password can never be matched.
    return !typed.isEmpty() && typed == ctx.setting(setting::AdminPassword);
}

bool fncResetBewegungsdaten(AppContext& ctx)
{
    if (!offerBackup(ctx, QStringLiteral("dem Zurücksetzen der Bewegungsdaten"),
                     QStringLiteral("frmStAdmin/sfReset_Click")))
        return false;
    const bool done = guarded(ctx.errlog(), QStringLiteral("frmStAdmin/sfReset_Click"), false, [&] {
        Database& db = ctx.db();
        HistoryAction action(db, QStringLiteral("Reset Bewegungsdaten"));
        // Every removal and sequence reset runs before tx.commit(), so a throw part way skips the
        // commit; guarded then reports it under the click source and gives false.
        Transaction tx(db);
        BillingStore(db).removeAll();
        ClaimStore claims(db);
        claims.removeAllClaims();
        claims.removeAllPositions();
        PatientStore(db).removeAll();
        fncSeqSet(db, QStringLiteral("KASSABRID"), 1000);
        fncSeqSet(db, QStringLiteral("SCHEINPOSID"), 1000);
        fncSeqSet(db, QStringLiteral("SCHEINID"), 1000);
        tx.commit();
        return true;
    });
    if (done)
        ctx.prompter().information(QStringLiteral("Hinweis"),
                                   QStringLiteral("Die Bewegungsdaten wurden zurückgesetzt!"));
    return done;
}

}  // namespace opx
