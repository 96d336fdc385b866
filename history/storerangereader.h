// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STORERANGEREADER_H
#define ZENTIRO_STORERANGEREADER_H

#include "store/minuteaggregate.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Reads a target's minutes of a range from the store's file on a thread of
// its own (a month of one target takes a quarter of a second), and hands
// them over on the owner's thread. Only the latest request's answer comes.
class StoreRangeReader : public QObject
{
    Q_OBJECT

public:
    explicit StoreRangeReader(QObject *parent = nullptr);
    // Waits for reads still running.
    ~StoreRangeReader() override;

    void read(const QString &file, const QString &address, qint64 fromMs, qint64 toMs);
    // A later read() makes the answer of an earlier one be dropped.
    void cancel() { ++generation; }

signals:
    void arrived(const QVector<MinuteAggregate> &minutes, qint64 fromMs, qint64 toMs);

private:
    void deliver(quint64 request, const QVector<MinuteAggregate> &minutes, qint64 fromMs, qint64 toMs);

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
