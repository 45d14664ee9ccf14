/*
 * Opens a file the program only shows and says why when it can't: openInFile does the checks, and
 * the switch picks for each problem whether a "Hinweis" box or the error log hears of it.
 */
#include "core/responses/shownfile.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"

#include <QFile>

namespace opx {

InFile openShownFile(AppContext& ctx, const QString& path, qint64 maxBytes, const QString& source)
{
    InFile in = openInFile(path, maxBytes);
    switch (in.problem) {
        case InFileProblem::None:
            break;
        case InFileProblem::Missing:
            ctx.prompter().warning(QStringLiteral("Hinweis"),
                                   QStringLiteral("Datei ") + path + QStringLiteral(" nicht gefunden!"));
            break;
        case InFileProblem::NotReadable:
            ctx.errlog().report(source, OpxError(err::PermissionDenied, in.message));
            break;
        case InFileProblem::NotRegular:
        case InFileProblem::Empty:
        case InFileProblem::TooLarge:
            ctx.prompter().warning(QStringLiteral("Hinweis"), in.message);
            break;
    }
    // The InFile comes back even with a problem, so the caller derives its own status from
    // in.problem.
    return in;
}

}  // namespace opx
