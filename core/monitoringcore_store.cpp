// SPDX-License-Identifier: MIT
// The monitoring core's samples on disk.
#include "core/monitoringcore.h"

#include "store/samplestore.h"
#include "store/storetext.h"

void MonitoringCore::setStore(const QString &folder, int rawDays)
{
    if (samples && samples->path() == SampleStore::fileName(folder) && storeRawDays == rawDays)
        return;
    samples.reset();
    // Numbers belong to the store that gave them.
    for (Entry &entry : entries)
        entry.storeNumber = -1;
    storeRawDays = rawDays;
    if (folder.isEmpty())
        return;
    SampleStore::Options options;
    options.folder = folder;
    options.rawDays = rawDays;
    samples = std::make_unique<SampleStore>(options);
    connect(samples.get(), &SampleStore::happened, this,
            [this](SampleStore::Event event, const QString &detail) {
                addNote(StoreText::note(event, detail));
                emit storeEvent(int(event), detail);
            });
    samples->start();
}

void MonitoringCore::storeSample(const QString &address, Entry &entry, qint64 timeMs, qint64 micros)
{
    if (entry.storeNumber < 0)
        entry.storeNumber = samples->targetNumber(address);
    samples->add(entry.storeNumber, timeMs, micros);
}

// After a restart a target's history continues where it was. The store keeps
// no whole-millisecond mark: a round trip of whole milliseconds reads as one.
void MonitoringCore::seedHistory(const QString &address, SampleHistory &history, qint64 nowMs)
{
    constexpr qint64 microsPerMs = 1000;
    for (const StoredSample &sample : samples->samples(address, nowMs - SampleHistory::spanMs, nowMs)) {
        if (sample.lost())
            history.append(sample.timeMs, -1);
        else
            history.append(sample.timeMs, int(sample.micros / microsPerMs), sample.micros,
                           sample.micros % microsPerMs == 0);
    }
}
