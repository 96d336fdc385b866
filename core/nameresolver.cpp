// SPDX-License-Identifier: MIT
#include "core/nameresolver.h"

#include "lists/targettext.h"

#include <QHostAddress>
#include <QHostInfo>

namespace {
// The address a target probes: the first of the family it asks for.
QString chosenAddress(const QHostInfo &info, bool ipv6)
{
    // A target wants one family only, so an address of the other family does not count as found.
    const QAbstractSocket::NetworkLayerProtocol wanted =
        ipv6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol;
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == wanted)
            return address.toString();
    }
    // An empty text stands for a failed lookup and for a host without an address in the wanted
    // family alike.
    return QString();
}
} // namespace

NameResolver::NameResolver(QObject *parent) : QObject(parent)
{
    // Neither timer runs yet: setNames() starts the refresh timer once there are names, and the
    // turn timer runs only while work waits.
    pool.setMaxThreadCount(lookupThreads);
    refreshTimer.setInterval(refreshMs);
    connect(&refreshTimer, &QTimer::timeout, this, &NameResolver::refresh);
    turnTimer.setInterval(0);
    connect(&turnTimer, &QTimer::timeout, this, &NameResolver::takeTurn);
}

NameResolver::~NameResolver()
{
    // Lookups not yet begun are dropped and running ones waited for, since they still use this
    // object's mutex and answer list.
    pool.clear();
    pool.waitForDone();
}

void NameResolver::setNames(const QStringList &targets)
{
    const QSet<QString> now(targets.cbegin(), targets.cend());
    // Still the old list here. Forgetting that a name was answered makes its first answer count as
    // news again if it is listed later.
    for (const QString &target : qAsConst(names)) {
        if (!now.contains(target)) {
            found.remove(target);
            answered.remove(target);
        }
    }
    const QSet<QString> before = listed;
    names = targets;
    listed = now;
    for (const QString &target : targets) {
        if (!before.contains(target))
            toLookUp.append(target);
    }
    if (!toLookUp.isEmpty() && !turnTimer.isActive())
        turnTimer.start();
    if (names.isEmpty())
        refreshTimer.stop();
    else if (!refreshTimer.isActive())
        refreshTimer.start();
}

void NameResolver::refresh()
{
    // A name may then wait here twice; lookUp() skips it while its earlier lookup is unanswered.
    toLookUp += names;
    if (!toLookUp.isEmpty() && !turnTimer.isActive())
        turnTimer.start();
}

void NameResolver::takeTurn()
{
    for (int i = 0; i < perTurn && !toLookUp.isEmpty(); ++i)
        lookUp(toLookUp.takeFirst());
    QList<Answer> taken;
    bool more = false;
    {
        // Held only to move answers out: the signals go out after it is released, so slots never
        // hold up the lookup threads.
        QMutexLocker locker(&answersMutex);
        while (taken.size() < perTurn && !answers.isEmpty())
            taken.append(answers.takeFirst());
        more = !answers.isEmpty();
    }
    for (const Answer &next : qAsConst(taken))
        answer(next.target, next.address);
    // An answer arriving after the lock was released finds the list empty and starts the timer
    // again.
    if (toLookUp.isEmpty() && !more)
        turnTimer.stop();
}

void NameResolver::setRefreshInterval(int ms)
{
    refreshTimer.setInterval(ms);
}

void NameResolver::lookUp(const QString &target)
{
    // One lookup of a name at a time: a slow server does not pile them up.
    if (pending.contains(target))
        return;
    pending.insert(target);
    // The resolver outlives its lookups: its end waits for them.
    pool.start([this, target] {
        // fromName asks the system each time; lookupHost would answer from
        // Qt's cache for a minute after a change.
        const QHostInfo info = QHostInfo::fromName(TargetText::hostOf(target));
        const QString address = chosenAddress(info, TargetText::wantsIpv6(target));
        // Taken on the resolver's thread a few at a time.
        QMutexLocker locker(&answersMutex);
        // If answers already wait, an earlier wake-up or the running timer will take this one too.
        const bool wake = answers.isEmpty();
        answers.append({target, address});
        locker.unlock();
        if (wake) {
            // A timer can only be started on its own thread, so the start is queued there.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!turnTimer.isActive())
                        turnTimer.start();
                },
                Qt::QueuedConnection);
        }
    });
}

void NameResolver::answer(const QString &target, const QString &address)
{
    // Cleared even for a name no longer listed, or listing it again would never look it up.
    pending.remove(target);
    if (!listed.contains(target))
        return;
    // A first answer is announced even when empty, which tells a failed lookup from one still
    // under way.
    const bool first = !answered.contains(target);
    answered.insert(target);
    if (!first && found.value(target) == address)
        return;
    const QString previous = found.value(target);
    found.insert(target, address);
    emit addressChanged(target, address, previous);
}
