// Another workstation for tests: runs statements on a program folder's
// database through the program's own connection (history and row versions
// included) and prints the rows changed by each.
//   sql_runner HOME DATABASE-URL ACTOR SQL [VALUE ...]
// An empty URL means SQLite; an empty ACTOR keeps the default user@host.
// Values are bound in order; "NULL" binds a null.
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/database.h"
#include "core/data/opendb.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString home = QString::fromLocal8Bit(argv[1]);
    opx::CliPrompter prompter(std::nullopt);
    opx::SystemClock clock;
    opx::AppContext ctx(home, home, prompter, clock,
                        std::make_unique<QSettings>(home + "/sql_runner.ini", QSettings::IniFormat));
    ctx.setDatabaseUrl(QString::fromLocal8Bit(argv[2]));
    try {
        opx::openProgramDatabase(ctx, false);
        const QString actor = QString::fromLocal8Bit(argv[3]);
        if (!actor.isEmpty())
            ctx.db().setActor(actor);
        QVariantList values;
        for (int i = 5; i < argc; ++i) {
            const QString v = QString::fromLocal8Bit(argv[i]);
            values << (v == QStringLiteral("NULL") ? QVariant() : QVariant(v));
        }
        std::printf("%d\n", ctx.db().execute(QString::fromLocal8Bit(argv[4]), values));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
