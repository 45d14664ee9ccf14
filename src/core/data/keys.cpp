#include "keys.h"

#include "common/context.h"
#include "common/error.h"
#include "database.h"

namespace opx {

int fncSeqNextVal(AppContext& ctx, const QString& code)
{
    return guarded(ctx.errlog(), QStringLiteral("ModOPX/fncSeqNextVal"), 0, [&] {
        const QVariant key =
            ctx.db().scalar(QStringLiteral("INSERT INTO OPX_STSEQ (CODE, MAXKEY) VALUES (?, 1000) "
                                           "ON CONFLICT (CODE) DO UPDATE SET MAXKEY = OPX_STSEQ.MAXKEY + 1 "
                                           "RETURNING MAXKEY"),
                            {code});
        if (key.isNull())
            throw OpxError(3000, QStringLiteral("Datenbankfehler: kein Schlüssel für ") + code);
        return key.toInt();
    });
}

}  // namespace opx
