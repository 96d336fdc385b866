// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_RESULTLOG_H
#define ZENTIRO_RESULTLOG_H

#include "resultlog/logrecord.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

// The result log, CSV,, off until a folder is set: records go to the day's
// file zentiro-YYYY-MM-DD.csv there, written by a thread of its own so that
// appending never waits for the disk. Lines waiting together are written
// together, each at most flushInterval after it was appended.
//
// When writing fails (folder gone, no rights, disk full, file held by
// another program) failed() says so once, the lines wait, the newest
// `capacity` of them, and writing is tried again every retryInterval;
// recovered() follows when all of them are written. A disk with room for
// part of them takes the oldest that fit, in whole lines. No line is
// written twice.
class ResultLog : public QObject
{
    Q_OBJECT

public:
    struct Tuning
    {
        std::chrono::milliseconds flushInterval { 1000 };
        std::chrono::milliseconds retryInterval { 60000 };
        std::size_t capacity = 100000;
        // This many lines waiting are written without waiting for the rest
        // of flushInterval.
        std::size_t batchLines = 5000;
        // Runs on the writing thread before each write; the tests hold the
        // writer here.
        std::function<void()> beforeWrite;
    };

    explicit ResultLog(QObject *parent = nullptr);
    explicit ResultLog(const Tuning &tuning, QObject *parent = nullptr);
    // Writes what is queued, as stop() does.
    ~ResultLog() override;

    // The folder for the files; empty turns the log off and drops what
    // waits. A failing log tries a new folder at once.
    void setFolder(const QString &folder);
    QString folder() const;

    // Queues the record; never waits for the disk. Ignored while the log is
    // off or stopped.
    void append(LogRecord record);

    // Writes everything queued (one last attempt if writing fails) and ends
    // the writing thread; later records are ignored.
    void stop();

    // Lines dropped, oldest first, because too many waited while writing
    // failed.
    quint64 droppedLines() const;

signals:
    void failed(const QString &message);
    void recovered();

private:
    struct State;
    std::unique_ptr<State> state;
    std::thread writer;
};

#endif // ZENTIRO_RESULTLOG_H
