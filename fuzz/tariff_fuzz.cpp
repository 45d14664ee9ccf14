// Tariff files: arbitrary bytes applied to a database of its own. Parameter
// 263 is set back before each input, so that every header is new enough and
// the records behind it are written.
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/data/upgrade.h"
#include "core/masterdata/tariff.h"
#include "fuzzsupport.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

struct TariffSetup {
    TariffSetup()
    {
        opx::openProgramDatabase(fuzz.ctx, true);
        if (!opx::fncDBM(fuzz.ctx, fuzz.ctx.db(), 1000, opx::kSchemaVersionWanted, [](const QString&) {}))
            __builtin_trap();
        fuzz.ctx.params().load(fuzz.ctx.db());
    }
    opx::fuzz::FuzzContext fuzz;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_tariff";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static TariffSetup setup;
    opx::AppContext& ctx = setup.fuzz.ctx;
    ctx.params().put(263, QStringLiteral("0"));
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    qint64 last = 0;
    const opx::TariffResult r = opx::applyTariff(ctx, buffer, [&](qint64 line, qint64) {
        if (line != last + 1)
            __builtin_trap();
        last = line;
    });
    // A refused or failed file says why; an applied one stored its version.
    if (!r.applied && r.problems.isEmpty())
        __builtin_trap();
    if (r.applied && ctx.params().get(263) != QString::number(r.version))
        __builtin_trap();
    return 0;
}
