// Commands on the billing archive.
#include "cli.h"

#include "core/billing/archive.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/store/billingstore.h"
#include "core/store/claimstore.h"

#include <QDir>

namespace opx::cli {

namespace {

// The stored billing of the number in text; std::nullopt after the message.
std::optional<Billing> billingOf(Env& env, const QString& text)
{
    // A text that is not an integer is treated like an unknown billing, so the one notice covers
    // both cases.
    bool ok = false;
    const int number = text.toInt(&ok);
    std::optional<Billing> b;
    if (ok)
        b = BillingStore(env.ctx.db()).archivedBilling(number);
    if (!b)
        env.err << "Hinweis: Die Abrechnung Nr. " << text << " gibt es nicht." << Qt::endl;
    return b;
}

int listArchive(Env& env)
{
    // One tab-separated line per archive entry: number, fund name, period, date as dd.MM.yyyy,
    // number of claims and the gross sum with two decimals, e.g. 1234.50.
    for (const ArchiveEntry& e : archiveEntries(env.ctx)) {
        const Billing& b = e.billing;
        env.out << b.kassAbrId << '\t' << e.fundName << '\t' << billingFilePeriod(env.ctx, b.fileName) << '\t'
                << b.datum.toString(QStringLiteral("dd.MM.yyyy")) << '\t' << e.claims << '\t'
                << QString::number(b.sumBrutto, 'f', 2) << '\n';
    }
    return kOk;
}

int removeOne(Env& env, const QString& number)
{
    const std::optional<Billing> b = billingOf(env, number);
    if (!b)
        return kFailed;
    // The claims are counted before fncAbrDel runs, so that the message can report how many claims
    // belonged to the billing.
    const int claims = ClaimStore(env.ctx.db()).countBilledBy(b->kassAbrId);
    if (!fncAbrDel(env.ctx, b->kassAbrId))
        return kFailed;
    env.out << "Abrechnung " << b->kassAbrId << " entfernt, " << claims << " Scheine wieder offen" << '\n';
    return kOk;
}

// args holds the billing number first and the options after it. --to must be followed by a folder
// and may appear only once; a second --to falls through to a usage error. --envelope may repeat,
// and anything else is a usage error.
int copyOne(Env& env, const QStringList& args)
{
    QString folder;
    bool envelope = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QStringLiteral("--envelope"))
            envelope = true;
        else if (args.at(i) == QStringLiteral("--to") && i + 1 < args.size() && folder.isEmpty())
            folder = args.at(++i);
        else
            return kUsage;
    }
    // Without --to there is no target folder, so the call is a usage error even though the number
    // was given.
    if (folder.isEmpty())
        return kUsage;
    const std::optional<Billing> b = billingOf(env, args.first());
    if (!b)
        return kFailed;
    if (!fncDHHToFolder(env.ctx, b->fileName, folder, envelope))
        return kFailed;
    // Prints the path of the copy: the target folder joined with the billing's file name.
    env.out << QDir(folder).filePath(b->fileName) << '\n';
    return kOk;
}

int eldaOne(Env& env, const QString& number)
{
    const std::optional<Billing> b = billingOf(env, number);
    if (!b)
        return kFailed;
    return fncDHHToELDA(env.ctx, b->fileName) ? kOk : kFailed;
}

int archive(Env& env, const QStringList& args)
{
    if (args.isEmpty())
        return kUsage;
    const QString what = args.first();
    const QStringList rest = args.mid(1);
    // Argument counts are checked before the database is opened: list takes none, remove and elda
    // exactly one, copy at least one. For example, "archive copy 12" passes here and is then
    // refused by copyOne for lacking --to.
    const bool fits = (what == QStringLiteral("list") && rest.isEmpty()) ||
                      ((what == QStringLiteral("remove") || what == QStringLiteral("elda")) && rest.size() == 1) ||
                      (what == QStringLiteral("copy") && !rest.isEmpty());
    if (!fits)
        return kUsage;
    // Opening the database and loading the parameters happen inside the block given to guarded,
    // with kFailed as the value passed for the failure case.
    return guarded(env.ctx.errlog(), QStringLiteral("opx-cli/archive"), kFailed, [&] {
        openProgramDatabase(env.ctx, false);
        env.ctx.params().load(env.ctx.db());
        int code = kFailed;
        // The final else serves elda, the only word left once the fits check has passed.
        if (what == QStringLiteral("list"))
            code = listArchive(env);
        else if (what == QStringLiteral("remove"))
            code = removeOne(env, rest.first());
        else if (what == QStringLiteral("copy"))
            code = copyOne(env, rest);
        else
            code = eldaOne(env, rest.first());
        // Output is flushed inside the block, before the code is returned, whichever branch ran.
        env.out.flush();
        return code;
    });
}

}  // namespace

// A single archive command whose first argument selects the subcommand. Each line of the summary
// after the first describes one subcommand.
const std::vector<Command>& archiveCommands()
{
    static const std::vector<Command> all = {
        {QStringLiteral("archive"), QStringLiteral("UNTERBEFEHL"),
         QStringLiteral("das Abrechnungsarchiv:\n"
                        "list: Nr., Kasse, Zeitraum, Datum, Scheine, Betrag (Tabulatoren)\n"
                        "remove NR: entfernt die Abrechnung, ihre Scheine sind wieder offen\n"
                        "copy NR --to ORDNER [--envelope]: kopiert ihre Datei ohne (mit) ELDA-Rahmen\n"
                        "elda NR: kopiert ihre Datei ins ELDA-Verzeichnis (Parameter 203)"),
         archive},
    };
    return all;
}

}  // namespace opx::cli
