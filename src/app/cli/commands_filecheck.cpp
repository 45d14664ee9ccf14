// The check of a billing file by reading it back.
#include "cli.h"

#include "common/context.h"
#include "responses/filecheck.h"

namespace opx::cli {

namespace {

// Prints every record of the file field by field; the file is only read.
int check(Env& env, const QStringList& args)
{
    if (args.size() != 1)
        return kUsage;
    const FileCheckResult result = fncDHHRead(env.ctx, args.first());
    if (result.status != FileCheckStatus::Read)
        return kFailed;
    env.out << fileCheckText(result.blocks);
    env.out.flush();
    return kOk;
}

}  // namespace

const std::vector<Command>& fileCheckCommands()
{
    static const std::vector<Command> all = {
        {QStringLiteral("check"), QStringLiteral("DATEI"),
         QStringLiteral("zeigt die Sätze einer Abrechnungsdatei Feld für Feld"), check},
    };
    return all;
}

}  // namespace opx::cli
