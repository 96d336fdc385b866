// SPDX-License-Identifier: MIT
#include "support/recordinghttpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>
#include <utility>

// Each accepted connection gets a buffer of its own, which grows until parse() can cut a whole
// request out of it. The request is then recorded and answered with the next status, and the
// connection is closed. Everything happens in Qt's event loop, so a test must let that loop run
// before it looks at requests().
RecordingHttpServer::RecordingHttpServer(QVector<int> statuses, QObject *parent)
    : QObject(parent)
    , statuses(std::move(statuses))
{
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server.nextPendingConnection())
            serve(socket);
    });
}

bool RecordingHttpServer::listen()
{
    return server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

void RecordingHttpServer::serve(QTcpSocket *socket)
{
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        Request request;
        if (!parse(buffer.get(), &request))
            return;
        // received.size() is read before the append, so it is this request's index: with {500,
        // 200} the first gets 500, the second 200 and the third, past the end, 200 again.
        request.status = statuses.value(received.size(), statuses.isEmpty() ? 200 : statuses.last());
        received.append(request);
        const QByteArray body = "{}";
        socket->write("HTTP/1.1 " + QByteArray::number(request.status) + " Status\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    });
}

bool RecordingHttpServer::parse(QByteArray *buffer, Request *request)
{
    const int end = buffer->indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = buffer->left(end).split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request->headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    // A missing or unreadable length counts as 0, so the request then ends at its blank line.
    const int length = request->headers.value("content-length").toInt();
    // The 4 is the blank line's own bytes: with end at 100 and a length of 20, nothing is taken
    // before 124 bytes are in.
    if (buffer->size() < end + 4 + length)
        return false;
    const QList<QByteArray> start = lines.value(0).split(' ');
    request->target = start.value(1);
    request->body = buffer->mid(end + 4, length);
    buffer->remove(0, end + 4 + length);
    return true;
}
