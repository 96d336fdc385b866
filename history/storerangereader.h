// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STORERANGEREADER_H
#define ZENTIRO_STORERANGEREADER_H

#include "history/storeheatgrid.h"
#include "store/minuteaggregate.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class SampleDatabase;

// Reads a target's minutes of a range, or the heat map of many targets, from
// the store's file on a thread of its own (a month of one target takes a
// quarter of a second), and hands them over on the owner's thread. Only the
// latest request's answer comes.
class StoreRangeReader : public QObject
{
    Q_OBJECT

public:
    explicit StoreRangeReader(QObject *parent = nullptr);
    // Waits for reads still running.
    ~StoreRangeReader() override;

    // Minutes, or beyond a week hours from the roll-up (as merged minutes).
    void read(const QString &file, const QString &address, qint64 fromMs, qint64 toMs);
    // One cell per minute of columns minutes from fromMs, per address.
    void readHeat(const QString &file, const QStringList &addresses, qint64 fromMs, int columns);
    // A later read() makes the answer of an earlier one be dropped.
    void cancel() { ++generation; }

signals:
    void arrived(const QVector<MinuteAggregate> &minutes, qint64 fromMs, qint64 toMs);
    void heatArrived(const StoreHeatGrid &grid);

private:
    // Runs work with a connection of its own on a new thread (no connection
    // when the file is missing); the handover it returns runs on ours.
    using Work = std::function<std::function<void()>(SampleDatabase *database)>;
    void launch(const QString &file, Work work);

    struct Job
    {
        std::thread thread;
        std::shared_ptr<std::atomic_bool> finished;
    };
    // Joins the threads that are done, so that rereading every minute keeps none.
    void reap();

    quint64 generation = 0;
    std::vector<Job> jobs;
};

#endif // ZENTIRO_STORERANGEREADER_H
