// Commands on fund response files.
#include "cli.h"

#include "common/context.h"
#include "responses/responses.h"

namespace opx::cli {

namespace {

int responses(Env& env, const QStringList& args)
{
    if (args.size() != 1)
        return kUsage;
    const HRReadResult read = fncHRRead(env.ctx, args.first());
    if (read.status == HRReadStatus::NotFound)
        return kFailed;
    // Every line of the report ends with its line break.
    env.out << read.report.plainText();
    env.out.flush();
    return read.status == HRReadStatus::Read ? kOk : kFailed;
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
