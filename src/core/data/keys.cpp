#include "core/data/keys.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/data/database.h"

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

void fncSeqSet(Database& db, const QString& code, int maxKey)
{
    db.execute(QStringLiteral("INSERT INTO OPX_STSEQ (CODE, MAXKEY) VALUES (?, ?) "
                              "ON CONFLICT (CODE) DO UPDATE SET MAXKEY = excluded.MAXKEY"),
               {code, maxKey});
}

}  // namespace opx
