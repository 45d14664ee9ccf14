// Recalculations of a stored claim of five positions per second, on SQLite.
#include "core/claims/calc.h"
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/data/upgrade.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

// Members are built in the order they are declared, so the temporary directory, prompter and clock
// all exist before the context's initializer uses them.
struct BenchDb {
    BenchDb()
        : prompter(std::nullopt),
          ctx(dir.path(), dir.path(), prompter, clock,
              std::make_unique<QSettings>(dir.filePath("bench.ini"), QSettings::IniFormat))
    {
        // The program database is created and brought up to the wanted schema. The parameters are
        // then loaded, so the calculation reads them from the database.
        opx::openProgramDatabase(ctx, true);
        opx::fncDBM(ctx, ctx.db(), 1000, opx::kSchemaVersionWanted, [](const QString&) {});
        ctx.params().load(ctx.db());
    }

    QTemporaryDir dir;
    opx::CliPrompter prompter;
    opx::SystemClock clock;
    opx::AppContext ctx;
};

void BM_ScheinCalc(benchmark::State& state)
{
    // Each run of the benchmark gets a fresh database in its own temporary directory, and the
    // setup stays outside the timed loop.
    BenchDb b;
    const struct {
        int anz;
        double tarif, sb, maxKa;
    } positions[] = {
        {2, 85.0, 12.5, 60.0}, {1, 30.0, 5.0, 0.0}, {2, 41.15, 0.0, 0.0}, {1, 12.9, 2.5, 0.0}, {4, 7.35, 0.0, 10.0}};
    // The five positions get SCHEINPOSID 1 to 5, and all belong to claim 1, the claim the input
    // names below.
    int id = 0;
    for (const auto& p : positions)
        b.ctx.db().execute(
            QStringLiteral("INSERT INTO OPX_SCHEINPOS (SCHEINPOSID, SCHEINID, ANZ, TARIFNETTO, SBBRUTTO, "
                           "MAXKABRUTTO, KZNOSB) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {++id, 1, p.anz, p.tarif, p.sb, p.maxKa, 0});
    opx::ScheinCalcInput in;
    in.scheinId = 1;
    in.sbTyp = QStringLiteral("P");
    in.sbPrz = 10;
    in.sbMinBrutto = 72.6;
    in.kaMaxBrutto = 150.0;
    // Every iteration recalculates the same stored claim, and DoNotOptimize keeps the result from
    // being thrown away.
    for (auto _ : state)
        benchmark::DoNotOptimize(opx::fncScheinCalc(b.ctx, in));
    // One item per iteration, so the report shows recalculations per second.
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("SQLite");
}
BENCHMARK(BM_ScheinCalc)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
