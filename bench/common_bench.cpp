// Field conversions that the billing run calls for every record.
#include "core/common/codepage.h"
#include "core/common/values.h"

#include <benchmark/benchmark.h>

namespace {

// Each iteration pads a four-digit number with zeros to ten characters on the left, and pads a
// name containing umlauts to thirty characters on the right.
void BM_LpadRpad(benchmark::State& state)
{
    const QString name = QStringLiteral("Müller-Lüdenscheidt");
    for (auto _ : state) {
        benchmark::DoNotOptimize(opx::LPAD(QStringLiteral("1234"), 10, QStringLiteral("0")));
        benchmark::DoNotOptimize(opx::RPAD(name, 30));
    }
}
BENCHMARK(BM_LpadRpad);

void BM_xRound(benchmark::State& state)
{
    // x grows by 0.0137 per iteration, so each rounding sees a new value rather than one constant
    // input.
    double x = 0.001;
    for (auto _ : state) {
        benchmark::DoNotOptimize(opx::xRound(x));
        x += 0.0137;
    }
}
BENCHMARK(BM_xRound);

void BM_Cp1252Line(benchmark::State& state)
{
    // The line is padded with spaces to 128 characters. Its umlauts, ß and € all need mapping, and
    // the byte count uses those 128 UTF-16 units.
    const QString line = QString(QStringLiteral("SA07Müller Straße €")).leftJustified(128);
    for (auto _ : state)
        benchmark::DoNotOptimize(opx::toCp1252(line));
    state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(BM_Cp1252Line);

}  // namespace

BENCHMARK_MAIN();
