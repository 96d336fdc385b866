// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_DEBUGLINEWRITER_H
#define ZENTIRO_DEBUGLINEWRITER_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// Writes debug lines on a thread of its own, so that a slow or stalled
// reader of the output (a full pipe, a paused terminal) never holds up the
// thread that logs. Lines keep their order; those that wait together are
// written together. When more than `capacity` wait,
// new lines are dropped and counted; once the output has caught up, one line
// says how many were lost.
class DebugLineWriter
{
public:
    // Writes text whole; may block. False when the output is gone for good.
    using Sink = std::function<bool(const char *text, std::size_t size)>;
    static constexpr std::size_t defaultCapacity = 10000;
    // How long the writer lets lines gather once one has come: probes log a
    // line each, spread over the second, and a wake-up and a write per line
    // would cost more than the line itself.
    static constexpr std::chrono::milliseconds defaultGatherTime { 20 };

    explicit DebugLineWriter(Sink sink, std::size_t capacity = defaultCapacity,
                       std::function<void()> prepareThread = {},
                       std::chrono::milliseconds gatherTime = defaultGatherTime);
    // Waits a moment for what is queued; a writer still blocked then is left
    // to the end of the process.
    ~DebugLineWriter();
    DebugLineWriter(const DebugLineWriter &) = delete;
    DebugLineWriter &operator=(const DebugLineWriter &) = delete;

    // Queues one line (without its newline). Never waits for the output.
    void post(std::string line);
    // Waits until everything posted so far has been written; false if that
    // took longer than timeout.
    bool flush(std::chrono::milliseconds timeout);

    // Routes the toolkit's messages through this writer, formatted as the
    // toolkit would print them, until the writer is destroyed.
    void installAsMessageHandler();

    // The text of the line written after dropped lines.
    static std::string droppedNotice(std::size_t count);

private:
    struct State;
    std::shared_ptr<State> state;
    bool installed = false;
};

#endif // ZENTIRO_DEBUGLINEWRITER_H
