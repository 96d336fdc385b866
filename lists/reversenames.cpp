// SPDX-License-Identifier: MIT
#include "lists/reversenames.h"

#include "probe/icmp/ipv4text.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

// Carries a result back to the owner while it lives; a lookup may outlive it.
struct ReverseNames::Relay
{
    QMutex mutex;
    ReverseNames *owner = nullptr;
};

namespace {
// Never deleted: nothing, not even the end of the program, waits for a
// lookup that hangs in the resolver.
QThreadPool *lookupPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(ReverseNames::maxRunning);
        // Idle threads go at once: a run of lookups leaves no thread behind.
        made->setExpiryTimeout(0);
        return made;
    }();
    return pool;
}
} // namespace

ReverseNames::ReverseNames(QObject *parent, Resolver lookup)
    : QObject(parent), resolver(std::move(lookup)), relay(std::make_shared<Relay>())
{
    relay->owner = this;
}

ReverseNames::~ReverseNames()
{
    QMutexLocker locker(&relay->mutex);
    relay->owner = nullptr;
}

void ReverseNames::lookUp(const QStringList &addresses)
{
    for (const QString &address : addresses) {
        if (asked.contains(address))
            continue;
        asked.insert(address, true);
        waiting.append(address);
    }
    startWaiting();
}

void ReverseNames::startWaiting()
{
    while (running < maxRunning && !waiting.isEmpty()) {
        const QString address = waiting.takeFirst();
        ++running;
        const Resolver lookup = resolver;
        const std::shared_ptr<Relay> back = relay;
        lookupPool()->start([lookup, back, address] {
            const QString host = lookup(address);
            QMutexLocker locker(&back->mutex);
            if (ReverseNames *owner = back->owner) {
                QMetaObject::invokeMethod(owner, [owner, address, host] { owner->finished(address, host); },
                                          Qt::QueuedConnection);
            }
        });
    }
}

void ReverseNames::finished(const QString &address, const QString &host)
{
    --running;
    if (!host.isEmpty())
        emit found(address, host);
    startWaiting();
}

QString ReverseNames::systemResolver(const QString &address)
{
    // The address as the prober reads it, so 010.0.0.1 is asked as 10.0.0.1.
    std::uint32_t value = 0;
    const auto *text = reinterpret_cast<const char16_t *>(address.utf16());
    if (icmp::checkAddress(text, std::size_t(address.size()), &value) != icmp::AddressVerdict::Valid)
        return QString();
    const QString dotted = QString::fromStdString(icmp::formatIpv4(value));
    const QHostInfo info = QHostInfo::fromName(dotted);
    if (info.error() != QHostInfo::NoError)
        return QString();
    const QString host = info.hostName();
    // Without a name the resolver hands back the address itself.
    return host == dotted || QHostAddress(host).protocol() == QAbstractSocket::IPv4Protocol ? QString() : host;
}
