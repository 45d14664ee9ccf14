#pragma once

#include "core/common/clock.h"
#include "core/common/context.h"
#include "fakechooser.h"
#include "fakeprompter.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace opx::test {

// A context over a fresh temporary program folder, with the scripted prompter
// and chooser, a fixed clock and a settings file of its own.
struct TestContext {
    explicit TestContext(QDateTime now = QDateTime(QDate(2024, 12, 5), QTime(14, 5)))
        : clock(now),
          ctx(QDir(dir.path()).filePath(QStringLiteral("home")), QDir(dir.path()).filePath(QStringLiteral("root")),
              prompter, clock,
              std::make_unique<QSettings>(QDir(dir.path()).filePath(QStringLiteral("settings.ini")),
                                          QSettings::IniFormat))
    {
        ctx.setChooser(chooser);
        // As the program makes its folder: for the owner alone.
        QDir().mkpath(ctx.home());
        QFile::setPermissions(ctx.home(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(ctx.root());
    }

    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;
    FakePrompter prompter;
    FakeChooser chooser;
    FixedClock clock;
    AppContext ctx;
};

}  // namespace opx::test
