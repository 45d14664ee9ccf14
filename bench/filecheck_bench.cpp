// The check of a billing file in the preview: how soon its first page shows,
// and how long the whole check takes to lay out, for a file of 10,000 claims
// (60,000 records, 7.8 MB).

#include "core/common/cliprompter.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "ui/responses/filecheckview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>

namespace {

long peakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Records of the kinds a claim has, 128 characters each with CR LF; what they
// hold does not matter to the check, which frames every field.
QString writeFile(const QString& path)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    const auto record = [&](const char* type, int n) {
        QByteArray line = QByteArray::number(n).rightJustified(20, '0') + type;
        line = line.leftJustified(128, 'X') + "\r\n";
        out.write(line);
    };
    int n = 0;
    record("00", ++n);
    for (int claim = 0; claim < 10'000; ++claim) {
        record("01", ++n);
        record("06", ++n);
        record("07", ++n);
        record("30", ++n);
        record("30", ++n);
        record("32", ++n);
    }
    record("99", ++n);
    return path;
}

void previewOfTheCheck(benchmark::State& state)
{
    QTemporaryDir dir;
    opx::CliPrompter prompter(std::nullopt);
    opx::FixedClock clock(QDateTime(QDate(2024, 12, 1), QTime(10, 0)));
    opx::AppContext ctx(dir.path(), dir.path(), prompter, clock,
                        std::make_unique<QSettings>(dir.filePath("opx.ini"), QSettings::IniFormat));
    const QString file = writeFile(dir.filePath("dhh.txt"));
    double firstMs = 0;
    int pages = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        double first = -1;
        opx::print::Document doc;
        const bool ok = opx::ui::fileCheckFill(ctx, file)(doc, [&] {
            if (first < 0)
                first = static_cast<double>(t.nsecsElapsed()) / 1e6;
            return true;
        });
        if (!ok)
            state.SkipWithError("the check failed");
        firstMs = first;
        pages = doc.pageCount();
    }
    state.counters["first_page_ms"] = firstMs;
    state.counters["pages"] = pages;
    state.counters["file_MB"] = static_cast<double>(QFile(file).size()) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peakKb()) / 1024.0;
}

BENCHMARK(previewOfTheCheck)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
