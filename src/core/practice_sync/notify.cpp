#include "core/practice_sync/notify.h"

#include "core/common/codepage.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/practice_sync/sync.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace opx {

namespace {

const QString kReadSource = QStringLiteral("frmMain/Socket1_Read");
const QString kSendSource = QStringLiteral("frmMain/fncUPDSend");

bool fromLoopback(const QHostAddress& sender)
{
    return sender.isEqual(QHostAddress(QHostAddress::LocalHost), QHostAddress::ConvertV4MappedToIPv4);
}

}  // namespace

SyncDatagram syncDatagram(const QByteArray& bytes)
{
    SyncDatagram d;
    if (bytes.isEmpty())
        return d;
    d.empty = false;
    const QString text = fromCp1252(bytes);
    d.request = text.contains(QLatin1String("<END>"));
    QString shown = text.left(kSyncShownChars);
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    if (text.size() > kSyncShownChars)
        shown += QLatin1String("...");
    d.shown = QStringLiteral("SyncAnforderung: ") + shown + QStringLiteral("\r\n");
    return d;
}

SyncListener::SyncListener(AppContext& ctx, SyncHost& host, quint16 listenPort, quint16 answerPort)
    : m_ctx(ctx), m_host(host), m_listenPort(listenPort), m_answerPort(answerPort), m_guard(std::make_unique<QObject>())
{
    runSync = [this] { runConfiguredSync(m_ctx, m_host); };
}

SyncListener::~SyncListener() = default;

bool SyncListener::open()
{
    if (m_socket)
        return true;
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress(QHostAddress::LocalHost), m_listenPort)) {
        m_ctx.errlog().fncErr(QStringLiteral("frmMain/Socket1"),
                              QStringLiteral("0/Die Socket-Schnittstelle kann den Port %1 auf 127.0.0.1 nicht "
                                             "öffnen (%2). Synchronisationsanforderungen werden nicht empfangen.")
                                  .arg(m_listenPort)
                                  .arg(socket->errorString()));
        return false;
    }
    QObject::connect(socket.get(), &QUdpSocket::readyRead, socket.get(), [this] { Socket1_Read(); });
    m_socket = std::move(socket);
    return true;
}

void SyncListener::close()
{
    if (m_socket) {
        m_socket->disconnect();
        m_socket->close();
        // Deleted later: the close may come from a synchronisation that the
        // socket's own read event started.
        m_socket.release()->deleteLater();
    }
}

bool SyncListener::isOpen() const
{
    return m_socket != nullptr;
}

quint16 SyncListener::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

void SyncListener::Socket1_Read()
{
    // Everything waiting is taken first; a datagram of no bytes is taken too,
    // so that it never stays in the queue.
    QList<QByteArray> texts;
    guarded(m_ctx.errlog(), kReadSource, false, [&] {
        while (m_socket && m_socket->hasPendingDatagrams()) {
            const QNetworkDatagram d = m_socket->receiveDatagram();
            if (!d.isValid())
                break;  // nothing could be taken; the next read event tries again
            if (fromLoopback(d.senderAddress()))
                texts << d.data();
        }
        return true;
    });
    for (const QByteArray& bytes : texts)
        handle(bytes);
}

void SyncListener::handle(const QByteArray& bytes)
{
    guarded(m_ctx.errlog(), kReadSource, false, [&] {
        const SyncDatagram d = syncDatagram(bytes);
        if (d.empty)
            return false;
        m_host.status(d.shown);
        if (!d.request)
            return false;
        fncUPDSend(QByteArrayLiteral("<OK>"));
        requestSync();
        return true;
    });
}

// The synchronisation runs from the event loop, not inside the socket's read
// event: its questions wait for the user while further datagrams are still
// read, shown and answered. A request that comes while one runs makes it run
// once more after it has ended, never inside it; the file holds the latest
// state, so requests that come together run once.
void SyncListener::requestSync()
{
    if (m_running) {
        m_again = true;
        return;
    }
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        m_guard.get(),
        [this] {
            m_scheduled = false;
            if (!m_socket)
                return;  // closed meanwhile (shutdown): the database is gone
            m_running = true;
            do {
                m_again = false;
                guarded(m_ctx.errlog(), kReadSource, false, [&] {
                    runSync();
                    return true;
                });
            } while (m_again && m_socket);
            m_running = false;
        },
        Qt::QueuedConnection);
}

bool SyncListener::fncUPDSend(const QByteArray& text)
{
    return guarded(m_ctx.errlog(), kSendSource, false, [&] {
        if (!m_socket)
            return false;
        const qint64 sent =
            m_socket->writeDatagram(text.constData(), text.size(), QHostAddress(QHostAddress::LocalHost), m_answerPort);
        if (sent != text.size()) {
            m_ctx.errlog().fncErr(kSendSource, QStringLiteral("0/Die Antwort an 127.0.0.1:%1 kann nicht gesendet "
                                                              "werden (%2).")
                                                   .arg(m_answerPort)
                                                   .arg(m_socket->errorString()));
            return false;
        }
        return true;
    });
}

}  // namespace opx
