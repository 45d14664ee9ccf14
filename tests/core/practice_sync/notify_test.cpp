#include "core/practice_sync/notify.h"

#include "core/practice_sync/sync.h"
#include "testcontext.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QUdpSocket>

using namespace opx;
using opx::test::TestContext;

namespace {

struct RecordingHost : SyncHost {
    void status(const QString& text) override { statuses << text; }
    int choosePatient(const QString&, const std::vector<PatientStore::ListRow>&) override { return 0; }
    int chooseFund() override { return 0; }
    QStringList statuses;
};

// Runs the event loop until done() holds or a second has passed.
template <typename F>
bool waitFor(F done)
{
    QDeadlineTimer deadline(1000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(SyncDatagram, TextShownAndRequest)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool empty;
        QString shown;
        bool request;
    };
    const QByteArray big = QByteArray(65000 - 5, 'x') + "<END>";
    const Case cases[] = {
        {"request", "Patient 4711<END>", false, "SyncAnforderung: Patient 4711<END>\r\n", true},
        {"marker alone", "<END>", false, "SyncAnforderung: <END>\r\n", true},
        {"small letters", "Patient 4711<end>", false, "SyncAnforderung: Patient 4711<end>\r\n", false},
        {"no marker", "hallo", false, "SyncAnforderung: hallo\r\n", false},
        {"no bytes", "", true, "", false},
        {"Windows-1252", "M\xfcller \x80<END>", false, "SyncAnforderung: Müller €<END>\r\n", true},
        {"control characters", QByteArray("a\0b\r\n\x01<END>", 11), false, "SyncAnforderung: a b   <END>\r\n", true},
        {"65,000 bytes", big, false, "SyncAnforderung: " + QString(200, 'x') + "...\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SyncDatagram d = syncDatagram(c.bytes);
        EXPECT_EQ(d.empty, c.empty);
        EXPECT_EQ(d.shown, c.shown);
        EXPECT_EQ(d.request, c.request);
    }
}

// The practice system's side: a socket on a port of its own that sends to the
// listener and receives its answers.
struct Peer {
    Peer() { EXPECT_TRUE(socket.bind(QHostAddress(QHostAddress::LocalHost), 0)); }
    void send(const QByteArray& bytes, quint16 port)
    {
        ASSERT_EQ(socket.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), port), bytes.size());
    }
    QList<QByteArray> answers()
    {
        QList<QByteArray> got;
        while (socket.hasPendingDatagrams())
            got << socket.receiveDatagram().data();
        return got;
    }
    QUdpSocket socket;
};

TEST(SyncListener, RequestIsAnsweredThenSynchronised)
{
    TestContext t;
    RecordingHost host;
    Peer peer;
    SyncListener listener(t.ctx, host, 0, peer.socket.localPort());
    QStringList events;
    listener.runSync = [&] { events << "sync"; };
    ASSERT_TRUE(listener.open());
    ASSERT_NE(listener.localPort(), 0);

    const struct {
        const char* name;
        QByteArray bytes;
        QString shown;  // empty: nothing shown
        int syncs;      // after this datagram
    } steps[] = {
        {"request", "Patient 4711<END>", "SyncAnforderung: Patient 4711<END>\r\n", 1},
        {"small letters", "Patient 4711<end>", "SyncAnforderung: Patient 4711<end>\r\n", 1},
        {"no bytes", "", "", 1},
        {"binary", QByteArray("\0\xff\x01", 3), "SyncAnforderung:  ÿ \r\n", 1},
        {"65,000 bytes", QByteArray(65000, 'y'), "SyncAnforderung: " + QString(200, 'y') + "...\r\n", 1},
        {"second request", "<END>", "SyncAnforderung: <END>\r\n", 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const qsizetype shownBefore = host.statuses.size();
        peer.send(s.bytes, listener.localPort());
        // A sentinel datagram behind it shows that the one before was served.
        peer.send("-", listener.localPort());
        ASSERT_TRUE(waitFor([&] {
            return host.statuses.size() > shownBefore && host.statuses.last().contains("-") && events.size() >= s.syncs;
        }));
        const QStringList shown = host.statuses.mid(shownBefore, host.statuses.size() - shownBefore - 1);
        EXPECT_EQ(shown, s.shown.isEmpty() ? QStringList() : QStringList{s.shown});
        EXPECT_EQ(events.size(), s.syncs);
    }
    QList<QByteArray> answers;
    ASSERT_TRUE(waitFor([&] {
        answers << peer.answers();
        return answers.size() >= 2;
    }));
    EXPECT_EQ(answers, QList<QByteArray>({"<OK>", "<OK>"}));
    EXPECT_TRUE(t.prompter.shown.isEmpty());
    listener.close();
    EXPECT_FALSE(listener.isOpen());
}

// A request that comes while a synchronisation waits for the user is
// answered and runs after it, never inside it.
TEST(SyncListener, RequestDuringASynchronisationRunsAfterIt)
{
    TestContext t;
    RecordingHost host;
    Peer peer;
    SyncListener listener(t.ctx, host, 0, peer.socket.localPort());
    int depth = 0, deepest = 0, runs = 0;
    listener.runSync = [&] {
        ++depth;
        ++runs;
        deepest = std::max(deepest, depth);
        if (runs == 1) {
            // A question box: the event loop runs while the user reads it.
            peer.send("noch einmal<END>", listener.localPort());
            waitFor([&] { return host.statuses.size() >= 2; });
        }
        --depth;
    };
    ASSERT_TRUE(listener.open());
    peer.send("<END>", listener.localPort());
    ASSERT_TRUE(waitFor([&] { return runs == 2; }));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(host.statuses, QStringList({"SyncAnforderung: <END>\r\n", "SyncAnforderung: noch einmal<END>\r\n"}));
}

// A request whose synchronisation has not started when the socket is closed
// (the program ends) does not run.
TEST(SyncListener, ClosedBeforeTheSynchronisationStarts)
{
    TestContext t;
    RecordingHost host;
    Peer peer;
    SyncListener listener(t.ctx, host, 0, peer.socket.localPort());
    int runs = 0;
    listener.runSync = [&] { ++runs; };
    ASSERT_TRUE(listener.open());
    // On the loopback interface the datagram waits as soon as it is sent; it
    // is read and answered, and its synchronisation waits in the event queue.
    peer.send("<END>", listener.localPort());
    listener.Socket1_Read();
    ASSERT_EQ(host.statuses, QStringList{"SyncAnforderung: <END>\r\n"});
    listener.close();
    waitFor([] { return false; });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(peer.answers(), QList<QByteArray>{"<OK>"});
}

// A port in use is reported once, naming it; the program goes on without
// the socket.
TEST(SyncListener, PortInUseIsReportedOnce)
{
    TestContext t;
    RecordingHost host;
    QUdpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress(QHostAddress::LocalHost), 0));
    SyncListener listener(t.ctx, host, other.localPort(), 0);
    EXPECT_FALSE(listener.open());
    EXPECT_FALSE(listener.isOpen());
    ASSERT_EQ(t.prompter.shown.size(), 1);
    const QString port = QString::number(other.localPort());
    EXPECT_TRUE(t.prompter.shown[0].text.contains("Modul: frmMain/Socket1,0/Die Socket-Schnittstelle kann den Port " +
                                                  port + " auf 127.0.0.1 nicht öffnen"))
        << t.prompter.shown[0].text.toStdString();
    QFile log(t.ctx.errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("Port " + port.toLatin1()), 1);
}

}  // namespace
