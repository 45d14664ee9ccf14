// Several workstations on one database, each a process of its own:
//
// - four editors each change the note (TXT) of their 500 claims: load the
//   claim with its row version, save with saveIfUnchanged, and on "changed"
//   load again and retry, counting the conflict;
// - a fifth process runs real billings over the same claims meanwhile;
// - a sixth changes one probe claim every 100 ms and notes when each change
//   was committed, while this process's ChangeWatcher notes when it saw it.
//
// Afterwards every claim's TXT must hold the last successful write of its
// editor and every billed claim must be billed exactly once, by the billing
// that says so (lost updates, goal 0). Printed: conflicts, lost updates, the
// billings, and the time from commit to the watcher (median and max, goal
// under 2 s), on SQLite and, with OPX_TEST_PG set, on PostgreSQL.
//
//   OPX_TEST_PG=postgresql://... build/bench/opx_bench_live
//
// Not part of the test suite: it prints figures and fails only when an update
// was lost or a claim billed twice.
#include "benchdata.h"
#include "core/billing/billingrun.h"
#include "core/billing/printouts.h"
#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/changewatch.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/data/upgrade.h"
#include "core/store/versioned.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

namespace {

constexpr int kEditors = 4;
constexpr int kPerEditor = 500;
constexpr int kClaims = kEditors * kPerEditor;
constexpr int kProbes = 40;
constexpr int kProbeBase = 900000;  // the probe claims' numbers

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A workstation's program context on the database of home and url.
struct Workstation {
    // answer: how questions are answered (the biller goes on where a run asks,
    // as "opx-cli bill --yes" does).
    Workstation(const QString& home, const QString& url, std::optional<bool> answer = std::nullopt)
        : prompter(answer),
          ctx(home, home, prompter, clock, std::make_unique<QSettings>(home + "/bench.ini", QSettings::IniFormat))
    {
        ctx.setDatabaseUrl(url);
        opx::openProgramDatabase(ctx, false);
        ctx.params().load(ctx.db());
    }
    opx::CliPrompter prompter;
    opx::SystemClock clock;
    opx::AppContext ctx;
};

// Editor n: its claims, each note written until it is saved; prints the
// conflicts and the last write of each claim.
int editor(const QString& home, const QString& url, int n)
{
    Workstation w(home, url);
    opx::Database& db = w.ctx.db();
    db.setActor(QStringLiteral("editor%1@bench").arg(n));
    int conflicts = 0;
    for (int i = 1; i <= kPerEditor; ++i) {
        const int id = n * kPerEditor + i;
        for (int attempt = 0;; ++attempt) {
            QSqlQuery q = db.exec("SELECT ROWVER, TXT FROM OPX_SCHEIN WHERE SCHEINID = ?", {id});
            if (!q.next())
                return 3;
            const int version = q.value(0).toInt();
            q = QSqlQuery();
            const QString text = QStringLiteral("E%1-%2-%3").arg(n).arg(id).arg(attempt);
            const opx::VersionedSave s =
                opx::saveIfUnchanged(db, "OPX_SCHEIN", "SCHEINID", id, version, {{"TXT", text}});
            if (s.outcome == opx::SaveOutcome::Saved) {
                std::printf("W %d %s\n", id, qPrintable(text));
                break;
            }
            if (s.outcome == opx::SaveOutcome::Removed)
                return 4;
            ++conflicts;
        }
    }
    std::printf("C %d\n", conflicts);
    return 0;
}

// The biller: real billings of the fund's unbilled claims in parts of 500.
int biller(const QString& home, const QString& url)
{
    Workstation w(home, url, true);
    opx::Database& db = w.ctx.db();
    db.setActor(QStringLiteral("biller@bench"));
    for (int part = 0; part < kEditors; ++part) {
        std::vector<int> ids;
        QSqlQuery q = db.exec(
            "SELECT SCHEINID FROM OPX_SCHEIN WHERE KASSID = 5 AND KASSABRID = 0 AND SCHEINID > ? "
            "AND SCHEINID <= ? ORDER BY SCHEINID",
            {part * kPerEditor, (part + 1) * kPerEditor});
        while (q.next())
            ids.push_back(q.value(0).toInt());
        q = QSqlQuery();
        opx::BillingRunInput in;
        in.kassId = 5;
        in.claims = ids;
        in.mode = opx::BillingMode::Real;
        in.period = 11;
        in.twoDigitYear = 24;
        in.periodName = "November";
        in.erdat = QDate(2024, 12, 5);
        const opx::BillingRunResult r = opx::fncAbr(w.ctx, in, nullptr);
        std::printf("B %d %d %zu\n", r.kassabrId, r.claimCount, r.errors.size());
        if (r.kassabrId == 0)
            std::fprintf(stderr, "no billing of %zu claims: %s\n", ids.size(),
                         qPrintable(r.errors.empty() ? r.protocol.plainText().left(400) : r.errors.front().text));
    }
    return 0;
}

// The probe: one change every 100 ms, each to a claim of its own; prints when
// each was committed.
int probe(const QString& home, const QString& url)
{
    Workstation w(home, url);
    for (int i = 0; i < kProbes; ++i) {
        w.ctx.db().execute("UPDATE OPX_SCHEIN SET TXT = ? WHERE SCHEINID = ?", {QString::number(i), kProbeBase + i});
        std::printf("P %d %lld\n", kProbeBase + i, static_cast<long long>(now()));
        std::fflush(stdout);
        QThread::msleep(100);
    }
    return 0;
}

void fill(opx::AppContext& ctx)
{
    opx::openProgramDatabase(ctx, true);
    opx::fncDBM(ctx, ctx.db(), 1000, opx::kSchemaVersionWanted, [](const QString&) {});
    opx::Database& db = ctx.db();
    for (const auto& [n, v] : std::map<int, QString>{{100, "123456"}, {272, "9"}, {503, "ATU12345678"}})
        db.execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?", {v, n});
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
        "KASSABRID, SBTYP, SBPRZ, SBMINBRUTTO, KAMAXBRUTTO, KZVORZ, VPNUW, BHKZ, DIAG, BEWNR, GRP, TXT) "
        "VALUES (?, ?, 5, ?, ?, ?, ?, 1, 0, 0, 0, 'P', 10, 0, 0, 0, 0, 0, 'Myopie', 'B-77', 0, '')");
    QSqlQuery pos = db.prepare(
        "INSERT INTO OPX_SCHEINPOS (SCHEINPOSID, SCHEINID, KASSLEISTID, POSNR, KBEZ, BEZ, ANZ, TARIFNETTO, "
        "TARIFBRUTTO, SBBRUTTO, MAXKABRUTTO, MWSTSATZ, VART, GRP, KZNOSB, RSPH, LSPH, KREG) "
        "VALUES (?, ?, 0, 'KL01', 'Linse', 'Kontaktlinse', 1, ?, ?, 0, 0, 20, 1, 0, 0, '-2,50', '-2,25', '1')");
    const QDate vdat(2024, 11, 2);
    std::vector<int> ids;
    for (int s = 1; s <= kClaims; ++s)
        ids.push_back(s);
    for (int s = kProbeBase; s < kProbeBase + kProbes; ++s)
        ids.push_back(s);
    for (int s : ids) {
        pat.bindValue(0, s);
        pat.bindValue(1, QString("Name%1").arg(s % 997));
        db.run(pat);
        claim.bindValue(0, s);
        claim.bindValue(1, s);
        claim.bindValue(2, vdat);
        claim.bindValue(3, vdat.addDays(1));
        claim.bindValue(4, vdat.addDays(7));
        claim.bindValue(5, vdat.addDays(7));
        // The probe claims are billed already, so that the biller leaves them.
        db.run(claim);
        for (int k = 0; k < 2; ++k) {
            pos.bindValue(0, 2 * s + k);
            pos.bindValue(1, s);
            const double net = 20.0 + (s % 250) * 0.41 + k;
            pos.bindValue(2, net);
            pos.bindValue(3, net * 1.2);
            db.run(pos);
        }
    }
    db.execute("UPDATE OPX_SCHEIN SET KASSABRID = 1 WHERE SCHEINID >= ?", {kProbeBase});
    db.commit();
}

bool scenario(const char* name, opx::Backend backend)
{
    QTemporaryDir dir;
    opx::CliPrompter prompter(std::nullopt);
    opx::SystemClock clock;
    opx::AppContext ctx(dir.path(), dir.path(), prompter, clock,
                        std::make_unique<QSettings>(dir.filePath("bench.ini"), QSettings::IniFormat));
    std::unique_ptr<opx::bench::ScratchPgDatabase> pg;
    if (backend == opx::Backend::PostgreSQL)
        pg = std::make_unique<opx::bench::ScratchPgDatabase>(ctx, "opx_bench_live_");
    fill(ctx);
    ctx.params().load(ctx.db());
    const QString url = ctx.databaseUrl();

    // When this program's watcher saw each probe claim change.
    std::map<int, qint64> seen;
    opx::ChangeWatcher watcher(ctx.db(), ctx.errlog());
    QObject::connect(&watcher, &opx::ChangeWatcher::rowsChanged, [&](const std::vector<opx::ChangedRow>& rows) {
        const qint64 t = now();
        for (const opx::ChangedRow& r : rows)
            if (r.tabelle == QLatin1String("OPX_SCHEIN") && r.schluessel >= kProbeBase)
                seen.emplace(r.schluessel, t);
    });
    if (!watcher.start()) {
        std::printf("%s: the watcher found no database\n", name);
        return false;
    }

    const QString self = QCoreApplication::applicationFilePath();
    std::vector<std::unique_ptr<QProcess>> procs;
    const auto launch = [&](const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->start(self, args);
        procs.push_back(std::move(p));
    };
    QElapsedTimer elapsed;
    elapsed.start();
    for (int n = 0; n < kEditors; ++n)
        launch({"editor", dir.path(), url, QString::number(n)});
    launch({"biller", dir.path(), url});
    launch({"probe", dir.path(), url});
    // This process keeps its event loop running, as a window does.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (std::all_of(procs.begin(), procs.end(), [](const auto& p) { return p->state() == QProcess::NotRunning; }))
            loop.quit();
    });
    check.start(20);
    loop.exec();
    const double seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
    // The last probes may still be on their way.
    QElapsedTimer grace;
    grace.start();
    while (grace.elapsed() < 2500 && static_cast<int>(seen.size()) < kProbes)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    std::map<int, QString> lastWrite;
    std::map<int, qint64> committed;
    int conflicts = 0;
    std::vector<std::tuple<int, int, int>> billings;  // number, claims, errors
    bool ok = true;
    for (const auto& p : procs) {
        if (p->exitCode() != 0 || p->exitStatus() != QProcess::NormalExit) {
            std::printf("%s: %s ended with %d: %s\n", name, qPrintable(p->arguments().value(0)), p->exitCode(),
                        p->readAllStandardError().left(600).constData());
            ok = false;
        }
        for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.value(0) == "W" && f.size() == 3)
                lastWrite[f[1].toInt()] = QString::fromLatin1(f[2]);
            else if (f.value(0) == "C" && f.size() == 2)
                conflicts += f[1].toInt();
            else if (f.value(0) == "B" && f.size() == 4)
                billings.emplace_back(f[1].toInt(), f[2].toInt(), f[3].toInt());
            else if (f.value(0) == "P" && f.size() == 3)
                committed[f[1].toInt()] = f[2].toLongLong();
        }
    }

    opx::Database& db = ctx.db();
    int lost = 0;
    QSqlQuery q = db.exec("SELECT SCHEINID, TXT, KASSABRID FROM OPX_SCHEIN WHERE SCHEINID <= ?", {kClaims});
    std::map<int, int> billedBy;
    int rows = 0;
    while (q.next()) {
        ++rows;
        const int id = q.value(0).toInt();
        if (q.value(1).toString() != lastWrite[id])
            ++lost;
        if (q.value(2).toInt() != 0)
            ++billedBy[q.value(2).toInt()];
    }
    q = QSqlQuery();
    int billedClaims = 0, billingErrors = 0, wrongCount = 0;
    for (const auto& [number, count, errors] : billings) {
        billedClaims += count;
        billingErrors += errors;
        if (number != 0 && billedBy[number] != count)
            ++wrongCount;
    }
    int stillBilled = 0;
    for (const auto& [number, count] : billedBy)
        stillBilled += count;

    std::vector<qint64> latencies;
    for (const auto& [key, t] : committed)
        if (const auto it = seen.find(key); it != seen.end())
            latencies.push_back(std::max<qint64>(0, it->second - t));
    std::sort(latencies.begin(), latencies.end());
    const qint64 median = latencies.empty() ? -1 : latencies[latencies.size() / 2];
    const qint64 worst = latencies.empty() ? -1 : latencies.back();

    std::printf("%s: %d claims, %d editors, %d billings in %.1f s\n", name, rows, kEditors,
                static_cast<int>(billings.size()), seconds);
    std::printf("  conflicts reported and retried: %d\n", conflicts);
    std::printf("  lost updates (TXT not the editor's last successful write): %d\n", lost);
    std::printf(
        "  claims billed by the runs: %d (billing errors %d); billed in the database: %d; "
        "billings whose claim count differs: %d\n",
        billedClaims, billingErrors, stillBilled, wrongCount);
    std::printf("  commit to watcher: %zu of %d changes seen, median %lld ms, max %lld ms\n", latencies.size(), kProbes,
                static_cast<long long>(median), static_cast<long long>(worst));
    std::fflush(stdout);
    watcher.stop();
    return ok && lost == 0 && wrongCount == 0 && billedClaims == stillBilled &&
           static_cast<int>(latencies.size()) == kProbes;
}

}  // namespace

int main(int argc, char** argv)
{
    const QString role = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (role == QLatin1String("editor") || role == QLatin1String("biller") || role == QLatin1String("probe")) {
        // The billing lays out its printouts with fonts: a GUI application
        // without a screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        if (argc < 4)
            return 2;
        const QString home = QString::fromLocal8Bit(argv[2]), url = QString::fromLocal8Bit(argv[3]);
        try {
            if (role == QLatin1String("editor"))
                return editor(home, url, argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 0);
            if (role == QLatin1String("biller"))
                return biller(home, url);
            return probe(home, url);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    bool ok = true;
    try {
        ok = scenario("SQLite", opx::Backend::SQLite) && ok;
        if (!qEnvironmentVariableIsEmpty("OPX_TEST_PG"))
            ok = scenario("PostgreSQL", opx::Backend::PostgreSQL) && ok;
        else
            std::printf("PostgreSQL: skipped, OPX_TEST_PG is not set\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return ok ? 0 : 1;
}
