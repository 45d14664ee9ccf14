// Reserves a billing number as a real billing run does and holds it until its
// standard input closes (then releases it) or it is killed:
// number_holder HOME DATABASE-URL (an empty URL means SQLite). Prints the
// number on a line of its own once it holds it.
#include "core/billing/billingrun.h"
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/opendb.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    opx::CliPrompter prompter(std::nullopt);
    opx::SystemClock clock;
    const QString home = QString::fromLocal8Bit(argv[1]);
    opx::AppContext ctx(home, home, prompter, clock,
                        std::make_unique<QSettings>(home + "/holder.ini", QSettings::IniFormat));
    ctx.setDatabaseUrl(QString::fromLocal8Bit(argv[2]));
    int number = 0;
    try {
        opx::openProgramDatabase(ctx, false);
        number = opx::reserveBillingNumber(ctx.db(), 5, QDate::currentDate());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%d\n", number);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    opx::releaseBillingNumber(ctx.db(), number);
    return 0;
}
