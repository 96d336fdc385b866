// SPDX-License-Identifier: MIT
#include "resultlog/resultlog.h"

#include "resultlog/dailylogfile.h"
#include "resultlog/logline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

using Clock = std::chrono::steady_clock;

struct ResultLog::State
{
    explicit State(ResultLog *owner, const Tuning &tuning) : owner(owner), tuning(tuning) { }

    ResultLog *owner;
    const Tuning tuning;

    // Shared with the GUI thread, under mutex.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<LogRecord> queue;
    Clock::time_point oldestQueued;
    QString folder;
    quint64 dropped = 0;
    bool retryNow = false;
    bool stopping = false;

    // The writing thread's own.
    DailyLogFile file;
    bool failing = false;

    void run();
    bool awaitBatch(std::unique_lock<std::mutex> &lock);
    void putBack(std::deque<LogRecord> &unwritten);
    std::size_t write(const std::deque<LogRecord> &batch);
    void setFailing(bool nowFailing, const QString &message = QString());
};

void ResultLog::State::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (awaitBatch(lock)) {
        std::deque<LogRecord> batch;
        batch.swap(queue);
        const QString batchFolder = folder;
        retryNow = false;
        lock.unlock();
        // Another folder, or none: the old file is let go at once.
        file.setFolder(batchFolder);
        const std::size_t written =
            batch.empty() || batchFolder.isEmpty() ? batch.size() : write(batch);
        lock.lock();
        if (written == batch.size())
            continue;
        // The last attempt when stopping: nothing more can be done.
        if (stopping)
            break;
        batch.erase(batch.begin(), batch.begin() + std::ptrdiff_t(written));
        putBack(batch);
        changed.wait_for(lock, tuning.retryInterval, [this] { return stopping || retryNow; });
    }
    lock.unlock();
    file.close();
}

// Waits until lines are due (flushInterval after the oldest arrived, a full
// batch, a retry, or stopping) or the folder changes. False when stopping
// with nothing left.
bool ResultLog::State::awaitBatch(std::unique_lock<std::mutex> &lock)
{
    changed.wait(lock, [this] { return stopping || retryNow || !queue.empty(); });
    if (queue.empty())
        return retryNow;
    if (!failing) {
        changed.wait_until(lock, oldestQueued + tuning.flushInterval,
                           [this] { return stopping || queue.size() >= tuning.batchLines; });
    }
    return true;
}

// Unwritten lines go before those appended meanwhile; the oldest give way
// when too many wait.
void ResultLog::State::putBack(std::deque<LogRecord> &unwritten)
{
    for (LogRecord &record : queue)
        unwritten.push_back(std::move(record));
    queue.swap(unwritten);
    while (queue.size() > tuning.capacity) {
        queue.pop_front();
        ++dropped;
    }
}

// Writes the batch, a day's lines at a time; how many were written, the
// oldest of it, when the disk had room for only part.
std::size_t ResultLog::State::write(const std::deque<LogRecord> &batch)
{
    std::size_t start = 0;
    while (start < batch.size()) {
        const QDate day = LogLine::day(batch[start].timeMs);
        DailyLogFile::Lines lines;
        std::size_t end = start;
        for (; end < batch.size() && LogLine::day(batch[end].timeMs) == day; ++end)
            lines.add(LogLine::line(batch[end]));
        if (tuning.beforeWrite)
            tuning.beforeWrite();
        QString error;
        const std::size_t written = file.append(day, lines, &error);
        if (written < lines.count()) {
            setFailing(true, error);
            return start + written;
        }
        start = end;
    }
    setFailing(false);
    return start;
}

// Tells the GUI thread of a change between working and failing, once.
void ResultLog::State::setFailing(bool nowFailing, const QString &message)
{
    if (nowFailing == failing)
        return;
    failing = nowFailing;
    ResultLog *target = owner;
    if (nowFailing) {
        QMetaObject::invokeMethod(
            target, [target, message] { emit target->failed(message); }, Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(
            target, [target] { emit target->recovered(); }, Qt::QueuedConnection);
    }
}

ResultLog::ResultLog(QObject *parent) : ResultLog(Tuning(), parent) { }

ResultLog::ResultLog(const Tuning &tuning, QObject *parent)
    : QObject(parent), state(std::make_unique<State>(this, tuning))
{
    writer = std::thread([this] { state->run(); });
}

ResultLog::~ResultLog()
{
    stop();
}

void ResultLog::setFolder(const QString &folder)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    if (folder == state->folder)
        return;
    state->folder = folder;
    if (folder.isEmpty())
        state->queue.clear();
    // A new folder may work where the old one failed: no need to wait.
    state->retryNow = true;
    state->changed.notify_all();
}

QString ResultLog::folder() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->folder;
}

void ResultLog::append(LogRecord record)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->folder.isEmpty() || state->stopping)
        return;
    if (state->queue.empty())
        state->oldestQueued = Clock::now();
    if (state->queue.size() >= state->tuning.capacity) {
        state->queue.pop_front();
        ++state->dropped;
    }
    state->queue.push_back(std::move(record));
    // The writer waits for a first line, then for a full batch.
    if (state->queue.size() == 1 || state->queue.size() == state->tuning.batchLines)
        state->changed.notify_all();
}

void ResultLog::stop()
{
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->stopping = true;
        state->changed.notify_all();
    }
    if (writer.joinable())
        writer.join();
}

quint64 ResultLog::droppedLines() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->dropped;
}
