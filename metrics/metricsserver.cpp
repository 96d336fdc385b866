// SPDX-License-Identifier: MIT
#include "metrics/metricsserver.h"

#include "metrics/boundedhttpserver.h"
#include "metrics/listensocket.h"
#include "metrics/metricsstore.h"

#include <QStringList>

#include <chrono>
#include <system_error>

// Serves the metrics store's text over HTTP. listen() checks the address, opens the socket, gives
// it to a new BoundedHttpServer and runs the library's loop on a thread of its own; stop() ends
// all of that and is also called by listen() and the destructor. `http` is set only while a server
// exists, which is what isListening() tests. Requests read the store from the server's threads, so
// the store must outlive this object.
const char *const MetricsServer::defaultListen = "127.0.0.1:9469";

namespace {

constexpr int highestPort = 65535;
constexpr int maxOctet = 255;
// The digit limits keep toInt() far from overflow: five digits give at most 99999, which the range
// check then refuses.
constexpr int maxOctetDigits = 3;
constexpr int maxPortDigits = 5;
constexpr std::chrono::milliseconds startPoll(1);
// Connections the system holds until the serving loop takes them.
constexpr int acceptBacklog = 16;

// At most 4 connections are served and 16 wait. The time limits start when a thread takes a
// connection up, so waiting in the queue does not count against them.
const BoundedHttpServer::Limits serverLimits{
    std::chrono::seconds(5), // the whole request must arrive within this
    std::chrono::seconds(5), // and the answer be taken within this after it
    8 * 1024,                // bytes of request: a GET has no body
    4,                       // serving threads
    16,                      // connections waiting for one
};

const char *const metricsPath = "/metrics";
const char *const textFormat = "text/plain; version=0.0.4; charset=utf-8";
const char *const openMetricsFormat = "application/openmetrics-text; version=1.0.0; charset=utf-8";
const char *const allowedMethods = "GET, HEAD";

bool isDigits(const QString &text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    // Compared with ASCII digits, so signs, spaces and the digits of other scripts are refused.
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool isDottedIpv4(const QString &text)
{
    // Empty parts are kept by split(), so "1.2.3." has four parts and fails on the empty last one.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (!isDigits(part, maxOctetDigits) || part.toInt() > maxOctet)
            return false;
    }
    return true;
}

} // namespace

MetricsServer::MetricsServer(const MetricsStore &store) : store(store) {}

MetricsServer::~MetricsServer()
{
    stop();
}

bool MetricsServer::parseListenAddress(const QString &addressPort, QString *host, int *port, QString *error)
{
    if (addressPort.isEmpty()) {
        *error = QStringLiteral("no ADDRESS:PORT given, e.g. %1").arg(QLatin1String(defaultListen));
        return false;
    }
    // Split at the last colon, so "::1:9469" yields the address "::1", which is then refused as
    // not IPv4.
    const int colon = addressPort.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        *error = QStringLiteral("\"%1\" is not ADDRESS:PORT, e.g. %2")
                     .arg(addressPort, QLatin1String(defaultListen));
        return false;
    }
    const QString address = addressPort.left(colon);
    const QString portText = addressPort.mid(colon + 1);
    if (address != QLatin1String("localhost") && !isDottedIpv4(address)) {
        *error = QStringLiteral("\"%1\" is not an IPv4 address (four numbers from 0 to 255 "
                                "separated by dots) nor localhost")
                     .arg(address);
        return false;
    }
    if (!isDigits(portText, maxPortDigits) || portText.toInt() > highestPort) {
        *error = QStringLiteral("\"%1\" is not a port number from 1 to 65535").arg(portText);
        return false;
    }
    if (portText.toInt() == 0) {
        // The system would pick a port and no scraper would know which.
        *error = QStringLiteral("port 0 would listen on a random port nobody is told of; "
                                "give a port from 1 to 65535");
        return false;
    }
    *host = address == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : address;
    *port = portText.toInt();
    return true;
}

QString MetricsServer::refusalReason(int systemError)
{
    switch (ListenSocket::failureOf(systemError)) {
    case ListenSocket::Failure::InUse:
        return QStringLiteral("the port is already in use");
    case ListenSocket::Failure::NotLocal:
        return QStringLiteral("the address is not one of this computer's");
    case ListenSocket::Failure::Permission:
        return QStringLiteral("permission denied (ports below 1024 need administrator rights)");
    case ListenSocket::Failure::None:
    case ListenSocket::Failure::Other:
        // Without a wording of its own, the error gets the system's text below.
        break;
    }
    return QString::fromStdString(std::system_category().message(systemError));
}

bool MetricsServer::listen(const QString &addressPort, QString *error)
{
    // The old server goes first, which frees its port for the same address to be used again. It
    // stays stopped even if the new address is refused.
    stop();
    QString host;
    int requested = 0;
    if (!parseListenAddress(addressPort, &host, &requested, error))
        return false;
    int systemError = 0;
    const socket_t listening = ListenSocket::open(host.toStdString(), requested, acceptBacklog, &systemError);
    if (listening == INVALID_SOCKET) {
        *error = QStringLiteral("Cannot listen on %1:%2: %3").arg(host).arg(requested).arg(refusalReason(systemError));
        return false;
    }
    http = std::make_unique<BoundedHttpServer>(serverLimits);
    http->adopt(listening);
    boundPort = requested;
    route();
    // The thread gets the server's own pointer and never reads `http`. The pointer stays valid
    // because stop() joins the thread before it resets `http`.
    BoundedHttpServer *running = http.get();
    serving = std::thread([running] { running->listen_after_bind(); });
    // The library's stop() does nothing until its loop has begun.
    while (!running->is_running())
        std::this_thread::sleep_for(startPoll);
    return true;
}

void MetricsServer::route()
{
    const MetricsStore *source = &store;
    http->Get(metricsPath, [source](const httplib::Request &request, httplib::Response &response) {
        // A plain substring search that ignores preference weights:
        // "application/openmetrics-text;q=0.5,text/plain" still gets OpenMetrics. A request
        // without the header gets the plain text format.
        const bool openMetrics =
            request.get_header_value("Accept").find("application/openmetrics-text") != std::string::npos;
        const QByteArray body = source->exposition(openMetrics);
        // set_content() copies the bytes, so `body` may end with the handler.
        response.set_content(body.constData(), static_cast<size_t>(body.size()),
                             openMetrics ? openMetricsFormat : textFormat);
    });
    // HEAD needs no route, since the library answers it through the Get handler. A 405 answer has
    // to name the permitted methods in Allow.
    const auto notAllowed = [](const httplib::Request &, httplib::Response &response) {
        response.status = 405;
        response.set_header("Allow", allowedMethods);
    };
    http->Post(metricsPath, notAllowed);
    http->Put(metricsPath, notAllowed);
    http->Patch(metricsPath, notAllowed);
    http->Delete(metricsPath, notAllowed);
    http->Options(metricsPath, notAllowed);
}

void MetricsServer::stop()
{
    if (!http)
        return;
    // The order matters: interrupting wakes threads held by slow clients, stop() ends the loop,
    // and the join waits for it to return. Only then may the server be destroyed, as the loop runs
    // inside it.
    http->interruptConnections();
    http->stop();
    if (serving.joinable())
        serving.join();
    http.reset();
    boundPort = 0;
}

bool MetricsServer::isListening() const
{
    return http != nullptr;
}

int MetricsServer::port() const
{
    // 0 while nothing is listening, which no served port can be, as parseListenAddress() refuses
    // it.
    return boundPort;
}
