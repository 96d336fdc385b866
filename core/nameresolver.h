// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_NAMERESOLVER_H
#define ZENTIRO_NAMERESOLVER_H

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

// Keeps the addresses of the targets written as host names: each is looked
// up through the system resolver (hosts file, DNS) on threads of its own,
// never on the caller's, when it is listed and again every refresh interval.
// The system resolver tells no record's lifetime, so the interval is fixed.
class NameResolver : public QObject
{
    Q_OBJECT

public:
    static constexpr int refreshMs = 5 * 60 * 1000;
    // Lookups at once: a slow name server holds one thread each.
    static constexpr int lookupThreads = 4;
    // Lookups started and answers taken per turn of the event loop, so that
    // a list of a thousand names never holds up the window.
    static constexpr int perTurn = 32;

    explicit NameResolver(QObject *parent = nullptr);
    // Waits for the lookups under way; their answers are dropped.
    ~NameResolver() override;

    // These targets are the names to keep: new ones are looked up now,
    // others forgotten.
    void setNames(const QStringList &targets);
    // The address last found for a target; empty while none is.
    QString address(const QString &target) const { return found.value(target); }
    bool isResolved(const QString &target) const { return !found.value(target).isEmpty(); }
    bool isKnown(const QString &target) const { return answered.contains(target); }
    // Every name looked up again now; the tests' way to a short interval.
    void refresh();
    void setRefreshInterval(int ms);

signals:
    // A target's address was found, changed, or is no longer found (empty).
    void addressChanged(const QString &target, const QString &address, const QString &previous);

private:
    void lookUp(const QString &target);
    void answer(const QString &target, const QString &address);
    void takeTurn();

    struct Answer
    {
        QString target;
        QString address;
    };

    QStringList names;
    QSet<QString> listed; // the same, to look up
    QHash<QString, QString> found;
    QSet<QString> answered;
    QSet<QString> pending;
    QStringList toLookUp;
    // Filled by the lookups' threads: one wake-up for a burst of answers.
    QMutex answersMutex;
    QList<Answer> answers;
    QThreadPool pool;
    QTimer refreshTimer;
    QTimer turnTimer;
};

#endif // ZENTIRO_NAMERESOLVER_H
