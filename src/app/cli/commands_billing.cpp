// Commands of the billing.
#include "cli.h"

#include "core/billing/billingrun.h"
#include "core/billing/printouts.h"
#include "core/billing/selection.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"

#include <QSqlQuery>

namespace opx::cli {

namespace {

// Reads "--name value" pairs; false on anything else.
bool readOptions(const QStringList& args, std::map<QString, QString>& out)
{
    // Steps through the arguments two at a time. Every even position must be "--name" followed by
    // a value, so an odd count fails, and a repeated name keeps its last value. For example,
    // "--year 24 --period 3" gives {period: 3, year: 24}.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        if (!args.at(i).startsWith(QStringLiteral("--")) || i + 1 >= args.size())
            return false;
        out[args.at(i).mid(2)] = args.at(i + 1);
    }
    return true;
}

int ready(Env& env, const QStringList& args)
{
    std::map<QString, QString> o;
    // Exactly period and year are required; the size check refuses any additional name.
    if (!readOptions(args, o) || o.size() != 2 || !o.count(QStringLiteral("period")) ||
        !o.count(QStringLiteral("year")))
        return kUsage;
    bool okP = false, okY = false;
    const int period = o[QStringLiteral("period")].toInt(&okP);
    const int year = o[QStringLiteral("year")].toInt(&okY);
    // The year is two-digit, 0 to 99. The period's range is not checked here; an unknown period
    // shows up below as a missing end date.
    if (!okP || !okY || year < 0 || year > 99)
        return kUsage;
    return guarded(env.ctx.errlog(), QStringLiteral("opx-cli/ready"), kFailed, [&] {
        openProgramDatabase(env.ctx, false);
        // The end date derived from period and year is the date the ready funds are listed
        // against.
        const std::optional<QDate> end = fncYMDbyABZR(env.ctx, period, year);
        if (!end) {
            env.err << "Hinweis: Den Abrechnungszeitraum " << period << " gibt es nicht." << Qt::endl;
            return kFailed;
        }
        for (const ReadyFund& f : readyFunds(env.ctx, *end))
            env.out << f.kassId << '\t' << f.grp << '\t' << f.kassKBez << '\t' << f.count << '\n';
        return kOk;
    });
}

// bill --fund KASSID [--grp G] --period P --year JJ [--created TT.MM.JJJJ] [--test]
int bill(Env& env, const QStringList& args)
{
    std::map<QString, QString> o;
    bool test = false;
    QStringList pairs;
    // --test is a flag without a value, so it is taken out first. Everything else must form
    // name/value pairs.
    for (const QString& a : args) {
        if (a == QStringLiteral("--test"))
            test = true;
        else
            pairs << a;
    }
    if (!readOptions(pairs, o) || !o.count(QStringLiteral("fund")) || !o.count(QStringLiteral("period")) ||
        !o.count(QStringLiteral("year")))
        return kUsage;
    // Only fund, grp, period, year and created are accepted; any other option name is a usage
    // error.
    for (const auto& [name, value] : o)
        if (name != QStringLiteral("fund") && name != QStringLiteral("grp") && name != QStringLiteral("period") &&
            name != QStringLiteral("year") && name != QStringLiteral("created"))
            return kUsage;
    // okG starts as true, so an absent --grp counts as valid and leaves grp at 0.
    bool okF = false, okG = true, okP = false, okY = false;
    const int kassId = o[QStringLiteral("fund")].toInt(&okF);
    const int grp = o.count(QStringLiteral("grp")) ? o[QStringLiteral("grp")].toInt(&okG) : 0;
    const int period = o[QStringLiteral("period")].toInt(&okP);
    const int year = o[QStringLiteral("year")].toInt(&okY);
    QDate created;
    if (o.count(QStringLiteral("created"))) {
        // created must be a real date in dd.MM.yyyy. For example, 05.12.2024 passes, while
        // 31.02.2024 gives an invalid date and a usage error.
        created = QDate::fromString(o[QStringLiteral("created")], QStringLiteral("dd.MM.yyyy"));
        if (!created.isValid())
            return kUsage;
    }
    // All numbers must parse and the year must be two-digit before the database is touched.
    if (!okF || !okG || !okP || !okY || year < 0 || year > 99)
        return kUsage;
    return guarded(env.ctx.errlog(), QStringLiteral("opx-cli/bill"), kFailed, [&] {
        openProgramDatabase(env.ctx, false);
        env.ctx.params().load(env.ctx.db());
        const std::optional<QDate> end = fncYMDbyABZR(env.ctx, period, year);
        if (!end) {
            env.err << "Hinweis: Den Abrechnungszeitraum " << period << " gibt es nicht." << Qt::endl;
            return kFailed;
        }
        // The fund id is checked after the period, so an unknown period is reported before a
        // missing fund.
        if (kassId <= 0) {
            env.err << "Hinweis: Keine Kasse gewählt!" << Qt::endl;
            return kFailed;
        }
        BillingRunInput in;
        in.kassId = kassId;
        // These are the claims readyClaims returns for this fund, group and end date.
        in.claims = readyClaims(env.ctx, *end, kassId, grp);
        in.mode = test ? BillingMode::Test : BillingMode::Real;
        in.period = period;
        in.twoDigitYear = year;
        // The period's name is looked up in SV_ABZR by its number.
        in.periodName =
            env.ctx.db().scalar(QStringLiteral("SELECT BEZ FROM SV_ABZR WHERE ABZR = ?"), {period}).toString();
        // Without --created, the creation date is the clock's today.
        in.erdat = created.isValid() ? created : env.ctx.clock().today();
        StoredBillingPrintouts printouts(env.ctx);
        const BillingRunResult r = fncAbr(env.ctx, in, &printouts);
        // Error rows are printed before the protocol, one tab-separated line each: kind, claim id
        // and text.
        for (const BillingErrorRow& e : r.errors)
            env.out << e.kind << '\t' << e.scheinId << '\t' << e.text << '\n';
        QString protocol = r.protocol.plainText();
        // The protocol's CRLF line ends are turned into LF for the console.
        env.out << protocol.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (r.fileWritten)
            env.out << r.filePath << '\n';
        env.out.flush();
        // A real run succeeds once a billing number above zero was assigned. A test run succeeds
        // only when its file was written and it found no errors. Every other case returns kFailed,
        // and only a real run adds a notice.
        if (!test && r.kassabrId > 0)
            return kOk;
        if (test && r.fileWritten && !r.hasErrors())
            return kOk;
        if (!test)
            env.err << "Hinweis: Es wurde keine Kassenabrechnung erstellt!" << Qt::endl;
        return kFailed;
    });
}

}  // namespace

const std::vector<Command>& billingCommands()
{
    static const std::vector<Command> all = {
        {QStringLiteral("ready"), QStringLiteral("--period P --year JJ"),
         QStringLiteral("listet die Kassen mit abrechenbaren Scheinen (KASSID, GRP, Kurzname, Anzahl)"), ready},
        {QStringLiteral("bill"),
         QStringLiteral("--fund KASSID [--grp G] --period P --year JJ [--created TT.MM.JJJJ] [--test]"),
         QStringLiteral("rechnet die abrechenbaren Scheine einer Kasse ab; mit --test nur Probelauf: er schreibt "
                        "HH<VPNR>-KA<Nr>-Test.dat in den DHH-Ordner und nichts ins Archiv"),
         bill},
    };
    return all;
}

}  // namespace opx::cli
