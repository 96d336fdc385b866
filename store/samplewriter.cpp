// SPDX-License-Identifier: MIT
#include "store/samplewriter.h"

#include "store/minuteaggregate.h"
#include "store/sampleblock.h"
#include "store/sampledatabase.h"

#include <algorithm>

namespace {
// Gathers samples into one block per target and minute and writes the changed blocks in one
// transaction. add() appends to a target's open block, which moves to the closed list once a later
// minute begins. write() stores those blocks with their aggregates, rolls up the hours they touch,
// prunes when due and commits. Only after the commit are the closed blocks and dirty marks
// cleared, so a failed write leaves them for the next call.
constexpr qint64 hourMs = 60 * 60 * 1000;
constexpr qint64 minuteMs = MinuteAggregate::minuteMs;

// Rounds down for negative values too, where plain division rounds towards zero: -1 by 60000 gives
// -1, not 0.
qint64 floorDivide(qint64 value, qint64 divisor)
{
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}
} // namespace

SampleWriter::SampleWriter(SampleDatabase &database, Retention retention)
    : database(database), retention(retention)
{
}

void SampleWriter::add(const QString &address, StoredSample sample)
{
    Target &target = targets[address];
    // Times never run backwards within a target's blocks.
    if (target.seen)
        sample.timeMs = qMax(sample.timeMs, target.lastMs);
    // After a sample at 61000, one stamped 59500 is kept as 61000 and falls in minute 1, so a
    // closed minute is not opened again.
    const qint64 minute = floorDivide(sample.timeMs, minuteMs);
    if (!target.seen || minute != target.open.minute)
        startMinute(address, target, minute);
    target.seen = true;
    target.lastMs = sample.timeMs;
    target.open.samples.append(sample);
    target.open.dirty = true;
    newestMs = qMax(newestMs, sample.timeMs);
    ++pending;
}

// A target's first minute since the start may be on disk already, from
// before a restart: its samples continue that block.
void SampleWriter::startMinute(const QString &address, Target &target, qint64 minute)
{
    // A block that is not dirty has nothing left to write and can be dropped.
    if (target.open.dirty)
        target.closed.append(target.open);
    target.open = Block();
    target.open.minute = minute;
    if (!target.seen)
        target.open.samples = SampleBlock::decode(minute * minuteMs, database.block(address, minute));
}

SampleWriter::Outcome SampleWriter::write()
{
    // A call without new samples still goes on while the newest hour has not been pruned.
    if (pending == 0 && prunedHour == floorDivide(newestMs, hourMs))
        return Outcome::Nothing;
    if (!database.begin())
        return Outcome::Failed;
    if (!writeAll() || !pruneIfDue() || !database.commit()) {
        database.rollback();
        return Outcome::Failed;
    }
    markWritten();
    return Outcome::Written;
}

bool SampleWriter::writeAll()
{
    for (auto entry = targets.cbegin(); entry != targets.cend(); ++entry) {
        QVector<qint64> hours;
        for (const Block &block : entry->closed) {
            if (!writeBlock(entry.key(), block))
                return false;
            hours.append(floorDivide(block.minute * minuteMs, hourMs));
        }
        if (entry->open.dirty) {
            if (!writeBlock(entry.key(), entry->open))
                return false;
            hours.append(floorDivide(entry->open.minute * minuteMs, hourMs));
        }
        if (!rollUp(entry.key(), hours))
            return false;
    }
    return true;
}

// The hours whose minutes changed are rolled up again, in the same
// transaction, so that the roll-up never disagrees with the minutes.
bool SampleWriter::rollUp(const QString &address, QVector<qint64> hours)
{
    std::sort(hours.begin(), hours.end());
    // unique() drops only neighbouring duplicates, hence the sort: 5, 6, 5 becomes 5, 6, and each
    // hour is rolled up once.
    hours.erase(std::unique(hours.begin(), hours.end()), hours.end());
    for (qint64 hour : hours) {
        if (!database.rollUpHour(address, hour))
            return false;
    }
    return true;
}

bool SampleWriter::writeBlock(const QString &address, const Block &block)
{
    const qint64 startMs = block.minute * minuteMs;
    return database.putBlock(address, block.minute, SampleBlock::encode(startMs, block.samples))
        && database.putAggregate(address, block.minute, MinuteAggregate::of(startMs, block.samples));
}

// Once an hour of the samples' own clock, what is past its keeping goes.
bool SampleWriter::pruneIfDue()
{
    const qint64 hour = floorDivide(newestMs, hourMs);
    // The candidate becomes prunedHour only after the commit. Starting from the old value, it
    // cannot carry over an hour whose pruning was rolled back.
    prunedCandidate = prunedHour;
    if (hour == prunedHour)
        return true;
    if (!database.prune(floorDivide(newestMs - retention.rawMs, minuteMs),
                        floorDivide(newestMs - retention.aggregatesMs, minuteMs)))
        return false;
    prunedCandidate = hour;
    return true;
}

void SampleWriter::markWritten()
{
    for (Target &target : targets) {
        target.closed.clear();
        // The samples stay in the open block, because the next write encodes the whole minute
        // again.
        target.open.dirty = false;
    }
    pending = 0;
    prunedHour = prunedCandidate;
}
