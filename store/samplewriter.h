// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SAMPLEWRITER_H
#define ZENTIRO_SAMPLEWRITER_H

#include "store/storedsample.h"

#include <QHash>
#include <QString>
#include <QVector>

class SampleDatabase;

// Gathers each target's samples into the block of their minute and writes
// every block that changed, with its aggregate, in one transaction. What a
// failed transaction held stays here for the next, so a full disk loses
// nothing. Runs on the store's writer thread.
class SampleWriter
{
public:
    struct Retention
    {
        qint64 rawMs;
        qint64 aggregatesMs;
    };

    SampleWriter(SampleDatabase &database, Retention retention);

    void add(const QString &address, StoredSample sample);
    enum class Outcome { Nothing, Written, Failed };
    Outcome write();
    // Samples held that are not yet on disk.
    qint64 pendingSamples() const { return pending; }

private:
    struct Block
    {
        qint64 minute = 0;
        QVector<StoredSample> samples;
        bool dirty = false;
    };
    struct Target
    {
        Block open;
        // Finished minutes not yet on disk.
        QVector<Block> closed;
        qint64 lastMs = 0;
        bool seen = false;
    };

    void startMinute(const QString &address, Target &target, qint64 minute);
    bool writeBlock(const QString &address, const Block &block);
    bool writeAll();
    bool rollUp(const QString &address, QVector<qint64> hours);
    bool pruneIfDue();
    void markWritten();

    SampleDatabase &database;
    Retention retention;
    QHash<QString, Target> targets;
    qint64 pending = 0;
    qint64 newestMs = 0;
    qint64 prunedHour = -1;
    qint64 prunedCandidate = -1;
};

#endif // ZENTIRO_SAMPLEWRITER_H
