// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CURLTRANSFER_H
#define ZENTIRO_CURLTRANSFER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

// HTTP(S) posts and SMTP mail through libcurl, blocking the calling thread
// (a sender's, never the window's) until done, failed, timed out or
// aborted. Certificates are checked against the system's store and, where
// given, an extra CA file.
class CurlTransfer
{
public:
    static constexpr long connectTimeoutSeconds = 10;
    static constexpr long transferTimeoutSeconds = 30;

    struct Result
    {
        // The transfer went through (any HTTP status); else error says why.
        bool completed = false;
        long status = 0;
        QByteArray reply;
        QString error;
    };

    struct Mail
    {
        QString host;
        int port = 0;
        bool implicitTls = false;
        QString user;
        QString password;
        QString from;
        QStringList recipients;
        QByteArray message;
    };

    // Once, before any thread transfers.
    static void initialise();

    // abort, set from another thread, ends the transfer within a second.
    static Result post(const QString &url, const QStringList &headers, const QByteArray &body,
                       const QString &caFile, const std::atomic<bool> &abort);
    static Result send(const Mail &mail, const QString &caFile, const std::atomic<bool> &abort);
};

#endif // ZENTIRO_CURLTRANSFER_H
