// Stored printouts of a protocol's size: a document of N pages of table rows
// (about 250 texts and a few lines a page, as the billing protocol prints)
// is laid out, stored, loaded again and written as PDF. The counters give
// the file's size and the process's peak memory after each step; with
// OPX_BENCH_KEEP naming a folder the stored files stay there, for measuring
// "opx-cli pdf" on them in a process of its own.
#include "core/print/document.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace {

long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = field;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::stol(line.substr(name.size()));
    return 0;
}

opx::print::Document protocolLike(int pages)
{
    using namespace opx::print;
    Document doc;
    doc.setup().header = "DHH-Abrechnung 11/24|Protokoll|Seite %d";
    doc.setup().pageBorder = true;
    doc.start();
    const QString format = QStringLiteral("1100|2600|1300|>1200|>1200|>1000|1500;");
    int row = 0;
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            doc.newPage();
        doc.font().bold = true;
        doc.text(QStringLiteral("Kasse 05 Wiener Gebietskrankenkasse"));
        doc.setCurrentY(doc.currentY() + doc.lineHeight());
        doc.font().bold = false;
        doc.addTable(format, QStringLiteral("Schein|Patient|VSNR|Betrag|Selbstbehalt|Kasse|Datum;"));
        doc.line(doc.setup().marginLeft, doc.currentY(), 10466, doc.currentY());
        QString rows;
        for (int r = 0; r < 34; ++r, ++row) {
            rows += QStringLiteral("%1|Mustermann-%2, Maria|%3 %4|%5,%6|%7,00|%8,%6|%9.11.2024;")
                        .arg(100000 + row)
                        .arg(row % 977)
                        .arg(1000 + row % 9000)
                        .arg(10'01'80 + row % 28)
                        .arg(40 + row % 300)
                        .arg(row % 100, 2, 10, QLatin1Char('0'))
                        .arg(row % 7 * 5)
                        .arg(35 + row % 260)
                        .arg(1 + row % 28, 2, 10, QLatin1Char('0'));
        }
        doc.addTable(format, rows);
        doc.line(doc.setup().marginLeft, doc.currentY(), 10466, doc.currentY());
    }
    doc.end();
    return doc;
}

void printFile(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    QTemporaryDir temp;
    const QString keep = qEnvironmentVariable("OPX_BENCH_KEEP");
    const QDir dir(keep.isEmpty() ? temp.path() : keep);
    const QString vs = dir.filePath(QStringLiteral("protokoll_%1.vs").arg(pages));
    const QString pdf = dir.filePath(QStringLiteral("protokoll_%1.pdf").arg(pages));
    double built = 0;
    double loaded = 0;
    for (auto _ : state) {
        {
            const opx::print::Document doc = protocolLike(pages);
            doc.save(vs);
            built = statusKb("VmHWM:") / 1024.0;
        }
        const opx::print::Document doc = opx::print::Document::load(vs);
        doc.writePdf(pdf);
        loaded = statusKb("VmHWM:") / 1024.0;
    }
    state.counters["vs_MB"] = static_cast<double>(QFile(vs).size()) / 1e6;
    state.counters["pdf_MB"] = static_cast<double>(QFile(pdf).size()) / 1e6;
    state.counters["peak_built_MB"] = built;
    state.counters["peak_after_pdf_MB"] = loaded;
}

BENCHMARK(printFile)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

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
    return 0;
}
