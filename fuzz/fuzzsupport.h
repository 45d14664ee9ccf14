/*
 * Gives fuzz targets a shared set-up: SilentPrompter declines every question and FuzzContext
 * builds an AppContext over a new temporary folder with a fixed clock and an INI settings file in
 * that folder. Because dir, prompter and clock are declared before ctx, they are constructed first
 * and can be handed to its constructor.
 */
#pragma once

// What every fuzz target needs: a prompter that answers nothing and a context
// over a temporary program folder.
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/prompter.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace opx::fuzz {

class SilentPrompter final : public Prompter {
public:
    void message(MsgIcon, const QString&, const QString&) override {}
    Answer ask(MsgIcon, const QString&, const QString&, Buttons) override { return Answer::No; }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

// Each instance has its own folder, which QTemporaryDir removes when the instance goes.
struct FuzzContext {
    FuzzContext()
        : clock(QDateTime(QDate(2024, 12, 5), QTime(14, 5))),
          ctx(dir.path(), dir.path(), prompter, clock,
              std::make_unique<QSettings>(QDir(dir.path()).filePath(QStringLiteral("settings.ini")),
                                          QSettings::IniFormat))
    {
    }
    QTemporaryDir dir;
    SilentPrompter prompter;
    FixedClock clock;
    AppContext ctx;
};

}  // namespace opx::fuzz
