// Opening an existing claim in the claim editor over 100,000 claims (two
// positions each) of 30,000 patients on SQLite, offscreen: from creating the
// window to a painted window (grab after show), and the statements it runs.
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/upgrade.h"
#include "ui/claims/frmschein.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace {

// Each of the 100,000 claims gets two positions, so the fixture also writes 200,000 position rows.
constexpr int kPatients = 30000;
constexpr int kClaims = 100000;
constexpr int kFunds = 20;

// Builds one SQLite program database, upgraded to the wanted schema version, and fills it in a
// single transaction: 20 funds with 10 fund positions each, 40 diagnoses, 30,000 patients and
// 100,000 claims.
struct Fixture {
    Fixture()
        : prompter(std::nullopt),
          ctx(dir.path(), dir.path(), prompter, clock,
              std::make_unique<QSettings>(dir.filePath("bench.ini"), QSettings::IniFormat))
    {
        // The progress callback of fncDBM is left empty, so nothing is printed while the schema is
        // built.
        opx::openProgramDatabase(ctx, true);
        opx::fncDBM(ctx, ctx.db(), 1000, opx::kSchemaVersionWanted, [](const QString&) {});
        opx::Database& db = ctx.db();
        QRandomGenerator rng(42);
        db.begin();
        // Fund positions get KASSLEISTID k*100+p, so fund 3's position 4 is 304; claim positions
        // below point into this scheme.
        for (int k = 1; k <= kFunds; ++k) {
            db.execute(
                "INSERT INTO OPX_STKASS (KASSID, KBEZ, BEZ, FLGNR, SBTYP, SBPRZ, SBABJ, SBMINBRUTTO1, "
                "SBMINBRUTTO2, SBMINBRUTTO3, KAMAXBRUTTO, ABRBEZUG) VALUES (?, ?, ?, 0, 'P', 10, 0, 0, 24.2, "
                "72.6, 0, 1)",
                {k, QString("K%1").arg(k), QString("Kasse %1").arg(k)});
            for (int p = 0; p < 10; ++p)
                db.execute(
                    "INSERT INTO OPX_STKASSPOS (KASSLEISTID, KASSID, POSNR, KBEZ, BEZ, ANZ, TARIFNETTO, GRP) "
                    "VALUES (?, ?, ?, 'KL', ?, 1, 48.5, 0)",
                    {k * 100 + p, k, QString("P%1").arg(p), QString("Linse %1").arg(p)});
        }
        // FLGNR cycles through 0, 1 and 2 (d % 3), so diagnosis 7 gets 1.
        for (int d = 1; d <= 40; ++d)
            db.execute("INSERT INTO OPX_STDIAG (DIAGID, BEZ, FLGNR) VALUES (?, ?, ?)",
                       {d, QString("Diagnose %1").arg(d), d % 3});
        QSqlQuery pat = db.prepare(
            "INSERT INTO OPX_PAT (PID, PNNAME, PVNAME, PTITEL, PGEBDC10, KASSID, KZNOSB, REZGEBFREI) "
            "VALUES (?, ?, ?, '', ?, ?, 0, 0)");
        // Surnames come from 5,000 and first names from 300 variants, and each patient's fund is
        // drawn from 1 to 20.
        for (int p = 1; p <= kPatients; ++p) {
            pat.bindValue(0, p);
            pat.bindValue(1, QString("Name%1").arg(rng.bounded(5000)));
            pat.bindValue(2, QString("Vor%1").arg(rng.bounded(300)));
            pat.bindValue(3, "10.01.1980");
            pat.bindValue(4, 1 + static_cast<int>(rng.bounded(kFunds)));
            db.run(pat);
        }
        QSqlQuery claim = db.prepare(
            "INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSID, KASSKBEZ, KASSBEZ, POSTEXT, VDAT, DATBEW, SBTYP, SBPRZ, "
            "SBABJ, SBMINBRUTTO, KAMAXBRUTTO, SBBRUTTO, KABRUTTO, KASSABRID, KZSIGN, KZVERRPAT, ABRVERS, VPNUW) "
            "VALUES (?, ?, ?, ?, ?, '2 x KL', ?, ?, 'P', 10, 0, 72.6, 0, 72.6, 43.8, ?, 1, 0, 12, '130002')");
        QSqlQuery position = db.prepare(
            "INSERT INTO OPX_SCHEINPOS (SCHEINPOSID, SCHEINID, KASSLEISTID, ANZ, KBEZ, BEZ, TARIFNETTO, "
            "SBBRUTTO, MAXKABRUTTO, KZNOSB, GRP) VALUES (?, ?, ?, 1, 'KL', 'Linse', 48.5, 0, 0, 0, 0)");
        const QDate start(2020, 1, 1);
        // The fixed seed 42 makes the data the same on every run.
        for (int s = 1; s <= kClaims; ++s) {
            const int fund = 1 + static_cast<int>(rng.bounded(kFunds));
            const QDate vdat = start.addDays(static_cast<int>(rng.bounded(5 * 365)));
            claim.bindValue(0, s);
            claim.bindValue(1, 1 + static_cast<int>(rng.bounded(kPatients)));
            claim.bindValue(2, fund);
            claim.bindValue(3, QString("K%1").arg(fund));
            claim.bindValue(4, QString("Kasse %1").arg(fund));
            claim.bindValue(5, vdat);
            claim.bindValue(6, vdat.addDays(10));
            // About nine in ten claims are billed, with KASSABRID 1000 + s/500; claim 1234 gets
            // 1002, and claim 100,000 gets 1200. The rest keep 0.
            claim.bindValue(7, rng.bounded(10) < 9 ? 1000 + s / 500 : 0);
            db.run(claim);
            for (int p = 0; p < 2; ++p) {
                // SCHEINPOSID s*2+p gives each claim two distinct ids, for example 10 and 11 for
                // claim 5. KASSLEISTID fund*100+p names the first two positions of the claim's own
                // fund.
                position.bindValue(0, s * 2 + p);
                position.bindValue(1, s);
                position.bindValue(2, fund * 100 + p);
                db.run(position);
            }
        }
        db.commit();
        // ANALYZE runs after the commit, so the query planner's statistics cover all the loaded
        // rows.
        db.execute("ANALYZE");
    }

    // Members are constructed in declaration order. ctx must stay after dir, prompter and clock,
    // because its initializer uses all three.
    QTemporaryDir dir;
    opx::CliPrompter prompter;
    opx::SystemClock clock;
    opx::AppContext ctx;
};

Fixture& fixture()
{
    // A function-local static builds the database once, on the first call, and shares it with
    // every later iteration and benchmark run. That first call happens before the timed loop.
    static Fixture f;
    return f;
}

// Creating the editor on a claim, loading it and painting it once, as the
// claim list's "Schein ändern" does before the user sees the window.
void BM_OpenClaim(benchmark::State& state)
{
    Fixture& f = fixture();
    // Seed 7 opens the same sequence of claims on each run.
    QRandomGenerator rng(7);
    qint64 statements = 0;
    for (auto _ : state) {
        const int scheinId = 1 + static_cast<int>(rng.bounded(kClaims));
        // The statement count is the difference over one open. Only the last iteration's value
        // reaches the counter.
        const qint64 before = f.ctx.db().statementsRun();
        auto editor = std::make_unique<opx::ui::frmSchein>(f.ctx);
        editor->fSCHEINID = scheinId;
        editor->load();
        editor->show();
        // grab() forces a paint of the shown window. DoNotOptimize keeps the resulting pixmap from
        // being discarded.
        benchmark::DoNotOptimize(editor->grab());
        statements = f.ctx.db().statementsRun() - before;
        // Destroying the editor is excluded from the measured time.
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["statements"] = static_cast<double>(statements);
}

// Real time is measured because painting and database work are not only this thread's CPU time.
BENCHMARK(BM_OpenClaim)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    // An existing QT_QPA_PLATFORM is kept, so the benchmark can also run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any widget is created in the benchmarks.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
