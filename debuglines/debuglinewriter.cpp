// SPDX-License-Identifier: MIT
#include "debuglines/debuglinewriter.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
constexpr std::chrono::milliseconds finalFlush { 2000 };
} // namespace

struct DebugLineWriter::State
{
    Sink sink;
    std::size_t capacity;
    std::chrono::milliseconds gatherTime;
    std::mutex mutex;
    std::condition_variable changed;
    // Ends the gathering early: a flush waits, the writer stops, or the
    // queue is half full.
    std::condition_variable hurry;
    std::size_t flushing = 0;
    std::deque<std::string> queue;
    std::size_t dropped = 0;
    std::uint64_t posted = 0;
    std::uint64_t written = 0;
    bool stopping = false;
    bool broken = false; // the output is gone: lines are discarded

    // Runs on the writer's thread until stopping and drained. Takes all
    // that waits at once and writes it in one piece: with hundreds of
    // probes logging, a write per line would be most of the writer's cost.
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
                return;
            // Posting does not wake a writer that waits here, only a
            // writer that waits for lines.
            hurry.wait_for(lock, gatherTime, [this] { return mustHurry(); });
            std::deque<std::string> batch;
            batch.swap(queue);
            lock.unlock();
            write(joined(batch));
            lock.lock();
            // Caught up with what was posted meanwhile: say what was lost.
            if (queue.empty() && dropped > 0) {
                const std::string notice = droppedNotice(dropped) + '\n';
                dropped = 0;
                lock.unlock();
                write(notice);
                lock.lock();
            }
            written += batch.size();
            changed.notify_all();
        }
    }

    bool mustHurry() const { return stopping || flushing > 0 || queue.size() >= capacity / 2; }

    static std::string joined(const std::deque<std::string> &lines)
    {
        std::size_t size = 0;
        for (const std::string &line : lines)
            size += line.size() + 1;
        std::string text;
        text.reserve(size);
        for (const std::string &line : lines) {
            text += line;
            text += '\n';
        }
        return text;
    }

    void write(const std::string &text)
    {
        if (!broken && !sink(text.data(), text.size()))
            broken = true;
    }
};

namespace {
// The writer the toolkit's messages go to, and the handler it replaced.
std::atomic<DebugLineWriter *> messageWriter { nullptr };
QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    DebugLineWriter *writer = messageWriter.load();
    if (!writer) {
        if (previousHandler)
            previousHandler(type, context, message);
        return;
    }
    // A pattern that leaves the message out gives a null line: the toolkit
    // prints nothing for it (an empty message is still an empty line).
    const QString formatted = qFormatLogMessage(type, context, message);
    if (formatted.isNull())
        return;
    const QByteArray text = formatted.toLocal8Bit();
    writer->post(std::string(text.constData(), std::size_t(text.size())));
    // The process ends right after a fatal message: write it out first.
    if (type == QtFatalMsg)
        writer->flush(finalFlush);
}
} // namespace

DebugLineWriter::DebugLineWriter(Sink sink, std::size_t capacity, std::function<void()> prepareThread,
                     std::chrono::milliseconds gatherTime)
    : state(std::make_shared<State>())
{
    state->sink = std::move(sink);
    state->capacity = capacity;
    state->gatherTime = gatherTime;
    // The thread shares the state, so a writer left blocked at the end of
    // the process touches nothing that was destroyed.
    std::thread([state = state, prepareThread = std::move(prepareThread)] {
        if (prepareThread)
            prepareThread();
        state->run();
    }).detach();
}

DebugLineWriter::~DebugLineWriter()
{
    if (installed) {
        messageWriter = nullptr;
        qInstallMessageHandler(previousHandler);
    }
    flush(finalFlush);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->stopping = true;
    state->changed.notify_all();
    state->hurry.notify_all();
}

void DebugLineWriter::post(std::string line)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->queue.size() >= state->capacity) {
        ++state->dropped;
        return;
    }
    state->queue.push_back(std::move(line));
    ++state->posted;
    state->changed.notify_all();
    if (state->queue.size() == state->capacity / 2)
        state->hurry.notify_all();
}

bool DebugLineWriter::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    const std::uint64_t target = state->posted;
    ++state->flushing;
    state->hurry.notify_all();
    const bool done = state->changed.wait_for(lock, timeout, [&] { return state->written >= target; });
    --state->flushing;
    return done;
}

void DebugLineWriter::installAsMessageHandler()
{
    installed = true;
    previousHandler = qInstallMessageHandler(handleMessage);
    messageWriter = this;
}

std::string DebugLineWriter::droppedNotice(std::size_t count)
{
    return std::to_string(count) + " debug lines were dropped while the output was blocked";
}
