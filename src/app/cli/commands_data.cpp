// Commands on the database: init, param, backup, restore and the change history.
#include "cli.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/data/backup.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/data/upgrade.h"
#include "core/store/historystore.h"
#include "core/store/records.h"

#include <QDir>
#include <QSqlQuery>

#include <algorithm>
#include <iterator>

namespace opx::cli {

namespace {

// Opens the program's database; errors are reported as the program reports them.
bool openDb(Env& env, bool create, const QString& source, bool* created = nullptr)
{
    // created, when given, is set only once opening succeeds and tells whether the database was
    // newly made. The parameters are loaded right after opening in either case.
    try {
        const bool made = openProgramDatabase(env.ctx, create);
        if (created)
            *created = made;
        env.ctx.params().load(env.ctx.db());
        return true;
    } catch (const std::exception& e) {
        env.ctx.errlog().report(source, e);
        return false;
    }
}

// number is written even when parsing fails, since toInt then gives 0. Callers only use it after a
// true result.
bool parseNumber(const QString& text, int* number)
{
    bool ok = false;
    *number = text.toInt(&ok);
    return ok;
}

int init(Env& env, const QStringList& args)
{
    if (!args.isEmpty())
        return kUsage;
    bool created = false;
    if (!openDb(env, true, QStringLiteral("opx-cli/init"), &created))
        return kFailed;
    // The value of parameter 101 is compared with kSchemaVersionWanted and printed as the
    // database's version.
    const int found = env.ctx.params().getInt(101);
    if (created)
        env.err << "Datenbank angelegt: " << env.ctx.db().target().display() << Qt::endl;
    if (found < kSchemaVersionWanted) {
        // As at the program's start: a backup is offered before an existing
        // database is changed, and a failed one leaves it as it was.
        if (!created &&
            !offerBackup(env.ctx, QStringLiteral("dem Update der Datenbank"), QStringLiteral("opx-cli/init")))
            return kFailed;
        // fncDBM moves the database from the found version to the wanted one. Each progress text
        // is echoed to stderr with an "INFO: " prefix.
        const bool ok = fncDBM(env.ctx, env.ctx.db(), found, kSchemaVersionWanted,
                               [&](const QString& text) { env.err << "INFO: " << text << Qt::endl; });
        // The folders of a new database are cleared only when it was just created and the upgrade
        // succeeded.
        if (ok && created)
            clearNewDatabaseFolders(env.ctx.db());
        // The parameters are reloaded after fncDBM, so the version printed next is the one stored
        // after the upgrade, also when it failed.
        env.ctx.params().load(env.ctx.db());
        if (!ok) {
            env.out << env.ctx.params().getInt(101) << Qt::endl;
            return kFailed;
        }
    }
    // A database that is already current prints its version without any change being made.
    env.out << env.ctx.params().getInt(101) << Qt::endl;
    return kOk;
}

bool globalRowExists(Env& env, int number)
{
    return globalParameterExists(env.ctx.db(), number);
}

// list takes no further argument, get takes one number, and set takes a number and a value. The
// number must parse before the database is opened.
int param(Env& env, const QStringList& args)
{
    if (args.isEmpty())
        return kUsage;
    const QString verb = args.first();
    int number = 0;
    if (verb == QStringLiteral("list")) {
        if (args.size() != 1)
            return kUsage;
        if (!openDb(env, false, QStringLiteral("opx-cli/param")))
            return kFailed;
        for (const ParameterRow& row : globalParameters(env.ctx.db()))
            env.out << row.parNr << '\t' << row.wert << '\t' << row.bez << '\n';
        return kOk;
    }
    if (verb == QStringLiteral("get")) {
        if (args.size() != 2 || !parseNumber(args.at(1), &number))
            return kUsage;
    } else if (verb == QStringLiteral("set")) {
        if (args.size() != 3 || !parseNumber(args.at(1), &number))
            return kUsage;
    } else {
        return kUsage;
    }
    if (!openDb(env, false, QStringLiteral("opx-cli/param")))
        return kFailed;
    // Only numbers that have a global row can be read or set; any other number gets a notice and
    // kFailed.
    if (!globalRowExists(env, number)) {
        env.err << "Hinweis: Der Parameter " << number << " ist nicht vorhanden." << Qt::endl;
        return kFailed;
    }
    if (verb == QStringLiteral("get")) {
        env.out << env.ctx.params().get(number) << Qt::endl;
        return kOk;
    }
    // Setting goes through fncParSet, whose result decides the exit code.
    return fncParSet(env.ctx, number, args.at(2)) ? kOk : kFailed;
}

int backup(Env& env, const QStringList& args)
{
    if (args.size() > 1)
        return kUsage;
    // Without an argument, args.value(0) hands backupDatabase an empty path. An empty return means
    // nothing was written.
    const QString written = backupDatabase(env.ctx, args.value(0), QStringLiteral("opx-cli/backup"));
    if (written.isEmpty())
        return kFailed;
    env.out << QDir::toNativeSeparators(written) << Qt::endl;
    return kOk;
}

int restore(Env& env, const QStringList& args)
{
    if (args.size() != 1)
        return kUsage;
    return restoreDatabase(env.ctx, args.first(), QStringLiteral("opx-cli/restore")) ? kOk : kFailed;
}

int history(Env& env, const QStringList& args)
{
    // Maps the first argument's word to the history's subject. Matching is exact, so "Claim" is
    // not accepted.
    static const std::pair<const char*, HistoryStore::Subject> subjects[] = {
        {"claim", HistoryStore::Subject::Claim},
        {"patient", HistoryStore::Subject::Patient},
        {"fund", HistoryStore::Subject::Fund},
    };
    if (args.size() != 2)
        return kUsage;
    const auto subject = std::find_if(std::begin(subjects), std::end(subjects),
                                      [&](const auto& s) { return args.at(0) == QLatin1String(s.first); });
    int key = 0;
    // An unknown word or a key that is not a number is a usage error, caught before the database
    // is opened.
    if (subject == std::end(subjects) || !parseNumber(args.at(1), &key))
        return kUsage;
    const QString source = QStringLiteral("opx-cli/history");
    if (!openDb(env, false, source))
        return kFailed;
    // guarded is given false for the failure case, so a failure while reading turns into kFailed.
    // Rows are printed one per line, with their shown fields separated by tabs.
    const bool shown = guarded(env.ctx.errlog(), source, false, [&] {
        for (const HistoryRow& r : HistoryStore(env.ctx.db()).of(subject->second, key))
            env.out << HistoryStore::shownFields(r).join(QLatin1Char('\t')) << '\n';
        return true;
    });
    return shown ? kOk : kFailed;
}

}  // namespace

// In each summary, the lines after the first continue under the first line in the help.
const std::vector<Command>& dataCommands()
{
    static const std::vector<Command> all = {
        {QStringLiteral("init"), QString(),
         QStringLiteral("legt die Datenbank an bzw. aktualisiert sie und zeigt ihre Version; vor dem Update\n"
                        "einer bestehenden Datenbank wird eine Datensicherung angeboten (--yes legt sie an)"),
         init},
        {QStringLiteral("param"), QStringLiteral("get N | set N WERT | list"),
         QStringLiteral("liest oder setzt einen Parameter, listet alle"), param},
        {QStringLiteral("backup"), QStringLiteral("[DATEI]"),
         QStringLiteral("sichert die Datenbank in DATEI, ohne Angabe in eine neue datierte Datei im Ordner\n"
                        "Datensicherung des Programmordners; zeigt die geschriebene Datei"),
         backup},
        {QStringLiteral("restore"), QStringLiteral("DATEI"),
         QStringLiteral("spielt eine Datensicherung zurück (nach Rückfrage, --yes bestätigt); eine beschädigte\n"
                        "Datei oder eine Sicherung anderer Datenbankversion wird abgelehnt"),
         restore},
        {QStringLiteral("history"), QStringLiteral("claim|patient|fund N"),
         QStringLiteral("zeigt den Verlauf eines Scheins, Patienten oder einer Kasse, das Älteste zuerst: je\n"
                        "Änderung Zeitpunkt, Arbeitsplatz, Aktion, Feld, alter und neuer Wert, durch\n"
                        "Tabulatoren getrennt"),
         history},
    };
    return all;
}

}  // namespace opx::cli
