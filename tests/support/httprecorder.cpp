// SPDX-License-Identifier: MIT
#include "support/httprecorder.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {
// Records HTTP requests and answers them from the event loop. Bytes gather per socket until head
// and announced body are complete; then the request is stored, a fixed JSON reply goes out and the
// connection is closed.
const QByteArray headEnd = "\r\n\r\n";

// The length the head announces, or 0.
int contentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toInt();
    }
    return 0;
}
} // namespace

HttpRecorder::HttpRecorder(int status, QObject *parent)
    : QObject(parent)
    , status(status)
{
    connect(&server, &QTcpServer::newConnection, this, &HttpRecorder::accepted);
}

bool HttpRecorder::listen()
{
    // Port 0 lets the system pick a free one, which port() then reports.
    return server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

void HttpRecorder::accepted()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Drops a request that never became whole; deletion waits because the socket is still
            // emitting this signal.
            partial.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpRecorder::readFrom(QTcpSocket *socket)
{
    QByteArray &request = partial[socket];
    request += socket->readAll();
    const int end = request.indexOf(headEnd);
    // With the blank line at 50 and a content length of 10, 64 bytes are needed; until then the
    // next readyRead continues.
    if (end < 0 || request.size() < end + headEnd.size() + contentLength(request.left(end)))
        return;
    received.append(request);
    // A reference into partial, so this empties the stored entry too.
    request.clear();
    const QByteArray body = "{}";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Recorded\r\nContent-Type: application/json\r\n"
                  "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}
