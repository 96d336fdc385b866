// SPDX-License-Identifier: MIT
#include "alerts/eventlog.h"

#include "text/csvfield.h"
#include "text/isotime.h"

#include <QStringList>

#include <algorithm>

// Holds events in a ring that grows up to the limit and then overwrites its oldest slot. Readers
// go through at(), which counts back from the newest, so searching and exporting need not know
// where the ring starts. The limit is at least 1, since positions are taken modulo it.
EventLog::EventLog(int capacity)
    : limit(std::max(capacity, 1))
{
}

void EventLog::add(const StateEvent &event)
{
    if (int(ring.size()) < limit) {
        ring.push_back(event);
        ++count;
        return;
    }
    // With a limit of 3 holding A, B and C, adding D overwrites slot 0 and moves oldest to 1,
    // where B is. at(0) then gives (1 + 3 - 1 - 0) % 3 = 0, which is D.
    ring[std::size_t(oldest)] = event;
    oldest = (oldest + 1) % limit;
    ++dropped;
}

// A note takes a slot like a state change and can push the oldest one out.
void EventLog::addNote(qint64 timeMs, const QString &text)
{
    StateEvent note;
    note.timeMs = timeMs;
    note.note = text;
    add(note);
}

void EventLog::clear()
{
    ring.clear();
    oldest = 0;
    count = 0;
    dropped = 0;
}

const StateEvent &EventLog::at(int index) const
{
    // The index must be from 0 to count - 1; it is not checked here. The reference is good only
    // until the log next changes.
    return ring[std::size_t((oldest + count - 1 - index) % limit)];
}

QVector<int> EventLog::matching(const QString &text, const NameOf &nameOf) const
{
    QVector<int> indexes;
    for (int index = 0; index < count; ++index) {
        const StateEvent &event = at(index);
        const QString &address = event.address;
        // Notes are found by their text. Without a nameOf function names are not searched.
        if (address.contains(text, Qt::CaseInsensitive) || event.note.contains(text, Qt::CaseInsensitive)
            || (nameOf && nameOf(address).contains(text, Qt::CaseInsensitive)))
            indexes.append(index);
    }
    return indexes;
}

QString EventLog::csvState(State state)
{
    switch (state) {
    case State::Up:
        return QStringLiteral("up");
    case State::Degraded:
        return QStringLiteral("degraded");
    case State::Down:
        return QStringLiteral("down");
    case State::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QByteArray EventLog::toCsv(const NameOf &nameOf) const
{
    QByteArray csv("time,address,name,from,to,outage_seconds,lost_replies\n");
    csv.reserve(csv.size() + count * 64);
    // Index 0 is the newest, so counting down writes the oldest first.
    for (int index = count - 1; index >= 0; --index) {
        const StateEvent &event = at(index);
        const bool recovery = event.isRecovery();
        const bool note = event.isNote();
        // A note's text goes in the name column with its states left empty. An outage of 1500 ms
        // is written as 1.500.
        const QStringList fields{
            isoLocalTime(event.timeMs),
            event.address,
            note ? event.note : nameOf ? nameOf(event.address) : QString(),
            note ? QString() : csvState(event.from),
            note ? QString() : csvState(event.to),
            recovery ? QString::number(event.outageMs / 1000.0, 'f', 3) : QString(),
            recovery ? QString::number(event.lostReplies) : QString(),
        };
        QStringList line;
        for (const QString &field : fields)
            line.append(csvField(field));
        csv += line.join(QLatin1Char(',')).toUtf8();
        csv += '\n';
    }
    return csv;
}
