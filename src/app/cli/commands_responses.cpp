// Commands on fund response files.
#include "cli.h"

#include "core/common/context.h"
#include "core/responses/responses.h"

namespace opx::cli {

namespace {

int responses(Env& env, const QStringList& args)
{
    if (args.size() != 1)
        return kUsage;
    // The report is printed as it grows; every line ends with its line break.
    const HRReadStatus status = fncHRRead(env.ctx, args.first(), [&](const QString& text, bool) { env.out << text; });
    env.out.flush();
    return status == HRReadStatus::Read ? kOk : kFailed;
}

}  // namespace

const std::vector<Command>& responseCommands()
{
    static const std::vector<Command> all = {
        {QStringLiteral("responses"), QStringLiteral("DATEI"),
         QStringLiteral("zeigt den Bericht einer Rückmeldedatei der Kasse"), responses},
    };
    return all;
}

}  // namespace opx::cli
