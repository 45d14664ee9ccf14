// Stored printouts.
#include "cli.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/print/document.h"
#include "core/print/viewer.h"

#include <QFileInfo>

#include <optional>

namespace opx::cli {

namespace {

// Renders a stored printout (".vs") to a PDF file. A bare name (no folder in
// it) that names nothing in the current folder is one of the print folder. The
// output never replaces the printout it is made from.
int pdf(Env& env, const QStringList& args)
{
    if (args.size() != 2)
        return kUsage;
    const QString& name = args.at(0);
    const QString& output = args.at(1);
    const bool asGiven = name.contains(QLatin1Char('/')) || QFileInfo::exists(name);
    const QString input = QFileInfo(asGiven ? name : print::storedPrintoutPath(env.ctx, name)).canonicalFilePath();
    if (!input.isEmpty() && input == QFileInfo(output).canonicalFilePath()) {
        env.ctx.prompter().warning(QStringLiteral("Hinweis"),
                                   QStringLiteral("Die Ausgabedatei '") + output +
                                       QStringLiteral("' ist der gelesene Ausdruck selbst und wird nicht "
                                                      "überschrieben; bitte eine andere Ausgabedatei angeben."));
        return kFailed;
    }
    try {
        std::optional<print::Document> doc;
        if (asGiven)
            doc = print::Document::load(name);
        else
            doc = print::loadStoredPrintout(env.ctx, name);  // warns when it is not there
        if (!doc)
            return kFailed;
        doc->writePdf(args.at(1));
    } catch (const OpxError& e) {
        env.ctx.prompter().warning(QStringLiteral("Hinweis"), e.text());
        return kFailed;
    }
    return kOk;
}

}  // namespace

const std::vector<Command>& printCommands()
{
    static const std::vector<Command> all = {
        {QStringLiteral("pdf"), QStringLiteral("DATEI.vs AUSGABE.pdf"),
         QStringLiteral("schreibt einen gespeicherten Ausdruck als PDF-Datei;\n"
                        "DATEI ohne Ordnerangabe, die im aktuellen Ordner fehlt,\n"
                        "kommt aus dem Druckordner (Programmordner/vs)"),
         pdf},
    };
    return all;
}

}  // namespace opx::cli
