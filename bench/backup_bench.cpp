// A backup of a SQLite database of 100,000 claims of 30,000 patients, and its
// restore: time, and the size of the file against the database's.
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
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kPatients = 30000;
constexpr int kClaims = 100000;

struct Fixture {
    Fixture()
        : prompter(std::nullopt),
          ctx(dir.path(), dir.path(), prompter, clock,
              std::make_unique<QSettings>(dir.filePath("bench.ini"), QSettings::IniFormat))
    {
        opx::openProgramDatabase(ctx, true);
        opx::fncDBM(ctx, ctx.db(), 1000, opx::kSchemaVersionWanted, [](const QString&) {});
        opx::Database& db = ctx.db();
        QRandomGenerator rng(42);
        db.begin();
        for (int k = 1; k <= 20; ++k)
            db.execute("INSERT INTO OPX_STKASS (KASSID, KBEZ, BEZ, FLGNR) VALUES (?, ?, ?, 0)",
                       {k, QString("K%1").arg(k), QString("Kasse %1").arg(k)});
        QSqlQuery pat =
            db.prepare("INSERT INTO OPX_PAT (PID, PNNAME, PVNAME, PTITEL, PGEBDC10) VALUES (?, ?, ?, '', ?)");
        for (int p = 1; p <= kPatients; ++p) {
            pat.bindValue(0, p);
            pat.bindValue(1, QString("Name%1").arg(rng.bounded(5000)));
            pat.bindValue(2, QString("Vor%1").arg(rng.bounded(300)));
            pat.bindValue(3, "10.01.1980");
            db.run(pat);
        }
        QSqlQuery claim = db.prepare(
            "INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSID, KASSKBEZ, POSTEXT, VDAT, DATBEW, SBBRUTTO, KABRUTTO, "
            "KASSABRID, KZSIGN, KZVERRPAT) VALUES (?, ?, ?, ?, '2 x KL', ?, ?, 14.4, 129.6, ?, 1, 0)");
        const QDate start(2020, 1, 1);
        for (int s = 1; s <= kClaims; ++s) {
            const int fund = 1 + static_cast<int>(rng.bounded(20));
            const QDate vdat = start.addDays(static_cast<int>(rng.bounded(5 * 365)));
            claim.bindValue(0, s);
            claim.bindValue(1, 1 + static_cast<int>(rng.bounded(kPatients)));
            claim.bindValue(2, fund);
            claim.bindValue(3, QString("K%1").arg(fund));
            claim.bindValue(4, vdat);
            claim.bindValue(5, vdat.addDays(10));
            claim.bindValue(6, rng.bounded(10) < 9 ? 1000 + s / 500 : 0);
            db.run(claim);
        }
        db.commit();
        db.execute("ANALYZE");
        // The size the file has once its write-ahead log is folded in.
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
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
