// Stored printouts.
#include "cli.h"

#include "common/context.h"
#include "common/error.h"
#include "common/prompter.h"
#include "print/document.h"

namespace opx::cli {

namespace {

// Renders a stored printout (".vs") to a PDF file.
int pdf(Env& env, const QStringList& args)
{
    if (args.size() != 2)
        return kUsage;
    try {
        const print::Document doc = print::Document::load(args.at(0));
        doc.writePdf(args.at(1));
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
         QStringLiteral("schreibt einen gespeicherten Ausdruck als PDF-Datei"), pdf},
    };
    return all;
}

}  // namespace opx::cli
