/*
 * Removes one workstation's local parameter row. It refuses global rows and parameter 200, then
 * asks; the delete runs under guarded, which reports a failure under frmStPar/sfDel and yields
 * false.
 */
#include "core/masterdata/parameters.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/data/params.h"

namespace opx {

bool fncParRemoveLocal(AppContext& ctx, int workstation, int number)
{
    const QString title = QStringLiteral("OPX Einstellungen");
    if (workstation == 0) {
        ctx.prompter().information(title, QStringLiteral("Globale Parameter können nicht entfernt werden!"));
        return false;
    }
    // Parameter 200 is refused even as a local row, before the question is asked.
    if (number == 200) {
        ctx.prompter().information(title, QStringLiteral("Dieser Parameter kann nicht entfernt werden!"));
        return false;
    }
    if (!ctx.prompter().yesNo(title, QStringLiteral("Soll dieser Parameter wirklich entfernt werden?")))
        return false;
    return guarded(ctx.errlog(), QStringLiteral("frmStPar/sfDel"), false, [&] {
        deleteParameterRow(ctx.db(), workstation, number);
        return true;
    });
}

}  // namespace opx
