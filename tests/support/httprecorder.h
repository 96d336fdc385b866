// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HTTPRECORDER_H
#define ZENTIRO_HTTPRECORDER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A plain HTTP server on 127.0.0.1 in the test's own thread: it keeps each
// request whole (head and body) and answers every one with the same status.
class HttpRecorder : public QObject
{
    Q_OBJECT

public:
    explicit HttpRecorder(int status = 200, QObject *parent = nullptr);

    // On a free port of the loopback; false when none could be had.
    bool listen();
    quint16 port() const { return server.serverPort(); }
    // The requests so far, in the order they came in.
    const QList<QByteArray> &requests() const { return received; }

private:
    void accepted();
    void readFrom(QTcpSocket *socket);

    int status;
    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> partial;
    QList<QByteArray> received;
};

#endif // ZENTIRO_HTTPRECORDER_H
