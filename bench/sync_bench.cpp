// From a practice system's datagram to the claim list showing the claim the
// synchronisation created, over 100,000 claims of 30,000 patients on SQLite,
// offscreen: the datagram is sent to the main window's socket, the claim
// question answered Yes, and the time runs until the list's current row is
// the new claim. Text and XML synchronisation files.
#include "benchdata.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/prompter.h"
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/data/upgrade.h"
#include "core/practice_sync/sync.h"
#include "ui/shell/frmmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QNetworkDatagram>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <algorithm>
#include <memory>

namespace {

// Answers every question Yes, as the user at the practice does.
class YesPrompter final : public opx::Prompter {
public:
    void message(opx::MsgIcon, const QString&, const QString&) override {}
    opx::Answer ask(opx::MsgIcon, const QString&, const QString&, opx::Buttons) override { return opx::Answer::Yes; }
    // Free-text input is always declined, and messages are dropped without output.
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

// Written to the temporary folder as zorsync.txt when range(0) is 0, as CRLF-ended key=value
// lines; the same bytes are used for every iteration.
const QByteArray kText =
    "Version=15\r\nID=HOST-1\r\nKunde=Bench|Anna||19800115|W|Gasse 1|1010|Wien|01 234|1234|AUT|\r\n"
    "Kasse=K7\r\nBrilleR=-1,25\r\nBrilleL=-1,00\r\n";
// Written as zorsync.xml when range(0) is 1; its patient ID differs from the text file's.
const QByteArray kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Sync><PatientData><PatientID>HOST-2</PatientID>"
    "<LastName>Bench</LastName><FirstName>Berta</FirstName><SVNR10>1234150380</SVNR10>"
    "<DateOfBirth>15.03.1980</DateOfBirth><Gender>W</Gender></PatientData><HealthInsurance>"
    "<ExtInsuranceCode>K7</ExtInsuranceCode><KAT>1</KAT></HealthInsurance><Glasses><R><Sphere>-1.25</Sphere>"
    "</R><L><Sphere>-1</Sphere></L></Glasses></Sync>";

// Built once per process by fixture(), so both arguments share one database of 20 funds, 30,000
// patients and 100,000 claims.
struct Fixture {
    Fixture()
        : ctx(dir.filePath("home"), dir.path(), prompter, clock,
              std::make_unique<QSettings>(dir.filePath("bench.ini"), QSettings::IniFormat))
    {
        // ctx.home() is the "home" subfolder of dir, which must exist before the database is
        // filled.
        QDir().mkpath(ctx.home());
        QDir().mkpath(dir.filePath("tmp"));
        // From here on the process's TMPDIR is this tmp folder, the same folder the benchmark
        // later writes the sync file into.
        qputenv("TMPDIR", QFile::encodeName(dir.filePath("tmp")));
        opx::bench::fillPracticeDatabase(ctx, {.funds = 20, .patients = 30000, .claims = 100000, .firstFundId = 1001});
        opx::fncParSet(ctx, 254, "1");
        // The database is closed so that the benchmark and the window open it themselves.
        ctx.closeDb();
    }

    QTemporaryDir dir;
    YesPrompter prompter;
    opx::SystemClock clock;
    opx::AppContext ctx;
};

// The function-local static fills the database on the first call only; later calls reuse it.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Per argument: selects the file type in the database, writes the sync file, starts the main
// window, times the sync through a wrapped host, then measures datagram-to-selected-claim per
// iteration.
void BM_DatagramToClaimList(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool xml = state.range(0) == 1;
    {
        // Parameter 505 is set to "XML" or "TXT" and the database closed again before the window
        // is built.
        opx::openProgramDatabase(f.ctx, false);
        opx::fncParSet(f.ctx, 505, xml ? "XML" : "TXT");
        f.ctx.closeDb();
    }
    QFile file(QDir(f.dir.filePath("tmp")).filePath(xml ? "zorsync.xml" : "zorsync.txt"));
    file.open(QIODevice::WriteOnly);
    file.write(xml ? kXml : kText);
    file.close();

    QUdpSocket peer;
    peer.bind(QHostAddress(QHostAddress::LocalHost), 0);
    auto window = std::make_unique<opx::ui::frmMain>(f.ctx);
    // With listen port 0, the port actually in use is read back from the listener after load.
    window->syncListenPort = 0;
    // The window's replies go to the peer socket, which is drained outside the timed section.
    window->syncAnswerPort = peer.localPort();
    const opx::StartupOutcome started = window->load();
    if (started != opx::StartupOutcome::Ready || !window->syncListener()) {
        state.SkipWithError("the main window did not start with its socket");
        return;
    }
    // The window's own host, with the claim list's reload timed apart.
    struct TimedHost final : opx::SyncHost {
        explicit TimedHost(opx::SyncHost& h) : inner(h) {}
        void status(const QString& text) override { inner.status(text); }
        bool otherWindowsOpen() const override { return inner.otherWindowsOpen(); }
        void beep() override { inner.beep(); }
        int choosePatient(const QString& info, const std::vector<opx::PatientStore::ListRow>& rows) override
        {
            return inner.choosePatient(info, rows);
        }
        int chooseFund() override { return inner.chooseFund(); }
        void bringToFront() override { inner.bringToFront(); }
        void reloadClaimList(int scheinId) override
        {
            QElapsedTimer t;
            t.start();
            inner.reloadClaimList(scheinId);
            reloadNs += t.nsecsElapsed();
        }
        opx::SyncHost& inner;
        qint64 reloadNs = 0;
    } host(window->syncHost());
    opx::SyncOutcome outcome;
    qint64 syncNs = 0;
    // The listener's sync callback is replaced so that each run is timed; outcome, syncNs, host
    // and f are captured by reference.
    window->syncListener()->runSync = [&] {
        QElapsedTimer t;
        t.start();
        outcome = opx::runConfiguredSync(f.ctx, host);
        syncNs += t.nsecsElapsed();
    };
    const quint16 port = window->syncListener()->localPort();
    for (auto _ : state) {
        // Resetting outcome makes scheinId non-positive until a sync sets it, so the wait below
        // cannot end on the previous iteration's claim.
        outcome = {};
        // The payload contains "<END>", the marker the datagram parsing treats as a request.
        peer.writeDatagram(QByteArray("HOST<END>"), QHostAddress(QHostAddress::LocalHost), port);
        QDeadlineTimer deadline(10000);
        // Events are pumped in slices of at most 1 ms until the window's current claim is the one
        // the sync created, or 10 seconds pass.
        while (!(outcome.scheinId > 0 && window->currentScheinId() == outcome.scheinId) && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        // Only a missing claim fails the run; a timeout after a claim was created is still
        // counted.
        if (outcome.scheinId <= 0) {
            state.SkipWithError("the synchronisation created no claim");
            break;
        }
        // Replies are drained untimed so they do not pile up over thousands of iterations.
        state.PauseTiming();
        while (peer.hasPendingDatagrams())
            peer.receiveDatagram();
        state.ResumeTiming();
    }
    window->fncExit();
    // The divisor is at least 1, so a run skipped before any iteration does not divide by zero.
    const double runs = static_cast<double>(std::max<qint64>(1, state.iterations()));
    // sync_ms is the time spent in runConfiguredSync less the time the host spent reloading the
    // list, averaged per iteration.
    state.counters["sync_ms"] = static_cast<double>(syncNs - host.reloadNs) / 1e6 / runs;
    state.counters["reload_ms"] = static_cast<double>(host.reloadNs) / 1e6 / runs;
    state.SetLabel(xml ? "XML" : "text");
}

// range(0): 0 text file, 1 XML file.
BENCHMARK(BM_DatagramToClaimList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used unless the caller has chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));  // the currency check at start
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
