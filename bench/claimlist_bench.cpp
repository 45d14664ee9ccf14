// Opening the claim list over 100,000 claims of 30,000 patients on SQLite,
// against the bare statement reading the same rows. "First screen" reads the
// rows a window shows at once; "all" reads every row of the filter.
#include "benchdata.h"
#include "core/claims/claimlist.h"
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/upgrade.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kPatients = 30000;
constexpr int kClaims = 100000;
constexpr int kScreen = 40;

struct Fixture {
    Fixture()
        : prompter(std::nullopt),
          ctx(dir.path(), dir.path(), prompter, clock,
              std::make_unique<QSettings>(dir.filePath("bench.ini"), QSettings::IniFormat))
    {
        opx::bench::fillPracticeDatabase(ctx, {.funds = 20, .patients = kPatients, .claims = kClaims});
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

opx::ClaimListFilter filterFor(int which)
{
    switch (which) {
        case 0:
            return {0, 0, true, 0};  // as the window opens: all months, all funds, unbilled only
        case 1:
            return {0, 0, false, 0};  // everything
        case 2:
            return {202306, 0, false, 0};  // one month
        case 3:
            return {0, 7, false, 0};  // one fund
        default:
            return {202306, 7, true, 0};  // all three
    }
}

const char* labelFor(int which)
{
    static const char* labels[] = {"unbilled", "all", "month", "fund", "month+fund+unbilled"};
    return labels[which];
}

void BM_BareStatement(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto stmt =
        opx::claimListStatement(f.ctx.db(), filterFor(static_cast<int>(state.range(0))), opx::ClaimListSort::Vdat);
    const int limit = state.range(1) == 0 ? kScreen : kClaims;
    for (auto _ : state) {
        QSqlQuery q = f.ctx.db().exec(stmt.sql, stmt.values);
        int n = 0;
        while (n < limit && q.next()) {
            for (int c = 0; c < 12; ++c)
                benchmark::DoNotOptimize(q.value(c));
            ++n;
        }
        state.counters["rows"] = n;
    }
    state.SetLabel(labelFor(static_cast<int>(state.range(0))));
}

void BM_ClaimList(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto stmt =
        opx::claimListStatement(f.ctx.db(), filterFor(static_cast<int>(state.range(0))), opx::ClaimListSort::Vdat);
    const bool all = state.range(1) == 1;
    // One model for the run, as the window keeps it and reloads it on every filter change.
    opx::ClaimListModel model;
    for (auto _ : state) {
        model.load(f.ctx.db(), stmt);
        if (all)
            while (model.canFetchMore())
                model.fetchMore();
        const int rows = all ? model.rowCount() : std::min(kScreen, model.rowCount());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < opx::ClaimListModel::ColumnCount; ++c)
                benchmark::DoNotOptimize(model.index(r, c).data());
        state.counters["rows"] = rows;
    }
    state.SetLabel(labelFor(static_cast<int>(state.range(0))));
}

// range(0): the filter; range(1): 0 first screen, 1 all rows.
BENCHMARK(BM_BareStatement)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClaimList)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
