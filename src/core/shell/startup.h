#pragma once

#include "core/data/lookup.h"

#include <QLocale>
#include <QLockFile>
#include <QString>

#include <memory>
#include <vector>

namespace opx {

class AppContext;
class Prompter;

inline constexpr char kPanelDbInfo[] = "DBINFO";
inline constexpr char kPanelInfo[] = "INFO";

// Holds the lock that tells a second start of the program that one is running.
class InstanceGuard {
public:
    explicit InstanceGuard(const QString& programFolder);
    // False when another process holds the lock.
    bool tryAcquire();
    bool held() const { return m_held; }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};

// The operating-system number: the first three characters of the version text
// with the dot removed, read as a whole number (5.1.2600 gives 51, 10.0.19045 gives 10).
int osNumberFrom(const QString& versionText);

// True when 1 formatted as currency in the locale shows "€"; else a warning.
bool fncCurrencyCheck(Prompter& prompter, const QLocale& locale);

// What start-up shows: the status bar panels and the window caption.
class StartupView {
public:
    virtual ~StartupView() = default;
    virtual void setStatus(const QString& panel, const QString& text) = 0;
    virtual void setCaption(const QString& caption) = 0;
    // Fills the claim list's fund and month filters.
    virtual void fillClaimFilters(const std::vector<DropDownRow>& funds, const std::vector<DropDownRow>& months)
    {
        Q_UNUSED(funds);
        Q_UNUSED(months);
    }
    // Loads the claim list with the filters as they stand.
    virtual void loadClaimList() {}
    // A long step of the start: the progress window with its caption and the
    // hourglass, at line of lines (lines 0: not known); progressDone closes it.
    virtual void progress(const QString& caption, qint64 line, qint64 lines)
    {
        Q_UNUSED(caption);
        Q_UNUSED(line);
        Q_UNUSED(lines);
    }
    virtual void progressDone() {}
    // The practice-system interface's datagram socket: opened at start when
    // the interface is on, closed at shutdown.
    virtual void openSyncSocket() {}
    virtual void closeSyncSocket() {}
    // The synchronisation of the configured format, run at start with "/S".
    virtual void runStartSync() {}
};

enum class StartupOutcome {
    Ready,    // the ready state is reached
    Quit,     // the program ends (second start, failed platform check)
    Restart,  // the schema was upgraded; the program ends and is started again
    Failed,   // an error was reported; the window stays open in the state reached
};

// fncSetCaption: the title and the tariff version of parameter 263, "–" while
// no tariff file was applied (263 empty or 0).
QString captionOf(const AppContext& ctx);

// The warning at start-up when the bank data (parameters 276, 277) are missing.
bool needsBankDataWarning(const AppContext& ctx);
inline constexpr char kBankDataWarning[] =
    "Es ist kein BIC bzw. IBAN-Code für die Bankverbindung\n"
    "in den Einstellungen hinterlegt!\n\n"
    "Bitte ergänzen Sie die Bankverbindungsdaten:\n\n"
    "---> Menü: Datei/Einstellungen.\n\n"
    "Starten Sie anschliessend das OPX-Programm neu!\n\n"
    "Erst dann ist das Erstellen einer Kassenabrechnung möglich!";

// Start-up of the desktop program: the double-start check when the main window
// is created, then the load steps in their order.
class Startup {
public:
    Startup(AppContext& ctx, StartupView& view);

    // The check on creating the main window. False sets the quit request.
    bool checkDoubleStart();
    StartupOutcome load();

    bool quitRequested() const { return m_quit; }
    int osNumber() const { return m_osNumber; }

    // fncExit: closes the database connection and the socket.
    void shutdown();

private:
    void createFolders();
    // Steps 7 to 10; false when start-up ends for a restart.
    bool openAndUpgrade();
    void importTariffFile();

    AppContext& m_ctx;
    StartupView& m_view;
    InstanceGuard m_guard;
    bool m_quit = false;
    bool m_restart = false;
    int m_osNumber = 0;
};

}  // namespace opx
