// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_REVERSENAMES_H
#define ZENTIRO_REVERSENAMES_H

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

// Looks up the host names of addresses in the background, through the
// system's resolver (hosts files included): at most maxRunning at once, each
// address once per run. Nothing waits for a lookup: not the caller, not the
// destructor; a lookup that ends after its owner is gone is dropped.
class ReverseNames : public QObject
{
    Q_OBJECT

public:
    // Blocking; the host name of the address, or empty. Runs on a pool thread.
    using Resolver = std::function<QString(const QString &address)>;
    static constexpr int maxRunning = 3;

    explicit ReverseNames(QObject *parent = nullptr, Resolver resolver = systemResolver);
    ~ReverseNames() override;

    // Queues the addresses not looked up yet this run.
    void lookUp(const QStringList &addresses);
    // Queued or running lookups.
    int pending() const { return int(waiting.size()) + running; }

    static QString systemResolver(const QString &address);

signals:
    // Only for a name found; failures say nothing.
    void found(const QString &address, const QString &host);

private:
    struct Relay;

    void startWaiting();
    void finished(const QString &address, const QString &host);

    Resolver resolver;
    std::shared_ptr<Relay> relay;
    QStringList waiting;
    QHash<QString, bool> asked;
    int running = 0;
};

#endif // ZENTIRO_REVERSENAMES_H
