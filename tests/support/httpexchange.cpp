// SPDX-License-Identifier: MIT
#include "support/httpexchange.h"

#include <QHostAddress>
#include <QTcpSocket>

// Runs a blocking HTTP exchange and splits the answer into status, head and body. exchange()
// connects and writes, then readReply() collects bytes until the connection ends or a wait times
// out; header() searches the head, ignoring case, and gives a null array when the name is absent.
QByteArray Reply::header(const QByteArray &name) const
{
    for (const QByteArray &line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

Reply readReply(QTcpSocket &socket)
{
    QByteArray raw;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(exchangeTimeoutMs))
        raw += socket.readAll();
    // Picks up bytes that were already buffered when the connection closed.
    raw += socket.readAll();
    Reply reply;
    reply.closed = socket.state() != QAbstractSocket::ConnectedState;
    const int end = raw.indexOf("\r\n\r\n");
    reply.head = end < 0 ? raw : raw.left(end);
    reply.body = end < 0 ? QByteArray() : raw.mid(end + 4);
    // The prefix is 9 characters long, so `HTTP/1.1 200 OK` gives 200.
    if (raw.startsWith("HTTP/1.1 "))
        reply.status = raw.mid(9, 3).toInt();
    return reply;
}

Reply exchange(int port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(exchangeTimeoutMs))
        return Reply();
    socket.write(request);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(exchangeTimeoutMs)) {
    }
    return readReply(socket);
}
