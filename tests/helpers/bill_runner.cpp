// Runs a real billing of one fund's ready claims, as opx-cli bill does, and
// stops at a step of it: bill_runner HOME DATABASE-URL TODAY KASSID PERIOD YEAR
// STEP (an empty URL means SQLite; TODAY as dd.MM.yyyy; STEP one of reserved,
// aside, committed, or none). At the step it prints the step's name on a line
// of its own and waits until its standard input closes, or it is killed. At
// the end it prints the billing's number (0 for none) and exits 0 when it
// billed, 1 when not.
#include "core/billing/billingrun.h"
#include "core/billing/selection.h"
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <cstdlib>
#include <utility>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 8)
        return 2;
    const QString home = QString::fromLocal8Bit(argv[1]);
    const QDate today = QDate::fromString(QString::fromLocal8Bit(argv[3]), QStringLiteral("dd.MM.yyyy"));
    const QString stopAt = QString::fromLocal8Bit(argv[7]);
    const std::pair<const char*, opx::BillingStep> steps[] = {{"reserved", opx::BillingStep::NumberReserved},
                                                              {"aside", opx::BillingStep::FileAside},
                                                              {"committed", opx::BillingStep::Committed}};
    opx::CliPrompter prompter(std::nullopt);
    opx::FixedClock clock(QDateTime(today, QTime(9, 15)));
    opx::AppContext ctx(home, home, prompter, clock,
                        std::make_unique<QSettings>(home + "/runner.ini", QSettings::IniFormat));
    ctx.setDatabaseUrl(QString::fromLocal8Bit(argv[2]));
    opx::BillingRunInput in;
    try {
        opx::openProgramDatabase(ctx, false);
        ctx.params().load(ctx.db());
        in.kassId = std::atoi(argv[4]);
        in.period = std::atoi(argv[5]);
        in.twoDigitYear = std::atoi(argv[6]);
        const std::optional<QDate> end = opx::fncYMDbyABZR(ctx, in.period, in.twoDigitYear);
        if (!end)
            return 2;
        in.claims = opx::readyClaims(ctx, *end, in.kassId, 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    in.mode = opx::BillingMode::Real;
    in.erdat = today;
    in.reached = [&](opx::BillingStep step) {
        for (const auto& [name, named] : steps)
            if (named == step && stopAt == QLatin1String(name)) {
                std::printf("%s\n", name);
                std::fflush(stdout);
                while (std::fgetc(stdin) != EOF) {
                }
            }
    };
    const opx::BillingRunResult r = opx::fncAbr(ctx, in);
    std::printf("%d\n", r.kassabrId);
    return r.kassabrId > 0 ? 0 : 1;
}
