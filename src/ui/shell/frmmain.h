#pragma once

#include "core/claims/claimlist.h"
#include "core/data/changewatch.h"
#include "core/practice_sync/notify.h"
#include "core/shell/startup.h"
#include "ui/common/frmprogressbar.h"
#include "ui/print/frmdruck.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QUrl;

namespace opx {
class AppContext;
class SyncHost;
}  // namespace opx

namespace opx::ui {

// The main window: start-up, the claim list with its filters, the status bar
// and shutdown.
class frmMain final : public QMainWindow, private StartupView {
    Q_OBJECT

public:
    // Creating the window runs the double-start check.
    explicit frmMain(AppContext& ctx, QWidget* parent = nullptr);
    ~frmMain() override;

    bool quitRequested() const { return m_startup.quitRequested(); }
    // The size the window opens at the first time: wide enough for every
    // column of the claim list beside the buttons, within the available area.
    QSize firstSize(const QRect& available) const;
    // Shows the window and runs the load steps. After a schema upgrade the
    // window is closed again (fncExit): the program ends for its restart.
    StartupOutcome load();
    // Closes what the run holds and the window.
    void fncExit();

    // Reloads the claim list with the filters as they stand, for one patient
    // when patient is not 0, and makes the claim the current row when it is
    // listed. The result is the number of rows read so far (0 for none).
    int fncReq(int scheinId, int patient);
    // "Schein zufügen": the claim editor on a new claim; the list is then
    // positioned on it.
    void sfAdd();
    // "Schein ändern" and a double click: the claim editor on the current row.
    void fncSelect();
    // "Schein suchen": the claims of a patient chosen in the patient list.
    void sfSearch();
    // The patient of the last claim search, 0 before the first.
    int lastPatientSearched() const { return m_lastPatient; }
    // "Schein entfernen" on the current row.
    void sfDel();
    // The claim of the current row, 0 without one.
    int currentScheinId() const;
    // "Liste drucken": the whole claim list as the grid shows it in the
    // preview; afterwards the first row is the current one.
    void fncDruck();
    // "Datei / Datensicherung ...": a backup of the database into a file
    // chosen, a new dated one in the backup folder offered.
    void fncDatensicherung();
    // "Datei / Datensicherung zurückspielen ...": a backup chosen replaces the
    // database after a question; the window then works on the restored
    // database (the connection is opened anew, the list reloaded). Should the
    // database not open again, the program ends.
    void fncDatensicherungZurueck();
    // "Info / Dateiprüfung": checks a billing file chosen in the billing
    // folder and shows the check in the preview with the text search.
    void fncDateipruefung();

    // "Abrech. Neu": the billing window once the practice data the billing
    // needs are complete (else the settings), then the list anew.
    void sfAbrNeu_Click();
    // Opens the billing window (fncDlgAbrechnung by default).
    std::function<void()> showBilling;

    // Shows a printout in the preview (fncDlgDruck by default); tests look at
    // what the window hands over instead.
    std::function<DruckResult(DruckInput)> showPreview;

    QString panelText(const QString& key) const;
    // Watches the database for other workstations' changes while the window
    // has one; nullptr before.
    ChangeWatcher* changeWatcher() const { return m_watcher.get(); }

    // The practice-system interface. The ports are set before load(); tests
    // give 0 (a free port) for the listener and a port of their own for the
    // answers.
    quint16 syncListenPort = kSyncListenPort;
    quint16 syncAnswerPort = kSyncAnswerPort;
    // The socket while it is open, else nullptr.
    SyncListener* syncListener() const { return m_listener.get(); }
    // What a synchronisation of this window asks and shows.
    SyncHost& syncHost();
    // "Info / Synchronisationstest": the synchronisation of the configured format.
    void fncSyncTest();
    // "Info / Ansicht SyncDatei": the file of the configured format, read-only.
    void fncSyncView();
    // "Info / Ändern SyncDatei": the file in the desktop's editor.
    void fncSyncEdit();
    // Opens a file with the desktop (QDesktopServices::openUrl by default).
    std::function<bool(const QUrl&)> openUrl;
    // Shows a text read-only (fncDlgEdit by default).
    std::function<void(const QString& text, const QString& caption)> showText;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setStatus(const QString& panel, const QString& text) override;
    void setCaption(const QString& caption) override;
    void fillClaimFilters(const std::vector<DropDownRow>& funds, const std::vector<DropDownRow>& months) override;
    void loadClaimList() override;
    // The fund filter anew after the funds changed, keeping the fund chosen.
    void refreshFundFilter();
    void progress(const QString& caption, qint64 line, qint64 lines) override;
    void progressDone() override;
    void openSyncSocket() override;
    void closeSyncSocket() override;
    void runStartSync() override;
    // The synchronisation file when the interface is on, else empty.
    QString syncFile() const;
    void buildMenu();
    void buildStatusBar();
    QWidget* buildClaimList(QWidget* parent);
    void sortBy(int column);
    // The buttons that act on a row or on the list's rows: on when there is
    // one, else off with the reason.
    void enableRowButtons();
    // The change watcher on the database now open (anew after a restore).
    void startChangeWatcher();
    // Other workstations changed rows: the claims among them are read again.
    void changesSeen(const std::vector<ChangedRow>& rows);

    AppContext& m_ctx;
    Startup m_startup;
    std::map<QString, QLabel*> m_panels;
    ClaimListModel* m_model = nullptr;
    QTableView* m_gd1 = nullptr;
    QComboBox* m_ddYYYYMM = nullptr;
    QComboBox* m_ddKass = nullptr;
    QCheckBox* m_cbZeigeNurNichtAbgerechneteScheine = nullptr;
    QPushButton* m_sfAdd = nullptr;
    QPushButton* m_sfEdit = nullptr;
    QPushButton* m_sfSearch = nullptr;
    QPushButton* m_sfDel = nullptr;
    QPushButton* m_sfDruck = nullptr;
    QPushButton* m_sfAbrNeu = nullptr;
    QPushButton* m_sfBeenden = nullptr;
    ClaimListSort m_sort = ClaimListSort::Vdat;
    ClaimListFilter m_filter;  // of the list as loaded
    std::unique_ptr<ChangeWatcher> m_watcher;
    int m_lastPatient = 0;
    std::unique_ptr<frmProgressBar> m_progress;  // while a long step of the start runs
    std::unique_ptr<SyncHost> m_syncHost;
    std::unique_ptr<SyncListener> m_listener;
};

// How a run of the desktop program ended.
struct MainResult {
    int exitCode = 0;  // the program's exit code
    StartupOutcome outcome = StartupOutcome::Quit;
};

// The desktop program on the context: creates the main window, runs start-up
// and, when it reached a state to work in, the event loop until the window is
// closed. A second start, a failed platform check and an upgraded schema end
// the program at once, which gives the instance lock back.
MainResult runMainWindow(AppContext& ctx);

}  // namespace opx::ui
