// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_RECORDINGHTTPSERVER_H
#define ZENTIRO_RECORDINGHTTPSERVER_H

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QVector>

#include <functional>

// A plain-HTTP server in the test's own event loop on 127.0.0.1, for the
// webhook tests that run on Windows too: it records each POST and answers
// with the statuses given, one a request, the last for every later one.
class RecordingHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray target; // path and query
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        int status = 0; // the answer it got
    };

    explicit RecordingHttpServer(QVector<int> statuses, QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return server.serverPort(); }
    const QVector<Request> &requests() const { return received; }

private:
    void serve(QTcpSocket *socket);
    // A whole request in buffer, taken out of it; false while it is not.
    static bool parse(QByteArray *buffer, Request *request);

    QTcpServer server;
    QVector<int> statuses;
    QVector<Request> received;
};

#endif // ZENTIRO_RECORDINGHTTPSERVER_H
