// Draws keys from a sequence of a program folder's database and prints one per
// line: seq_drawer HOME DATABASE-URL CODE COUNT (an empty URL means SQLite).
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/keys.h"
#include "core/data/opendb.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return 2;
    opx::CliPrompter prompter(std::nullopt);
    opx::SystemClock clock;
    opx::AppContext ctx(
        QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[1]), prompter, clock,
        std::make_unique<QSettings>(QString::fromLocal8Bit(argv[1]) + "/seq.ini", QSettings::IniFormat));
    ctx.setDatabaseUrl(QString::fromLocal8Bit(argv[2]));
    try {
        opx::openProgramDatabase(ctx, false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const QString code = QString::fromLocal8Bit(argv[3]);
    const int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
        const int key = opx::fncSeqNextVal(ctx, code);
        if (key == 0)
            return 1;
        std::printf("%d\n", key);
    }
    return 0;
}
