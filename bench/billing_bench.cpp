// A real billing run of 10,000 claims with two positions each, against a
// baseline that reads the same rows with one joined statement and writes the
// same number of bytes (once with every column the run reads, once with only a
// few). Peak memory is the resident high-water mark of the run
// (VmHWM, reset before each run). With OPX_TEST_PG set the run is timed on
// PostgreSQL as well.
#include "benchdata.h"
#include "core/billing/billingrun.h"
#include "core/billing/printouts.h"
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/data/upgrade.h"
#include "core/print/document.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kClaims = 10000;
const QDate kToday(2024, 12, 5);

// Resident high-water mark in kB; writing "5" to clear_refs starts it anew.
long peakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Fixture {
    explicit Fixture(opx::Backend backend)
        : prompter(std::nullopt),
          clock(QDateTime(kToday, QTime(10, 0))),
          ctx(dir.path(), dir.path(), prompter, clock,
              std::make_unique<QSettings>(dir.filePath("bench.ini"), QSettings::IniFormat))
    {
        if (backend == opx::Backend::PostgreSQL) {
            pg = std::make_unique<opx::bench::ScratchPgDatabase>(ctx, "opx_bench_");
        }
        opx::openProgramDatabase(ctx, true);
        opx::fncDBM(ctx, ctx.db(), 1000, opx::kSchemaVersionWanted, [](const QString&) {});
        opx::Database& db = ctx.db();
        for (const auto& [n, v] : std::map<int, QString>{{100, "123456"}, {272, "9"}, {503, "ATU12345678"}})
            db.execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?", {v, n});
        ctx.params().load(db);
        db.begin();
        db.execute(
            "INSERT INTO OPX_STKASS (KASSID, KBEZ, BEZ, FLGNR, SVKASSNR, SVBLNR, SVADRCODE, SVVPNR, UIDNR) "
            "VALUES (5, 'K5', 'Kasse Nord', 0, '05', 3, 2, 0, 'ATU55555555')");
        QSqlQuery pat = db.prepare(
            "INSERT INTO OPX_PAT (PID, PNNAME, PVNAME, PTITEL, PGEBDC10, PSVNR, PSTRASSE, PPLZ, PORT, PLAND, PGESCH, "
            "SVKATNR, VNNAME) VALUES (?, ?, 'Vor', '', '07.03.1961', '1000', 'Gasse 2', '1020', 'Wien', 'AUT', '1', 1, "
            "'')");
        QSqlQuery claim = db.prepare(
            "INSERT INTO OPX_SCHEIN (SCHEINID, PID, KASSID, VDAT, DATBEW, DATEMP, DATABR, KZSIGN, KZVERRPAT, KZNOSB, "
            "KASSABRID, SBTYP, SBPRZ, SBMINBRUTTO, KAMAXBRUTTO, KZVORZ, VPNUW, BHKZ, DIAG, BEWNR, GRP) "
            "VALUES (?, ?, 5, ?, ?, ?, ?, 1, 0, 0, 0, 'P', 10, 0, 0, 0, 0, 0, 'Myopie', 'B-77', 0)");
        QSqlQuery pos = db.prepare(
            "INSERT INTO OPX_SCHEINPOS (SCHEINPOSID, SCHEINID, KASSLEISTID, POSNR, KBEZ, BEZ, ANZ, TARIFNETTO, "
            "TARIFBRUTTO, SBBRUTTO, MAXKABRUTTO, MWSTSATZ, VART, GRP, KZNOSB, RSPH, LSPH, KREG) "
            "VALUES (?, ?, 0, 'KL01', 'Linse', 'Kontaktlinse', 1, ?, ?, 0, 0, 20, 1, 0, 0, '-2,50', '-2,25', '1')");
        const QDate vdat(2024, 11, 2);
        for (int s = 1; s <= kClaims; ++s) {
            pat.bindValue(0, s);
            pat.bindValue(1, QString("Name%1").arg(s % 997));
            db.run(pat);
            claim.bindValue(0, s);
            claim.bindValue(1, s);
            claim.bindValue(2, vdat);
            claim.bindValue(3, vdat.addDays(1));
            claim.bindValue(4, vdat.addDays(7));
            claim.bindValue(5, vdat.addDays(7));
            db.run(claim);
            for (int k = 0; k < 2; ++k) {
                pos.bindValue(0, 2 * s + k);
                pos.bindValue(1, s);
                // 250 tariffs, as a practice's price list might have.
                const double net = 20.0 + (s % 250) * 0.41 + k;
                pos.bindValue(2, net);
                pos.bindValue(3, net * 1.2);
                db.run(pos);
            }
        }
        db.commit();
        for (int s = 1; s <= kClaims; ++s)
            ids.push_back(s);
    }
    QTemporaryDir dir;
    opx::CliPrompter prompter;
    opx::FixedClock clock;
    opx::AppContext ctx;
    std::unique_ptr<opx::bench::ScratchPgDatabase> pg;
    std::vector<int> ids;
};

// The fixtures live until main ends them, before the application object and
// the database drivers go.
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

qint64 lastFileBytes = 0;

// withPrintouts: the run also lays out and stores its protocol and cover
// sheet, as a real run from the windows or "opx-cli bill" does.
void run(benchmark::State& state, opx::Backend backend, bool withPrintouts)
{
    if (backend == opx::Backend::PostgreSQL && qEnvironmentVariableIsEmpty("OPX_TEST_PG")) {
        state.SkipWithError("OPX_TEST_PG not set");
        return;
    }
    Fixture& f = fixture(backend);
    opx::BillingRunInput in;
    in.kassId = 5;
    in.claims = f.ids;
    in.mode = opx::BillingMode::Real;
    in.period = 11;
    in.twoDigitYear = 24;
    in.periodName = "November";
    in.erdat = kToday;
    long peak = 0;
    for (auto _ : state) {
        resetPeak();
        opx::StoredBillingPrintouts printouts(f.ctx);
        const opx::BillingRunResult r = opx::fncAbr(f.ctx, in, withPrintouts ? &printouts : nullptr);
        peak = std::max(peak, peakKb());
        if (r.kassabrId == 0 || r.claimCount != kClaims)
            state.SkipWithError("the run made no billing");
        lastFileBytes = QFile(r.filePath).size();
        state.PauseTiming();
        f.ctx.db().execute("UPDATE OPX_SCHEIN SET KASSABRID = 0");
        f.ctx.db().execute("DELETE FROM OPX_KASSABR");
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    state.counters["file_bytes"] = static_cast<double>(lastFileBytes);
}

void realRun(benchmark::State& state, opx::Backend backend)
{
    run(state, backend, false);
}

void realRunWithPrintouts(benchmark::State& state, opx::Backend backend)
{
    run(state, backend, true);
}

// The floor: one joined statement over the same rows, and a file of the same
// size. The full form reads every column the run reads; the narrow form only a
// few of them.
void baselineOf(benchmark::State& state, const QString& columns)
{
    Fixture& f = fixture(opx::Backend::SQLite);
    if (lastFileBytes == 0)
        lastFileBytes = 128 + 2;
    const QString path = f.dir.filePath("baseline.dat");
    long peak = 0;
    for (auto _ : state) {
        resetPeak();
        QSqlQuery q = f.ctx.db().exec(QStringLiteral("SELECT ") + columns +
                                          QStringLiteral(" FROM OPX_SCHEIN S JOIN OPX_PAT P ON P.PID = S.PID "
                                                         "JOIN OPX_SCHEINPOS X ON X.SCHEINID = S.SCHEINID "
                                                         "WHERE S.KASSID = ? ORDER BY P.PNNAME, S.SCHEINID, "
                                                         "X.SCHEINPOSID"),
                                      {5});
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        qint64 written = 0;
        QByteArray line;
        const int n = q.record().count();
        while (q.next()) {
            // Every column is fetched; the line is made of a few of them.
            for (int i = 0; i < n; ++i) {
                const QVariant v = q.value(i);
                benchmark::DoNotOptimize(v);
            }
            line = (q.value(0).toString() + q.value(1).toString() + q.value(n - 1).toString())
                       .leftJustified(128, ' ', true)
                       .toLatin1() +
                   "\r\n";
            written += out.write(line);
        }
        if (written < lastFileBytes)
            written += out.write(QByteArray(lastFileBytes - written, ' '));
        out.close();
        peak = std::max(peak, peakKb());
        benchmark::DoNotOptimize(written);
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

void baseline(benchmark::State& state)
{
    // The claim, patient and position columns the run reads.
    baselineOf(state, QStringLiteral(
                          "S.SCHEINID, S.VDAT, S.DATBEW, S.DATEMP, S.KZVORZ, S.KASSID, S.BHKZ, S.KZNOSB, S.SBPRZ, "
                          "S.VPNUW, S.SBMINBRUTTO, S.KAMAXBRUTTO, S.DIAG, S.TXT, S.BEWNR, S.SBTYP, P.PID, P.PTITEL, "
                          "P.PNNAME, P.PVNAME, P.PGEBDC10, P.PSVNR, P.PSTRASSE, P.PPLZ, P.PORT, P.PLAND, P.PGESCH, "
                          "P.SVKATNR, P.VNNAME, P.VVNAME, P.VGEBDC10, P.VSVNR, P.EVSNR, P.EIC, P.EAKRO, P.EKANR, "
                          "P.EFORM, P.EAEND, X.SCHEINID, X.ANZ, X.TARIFNETTO, X.SBBRUTTO, X.MAXKABRUTTO, X.KZNOSB, "
                          "X.MWSTSATZ, X.VART, X.POSNR, X.KBEZ, X.BEZ, X.LSPH, X.LCYL, X.LADD, X.RSPH, X.RCYL, "
                          "X.RADD, X.KREG"));
}

void baselineFewColumns(benchmark::State& state)
{
    baselineOf(state, QStringLiteral("S.SCHEINID, S.VDAT, S.DATEMP, S.BEWNR, P.PNNAME, P.PVNAME, P.PSVNR, "
                                     "P.PSTRASSE, P.PPLZ, P.PORT, X.POSNR, X.ANZ, X.TARIFNETTO, X.RSPH, X.LSPH"));
}

// The protocol printout of the same 10,000 claims: laying it out, storing it,
// loading it again and rendering it to PDF. VmRSS before and VmHWM after tell
// what each step adds to the process.
const opx::BillingProtocol& protocolOfTheRun()
{
    static const opx::BillingProtocol protocol = [] {
        Fixture& f = fixture(opx::Backend::SQLite);
        opx::BillingRunInput in;
        in.kassId = 5;
        in.claims = f.ids;
        in.mode = opx::BillingMode::Test;
        in.period = 11;
        in.twoDigitYear = 24;
        in.periodName = "November";
        in.erdat = kToday;
        return opx::fncAbr(f.ctx, in).protocol;
    }();
    return protocol;
}

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void protocolStep(benchmark::State& state, int step)
{
    Fixture& f = fixture(opx::Backend::SQLite);
    const opx::BillingProtocol& protocol = protocolOfTheRun();
    const QString vs = f.dir.filePath("dhh_bench.vs");
    const QString pdf = f.dir.filePath("dhh_bench.pdf");
    opx::print::Document doc = opx::protocolDocument(f.ctx, protocol);
    doc.save(vs);
    const long before = residentKb();
    for (auto _ : state) {
        switch (step) {
            case 0:
                doc = opx::protocolDocument(f.ctx, protocol);
                break;
            case 1:
                doc.save(vs);
                break;
            case 2:
                doc = opx::print::Document::load(vs);
                break;
            default:
                doc.writePdf(pdf);
                break;
        }
    }
    // OPX_BENCH_KEEP names a folder to keep the stored protocol in, for
    // measuring "opx-cli pdf" on it in a process of its own.
    if (const QString keep = qEnvironmentVariable("OPX_BENCH_KEEP"); !keep.isEmpty() && step == 1) {
        QFile::remove(QDir(keep).filePath("dhh_bench.vs"));
        QFile::copy(vs, QDir(keep).filePath("dhh_bench.vs"));
    }
    state.counters["pages"] = doc.pageCount();
    state.counters["vs_MB"] = static_cast<double>(QFile(vs).size()) / 1e6;
    state.counters["pdf_MB"] = static_cast<double>(QFile(pdf).size()) / 1e6;
    state.counters["rss_before_MB"] = static_cast<double>(before) / 1024.0;
    state.counters["peak_MB"] = static_cast<double>(peakKb()) / 1024.0;
}

BENCHMARK_CAPTURE(realRun, SQLite, opx::Backend::SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(realRunWithPrintouts, SQLite, opx::Backend::SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(baseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(baselineFewColumns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(realRun, PostgreSQL, opx::Backend::PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(protocolStep, build, 0)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(protocolStep, save, 1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(protocolStep, load, 2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(protocolStep, pdf, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    // Printouts are laid out with the platform's fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    fixtures().clear();
    return 0;
}
