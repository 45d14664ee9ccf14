/*
 * Tests the main window's synchronisation interface. This covers the UDP listener, which takes
 * request datagrams, shows them in the status bar, answers the sender and starts a
 * synchronisation, and the Info menu entries that show or open the synchronisation file. It also
 * covers the "Synchronisationstest" entry and the "/S" start switch, both of which run the text
 * synchronisation, and otherWindowsOpen. prepareSync leaves a database at the wanted schema
 * version with parameters 254 and 505 set and closed, so frmMain::load opens it on its own.
 * OwnTemp points TMPDIR at the test's folder, where the program looks for the synchronisation
 * file. The window's hooks (syncListenPort, syncAnswerPort, runSync, openUrl, showText) replace
 * real ports, the real synchronisation and desktop calls.
 */
#include "core/data/database.h"
#include "core/data/opendb.h"
#include "core/data/params.h"
#include "core/data/upgrade.h"
#include "core/practice_sync/notify.h"
#include "testcontext.h"
#include "ui/common/frmabout.h"
#include "ui/shell/frmmain.h"
#include "ui/shell/mainsynchost.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QNetworkDatagram>
#include <QTableView>
#include <QUdpSocket>
#include <QUrl>

using namespace opx;
using opx::test::TestContext;

namespace {

// A database at the current version with the interface's parameters 254 and 505.
void prepareSync(TestContext& t, const QString& mode, const QString& type = "TXT")
{
    // Upgrades the new database from version 1000 to kSchemaVersionWanted with a progress callback
    // that ignores its text.
    openProgramDatabase(t.ctx, true);
    ASSERT_TRUE(fncDBM(t.ctx, t.ctx.db(), 1000, kSchemaVersionWanted, [](const QString&) {}));
    // Parameter 254 takes the interface mode ("1" on, "0" off) and 505 the file type. Each write
    // must succeed, or the test stops here.
    ASSERT_TRUE(fncParSet(t.ctx, 254, mode));
    ASSERT_TRUE(fncParSet(t.ctx, 505, type));
    // Closes the database again so each window under test opens it itself during load.
    t.ctx.closeDb();
}

// The synchronisation file lies in the temporary folder: the test gives the
// program one of its own.
struct OwnTemp {
    // Keeps the previous TMPDIR value and puts it back in the destructor, so each loop case or
    // test gets only its own folder.
    explicit OwnTemp(const QString& path) : old(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(path)); }
    ~OwnTemp() { qputenv("TMPDIR", old); }
    QByteArray old;
};

// Processes events in 10 ms slices until done() holds or 2000 ms pass. It returns done() once
// more, so a condition met right at the deadline still counts.
template <typename F>
bool waitFor(F done)
{
    QDeadlineTimer deadline(2000);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A port no one listens on just now.
quint16 freePort()
{
    // Binding to port 0 lets the system choose a free port. The socket closes on return, leaving
    // the port unbound for the window.
    QUdpSocket s;
    EXPECT_TRUE(s.bind(QHostAddress(QHostAddress::LocalHost), 0));
    return s.localPort();
}

// The bind succeeds only when nothing else holds the port on localhost. The tests use this to see
// whether the listener has the port open.
bool portFree(quint16 port)
{
    QUdpSocket s;
    return s.bind(QHostAddress(QHostAddress::LocalHost), port);
}

TEST(frmMainSync, DatagramIsShownAnsweredAndSynchronised)
{
    TestContext t;
    prepareSync(t, "1");
    // The peer plays the other program: it sends the requests and receives the answers on its own
    // port, given to the window as syncAnswerPort.
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = freePort();
    ui::frmMain w(t.ctx);
    w.syncListenPort = port;
    w.syncAnswerPort = peer.localPort();
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    // Clears the start-up warning about missing bank data, so the final check sees only boxes
    // raised by the datagrams.
    t.prompter.shown.clear();  // the bank data
    ASSERT_TRUE(w.syncListener());
    EXPECT_EQ(w.syncListener()->localPort(), port);
    // The listener holds the port, so a second bind must fail.
    EXPECT_FALSE(portFree(port));
    int syncs = 0;
    // Replaces the synchronisation with a counter, so each step checks only whether one was
    // started.
    w.syncListener()->runSync = [&] { ++syncs; };

    // In each step, syncs is the running total after that step. The lower-case datagram is shown
    // but starts none, the empty one changes nothing, and the 65,000-byte one is cut to 200
    // characters plus "..." and starts the second.
    const struct {
        const char* name;
        QByteArray bytes;
        QString shown;  // empty: the panel stays as it was
        int syncs;
    } steps[] = {
        {"request", "Patient 4711<END>", "SyncAnforderung: Patient 4711<END>\r\n", 1},
        {"small letters", "Patient 4711<end>", "SyncAnforderung: Patient 4711<end>\r\n", 1},
        {"no bytes", "", "", 1},
        {"65,000 bytes", QByteArray(65000, 'z') + "<END>", "SyncAnforderung: " + QString(200, 'z') + "...\r\n", 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // Sets a marker value, so a step that must not touch the panel can be told apart from one
        // that writes to it.
        w.findChild<QLabel*>("INFO")->setText("-");
        ASSERT_EQ(peer.writeDatagram(s.bytes, QHostAddress(QHostAddress::LocalHost), port), s.bytes.size());
        // An expected empty text cannot be waited for. Events run for 200 ms instead, and the
        // marker must still be there.
        if (s.shown.isEmpty()) {
            QDeadlineTimer settle(200);
            while (!settle.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_EQ(w.panelText("INFO"), "-");
        } else {
            ASSERT_TRUE(waitFor([&] { return w.panelText("INFO") == s.shown && syncs == s.syncs; }))
                << w.panelText("INFO").toStdString();
        }
        EXPECT_EQ(syncs, s.syncs);
    }
    QList<QByteArray> answers;
    // Drains every datagram that has arrived until at least two answers are in, or the 2 s limit
    // passes.
    ASSERT_TRUE(waitFor([&] {
        while (peer.hasPendingDatagrams())
            answers << peer.receiveDatagram().data();
        return answers.size() >= 2;
    }));
    // Exactly two "<OK>" answers come back across the four datagrams.
    EXPECT_EQ(answers, QList<QByteArray>({"<OK>", "<OK>"}));
    // No message box was raised by any datagram.
    EXPECT_TRUE(t.prompter.shown.isEmpty());

    // Shutdown closes the socket.
    w.fncExit();
    // After fncExit the port can be bound again, so the listener socket was closed.
    EXPECT_TRUE(portFree(port));
}

// With the interface off nothing listens; a port in use is reported once and
// the program goes on to the ready state.
TEST(frmMainSync, NoSocketWhenOffOrThePortIsTaken)
{
    {
        TestContext t;
        // Mode "0": no listener object is made and the port stays free.
        prepareSync(t, "0");
        const quint16 port = freePort();
        ui::frmMain w(t.ctx);
        w.syncListenPort = port;
        ASSERT_EQ(w.load(), StartupOutcome::Ready);
        EXPECT_FALSE(w.syncListener());
        EXPECT_TRUE(portFree(port));
    }
    {
        TestContext t;
        prepareSync(t, "1");
        // This socket takes the port first, and the window is told to listen there, so its bind
        // must fail.
        QUdpSocket other;
        ASSERT_TRUE(other.bind(QHostAddress(QHostAddress::LocalHost), 0));
        ui::frmMain w(t.ctx);
        w.syncListenPort = other.localPort();
        ASSERT_EQ(w.load(), StartupOutcome::Ready);
        EXPECT_FALSE(w.syncListener());
        // Two boxes: the port error first, then the bank-data warning. The test continues to the
        // ready state anyway.
        ASSERT_EQ(t.prompter.shown.size(), 2);  // the port, then the bank data
        EXPECT_TRUE(
            t.prompter.shown[0].text.contains("Modul: frmMain/Socket1,0/Die Socket-Schnittstelle kann den "
                                              "Port " +
                                              QString::number(other.localPort())))
            << t.prompter.shown[0].text.toStdString();
        // Start-up still ends in the ready state after the port error.
        EXPECT_TRUE(w.panelText("INFO").startsWith("Bereit. OS="));
    }
}

TEST(frmMainSync, InfoMenuEntries)
{
    TestContext t;
    ui::frmMain w(t.ctx);
    QStringList texts;
    // Separators are recorded as "-", so the expected list also fixes where the separator sits.
    for (const QAction* a : w.findChild<QMenu*>("mnuInfo")->actions())
        texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts, QStringList({"Dateiprüfung", "Synchronisationstest", "Ansicht SyncDatei", "Ändern SyncDatei", "-",
                                  "Über &OPX ..."}));
}

// "Ansicht SyncDatei" and "Ändern SyncDatei" act only with the interface on
// and the file of the configured format there.
TEST(frmMainSync, ViewAndEditTheSyncFile)
{
    // Each case gives the interface mode, the file type, whether the file exists, and whether the
    // two entries should act at all.
    struct Case {
        const char* name;
        QString mode;
        QString type;
        bool file;
        bool acts;
        bool marked = false;  // a UTF-8 byte order mark before Windows-1252
    };
    const Case cases[] = {
        {"text", "1", "TXT", true, true},
        {"text with a UTF-8 mark", "1", "TXT", true, true, true},
        {"XML", "1", "XML", true, true},
        {"no file", "1", "TXT", false, false},
        {"interface off", "0", "TXT", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestContext t;
        // TMPDIR must point at the test folder before the window loads, because the program looks
        // for the file there.
        const OwnTemp temp(t.dir.path());
        prepareSync(t, c.mode, c.type);
        // The file name is "zorsync." with the type in lower case, so "TXT" gives zorsync.txt and
        // "XML" gives zorsync.xml.
        const QString file = t.file("zorsync." + c.type.toLower());
        const QByteArray mark = c.marked ? QByteArray("\xef\xbb\xbf") : QByteArray();
        // The text case is written in Windows-1252, optionally after a UTF-8 mark, and the XML
        // case is written in UTF-8. The expected displayed text is the same with or without the
        // mark.
        const QByteArray bytes = c.type == "TXT" ? mark + "ID=4711\r\nKunde=M\xfcller|Hans\r\n"
                                                 : QByteArray(
                                                       "<?xml version=\"1.0\"?><Sync><PatientData><LastName>"
                                                       "M\xc3\xbcller</LastName></PatientData></Sync>");
        if (c.file) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        ui::frmMain w(t.ctx);
        ASSERT_EQ(w.load(), StartupOutcome::Ready);
        t.prompter.shown.clear();
        QList<QUrl> opened;
        // Records the URL instead of opening it, and reports success to the window.
        w.openUrl = [&](const QUrl& url) {
            opened << url;
            return true;
        };
        QStringList texts;
        // Records the caption, then the text, of each display made through showText.
        w.showText = [&](const QString& text, const QString& caption) { texts << caption << text; };

        w.findChild<QAction*>("mnuAnsichtSyncDatei")->trigger();
        w.findChild<QAction*>("mnuAendernSyncDatei")->trigger();
        // When the entries must not act, nothing at all may happen: no box, no text window, no
        // URL.
        if (!c.acts) {
            EXPECT_TRUE(t.prompter.shown.isEmpty());
            EXPECT_TRUE(texts.isEmpty());
            EXPECT_TRUE(opened.isEmpty());
            continue;
        }
        // Text files are shown through the prompter, titled with the path. The mark is not part of
        // the shown text, and the rest is decoded from Windows-1252.
        if (c.type == "TXT") {
            ASSERT_EQ(t.prompter.shown.size(), 1);
            EXPECT_EQ(t.prompter.shown[0].title, "SyncDatei " + file);
            EXPECT_EQ(t.prompter.shown[0].text, "ID=4711\r\nKunde=Müller|Hans\r\n");
            EXPECT_TRUE(texts.isEmpty());
        } else {
            EXPECT_TRUE(t.prompter.shown.isEmpty());
            EXPECT_EQ(texts, QStringList({"Snchronisationsfile XML", QString::fromUtf8(bytes)}));
        }
        // Either way, exactly one URL is opened: the file itself.
        EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(file)});
    }
}

// "Synchronisationstest" runs the text synchronisation through the window:
// its status bar, its claim list positioned on the new claim.
TEST(frmMainSync, SynchronisationstestFillsTheClaimList)
{
    TestContext t;
    const OwnTemp temp(t.dir.path());
    prepareSync(t, "1");
    QFile file(t.file("zorsync.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two lines: an ID line and a Kunde line whose fields are separated by "|".
    file.write("ID=H-1\r\nKunde=Sync|Susi||19800315|W\r\n");
    file.close();
    ui::frmMain w(t.ctx);
    w.syncListenPort = 0;
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    t.prompter.shown.clear();
    // Answers Yes to the question whether a new claim should be created.
    t.prompter.answers = {Answer::Yes};
    w.findChild<QAction*>("mnuSynchronisationstest")->trigger();
    // The question is the only box, because the bank-data warning was cleared before.
    ASSERT_EQ(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].text, "Soll ein neuer Schein für 'Sync Susi' angelegt werden?");
    EXPECT_EQ(w.panelText("INFO"), "Sync fertig.");
    const int scheinId = w.currentScheinId();
    ASSERT_GT(scheinId, 0);
    // The new claim has KASSABRID 0, which keeps it in the unbilled list.
    EXPECT_EQ(t.ctx.db().scalar("SELECT KASSABRID FROM OPX_SCHEIN WHERE SCHEINID = ?", {scheinId}).toInt(), 0);
    auto* grid = w.findChild<QTableView*>("gd1");
    // The grid's current row shows the synchronised patient in the patient-name column.
    EXPECT_EQ(grid->model()->index(grid->currentIndex().row(), ClaimListModel::PNAME).data().toString(), "Sync Susi");
}

// Started with "/S" and the interface on, the program synchronises instead
// of looking for a tariff file, and then reaches the ready state.
TEST(frmMainSync, StartWithSSynchronises)
{
    TestContext t;
    const OwnTemp temp(t.dir.path());
    prepareSync(t, "1");
    QFile file(t.file("zorsync.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ID=H-1\r\nKunde=Start|Stefan||19800315|M\r\n");
    file.close();
    // The "/S" switch must be set before the window is built, because load reads it during
    // start-up.
    t.ctx.setCommandLine("/S");
    t.prompter.answers = {Answer::Yes};
    ui::frmMain w(t.ctx);
    w.syncListenPort = 0;
    ASSERT_EQ(w.load(), StartupOutcome::Ready);
    // At least one box: the claim question comes first, and others may follow during start-up.
    ASSERT_GE(t.prompter.shown.size(), 1);
    EXPECT_EQ(t.prompter.shown[0].text, "Soll ein neuer Schein für 'Start Stefan' angelegt werden?");
    EXPECT_GT(w.currentScheinId(), 0);
    EXPECT_TRUE(w.panelText("INFO").startsWith("Bereit. OS="));
}

// The text synchronisation does not run over another window; the About
// window, menus and tool tips do not count.
TEST(frmMainSync, OtherWindowsOpen)
{
    TestContext t;
    ui::frmMain w(t.ctx);
    // The main window alone does not count as another window.
    w.show();
    EXPECT_FALSE(ui::otherWindowsOpen(&w));
    ui::frmAbout about(t.ctx);
    about.show();
    // The About window is open but does not count.
    EXPECT_FALSE(ui::otherWindowsOpen(&w));
    QDialog dialog;
    dialog.show();
    // A plain dialog counts only while it is shown; once hidden, the result is false again.
    EXPECT_TRUE(ui::otherWindowsOpen(&w));
    dialog.hide();
    EXPECT_FALSE(ui::otherWindowsOpen(&w));
}

}  // namespace
