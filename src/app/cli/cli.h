#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <map>
#include <vector>

namespace opx {
class AppContext;
}

namespace opx::cli {

// Exit codes of the command-line tool.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

struct Env {
    AppContext& ctx;
    QTextStream& out;  // UTF-8 standard output
    QTextStream& err;  // UTF-8 standard error
};

struct Command {
    QString name;
    QString usage;    // the arguments after the name
    QString summary;  // German help; lines after the first continue under it
    std::function<int(Env&, const QStringList& args)> run;
};

// Every command of the tool, in the order the help lists them.
const std::vector<Command>& commands();
// The commands of one area, gathered by commands().
const std::vector<Command>& dataCommands();
const std::vector<Command>& claimCommands();
const std::vector<Command>& responseCommands();
const std::vector<Command>& fileCheckCommands();
const std::vector<Command>& billingCommands();
const std::vector<Command>& archiveCommands();
const std::vector<Command>& printCommands();
const std::vector<Command>& masterDataCommands();
const std::vector<Command>& syncCommands();

}  // namespace opx::cli
