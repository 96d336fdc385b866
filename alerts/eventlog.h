// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_EVENTLOG_H
#define ZENTIRO_EVENTLOG_H

#include "alerts/stateevent.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

// The state changes of every target in memory, bounded: past the capacity
// the oldest go first, and are counted.
class EventLog
{
public:
    using NameOf = std::function<QString(const QString &address)>;

    // Days of a few flapping targets fit; the bound caps a long unattended run.
    static constexpr int defaultCapacity = 100000;

    explicit EventLog(int capacity = defaultCapacity);

    void add(const StateEvent &event);
    // A note about the program itself, kept and bounded with the changes.
    void addNote(qint64 timeMs, const QString &text);
    // Empties the log and its count of dropped events.
    void clear();

    int capacity() const { return limit; }
    int size() const { return count; }
    bool isEmpty() const { return count == 0; }
    // 0 is the newest.
    const StateEvent &at(int index) const;
    // Events let go to keep within the capacity.
    qint64 droppedCount() const { return dropped; }

    // Indexes (newest first) of the events whose address or name contains
    // text, ignoring case; every index for an empty text.
    QVector<int> matching(const QString &text, const NameOf &nameOf) const;

    // A header line, then one line per event, oldest first: the local time
    // with its UTC offset, to the second; the outage and lost replies for a
    // recovery only.
    QByteArray toCsv(const NameOf &nameOf) const;

    // The states in the CSV file, in English like its header.
    static QString csvState(State state);

private:
    std::vector<StateEvent> ring;
    int limit;
    int oldest = 0;
    int count = 0;
    qint64 dropped = 0;
};

#endif // ZENTIRO_EVENTLOG_H
