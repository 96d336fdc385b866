// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HTTPEXCHANGE_H
#define ZENTIRO_HTTPEXCHANGE_H

#include <QByteArray>

class QTcpSocket;

// One HTTP exchange with a server on the loopback, as a scraper has it.
struct Reply
{
    int status = 0; // 0: no status line came back
    QByteArray head;
    QByteArray body;
    bool closed = false; // the server ended the connection

    QByteArray header(const QByteArray &name) const;
};

// Generous upper bound for each wait, never an expectation of speed.
constexpr int exchangeTimeoutMs = 30000;

// Reads the answer until the server closes the connection.
Reply readReply(QTcpSocket &socket);
// Sends the request whole (or as much as the server takes) to 127.0.0.1:port
// and reads the answer.
Reply exchange(int port, const QByteArray &request);

#endif // ZENTIRO_HTTPEXCHANGE_H
