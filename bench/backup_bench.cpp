// A backup of a SQLite database of 100,000 claims of 30,000 patients, and its
// restore: time, and the size of the file against the database's.
#include "benchdata.h"
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/backup.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/upgrade.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Fixture {
    Fixture()
        : prompter(std::nullopt),
          ctx(dir.path(), dir.path(), prompter, clock,
              std::make_unique<QSettings>(dir.filePath("bench.ini"), QSettings::IniFormat))
    {
        opx::bench::fillPracticeDatabase(ctx, {.funds = 20, .patients = 30000, .claims = 100000});
        // The size the file has once its write-ahead log is folded in.
        ctx.db().execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }

    QTemporaryDir dir;
    opx::CliPrompter prompter;
    opx::SystemClock clock;
    opx::AppContext ctx;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The program's connection stays open, as when the backup runs from the menu.
void BM_Backup(benchmark::State& state)
{
    Fixture& f = fixture();
    const opx::DbTarget target = opx::programDbTarget(f.ctx);
    const QString file = f.dir.filePath("backup.sqlite");
    for (auto _ : state)
        opx::writeBackup(target, file);
    state.counters["db_MB"] = QFileInfo(target.sqlitePath).size() / 1e6;
    state.counters["file_MB"] = QFileInfo(file).size() / 1e6;
}

// Check and restore of that backup, with the program's connection closed.
void BM_Restore(benchmark::State& state)
{
    Fixture& f = fixture();
    const opx::DbTarget target = opx::programDbTarget(f.ctx);
    const QString file = f.dir.filePath("restore.sqlite");
    opx::writeBackup(target, file);
    f.ctx.closeDb();
    for (auto _ : state)
        opx::restoreBackup(target, file, opx::kSchemaVersionWanted);
    opx::openProgramDatabase(f.ctx, false);
}

BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
