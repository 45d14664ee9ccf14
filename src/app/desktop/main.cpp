#include "core/common/appstart.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "ui/common/appfont.h"
#include "ui/common/dialogchooser.h"
#include "ui/common/messageboxprompter.h"
#include "ui/common/windowmemory.h"
#include "ui/shell/frmmain.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTranslator>

#include <memory>

using namespace opx;

int main(int argc, char** argv)
{
    // Without a login session (root, a virtual display) Qt would warn on
    // standard error and fall back to a shared folder; the program makes its own.
    const std::unique_ptr<QTemporaryDir> runtime = ensureRuntimeFolder();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OPX"));
    // Ties the windows to the installed menu entry (opx.desktop) and its icon.
    QApplication::setDesktopFileName(QStringLiteral("opx"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
    // Qt's own texts (Ja/Nein/Abbrechen, file dialogs, context menus) in German.
    QTranslator qtTexts;
    installQtTranslations(qtTexts);
    ui::ensureProportionalFont();

    QStringList args = QApplication::arguments();
    args.removeFirst();
    const CommonOptions opts = parseCommonOptions(args);
    if (!opts.error.isEmpty()) {
        QMessageBox::critical(nullptr, QStringLiteral("OPX"), opts.error);
        return 2;
    }
    if (opts.help || opts.version) {
        fprintf(stdout, "%s\nAufruf: opx [/S] [--home ORDNER] [--database URL]\n", kProgramTitle);
        return 0;
    }

    const QString home = resolveProgramFolder(opts.home);
    try {
        ensureProgramFolder(home);
    } catch (const OpxError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("OPX"), e.text());
        return 1;
    }

    ui::MessageBoxPrompter prompter;
    ui::DialogChooser chooser;
    SystemClock clock;
    AppContext ctx(home, resolveRootFolder(), prompter, clock, openUserSettings());
    ctx.setChooser(chooser);
    ctx.setDatabaseUrl(opts.database);
    ctx.setCommandLine(opts.commandLine());
    // Every window opens as the user last left it.
    ui::WindowMemory windows(ctx.settings());
    windows.watchApplication();

    return ui::runMainWindow(ctx).exitCode;
}
