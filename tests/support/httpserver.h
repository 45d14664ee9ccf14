#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace opx::test {

// An HTTP server on 127.0.0.1 for the tests of downloads. Each request is
// answered with the reply set (the whole response, head and body, as sent);
// a silent server accepts the connection and never answers.
class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(QByteArray reply = QByteArray(), bool silent = false)
        : m_reply(std::move(reply)), m_silent(silent)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets << socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (m_silent || !m_request.contains("\r\n\r\n"))
                        return;
                    ++m_requests;
                    socket->write(m_reply);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    // A complete response with the status line and the body.
    static QByteArray response(const QByteArray& status, const QByteArray& body, qint64 contentLength = -1)
    {
        return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(contentLength < 0 ? body.size() : contentLength) + "\r\nConnection: close\r\n\r\n" +
               body;
    }

    bool listening() const { return m_server.isListening(); }
    QString url(const QString& path = QStringLiteral("/tarif.txt")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    int requests() const { return m_requests; }
    const QByteArray& request() const { return m_request; }

    // A port on which nobody listens: taken from the system and given back.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

private:
    QTcpServer m_server;
    QByteArray m_reply;
    bool m_silent;
    QByteArray m_request;
    int m_requests = 0;
    QList<QPointer<QTcpSocket>> m_sockets;
};

}  // namespace opx::test
