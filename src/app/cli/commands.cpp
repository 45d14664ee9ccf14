/*
 * Gathers every command of the tool into one list. The list starts with paths, which prints the
 * program's locations one per line as a label, a tab and the path with native separators. The list
 * is built once, on the first call of commands(), by appending each area's own list in a fixed
 * order, and the help follows that order.
 */
#include "cli.h"

#include "core/common/context.h"

#include <QDir>

namespace opx::cli {

namespace {

int paths(Env& env, const QStringList& args)
{
    // paths takes no arguments; any argument is a usage error.
    if (!args.isEmpty())
        return kUsage;
    const AppContext& c = env.ctx;
    const std::pair<const char*, QString> rows[] = {
        {"Programmordner", c.home()},
        {"Datenbank", c.databasePath()},
        {"Fehlerprotokoll", c.errorLogPath()},
        {"Druckordner", c.printFolder()},
        {"DHH-Ordner", c.billingFolder()},
        {"Laufwerk c:", c.root()},
        {"Einstellungen", c.settings().fileName()},
    };
    for (const auto& [label, value] : rows)
        env.out << label << '\t' << QDir::toNativeSeparators(value) << '\n';
    return kOk;
}

}  // namespace

const std::vector<Command>& commands()
{
    static const std::vector<Command> all = [] {
        std::vector<Command> list = {
            {QStringLiteral("paths"), QString(),
             QStringLiteral("zeigt Programmordner, Datenbank und die übrigen Pfade"), paths},
        };
        // The areas are appended in exactly the order they are listed here.
        for (const auto* area :
             {&dataCommands(), &claimCommands(), &responseCommands(), &fileCheckCommands(), &billingCommands(),
              &archiveCommands(), &printCommands(), &masterDataCommands(), &syncCommands()})
            list.insert(list.end(), area->begin(), area->end());
        return list;
    }();
    return all;
}

}  // namespace opx::cli
