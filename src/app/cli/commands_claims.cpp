// Commands on claims: calc.
#include "cli.h"

#include "core/claims/calc.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/store/claimstore.h"

#include <cmath>

namespace opx::cli {

namespace {

// Opens the program's existing database; errors are reported as the program reports them.
bool openDb(Env& env, const QString& source)
{
    // Opening the database and loading the parameters both run inside the try. A throw from either
    // is reported under source, and the function returns false.
    try {
        openProgramDatabase(env.ctx, false);
        env.ctx.params().load(env.ctx.db());
        return true;
    } catch (const std::exception& e) {
        env.ctx.errlog().report(source, e);
        return false;
    }
}

// Recalculates a stored claim as the billing run does and prints the amounts;
// nothing is written.
int calc(Env& env, const QStringList& args)
{
    // Takes exactly one argument, the claim number, which must parse as an int.
    if (args.size() != 1)
        return kUsage;
    bool ok = false;
    const int scheinId = args.first().toInt(&ok);
    if (!ok)
        return kUsage;
    const QString source = QStringLiteral("opx-cli/calc");
    if (!openDb(env, source))
        return kFailed;

    ScheinCalcInput in;
    // Reading the stored rule can throw; such an error is reported the same way as one raised
    // while opening.
    try {
        const std::optional<StoredScheinRule> rule = ClaimStore(env.ctx.db()).storedRule(scheinId);
        // An unknown claim gets a notice on stderr rather than an error report.
        if (!rule) {
            env.err << "Hinweis: Der Schein " << scheinId << " ist nicht vorhanden." << Qt::endl;
            return kFailed;
        }
        in = scheinCalcInputOf(scheinId, *rule);
    } catch (const std::exception& e) {
        env.ctx.errlog().report(source, e);
        return kFailed;
    }

    // fncScheinCalc runs outside the try. A result whose ok is false prints no amounts and returns
    // kFailed.
    const ScheinCalcResult r = fncScheinCalc(env.ctx, in);
    if (!r.ok)
        return kFailed;
    // Each amount is printed under its column name with two decimals, e.g. "TARIFNETTO", a tab,
    // then "12.50". The MELDUNG line comes last.
    const std::pair<const char*, double> rows[] = {
        {"TARIFNETTO", r.tarifNetto},
        {"TARIFBRUTTO", r.tarifBrutto},
        {"KANETTO", r.kaNetto},
        {"KABRUTTO", r.kaBrutto},
        {"SBNETTO", r.sbNetto},
        {"SBBRUTTO", r.sbBrutto},
        {"BHG", r.bhg},
        {"KAMAXBRUTTO", r.kaMaxBrutto},
    };
    for (const auto& [column, amount] : rows)
        env.out << column << '\t' << QString::number(amount, 'f', 2) << '\n';
    env.out << "MELDUNG\t" << r.meldung << '\n';
    env.out.flush();
    return kOk;
}

}  // namespace

const std::vector<Command>& claimCommands()
{
    static const std::vector<Command> all = {
        {QStringLiteral("calc"), QStringLiteral("SCHEINID"),
         QStringLiteral("berechnet die Beträge eines Scheins wie die Abrechnung, ohne zu speichern"), calc},
    };
    return all;
}

}  // namespace opx::cli
