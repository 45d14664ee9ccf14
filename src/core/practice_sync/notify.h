#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QUdpSocket;

namespace opx {

class AppContext;
class SyncHost;
struct SyncOutcome;

// The ports of the practice system's notifications: the program receives on
// 7263 and answers to 7262, both on 127.0.0.1 only.
inline constexpr quint16 kSyncListenPort = 7263;
inline constexpr quint16 kSyncAnswerPort = 7262;

// The longest part of a datagram's text shown in the status bar; a longer
// text is cut there and marked with "...".
inline constexpr int kSyncShownChars = 200;

// What one datagram asks for.
struct SyncDatagram {
    bool empty = true;     // no bytes: nothing is shown and nothing runs
    QString shown;         // "SyncAnforderung: " + the text + CR LF
    bool request = false;  // the text holds "<END>" (exact letter case)
};

// Reads a datagram as Windows-1252 text. The shown text has control
// characters replaced by blanks and is cut to kSyncShownChars characters;
// the request marker is looked for in the whole text.
SyncDatagram syncDatagram(const QByteArray& bytes);

// The datagram socket of the practice-system interface: bound to 127.0.0.1
// only; each datagram from 127.0.0.1 is shown through the host's status, and
// a request is answered "<OK>" to the answer port and then synchronised
// (from the event loop, right after the read event).
// Datagrams from other senders are dropped unseen. Port 0 lets the system
// choose one (tests).
class SyncListener {
public:
    SyncListener(AppContext& ctx, SyncHost& host, quint16 listenPort = kSyncListenPort,
                 quint16 answerPort = kSyncAnswerPort);
    ~SyncListener();
    SyncListener(const SyncListener&) = delete;
    SyncListener& operator=(const SyncListener&) = delete;

    // Binds the socket. A port that cannot be bound (in use) is reported
    // once through the error log; the program goes on without the socket.
    bool open();
    void close();
    bool isOpen() const;
    // The port bound, 0 while closed.
    quint16 localPort() const;

    // The synchronisation a request starts; runConfiguredSync by default.
    std::function<void()> runSync;

    // Serves every datagram waiting (the socket's read event).
    void Socket1_Read();

private:
    void handle(const QByteArray& bytes);
    void requestSync();
    bool fncUPDSend(const QByteArray& text);

    AppContext& m_ctx;
    SyncHost& m_host;
    quint16 m_listenPort;
    quint16 m_answerPort;
    std::unique_ptr<QUdpSocket> m_socket;
    // Pending synchronisations go with it when the listener ends.
    std::unique_ptr<QObject> m_guard;
    bool m_scheduled = false;  // a synchronisation waits in the event queue
    bool m_running = false;    // a synchronisation is under way
    bool m_again = false;      // a request came while it ran
};

}  // namespace opx
