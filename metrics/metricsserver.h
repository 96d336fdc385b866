// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_METRICSSERVER_H
#define ZENTIRO_METRICSSERVER_H

#include <QString>

#include <memory>
#include <thread>

class BoundedHttpServer;
class MetricsStore;

// Serves GET /metrics from a MetricsStore over HTTP, on threads of its own.
// Nothing listens until listen() succeeds; stop() and the destructor close
// the socket and end every connection before returning.
class MetricsServer
{
public:
    // Where the endpoint listens when turned on without an address.
    static const char *const defaultListen;

    explicit MetricsServer(const MetricsStore &store);
    ~MetricsServer();
    MetricsServer(const MetricsServer &) = delete;
    MetricsServer &operator=(const MetricsServer &) = delete;

    // "ADDRESS:PORT": a dotted IPv4 address or localhost, port 1-65535. The
    // port is ours alone: one another program listens on is refused. Stops a
    // previous endpoint first. On failure *error says why and nothing listens.
    bool listen(const QString &addressPort, QString *error);
    void stop();
    bool isListening() const;
    // The bound port while listening, else 0.
    int port() const;

    // Reads "ADDRESS:PORT" as listen() does.
    static bool parseListenAddress(const QString &addressPort, QString *host, int *port, QString *error);
    // Why the system refused to listen, from its error number.
    static QString refusalReason(int systemError);

private:
    void route();

    const MetricsStore &store;
    std::unique_ptr<BoundedHttpServer> http;
    std::thread serving;
    int boundPort = 0;
};

#endif // ZENTIRO_METRICSSERVER_H
