// Billing files: arbitrary bytes read back record by record.
#include "common/clock.h"
#include "common/context.h"
#include "common/prompter.h"
#include "responses/filecheck.h"

#include <QBuffer>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {
class SilentPrompter final : public opx::Prompter {
public:
    void message(opx::MsgIcon, const QString&, const QString&) override {}
    opx::Answer ask(opx::MsgIcon, const QString&, const QString&, opx::Buttons) override { return opx::Answer::No; }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

struct Setup {
    Setup()
        : clock(QDateTime(QDate(2024, 12, 5), QTime(14, 5))),
          ctx(dir.path(), dir.path(), prompter, clock,
              std::make_unique<QSettings>(QDir(dir.path()).filePath(QStringLiteral("settings.ini")),
                                          QSettings::IniFormat))
    {
    }
    QTemporaryDir dir;
    SilentPrompter prompter;
    opx::FixedClock clock;
    opx::AppContext ctx;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const opx::FileCheckResult result = opx::fncDHHRead(setup.ctx, buffer);
    if (result.status != opx::FileCheckStatus::Read)
        __builtin_trap();
    (void)opx::fileCheckText(result.blocks);
    return 0;
}
