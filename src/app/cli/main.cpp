/*
 * Entry point of the command-line tool: it sets up the Qt application, the German locale and UTF-8
 * streams, parses the common options, then runs the entry of cli::commands() named by the first
 * remaining argument, passing the rest as that command's arguments. Option errors, help, version,
 * a missing command and an unknown command all end the run before the program folder is touched.
 * Each command gets an Env holding the AppContext and both streams. Its return code becomes the
 * exit code, and a kUsage result adds that command's usage line to standard error.
 */
#include "cli.h"

#include "core/common/appstart.h"
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"

#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace opx;

namespace {

void printHelp(QTextStream& out)
{
    // The fixed option text comes first, then one line per registered command, so a newly
    // registered command shows up here without this text changing.
    out << "Aufruf: opx-cli [--home ORDNER] [--database URL] [--today TT.MM.JJJJ] [--yes|--no] BEFEHL ...\n\n"
           "Optionen:\n"
           "  --home ORDNER       Programmordner (sonst OPX_HOME, sonst ~/.local/share/OPX)\n"
           "  --database URL      Datenbank: leer = SQLite opx.mdb im Programmordner,\n"
           "                      postgresql://benutzer@host:port/datenbank = PostgreSQL\n"
           "  --today TT.MM.JJJJ  rechnet mit diesem Tagesdatum\n"
           "  --yes, --no         Antwort auf alle Rückfragen (ohne Angabe: Nein)\n"
           "  --help              diese Hilfe\n"
           "  --version           Programmversion\n\n"
           "Befehle:\n";
    for (const cli::Command& c : cli::commands()) {
        // Name and usage are padded to 22 characters so the summaries line up: "funds" becomes two
        // spaces, "funds", 17 spaces and one more space. A longer call is not cut, so its summary
        // starts further right.
        const QString call = QStringLiteral("  ") +
                             (c.name + (c.usage.isEmpty() ? QString() : QLatin1Char(' ') + c.usage)).leftJustified(22) +
                             QLatin1Char(' ');
        // A summary of several lines continues under its first line.
        const QString continued = QLatin1Char('\n') + QString(call.size(), QLatin1Char(' '));
        out << call << QString(c.summary).replace(QLatin1Char('\n'), continued) << '\n';
    }
    out << "\nMeldungen erscheinen auf der Standardfehlerausgabe als \"TITEL: Text\".\n"
           "Rückgabewert: 0 erfolgreich, 1 abgelehnt oder fehlgeschlagen, 2 falscher Aufruf.\n";
}

}  // namespace

int main(int argc, char** argv)
{
    // Printouts are laid out with the platform's fonts, which need a GUI
    // application; the tool shows no window, so the offscreen platform serves.
    // The other commands run without one.
    std::unique_ptr<QTemporaryDir> runtime;
    std::unique_ptr<QCoreApplication> app;
    // Raw argv is scanned before Qt sees it, because the application type must be fixed before
    // construction. Any argument equal to "bill" or "pdf" picks the GUI application, even when it
    // is the value of an option.
    if (std::any_of(argv + 1, argv + argc,
                    [](const char* a) { return qstrcmp(a, "bill") == 0 || qstrcmp(a, "pdf") == 0; })) {
        // A platform the caller has already set is kept; offscreen is only the default.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The platform wants a private runtime folder and warns on standard
        // error when none is set; a fresh one serves for the run.
        runtime = ensureRuntimeFolder();
        // runtime is declared before app, so it is destroyed after the application object.
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
    // Texts that come from Qt (database driver errors among them) in German too.
    QTranslator qtTexts;
    installQtTranslations(qtTexts);
    QTextStream out(stdout), err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);

    QStringList args = QCoreApplication::arguments();
    // Dropping the program name leaves only real arguments for the option parser.
    args.removeFirst();
    const CommonOptions opts = parseCommonOptions(args);
    if (!opts.error.isEmpty()) {
        err << opts.error << Qt::endl;
        return cli::kUsage;
    }
    if (opts.help) {
        printHelp(out);
        return cli::kOk;
    }
    if (opts.version) {
        out << kProgramTitle << Qt::endl;
        return cli::kOk;
    }
    // With no command, the help goes to standard error and the exit code is kUsage, so standard
    // output stays empty for scripts.
    if (opts.rest.isEmpty()) {
        printHelp(err);
        return cli::kUsage;
    }
    const QString name = opts.rest.first();
    const auto& all = cli::commands();
    const auto cmd = std::find_if(all.begin(), all.end(), [&](const cli::Command& c) { return c.name == name; });
    if (cmd == all.end()) {
        err << "Unbekannter Befehl: " << name << " (opx-cli --help zeigt alle Befehle)" << Qt::endl;
        return cli::kUsage;
    }

    // The program folder is resolved and created only after a known command has been found.
    const QString home = resolveProgramFolder(opts.home);
    try {
        ensureProgramFolder(home);
    } catch (const OpxError& e) {
        err << "Fehler: " << e.text() << Qt::endl;
        return cli::kFailed;
    }
    CliPrompter prompter(opts.answer);
    SystemClock systemClock;
    std::optional<FixedClock> fixedClock;
    if (opts.today)
        fixedClock.emplace(*opts.today);
    // Both clocks are locals declared before ctx, so whichever one is chosen outlives the context
    // that refers to it; --today swaps in the fixed date.
    const Clock& clock = fixedClock ? static_cast<const Clock&>(*fixedClock) : systemClock;
    AppContext ctx(home, resolveRootFolder(), prompter, clock, openUserSettings());
    ctx.setDatabaseUrl(opts.database);
    ctx.setCommandLine(opts.commandLine());

    cli::Env env{ctx, out, err};
    const int rc = cmd->run(env, opts.rest.mid(1));
    // Only a kUsage result repeats the command's call form; kFailed leaves the messages to the
    // command itself.
    if (rc == cli::kUsage)
        err << "Aufruf: opx-cli " << cmd->name << (cmd->usage.isEmpty() ? QString() : QLatin1Char(' ') + cmd->usage)
            << Qt::endl;
    return rc;
}
