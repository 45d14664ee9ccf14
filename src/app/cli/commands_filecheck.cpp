// The check of a billing file by reading it back.
#include "cli.h"

#include "core/common/context.h"
#include "core/responses/filecheck.h"

namespace opx::cli {

namespace {

// Prints every record of the file field by field as it is read; the file is
// only read. After a read error the records before it have been printed.
int check(Env& env, const QStringList& args)
{
    if (args.size() != 1)
        return kUsage;
    const FileCheckStatus status =
        fncDHHRead(env.ctx, args.first(), [&](const FileCheckBlock& block) { env.out << fileCheckBlockText(block); });
    env.out.flush();
    return status == FileCheckStatus::Read ? kOk : kFailed;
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
