// Keys drawn per second, and creating a new database brought to the current
// schema, on SQLite and (when OPX_TEST_PG names a server) on PostgreSQL.
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/database.h"
#include "core/data/keys.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/data/upgrade.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

// With postgres set, the constructor recreates a database called opx_bench on the OPX_TEST_PG
// server and points the context at it. Otherwise the database URL is left as the context sets it.
struct BenchDb {
    explicit BenchDb(bool postgres)
        : prompter(std::nullopt),
          ctx(dir.path(), dir.path(), prompter, clock,
              std::make_unique<QSettings>(dir.filePath("bench.ini"), QSettings::IniFormat))
    {
        if (postgres) {
            admin = opx::Database::open(opx::DbTarget::fromUrl(qEnvironmentVariable("OPX_TEST_PG"), QString()), false);
            // Dropping first clears an opx_bench left over from a run that ended before its
            // destructor.
            admin->execute("DROP DATABASE IF EXISTS opx_bench");
            admin->execute("CREATE DATABASE opx_bench");
            opx::DbTarget t = admin->target();
            // The URL takes the user, host and port from the admin connection and names the
            // scratch database.
            ctx.setDatabaseUrl(
                QStringLiteral("postgresql://%1@/opx_bench?host=%2&port=%3").arg(t.user, t.host).arg(t.port));
        }
    }
    ~BenchDb()
    {
        // The program's connection is closed first, and WITH (FORCE) then ends any other session
        // still attached, so the drop can go through.
        ctx.closeDb();
        if (admin)
            admin->execute("DROP DATABASE IF EXISTS opx_bench WITH (FORCE)");
    }
    // The constructor opens nothing, so this call creates the database, upgrades it to the wanted
    // schema and loads its parameters.
    void createAndUpgrade()
    {
        opx::openProgramDatabase(ctx, true);
        opx::fncDBM(ctx, ctx.db(), 1000, opx::kSchemaVersionWanted, [](const QString&) {});
        ctx.params().load(ctx.db());
    }

    QTemporaryDir dir;
    opx::CliPrompter prompter;
    opx::SystemClock clock;
    opx::AppContext ctx;
    std::unique_ptr<opx::Database> admin;
};

bool havePg()
{
    return !qEnvironmentVariableIsEmpty("OPX_TEST_PG");
}

void BM_SeqNextVal(benchmark::State& state)
{
    // range(0) selects the backend: 0 for SQLite and 1 for PostgreSQL, as set by Arg(0) and
    // Arg(1).
    const bool pg = state.range(0) == 1;
    if (pg && !havePg()) {
        state.SkipWithError("OPX_TEST_PG not set");
        return;
    }
    // Setup happens before the loop, so only the key draws are timed.
    BenchDb b(pg);
    b.createAndUpgrade();
    for (auto _ : state)
        benchmark::DoNotOptimize(opx::fncSeqNextVal(b.ctx, QStringLiteral("SCHEINID")));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(pg ? "PostgreSQL" : "SQLite");
}
BENCHMARK(BM_SeqNextVal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CreateAndUpgrade(benchmark::State& state)
{
    const bool pg = state.range(0) == 1;
    if (pg && !havePg()) {
        state.SkipWithError("OPX_TEST_PG not set");
        return;
    }
    // Each iteration times the whole cycle: the constructor (with drop and create on PostgreSQL),
    // creation and upgrade, and the destructor at the end of scope. Five iterations are fixed
    // because each one is slow.
    for (auto _ : state) {
        BenchDb b(pg);
        b.createAndUpgrade();
    }
    state.SetLabel(pg ? "PostgreSQL" : "SQLite");
}
BENCHMARK(BM_CreateAndUpgrade)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
