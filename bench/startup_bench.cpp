// From the start of the desktop program to "Bereit." in its status line, on
// SQLite with 100,000 claims of 30,000 patients (and, for comparison, on an
// empty database). Each run is a process of its own, started as the program
// is started: the benchmark re-runs itself with --child, which builds the
// application and the main window the way the desktop program does and
// reports when the status line says "Bereit.", with its peak resident memory.
// Wall time is taken by the parent from process start to the report.
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/prompter.h"
#include "core/data/params.h"
#include "ui/shell/frmmain.h"

#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Any question or message during start-up is a fault of the set-up.
class ReportingPrompter final : public opx::Prompter {
public:
    void message(opx::MsgIcon, const QString& title, const QString& text) override
    {
        std::fprintf(stderr, "message: %s: %s\n", qPrintable(title), qPrintable(text));
    }
    opx::Answer ask(opx::MsgIcon, const QString& title, const QString& text, opx::Buttons) override
    {
        std::fprintf(stderr, "question: %s: %s\n", qPrintable(title), qPrintable(text));
        return opx::Answer::No;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

int runChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OPX"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
    const QString home = QString::fromLocal8Bit(argv[2]);
    ReportingPrompter prompter;
    opx::SystemClock clock;
    opx::AppContext ctx(home, home, prompter, clock,
                        std::make_unique<QSettings>(home + "/bench.ini", QSettings::IniFormat));
    opx::ui::frmMain window(ctx);
    if (window.load() != opx::StartupOutcome::Ready || !window.panelText("INFO").startsWith("Bereit.")) {
        std::fprintf(stderr, "not ready: %s\n", qPrintable(window.panelText("INFO")));
        return 1;
    }
    QApplication::processEvents();  // the first paint of the list
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("ready %ld\n", usage.ru_maxrss);  // kilobytes
    std::fflush(stdout);
    window.fncExit();
    return 0;
}

QString g_self;

struct Home {
    explicit Home(int claims)
    {
        QDir().mkpath(dir.filePath("home"));
        QFile::setPermissions(dir.filePath("home"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(dir.filePath("tmp"));
        ReportingPrompter prompter;
        opx::SystemClock clock;
        opx::AppContext ctx(home(), home(), prompter, clock,
                            std::make_unique<QSettings>(home() + "/bench.ini", QSettings::IniFormat));
        opx::bench::fillPracticeDatabase(
            ctx, {.funds = 20, .patients = claims > 0 ? 30000 : 0, .claims = claims, .firstFundId = 1});
        // A practice that is set up: bank data given, so no warning at start.
        opx::fncParSet(ctx, 276, "BKAUATWW");
        opx::fncParSet(ctx, 277, "AT611904300234573201");
        ctx.closeDb();
    }
    QString home() const { return dir.filePath("home"); }
    QTemporaryDir dir;
};

Home& homeWith(int claims)
{
    static std::map<int, std::unique_ptr<Home>> homes;
    auto& h = homes[claims];
    if (!h)
        h = std::make_unique<Home>(claims);
    return *h;
}

void BM_StartToReady(benchmark::State& state)
{
    Home& home = homeWith(static_cast<int>(state.range(0)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", home.dir.filePath("tmp"));
    double peakKb = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer wall;
        wall.start();
        child.start(g_self, {"--child", home.home()});
        QByteArray out;
        while (!out.contains('\n') && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        child.waitForFinished(30000);
        if (!out.startsWith("ready ")) {
            state.SkipWithError("the program did not report ready");
            break;
        }
        state.SetIterationTime(seconds);
        peakKb = std::max(peakKb, out.mid(6).trimmed().toDouble());
    }
    state.counters["peak_rss_MB"] = peakKb / 1024.0;
    state.SetLabel(QString("%1 claims").arg(state.range(0)).toStdString());
}

BENCHMARK(BM_StartToReady)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QApplication app(argc, argv);  // for the database drivers of the set-up
    g_self = QApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
