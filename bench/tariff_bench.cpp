// A tariff file of 1,000 funds with 19 positions each (20,000 records) applied
// to an empty database and to one that already holds the same funds, against
// a baseline that inserts the same rows with prepared statements in one
// transaction. With OPX_TEST_PG set the import is timed on PostgreSQL as well.
#include "benchdata.h"
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/codepage.h"
#include "core/common/context.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/data/upgrade.h"
#include "core/masterdata/tariff.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

// 1,000 funds with 19 positions each give 19,000 position records plus 1,000 fund records, the
// 20,000 reported in the records counter.
constexpr int kFunds = 1000;
constexpr int kPositions = 19;

// One pipe-separated fund record with k substituted everywhere %1 stands; for k = 7 it carries 7,
// K7, "Kasse 7" and E7, the same values the baseline binds for that fund.
QString fundLine(int k)
{
    return QStringLiteral(
               "K|10|%1|K%1|Kasse %1|Zusatz|E%1|Hauptstraße 1|1010|Wien|Postfach 2|1020|Wien|01/111|01/112|"
               "kasse@example.at|Frau Öller|0|10|0|P|F1|24,20|500,00|11|x|1|2|10,00|24,20|72,60|1|0|2|"
               "ATU12345678")
        .arg(k);
}

// The position number is k*100+p, e.g. k = 3, p = 5 gives 305 and P305; since p never exceeds 19,
// numbers from 101 to 100019 never collide between funds.
QString positionLine(int k, int p)
{
    return QStringLiteral("P|20|%1|%2|P%2|KB%2|Kontaktlinse %2|100,00|10,00|20|%3|1|1|0|0|0")
        .arg(k)
        .arg(k * 100 + p)
        .arg(p);
}

// Built once on first use: a header line, then each fund line followed by its 19 position lines,
// each CRLF-ended and encoded with toCp1252, 20,001 lines in all.
const QByteArray& tariffBytes()
{
    static const QByteArray bytes = [] {
        QByteArray b = "T|00|Bench|2000\r\n";
        for (int k = 1; k <= kFunds; ++k) {
            b += opx::toCp1252(fundLine(k)) + "\r\n";
            for (int p = 1; p <= kPositions; ++p)
                b += opx::toCp1252(positionLine(k, p)) + "\r\n";
        }
        return b;
    }();
    return bytes;
}

// One per backend, created on first use and kept until main clears the map; the clock is fixed, so
// every run sees the same time.
struct Fixture {
    explicit Fixture(opx::Backend backend)
        : prompter(std::nullopt),
          clock(QDateTime(QDate(2024, 12, 5), QTime(10, 0))),
          ctx(dir.path(), dir.path(), prompter, clock,
              std::make_unique<QSettings>(dir.filePath("bench.ini"), QSettings::IniFormat))
    {
        // Only PostgreSQL gets a scratch database object, created before the program database is
        // opened.
        if (backend == opx::Backend::PostgreSQL) {
            pg = std::make_unique<opx::bench::ScratchPgDatabase>(ctx, "opx_tbench_");
        }
        opx::openProgramDatabase(ctx, true);
        // fncDBM runs with its text callback discarded; the parameters are loaded afterwards from
        // the same database.
        opx::fncDBM(ctx, ctx.db(), 1000, opx::kSchemaVersionWanted, [](const QString&) {});
        ctx.params().load(ctx.db());
    }
    // Positions are deleted before funds.
    void empty()
    {
        ctx.db().execute("DELETE FROM OPX_STKASSPOS");
        ctx.db().execute("DELETE FROM OPX_STKASS");
    }

    QTemporaryDir dir;
    opx::CliPrompter prompter;
    opx::FixedClock clock;
    opx::AppContext ctx;
    std::unique_ptr<opx::bench::ScratchPgDatabase> pg;
};

// The map is owned here, not in static Fixture objects, so main can destroy every fixture while
// the QCoreApplication still exists.
std::map<opx::Backend, std::unique_ptr<Fixture>>& fixtures()
{
    static std::map<opx::Backend, std::unique_ptr<Fixture>> all;
    return all;
}

Fixture& fixture(opx::Backend backend)
{
    auto& f = fixtures()[backend];
    if (!f)
        f = std::make_unique<Fixture>(backend);
    return *f;
}

// With full false each timed run applies the file to empty tables; with full true the file is
// applied once untimed, so each timed run applies it onto the same funds already present.
void import(benchmark::State& state, opx::Backend backend, bool full)
{
    if (backend == opx::Backend::PostgreSQL && qEnvironmentVariableIsEmpty("OPX_TEST_PG")) {
        state.SkipWithError("OPX_TEST_PG not set");
        return;
    }
    Fixture& f = fixture(backend);
    // A copy, because QBuffer takes a non-const QByteArray pointer.
    QByteArray bytes = tariffBytes();
    if (full) {
        // The database holds the funds and positions of the same file already.
        f.empty();
        // Parameter 263 is reset to "0" before every application, the untimed one included, so
        // each run starts from the same value.
        f.ctx.params().put(263, "0");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        opx::applyTariff(f.ctx, buffer);
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!full)
            f.empty();
        // Emptying and resetting happen with timing paused, so only applyTariff is measured.
        f.ctx.params().put(263, "0");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        state.ResumeTiming();
        // The progress callback does nothing.
        const opx::TariffResult r = opx::applyTariff(f.ctx, buffer, [](qint64, qint64) {});
        // The run counts only when the file was applied with exactly 19,000 positions.
        if (!r.applied || r.positions != kFunds * kPositions)
            state.SkipWithError("the file was not applied");
    }
    state.counters["records"] = kFunds * (kPositions + 1);
}

void emptyDatabase(benchmark::State& state, opx::Backend backend)
{
    import(state, backend, false);
}

void fullDatabase(benchmark::State& state, opx::Backend backend)
{
    import(state, backend, true);
}

// The floor: the same rows inserted with two prepared statements in one
// transaction, the values already at hand.
void baseline(benchmark::State& state, opx::Backend backend)
{
    if (backend == opx::Backend::PostgreSQL && qEnvironmentVariableIsEmpty("OPX_TEST_PG")) {
        state.SkipWithError("OPX_TEST_PG not set");
        return;
    }
    Fixture& f = fixture(backend);
    opx::Database& db = f.ctx.db();
    for (auto _ : state) {
        state.PauseTiming();
        f.empty();
        state.ResumeTiming();
        // One transaction per iteration covers both prepares and all 20,000 inserts; prepare time
        // is included in the measurement.
        opx::Transaction tx(db);
        // 31 placeholders, bound by index in column order from fv; the last five columns take
        // literal values.
        QSqlQuery fund = db.prepare(
            "INSERT INTO OPX_STKASS (KASSID, KBEZ, BEZ, ZUSATZ, EXTID, STRASSE, PLZ, ORT, VSTRASSE, VPLZ, VORT, TEL, "
            "FAX, EMAIL, KONTAKT, SBPRZ, SBABJ, SBTYP, FORMULAR, SBMINBRUTTO, KAMAXBRUTTO, SVKASSNR, SVBLNR, "
            "SVADRCODE, SBMINBRUTTO1, SBMINBRUTTO2, SBMINBRUTTO3, KZBRIWERTE, KZBEWILLNR, ABRBEZUG, UIDNR, KZUPDATE, "
            "FLGNR, KZVERRPAT, SVVPNR, STORNO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 0, 0, 0, 0)");
        // 14 placeholders matching the 14 entries of pv.
        QSqlQuery pos = db.prepare(
            "INSERT INTO OPX_STKASSPOS (KASSLEISTID, KASSID, POSNR, KBEZ, BEZ, TARIFNETTO, SBBRUTTO, MWSTSATZ, FLGNR, "
            "VART, ANZ, GRP, KZNOSB, MAXKABRUTTO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int k = 1; k <= kFunds; ++k) {
            const QVariantList fv = {k,
                                     "K" + QString::number(k),
                                     "Kasse " + QString::number(k),
                                     "Zusatz",
                                     "E" + QString::number(k),
                                     "Hauptstraße 1",
                                     "1010",
                                     "Wien",
                                     "Postfach 2",
                                     "1020",
                                     "Wien",
                                     "01/111",
                                     "01/112",
                                     "kasse@example.at",
                                     "Frau Öller",
                                     10,
                                     0,
                                     "P",
                                     "F1",
                                     24.2,
                                     500.0,
                                     "11",
                                     1,
                                     2,
                                     10.0,
                                     24.2,
                                     72.6,
                                     1,
                                     0,
                                     2,
                                     "ATU12345678"};
            for (int i = 0; i < fv.size(); ++i)
                fund.bindValue(i, fv.at(i));
            db.run(fund);
            for (int p = 1; p <= kPositions; ++p) {
                // Same numbering as positionLine, so the baseline inserts the rows the tariff file
                // describes.
                const int id = k * 100 + p;
                const QVariantList pv = {id,
                                         k,
                                         "P" + QString::number(id),
                                         "KB" + QString::number(id),
                                         "Kontaktlinse " + QString::number(id),
                                         100.0,
                                         10.0,
                                         20.0,
                                         p,
                                         1,
                                         1,
                                         0,
                                         0,
                                         0.0};
                for (int i = 0; i < pv.size(); ++i)
                    pos.bindValue(i, pv.at(i));
                db.run(pos);
            }
        }
        tx.commit();
    }
    state.counters["records"] = kFunds * (kPositions + 1);
}

// SQLite runs 5 iterations each, PostgreSQL 3; the PostgreSQL runs are skipped unless OPX_TEST_PG
// is set.
BENCHMARK_CAPTURE(baseline, SQLite, opx::Backend::SQLite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(emptyDatabase, SQLite, opx::Backend::SQLite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(fullDatabase, SQLite, opx::Backend::SQLite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(baseline, PostgreSQL, opx::Backend::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(emptyDatabase, PostgreSQL, opx::Backend::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(fullDatabase, PostgreSQL, opx::Backend::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // The application object lives for the whole of main, including the fixtures' teardown.
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    // Fixtures, with their databases, are destroyed here while app still exists, not later during
    // static destruction.
    fixtures().clear();
    return 0;
}
