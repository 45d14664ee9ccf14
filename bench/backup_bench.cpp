// A backup of a database of 100,000 claims of 30,000 patients, and its
// restore: time, and the size of the file against the database's. SQLite
// always; PostgreSQL (pg_dump / pg_restore) as well when OPX_TEST_PG names a
// server.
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

#include <map>
#include <memory>

namespace {

struct Fixture {
    explicit Fixture(opx::Backend backend)
        : prompter(std::nullopt),
          ctx(dir.path(), dir.path(), prompter, clock,
              std::make_unique<QSettings>(dir.filePath("bench.ini"), QSettings::IniFormat))
    {
        if (backend == opx::Backend::PostgreSQL) {
            pg = std::make_unique<opx::bench::ScratchPgDatabase>(ctx, "opx_bbench_");
        }
        opx::bench::fillPracticeDatabase(ctx, {.funds = 20, .patients = 30000, .claims = 100000});
        if (backend == opx::Backend::SQLite) {
            // The size the file has once its write-ahead log is folded in.
            ctx.db().execute("PRAGMA wal_checkpoint(TRUNCATE)");
        } else {
            ctx.db().execute("VACUUM ANALYZE");
        }
    }
    double databaseMegabytes()
    {
        const opx::DbTarget target = opx::programDbTarget(ctx);
        if (target.backend == opx::Backend::SQLite)
            return QFileInfo(target.sqlitePath).size() / 1e6;
        return ctx.db().scalar("SELECT pg_database_size(current_database())").toDouble() / 1e6;
    }

    QTemporaryDir dir;
    opx::CliPrompter prompter;
    opx::SystemClock clock;
    opx::AppContext ctx;
    std::unique_ptr<opx::bench::ScratchPgDatabase> pg;
};

// Emptied at the end of main(), while Qt's database connections still exist.
std::map<opx::Backend, std::unique_ptr<Fixture>>& fixtures()
{
    static std::map<opx::Backend, std::unique_ptr<Fixture>> all;
    return all;
}

Fixture* fixture(benchmark::State& state, opx::Backend backend)
{
    if (backend == opx::Backend::PostgreSQL && qEnvironmentVariableIsEmpty("OPX_TEST_PG")) {
        state.SkipWithError("OPX_TEST_PG not set");
        return nullptr;
    }
    auto& f = fixtures()[backend];
    if (!f)
        f = std::make_unique<Fixture>(backend);
    return f.get();
}

QString fileName(opx::Backend backend, const char* stem)
{
    return QString::fromLatin1(stem) + (backend == opx::Backend::SQLite ? ".sqlite" : ".pgdump");
}

// The program's connection stays open, as when the backup runs from the menu.
void backup(benchmark::State& state, opx::Backend backend)
{
    Fixture* f = fixture(state, backend);
    if (!f)
        return;
    const opx::DbTarget target = opx::programDbTarget(f->ctx);
    const QString file = f->dir.filePath(fileName(backend, "backup"));
    for (auto _ : state)
        opx::writeBackup(target, file);
    state.counters["db_MB"] = f->databaseMegabytes();
    state.counters["file_MB"] = QFileInfo(file).size() / 1e6;
}

// Check and restore of that backup, with the program's connection closed.
void restore(benchmark::State& state, opx::Backend backend)
{
    Fixture* f = fixture(state, backend);
    if (!f)
        return;
    const opx::DbTarget target = opx::programDbTarget(f->ctx);
    const QString file = f->dir.filePath(fileName(backend, "restore"));
    opx::writeBackup(target, file);
    f->ctx.closeDb();
    for (auto _ : state)
        opx::restoreBackup(target, file, opx::kSchemaVersionWanted);
    opx::openProgramDatabase(f->ctx, false);
}

BENCHMARK_CAPTURE(backup, SQLite, opx::Backend::SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(restore, SQLite, opx::Backend::SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(backup, PostgreSQL, opx::Backend::PostgreSQL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(restore, PostgreSQL, opx::Backend::PostgreSQL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtures().clear();
    return 0;
}
