/*
 * Tests the main window frmMain as the claim list. It covers start-up to the ready state, sizes
 * given in twips, menus that open master-data windows modally, and the double-start lock. It also
 * covers a full desktop run through runMainWindow with a schema upgrade and restart, plus
 * filtering, sorting, deleting, backup and restore, button states, list printing, the claim
 * editor, patient search, the drop-down helper and the file check. TestContext supplies a fake
 * prompter and file chooser that record each box or dialog and answer from queued answers. The
 * backend-parameterised fixtures run once per backend. Calls that open a modal window block until
 * it closes, so timers, ModalSteps or runDesktop's poll act on those windows from inside their
 * event loop.
 */
#include "ui/shell/frmmain.h"

#include "core/data/backup.h"
#include "core/data/opendb.h"
#include "core/data/upgrade.h"
#include "core/responses/filecheck.h"
#include "core/responses/filecheckprint.h"
#include "dbcontext.h"
#include "fixtures.h"
#include "lockholder.h"
#include "modal.h"
#include "printed.h"
#include "testcontext.h"
#include "ui/claims/frmschein.h"
#include "ui/common/dropdown.h"
#include "ui/common/twips.h"
#include "ui/patients/frmpatdet.h"
#include "ui/patients/frmpatlist.h"
#include "ui/print/frmdruck.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace opx;
using opx::test::LockHolder;
using opx::test::TestContext;

namespace {

TEST(frmMain, ReachesTheReadyStateHeadless)
{
    // No backend parameter: TestContext provides a new database that start-up creates itself.
    TestContext t;
    ui::frmMain w(t.ctx);
    ASSERT_FALSE(w.quitRequested());
    EXPECT_EQ(w.load(), StartupOutcome::Ready);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.panelText("INFO").startsWith("Bereit. OS=")) << w.panelText("INFO").toStdString();
    // The ready text ends with the number osNumberFrom derives from the kernel version.
    EXPECT_EQ(w.panelText("INFO"), "Bereit. OS=" + QString::number(osNumberFrom(QSysInfo::kernelVersion())));

    auto* info = w.statusBar()->findChild<QLabel*>("INFO");
    auto* dbinfo = w.statusBar()->findChild<QLabel*>("DBINFO");
    ASSERT_TRUE(info && dbinfo);
    // The status panels and the minimum height are given in twips and converted for the window's
    // screen, so the expected values come from the same conversion.
    EXPECT_EQ(dbinfo->minimumWidth(), ui::twipsToPx(&w, 5000));
    EXPECT_EQ(info->minimumWidth(), ui::twipsToPx(&w, 10000));
    EXPECT_EQ(w.minimumHeight(), ui::twipsToPx(&w, 4410));
    EXPECT_EQ(w.windowTitle(), "OPX 1.44, Tarifversion: –");  // a new database has no tariff yet
    EXPECT_EQ(w.panelText("DBINFO"), t.ctx.databasePath());
    // The only box at start-up is the bank-data warning.
    ASSERT_EQ(t.prompter.shown.size(), 1);  // a new database has no bank data yet
    EXPECT_EQ(t.prompter.shown[0].title, "Achtung");
}

TEST(frmMain, ResizingKeepsItsLimits)
{
    TestContext t;
    ui::frmMain w(t.ctx);
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    // Asks for height 100, below the minimum; after events are processed the height must still be
    // at least the 4410-twip minimum.
    w.resize(3000, 100);
    QTest::qWait(10);
    EXPECT_GE(w.height(), ui::twipsToPx(&w, 4410));
}

TEST(frmMain, OpensWideEnoughForEveryColumnWithinTheScreen)
{
    TestContext t;
    ui::frmMain w(t.ctx);
    // It opens at the first size for its screen.
    EXPECT_EQ(w.size(), w.firstSize(w.screen()->availableGeometry()));
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    test::insertFund(t.ctx.db(), 11, {{"KBEZ", "WGKK"}});
    test::insertPatient(t.ctx.db(), 1, {{"PNNAME", "Zach"}});
    // Sixty claims are enough to need a vertical scroll bar in the grid.
    for (int i = 0; i < 60; ++i)
        test::insertClaim(t.ctx.db(), 1000 + i, 1, 11, {{"VDAT", QDate(2024, 11, 20)}, {"KASSKBEZ", "WGKK"}});
    // Reads the list again, so claims inserted after load are shown. The first argument names the
    // claim to stand on; 0 names none.
    w.fncReq(0, 0);
    auto* grid = w.findChild<QTableView*>("gd1");
    ASSERT_TRUE(grid);

    // Where the screen allows it every column shows beside the vertical scroll bar.
    w.resize(w.firstSize(QRect(0, 0, 1400, 900)));
    QTest::qWait(10);
    EXPECT_TRUE(grid->verticalScrollBar()->isVisible());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    // The viewport is at least as wide as all header sections together, so no column is cut off.
    EXPECT_GE(grid->viewport()->width(), grid->horizontalHeader()->length());

    // On a 640 by 480 screen and on one with a 30-pixel top bar, the first size is never wider
    // than the screen.
    for (const QRect& small : {QRect(0, 0, 640, 480), QRect(0, 30, 1024, 738)})
        EXPECT_LE(w.firstSize(small).width(), small.width());

    // The columns without a caption are read out by name.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(table);
    QStringList headers;
    for (int i = 0; i < table->childCount(); ++i) {
        // Only children with the ColumnHeader role are collected; cells are skipped.
        if (QAccessibleInterface* cell = table->child(i); cell && cell->role() == QAccessible::ColumnHeader)
            headers << cell->text(QAccessible::Name);
    }
    for (const char* name : {"SNr", "Unterschrift", "Selbstbehalt", "Kassenanteil", "AbrNr"})
        EXPECT_TRUE(headers.contains(name)) << name << ": " << headers.join('|').toStdString();
}

TEST(frmMain, BeendenButtonAndMenuCloseTheWindow)
{
    TestContext t;
    {
        ui::frmMain w(t.ctx);
        ASSERT_EQ(w.load(), StartupOutcome::Ready);
        auto* button = w.findChild<QPushButton*>("sfBeenden");
        ASSERT_TRUE(button);
        // Clicking the button hides the window.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(w.isVisible());
    }
    // A second window in the same context would end at start-up if the first had kept the instance
    // lock.
    ui::frmMain w(t.ctx);  // the lock was given back with the first window
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    QAction* item = w.findChild<QAction*>("mnuBeenden");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Beenden");
    item->trigger();
    EXPECT_FALSE(w.isVisible());
}

// The master data are reached from the menus; each entry opens its window
// modally over the claim list.
TEST(frmMain, MasterDataMenus)
{
    TestContext t;
    ui::frmMain w(t.ctx);
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    // A null window marks an entry that must be disabled and is not triggered. Every entry listed
    // here has a window, so each is triggered.
    const struct {
        const char* item;
        const char* text;
        const char* window;  // nullptr: not yet to be chosen
    } cases[] = {
        {"mnuEinstellungen", "Einstellungen", "frmStEinstellungen"},
        {"mnuKassen", "Kassen", "frmStKassList"},
        {"mnuKassendatenAktualisieren", "Kassendaten aktualisieren", "frmStKassImport"},
        {"mnuDiagnosen", "Diagnosen", "frmStDiagList"},
        {"mnuParameter", "Parameter", "frmStPar"},
        {"mnuKassenrueckmeldungen", "Kassenrückmeldungen lesen", "frmHRView"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        QAction* item = w.findChild<QAction*>(c.item);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text(), c.text);
        EXPECT_EQ(item->isEnabled(), c.window != nullptr);
        if (!c.window)
            continue;
        QString opened;
        // trigger() blocks inside the modal window's event loop, so the timer is queued first. It
        // fires inside that loop, records the modal's object name and closes it, which lets
        // trigger() return.
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = modal->objectName();
                // A fund added while the fund list is open shows in the claim list's fund filter.
                if (opened == "frmStKassList")
                    t.ctx.db().execute(
                        "INSERT INTO OPX_STKASS (KASSID, KBEZ, BEZ, FLGNR) VALUES (4711, 'NEU', 'Neue Kasse', 0)");
                modal->close();
            }
        });
        item->trigger();
        EXPECT_EQ(opened, c.window);
    }
    QComboBox* fundFilter = w.findChild<QComboBox*>("ddKass");
    ASSERT_TRUE(fundFilter);
    // The new fund's code is in the filter, but the selection stays on "0", the all-funds entry.
    EXPECT_GE(fundFilter->findData("4711"), 0);
    EXPECT_EQ(fundFilter->currentData().toString(), "0");
    EXPECT_EQ(w.findChild<QMenu*>("mnuStammdaten")->title(), "&Stammdaten");

    // The billing archive opens from its button.
    QPushButton* archive = w.findChild<QPushButton*>("sfAbrArchiv");
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->text(), "Abrech. Archiv");
    EXPECT_EQ(archive->toolTip(), "Bereits durchgeführte Abrechnungen einsehen");
    QString opened;
    // Same pattern as the menus: the timer records and closes the archive window opened by the
    // click.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->objectName();
            modal->close();
        }
    });
    archive->click();
    EXPECT_EQ(opened, "frmAbrechnungListe");
}

TEST(frmMain, SecondStartShowsTheWarningAndEnds)
{
    TestContext t;
    // Holds the instance lock on the same home folder, standing for a running copy of the program.
    LockHolder other(t.ctx.home());
    ASSERT_TRUE(other.locked());
    ui::frmMain w(t.ctx);
    // The constructor already finds the lock, before load runs.
    EXPECT_TRUE(w.quitRequested());
    EXPECT_EQ(w.load(), StartupOutcome::Quit);
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].title, "Doppelstartprüfung");
    EXPECT_EQ(t.prompter.shown[0].text, "OPX ist bereits gestartet!");
    // The run ends before the print folder or the database file is created.
    EXPECT_FALSE(QFileInfo(t.ctx.printFolder()).exists());
    EXPECT_FALSE(QFileInfo(t.ctx.databasePath()).exists());
}

// What a run of the desktop program on a context gave.
struct DesktopRun {
    // Stays -1 if runMainWindow never returns an exit code.
    int code = -1;
    bool overdue = false;  // the window was still open at the time limit and was closed
    QStringList modals;    // the windows found open over the ready main window, each cancelled
};

// Runs the desktop program on the context as its main function does. Once the
// main window has reached the ready state, a window open over it (the settings
// of a first start) is cancelled, whenReady sees the main window and it is
// closed as the user would. A window still open at the time limit is closed
// too, so that a program that does not end fails the test instead of hanging it.
DesktopRun runDesktop(AppContext& ctx, const std::function<void(ui::frmMain&)>& whenReady = {})
{
    DesktopRun run;
    QElapsedTimer waited;
    QTimer poll;
    // runMainWindow runs its own event loop and does not return until the program ends, so this 20
    // ms timer is the only way to act from inside the run. Each tick looks at each visible
    // frmMain.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* w = qobject_cast<ui::frmMain*>(top);
            if (!w || !w->isVisible())
                continue;
            // A modal window over the main window is closed only once INFO reads "Bereit." or
            // after 20 s. The main window is never closed while a modal is open over it.
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != w) {
                if (w->panelText("INFO").startsWith("Bereit.") || waited.elapsed() > 20000) {
                    run.modals << modal->objectName();
                    modal->close();
                }
                continue;
            }
            // Past 20 s the run is marked overdue and the window is closed, so a program that
            // would never end still returns.
            if (waited.elapsed() > 20000) {
                run.overdue = true;
            } else if (whenReady && w->panelText("INFO").startsWith("Bereit.")) {
                whenReady(*w);
            } else {
                continue;
            }
            w->close();
        }
    });
    // The 20 s limit counts from just before the program starts.
    waited.start();
    poll.start(20);
    run.code = ui::runMainWindow(ctx).exitCode;
    return run;
}

class DesktopProgram : public opx::test::BackendTest {};

TEST_P(DesktopProgram, EndsAfterTheUpgradeBoxAndStartsAgainToReady)
{
    TestContext t;
    test::TestDatabase tdb(GetParam(), t.ctx.databasePath());
    t.ctx.setDatabaseUrl(tdb.url());
    openProgramDatabase(t.ctx, true);
    // Brings the database only to 1037, so the desktop run finds it behind the wanted version and
    // must upgrade.
    ASSERT_TRUE(fncDBM(t.ctx, t.ctx.db(), 1000, 1037, {}));
    t.ctx.closeDb();

    // Answers No to the backup question asked before the upgrade.
    t.prompter.answer(Answer::No);  // no backup before the upgrade
    // No whenReady: after the upgrade box the program must end by itself, with exit code 0.
    const DesktopRun upgrade = runDesktop(t.ctx);
    EXPECT_FALSE(upgrade.overdue) << "the program stayed open after the restart box";
    EXPECT_EQ(upgrade.code, 0);
    ASSERT_EQ(t.prompter.shown.size(), 2);
    EXPECT_EQ(t.prompter.shown[0].text, "Soll vor dem Update der Datenbank eine Datensicherung angelegt werden?");
    EXPECT_EQ(t.prompter.shown[1].title, "Datenbank update");
    EXPECT_EQ(t.prompter.shown[1].text,
              "Die Datenbank wurde erfolgreich auf Version '1039' aktualisiert. Bitte starten Sie neu.");
    // The database is closed after the run.
    EXPECT_FALSE(t.ctx.hasDb());
    {
        // Getting the lock here shows the ended program gave it back. It is released before the
        // second run, so that run does not hit the double-start check.
        LockHolder other(t.ctx.home());
        EXPECT_TRUE(other.locked()) << "the instance lock was kept after the program ended";
        other.release();
    }

    t.prompter.shown.clear();
    QString info;
    // The callback records the status text as soon as the window is ready.
    const DesktopRun again = runDesktop(t.ctx, [&](ui::frmMain& w) { info = w.panelText("INFO"); });
    EXPECT_FALSE(again.overdue);
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(info, "Bereit. OS=" + QString::number(osNumberFrom(QSysInfo::kernelVersion())));
    // Without practice data the settings come up over the claim list; cancelled, the program goes on.
    EXPECT_EQ(again.modals, QStringList{"frmStEinstellungen"});
    ASSERT_EQ(t.prompter.shown.size(), 1);  // the bank-data warning, no double start
    EXPECT_EQ(t.prompter.shown[0].title, "Achtung");
    // Parameter 101 holds the version the update box named.
    EXPECT_EQ(t.ctx.params().get(101), "1039");
}

INSTANTIATE_TEST_SUITE_P(Backends, DesktopProgram, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

class ClaimListWindow : public opx::test::BackendTest {};

// Column 1 holds the claim id; the ids are returned in display order.
QList<int> listed(QTableView* grid)
{
    QList<int> out;
    auto* model = grid->model();
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 1).data().toInt();
    return out;
}

TEST_P(ClaimListWindow, FiltersSortsAndDeletes)
{
    test::DbContext d(GetParam());
    Database& db = d.db();
    // Fund 12 has the lower FLGNR, so it comes first in the fund filter.
    test::insertFund(db, 11, {{"KBEZ", "WGKK"}, {"FLGNR", 2}});
    test::insertFund(db, 12, {{"KBEZ", "BVA"}, {"FLGNR", 1}});
    test::insertPatient(db, 1, {{"PNNAME", "Zach"}});
    test::insertPatient(db, 2, {{"PNNAME", "Berger"}});
    test::insertClaim(db, 1001, 1, 11, {{"VDAT", QDate(2024, 11, 20)}, {"KASSKBEZ", "WGKK"}});
    test::insertClaim(db, 1002, 2, 12, {{"VDAT", QDate(2024, 12, 1)}, {"KASSKBEZ", "BVA"}});
    // Claim 1003 has KASSABRID 1000 and so is hidden while only unbilled claims are shown.
    test::insertClaim(db, 1003, 1, 12, {{"VDAT", QDate(2024, 10, 2)}, {"KASSKBEZ", "BVA"}, {"KASSABRID", 1000}});
    for (int n : {276, 277})
        db.execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?", {"X", n});

    ui::frmMain w(d.ctx());
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    auto* grid = w.findChild<QTableView*>("gd1");
    auto* month = w.findChild<QComboBox*>("ddYYYYMM");
    auto* fund = w.findChild<QComboBox*>("ddKass");
    auto* unbilled = w.findChild<QCheckBox*>("cbZeigeNurNichtAbgerechneteScheine");
    ASSERT_TRUE(grid && month && fund && unbilled);
    // Default view: unbilled claims by date, 1001 (20 Nov) before 1002 (1 Dec).
    EXPECT_EQ(listed(grid), QList<int>({1001, 1002}));
    // One all-funds entry plus the two funds.
    EXPECT_EQ(fund->count(), 3);
    EXPECT_EQ(fund->itemText(0), "<Alle>");
    EXPECT_EQ(fund->itemText(1), "BVA");  // by sort number
    EXPECT_EQ(month->count(), 7);
    EXPECT_EQ(month->currentText(), "<Alle>");

    // Clicking the checkbox turns the filter off, so billed 1003 (2 Oct) comes first.
    QTest::mouseClick(unbilled, Qt::LeftButton);
    EXPECT_EQ(listed(grid), QList<int>({1003, 1001, 1002}));

    fund->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is sent by hand as a user's choice
    // would send it.
    Q_EMIT fund->activated(1);
    // Fund 12 holds claims 1003 and 1002.
    EXPECT_EQ(listed(grid), QList<int>({1003, 1002}));
    fund->setCurrentIndex(0);
    Q_EMIT fund->activated(0);

    // Months are stored as yyyyMM codes in the item data. Only claim 1001 is in November 2024.
    const int nov = month->findData("202411");
    ASSERT_GE(nov, 0);
    month->setCurrentIndex(nov);
    Q_EMIT month->activated(nov);
    EXPECT_EQ(listed(grid), QList<int>({1001}));
    month->setCurrentIndex(0);
    Q_EMIT month->activated(0);

    // Sorting by the patient column puts patient 2's claim 1002 first.
    Q_EMIT grid->horizontalHeader()->sectionClicked(2);  // Patient
    EXPECT_EQ(listed(grid), QList<int>({1002, 1001, 1003}));
    Q_EMIT grid->horizontalHeader()->sectionClicked(4);  // back to the date
    EXPECT_EQ(listed(grid), QList<int>({1003, 1001, 1002}));

    // The billed claim is refused, the other deleted after the question.
    w.fncReq(1003, 0);
    EXPECT_EQ(w.currentScheinId(), 1003);
    w.sfDel();
    EXPECT_EQ(d.t.prompter.shown.last().text,
              "Dieser Schein ist bereits abgerechnet. Eine Entfernung ist nicht möglich!");
    w.fncReq(1001, 0);
    // The Yes answer is queued before sfDel, because the delete question is asked during that
    // call.
    d.t.prompter.answer(Answer::Yes);
    w.sfDel();
    EXPECT_EQ(listed(grid), QList<int>({1003, 1002}));
    // The window opened the database anew at its start: the connection of the
    // fixture is gone.
    EXPECT_TRUE(d.db().scalar("SELECT SCHEINID FROM OPX_SCHEIN WHERE SCHEINID = 1001").isNull());
}

// "Datei / Datensicherung ..." writes the file chosen (a dated one in the
// backup folder offered); "Datensicherung zurückspielen ..." asks, replaces
// the database and the window goes on with it: the list shows the claims of
// the backup.
TEST_P(ClaimListWindow, BackupAndRestoreFromTheFileMenu)
{
    test::DbContext d(GetParam());
    test::insertFund(d.db(), 11);
    test::insertPatient(d.db(), 1);
    test::insertClaim(d.db(), 1001, 1, 11);
    ui::frmMain w(d.ctx());
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    auto* grid = w.findChild<QTableView*>("gd1");
    auto* datei = w.findChild<QMenu*>("mnuDatei");
    auto* backup = w.findChild<QAction*>("mnuDatensicherung");
    auto* restore = w.findChild<QAction*>("mnuDatensicherungZurueck");
    ASSERT_TRUE(grid && datei && backup && restore);
    EXPECT_EQ(w.menuBar()->actions().first(), datei->menuAction());
    EXPECT_EQ(backup->text(), "Daten&sicherung ...");
    EXPECT_EQ(restore->text(), "Datensicherung &zurückspielen ...");
    EXPECT_TRUE(datei->actions().contains(backup) && datei->actions().contains(restore));
    d.t.prompter.shown.clear();

    const QString file = d.t.file("sicherung.bak");
    // Queues the path the next file dialog returns.
    d.t.chooser.choose(file);
    backup->trigger();
    ASSERT_TRUE(QFileInfo::exists(file)) << d.t.prompter.texts().join('\n').toStdString();
    ASSERT_EQ(d.t.chooser.asked.size(), 1);
    EXPECT_EQ(d.t.chooser.asked[0].kind, test::FakeChooser::Kind::SaveFile);
    // The save dialog proposes a dated file name in the backup folder, starting with "opx-".
    EXPECT_TRUE(d.t.chooser.asked[0].preset.startsWith(backupFolder(d.ctx()) + "/opx-"));

    d.t.prompter.answer(Answer::Yes);
    // Deletes the only claim, so the restore can show its effect on the list.
    w.fncReq(1001, 0);
    w.sfDel();
    EXPECT_EQ(listed(grid), QList<int>());

    d.t.chooser.choose(file);
    // Answers Yes to the question before the database is replaced.
    d.t.prompter.answer(Answer::Yes);
    restore->trigger();
    EXPECT_EQ(d.t.prompter.texts().last(), "Die Datensicherung wurde zurückgespielt.");
    EXPECT_EQ(d.t.chooser.asked.last().kind, test::FakeChooser::Kind::OpenFile);
    // The open dialog starts in the backup folder.
    EXPECT_EQ(d.t.chooser.asked.last().preset, backupFolder(d.ctx()));
    ASSERT_TRUE(d.ctx().hasDb());
    EXPECT_EQ(listed(grid), QList<int>({1001}));
    // Every queued answer was used.
    EXPECT_EQ(d.t.prompter.unanswered, 0);

    // A FIFO chosen instead is refused at once, naming it, and the window goes
    // on with its database. Should the open wait for a writer, one comes after
    // a minute, so that a regression fails here instead of hanging.
    const QString fifo = d.t.file("sicherung.fifo");
    // Makes a named pipe at the chosen path, with access for the owner only.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::promise<void> returned;
    // If the restore blocked opening the pipe for reading, nothing returns for a minute. The
    // thread then opens it for writing without blocking, which releases a waiting reader.
    std::thread writer([&fifo, done = returned.get_future()] {
        if (done.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    d.t.prompter.shown.clear();
    d.t.chooser.choose(fifo);
    restore->trigger();
    // Setting the promise right after trigger returns lets the thread end at once without opening
    // the pipe. It is joined before the checks.
    returned.set_value();
    writer.join();
    // Exactly one box, which names the pipe.
    ASSERT_EQ(d.t.prompter.shown.size(), 1);
    EXPECT_TRUE(
        d.t.prompter.shown[0].text.contains("'" + fifo + "' ist keine Datei, sondern eine benannte Pipe (FIFO)"))
        << d.t.prompter.shown[0].text.toStdString();
    ASSERT_TRUE(d.ctx().hasDb());
    EXPECT_EQ(listed(grid), QList<int>({1001}));
}

// The buttons acting on a row or on the rows are off while they cannot act,
// and say why in their tool tip and accessible description.
TEST_P(ClaimListWindow, RowButtonsSayWhyTheyCannotAct)
{
    test::DbContext d(GetParam());
    test::insertFund(d.db(), 11);
    test::insertPatient(d.db(), 1);
    test::insertClaim(d.db(), 1001, 1, 11);
    ui::frmMain w(d.ctx());
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    auto* grid = w.findChild<QTableView*>("gd1");
    auto* onlyUnbilled = w.findChild<QCheckBox*>("cbZeigeNurNichtAbgerechneteScheine");
    // For sfEdit, sfDel and sfDruck: a disabled button gives its tool tip as the reason, and its
    // accessible description must match. An enabled button gives an empty string for both.
    const auto reasons = [&w] {
        QStringList out;
        for (const char* name : {"sfEdit", "sfDel", "sfDruck"}) {
            const QPushButton* b = w.findChild<QPushButton*>(name);
            EXPECT_EQ(b->accessibleDescription(), b->isEnabled() ? QString() : b->toolTip()) << name;
            out << (b->isEnabled() ? QString() : b->toolTip());
        }
        return out;
    };
    const QString none = "Keine Scheine in der Liste";
    const QString noRow = "Kein Schein ausgewählt";

    grid->setCurrentIndex(QModelIndex());
    // No current row: edit and delete name the missing row. Printing stays on because the list is
    // not empty.
    EXPECT_EQ(reasons(), QStringList({noRow, noRow, ""}));
    grid->setCurrentIndex(grid->model()->index(0, ClaimListModel::PNAME));
    EXPECT_EQ(reasons(), QStringList({"", "", ""}));

    // Billed meanwhile: the list of unbilled claims is empty.
    d.db().execute("UPDATE OPX_SCHEIN SET KASSABRID = 1000 WHERE SCHEINID = 1001");
    w.fncReq(0, 0);
    EXPECT_EQ(reasons(), QStringList({none, none, none}));
    onlyUnbilled->click();
    // Unchecking the filter shows the billed claim again, but no row is current yet.
    EXPECT_EQ(reasons(), QStringList({noRow, noRow, ""}));
    w.fncReq(1001, 0);
    EXPECT_EQ(reasons(), QStringList({"", "", ""}));
}

TEST_P(ClaimListWindow, DeleteOnAnEmptyListDoesNothing)
{
    test::DbContext d(GetParam());
    ui::frmMain w(d.ctx());
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    d.t.prompter.shown.clear();
    // With no claim there is nothing to delete, so no box is raised.
    w.sfDel();
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
    EXPECT_EQ(w.fncReq(0, 0), 0);
}

TEST_P(ClaimListWindow, ListeDruckenPrintsEveryRowAsShown)
{
    test::DbContext d(GetParam());
    Database& db = d.db();
    test::insertFund(db, 11, {{"KBEZ", "WGKK"}});
    test::insertPatient(db, 1, {{"PNNAME", "Zach"}});
    test::insertPatient(db, 2, {{"PNNAME", "Berger"}});
    // More claims than the grid reads at first.
    const int count = ClaimListModel::kFirstBatch + 5;
    for (int i = 0; i < count; ++i)
        test::insertClaim(db, 2001 + i, 2 - i % 2, 11,
                          {{"VDAT", QDate(2024, 10, 1).addDays(i)},
                           {"KASSKBEZ", "WGKK"},
                           {"POSTEXT", "KL weich"},
                           {"DATBEW", QDate(2024, 10, 3)},
                           {"KZSIGN", i == 1 ? 1 : 0}});

    ui::frmMain w(d.ctx());
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    auto* grid = w.findChild<QTableView*>("gd1");
    auto* button = w.findChild<QPushButton*>("sfDruck");
    ASSERT_TRUE(grid && button);
    EXPECT_EQ(button->text(), "Liste drucken");
    // The grid has read only the first batch at this point.
    ASSERT_EQ(grid->model()->rowCount(), ClaimListModel::kFirstBatch);  // the rest is read for the printout
    // Rows run by date, so row 7 is claim 2001 + 7 = 2008.
    grid->setCurrentIndex(grid->model()->index(7, ClaimListModel::PNAME));
    ASSERT_EQ(w.currentScheinId(), 2008);
    d.t.prompter.shown.clear();

    std::optional<print::Document> shown;
    bool searchPanel = true;
    // Captures the document and the search-panel flag instead of showing a preview.
    w.showPreview = [&](ui::DruckInput input) {
        shown = input.document;
        searchPanel = input.searchPanel;
        return ui::DruckResult{};
    };
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(shown);
    // The list printout comes without the search panel.
    EXPECT_FALSE(searchPanel);
    EXPECT_EQ(shown->setup().header, "OPX 1.44|Scheinliste|%d");
    const QStringList lines = opx::test::printedLines(*shown);
    // Two heading lines plus one line per claim.
    ASSERT_EQ(lines.size(), count + 2);
    EXPECT_EQ(lines[2], "001 Berger Max_______________ WGKK______ KL weich____________ 01.10.24__ 03.10.2024 ___");
    EXPECT_TRUE(lines[3].startsWith("002 Zach Max___")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith(" X__")) << lines[3].toStdString();  // the ticked signature
    // The last line is numbered 045, the number of claims printed.
    EXPECT_TRUE(lines.last().startsWith("045 Berger Max___")) << lines.last().toStdString();
    // After printing, the window stands on claim 2001.
    EXPECT_EQ(w.currentScheinId(), 2001);
    EXPECT_TRUE(d.t.prompter.shown.isEmpty());
}

TEST_P(ClaimListWindow, ListeDruckenOnAnEmptyListWarns)
{
    test::DbContext d(GetParam());
    ui::frmMain w(d.ctx());
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    d.t.prompter.shown.clear();
    bool shown = false;
    w.showPreview = [&](ui::DruckInput) {
        shown = true;
        return ui::DruckResult{};
    };
    // fncDruck is called directly, so the warning comes from the print routine itself.
    w.fncDruck();
    // On an empty list no preview is opened.
    EXPECT_FALSE(shown);
    ASSERT_EQ(d.t.prompter.shown.size(), 1);
    EXPECT_EQ(d.t.prompter.shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(d.t.prompter.shown[0].title, "Achtung");
    EXPECT_EQ(d.t.prompter.shown[0].text, "Keine Einträge vorhanden!");
}

// "Schein zufügen", "Schein ändern" and a double click open the claim editor;
// afterwards the list is read anew and stands on the editor's claim.
TEST_P(ClaimListWindow, ClaimEditorOpensFromTheButtonsAndTheListFollows)
{
    test::DbContext d(GetParam());
    test::insertFund(d.db(), 11, {{"KBEZ", "WGKK"}, {"BEZ", "Wiener Kasse"}});
    test::insertPatient(d.db(), 1, {{"PNNAME", "Zach"}, {"KASSID", 11}});
    test::insertClaim(d.db(), 900, 1, 11, {{"VPNUW", "130002"}, {"VDAT", QDate(2024, 1, 5)}});
    for (int n : {276, 277})
        d.db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?", {"X", n});
    ui::frmMain w(d.ctx());
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    // Parameter 274 is set after load to the same value as claim 900's VPNUW.
    d.ctx().params().put(274, "130002");
    auto* grid = w.findChild<QTableView*>("gd1");
    const auto button = [&w](const char* name) { return w.findChild<QPushButton*>(name); };

    {
        // A new claim for a new patient, saved: listed and current.
        test::ModalSteps steps;
        steps.on<ui::frmSchein>([](ui::frmSchein* e) {
            // sfPatNeu_Click opens the patient details modally; the frmPatDet step fills and saves
            // them before the claim is saved.
            e->sfPatNeu_Click();
            e->sfOK_Click();
        });
        steps.on<ui::frmPatDet>([](ui::frmPatDet* p) {
            p->findChild<QLineEdit*>("txPNNAME")->setText("Berger");
            p->findChild<QLineEdit*>("txPVNAME")->setText("Eva");
            p->findChild<QLineEdit*>("txPGEBDAT")->setText("10.01.1980");
            p->findChild<QLineEdit*>("txPSVNR")->setText("0000");
            ui::setDropDownCode(p->findChild<QComboBox*>("ddPGESCH"), "2");
            ui::setDropDownCode(p->findChild<QComboBox*>("ddKasse"), "11");
            p->sfOK_Click();
        });
        QTest::mouseClick(button("sfAdd"), Qt::LeftButton);
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    }
    // The new claim gets id 1000 and follows claim 900 in the list.
    EXPECT_EQ(listed(grid), QList<int>({900, 1000}));
    EXPECT_EQ(w.currentScheinId(), 1000);
    EXPECT_EQ(grid->model()->index(1, 2).data().toString(), "Berger Eva");

    {
        // "Schein ändern" on the current row; the list keeps standing on it.
        test::ModalSteps steps;
        steps.on<ui::frmSchein>([](ui::frmSchein* e) {
            // The editor is opened on the current claim 1000.
            EXPECT_EQ(e->fSCHEINID, 1000);
            e->findChild<QLineEdit*>("txBEWNR")->setText("B'1");
            e->sfOK_Click();
        });
        QTest::mouseClick(button("sfEdit"), Qt::LeftButton);
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    }
    // The quote in the value is stored as typed.
    EXPECT_EQ(d.db().scalar("SELECT BEWNR FROM OPX_SCHEIN WHERE SCHEINID = 1000").toString(), "B'1");
    EXPECT_EQ(w.currentScheinId(), 1000);

    {
        // A double click opens the claim of its row.
        test::ModalSteps steps;
        int opened = 0;
        steps.on<ui::frmSchein>([&opened](ui::frmSchein* e) {
            opened = e->fSCHEINID;
            e->sfExit_Click();
        });
        w.fncReq(900, 0);
        // After fncReq(900) the first row is claim 900, so the double click must open that claim.
        Q_EMIT grid->doubleClicked(grid->model()->index(0, 1));
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
        EXPECT_EQ(opened, 900);
    }

    {
        // A new claim left without a patient is gone again, and so not listed.
        test::ModalSteps steps;
        // Leaving a new claim without a patient discards it, so the claim count stays at two.
        steps.on<ui::frmSchein>([](ui::frmSchein* e) { e->sfExit_Click(); });
        QTest::mouseClick(button("sfAdd"), Qt::LeftButton);
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    }
    EXPECT_EQ(listed(grid), QList<int>({900, 1000}));
    EXPECT_EQ(d.db().scalar("SELECT COUNT(*) FROM OPX_SCHEIN").toInt(), 2);
    EXPECT_TRUE(d.t.prompter.shown.isEmpty()) << d.t.prompter.texts().join('\n').toStdString();
}

// "Schein suchen" lists every claim of the patient chosen, billed ones too,
// within the fund filter; a patient without claims gets the message.
TEST_P(ClaimListWindow, SearchListsThePatientsClaims)
{
    test::DbContext d(GetParam());
    test::insertFund(d.db(), 11, {{"KBEZ", "WGKK"}});
    test::insertPatient(d.db(), 1, {{"PNNAME", "Zach"}, {"KASSID", 11}});
    test::insertPatient(d.db(), 2, {{"PNNAME", "Berger"}, {"PSVNR", "0000"}, {"KASSID", 11}});
    test::insertClaim(d.db(), 900, 1, 11, {{"VDAT", QDate(2024, 1, 5)}});
    // Claim 901 is billed, so it is listed only because a search shows billed claims too.
    test::insertClaim(d.db(), 901, 1, 11, {{"VDAT", QDate(2024, 2, 5)}, {"KASSABRID", 1000}});
    test::insertClaim(d.db(), 902, 2, 11, {{"VDAT", QDate(2024, 3, 5)}});
    for (int n : {276, 277})
        d.db().execute("UPDATE OPX_STPAR SET WERT = ? WHERE PARNR = ?", {"X", n});
    ui::frmMain w(d.ctx());
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    auto* grid = w.findChild<QTableView*>("gd1");
    auto* unbilled = w.findChild<QCheckBox*>("cbZeigeNurNichtAbgerechneteScheine");
    // Chooses the patient in the modal patient list and confirms with sfWahl_Click, which returns
    // control to the main window.
    const auto search = [&](int pid) {
        test::ModalSteps steps;
        steps.on<ui::frmPatList>([pid](ui::frmPatList* l) {
            l->fncReq(pid);
            ASSERT_EQ(l->currentPid(), pid);
            l->sfWahl_Click();
        });
        QTest::mouseClick(w.findChild<QPushButton*>("sfSearch"), Qt::LeftButton);
        EXPECT_TRUE(steps.done()) << steps.pending().toStdString();
    };
    search(1);
    // Both of patient 1's claims, billed 901 included. The unbilled filter is switched off to show
    // them.
    EXPECT_EQ(listed(grid), QList<int>({900, 901}));
    EXPECT_FALSE(unbilled->isChecked());
    // The window remembers the patient last searched.
    EXPECT_EQ(w.lastPatientSearched(), 1);
    EXPECT_TRUE(d.t.prompter.shown.isEmpty()) << d.t.prompter.texts().join('\n').toStdString();

    // With patient 2's only claim gone, the search must end in the message instead of an empty
    // list.
    d.db().execute("DELETE FROM OPX_SCHEIN WHERE PID = 2");
    search(2);
    EXPECT_EQ(d.t.prompter.texts(), QStringList{"Es wurden keine Scheine zu diesem Patienten gefunden!"});
    EXPECT_EQ(d.t.prompter.shown.last().title, "Hinweis");
}

INSTANTIATE_TEST_SUITE_P(Backends, ClaimListWindow, ::testing::ValuesIn(opx::test::testBackends()),
                         opx::test::backendName);

TEST(DropDown, FillsAndChoosesByCode)
{
    QComboBox list;
    // Code table kKREG fills four entries and selects the first, whose code is a single space.
    ui::fncDDFillbyCTab(&list, codetables::kKREG);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(ui::dropDownCode(&list), " ");
    EXPECT_EQ(list.currentText(), "keine Zuordnung möglich");
    // The third argument preselects the entry with code "111B".
    ui::fncDDFillbyCTab(&list, codetables::kEFORM, "111B");
    EXPECT_EQ(list.currentText(), "Formular E-111B");
    // An unknown code selects nothing, so the code read back is empty.
    ui::setDropDownCode(&list, "XYZ");
    EXPECT_EQ(ui::dropDownCode(&list), "");
    // An empty table name leaves the list empty.
    ui::fncDDFillbyCTab(&list, "");
    EXPECT_EQ(list.count(), 0);
}

TEST(frmMain, DateipruefungShowsTheCheckWithTheTextSearch)
{
    TestContext t;
    ui::frmMain w(t.ctx);
    QAction* item = w.findChild<QAction*>("mnuDateipruefung");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Dateiprüfung");
    EXPECT_EQ(w.findChild<QMenu*>("mnuInfo")->title(), "Info");

    const QString file = t.file("abr.txt");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A billing file with two records, each after 20 leading spaces and ending in CR LF.
    out.write(QByteArray(20, ' ') + "01W 100001" + "\r\n" + QByteArray(20, ' ') + "39Hallo\r\n");
    out.close();

    int shownCount = 0;
    std::optional<print::Document> shown;
    bool searchPanel = false;
    int grownCalls = 0;
    // The file check runs while the preview is shown, so the hook calls input.fill itself. The
    // callback it passes counts its calls and always returns true. If fill fails, the preview is
    // not counted.
    w.showPreview = [&](ui::DruckInput input) {
        // The check is made while the preview shows: run it as the preview would.
        EXPECT_TRUE(input.fill);
        if (input.fill && !input.fill(input.document, [&] { return ++grownCalls > 0; }))
            return ui::DruckResult{};
        ++shownCount;
        shown = input.document;
        searchPanel = input.searchPanel;
        return ui::DruckResult{};
    };

    // A cancelled dialog ends the check quietly. A missing file gives the "nicht gefunden!" box,
    // and both leave the preview closed.
    t.chooser.choose(std::nullopt);  // the dialog cancelled
    item->trigger();
    t.chooser.choose(t.file("fehlt.txt"));
    item->trigger();
    EXPECT_EQ(shownCount, 0);
    // The cancelled dialog raised no box; the single box comes from the missing file.
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_TRUE(t.prompter.shown[0].text.contains("nicht gefunden!")) << t.prompter.shown[0].text.toStdString();

    // A file without a record of a billing file is said to be none, and no
    // empty preview opens.
    const QString letter = t.file("brief.txt");
    QFile letterOut(letter);
    ASSERT_TRUE(letterOut.open(QIODevice::WriteOnly));
    // Plain text with no record the program knows.
    letterOut.write("Sehr geehrte Damen und Herren,\r\nanbei die Liste.\r\n");
    letterOut.close();
    t.chooser.choose(letter);
    item->trigger();
    EXPECT_EQ(shownCount, 0);
    ASSERT_EQ(t.prompter.shown.size(), 2);
    EXPECT_EQ(
        t.prompter.shown[1].text,
        "Die Datei '" + letter + "' ist keine Abrechnungsdatei: Sie enthält keinen Satz, den das Programm kennt.");

    t.chooser.choose(file);
    item->trigger();
    ASSERT_EQ(shownCount, 1);
    EXPECT_TRUE(searchPanel);
    // The preview shows exactly the document that fileCheckDocument builds from the blocks
    // fncDHHRead reads from the same file.
    EXPECT_EQ(*shown, fileCheckDocument(fncDHHRead(t.ctx, file).blocks));
    EXPECT_GT(shown->pageCount(), 0);
    // Four dialogs over the four triggers. Each is an open dialog starting at dhh.txt in the
    // billing folder.
    ASSERT_EQ(t.chooser.asked.size(), 4);
    for (const test::FakeChooser::Asked& asked : t.chooser.asked) {
        EXPECT_EQ(asked.kind, test::FakeChooser::Kind::OpenFile);
        EXPECT_EQ(asked.title, "Datei öffnen");
        EXPECT_EQ(asked.preset, QDir(t.ctx.billingFolder()).filePath("dhh.txt"));
    }
    EXPECT_EQ(t.chooser.unanswered, 0);
    EXPECT_EQ(t.prompter.shown.size(), 2);
}

TEST(frmMain, ReadOnlyProgramFolderGivesTheSecondBoxAndGoesOn)
{
    TestContext t;
    // The log cannot be written and the print folder cannot be made: both are
    // reported, the second time through the fallback box, and start-up goes on.
    ASSERT_TRUE(QDir().mkdir(t.ctx.errorLogPath()));
    // A plain file at the print-folder path keeps the folder from being created.
    QFile blocker(t.ctx.printFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ui::frmMain w(t.ctx);
    EXPECT_EQ(w.load(), StartupOutcome::Ready);
    // Three boxes: the folder error, then the log error through the fallback box. The third is not
    // checked by text.
    ASSERT_EQ(t.prompter.shown.size(), 3);
    EXPECT_TRUE(t.prompter.shown[0].text.contains("Modul: ModOPX/fncCreateFolder,"));
    EXPECT_TRUE(t.prompter.shown[1].text.contains("Modul: ModOPX/fncErr,"));
    EXPECT_TRUE(w.panelText("INFO").startsWith("Bereit. OS="));
}

}  // namespace
