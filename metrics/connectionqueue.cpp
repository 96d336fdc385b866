// SPDX-License-Identifier: MIT
#include "metrics/connectionqueue.h"

#include <utility>

namespace {
// Runs connection jobs on a fixed set of threads. enqueue() and work() both use the back of the
// deque, so the newest goes first, while overflow leaves at the front. A dropped job still runs,
// with this per-thread flag set, because only the job can answer and close its socket.
thread_local bool turningAwayHere = false;
} // namespace

ConnectionQueue::ConnectionQueue(std::size_t workers, std::size_t capacity) : capacity(capacity)
{
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
        threads.emplace_back([this] { work(); });
}

ConnectionQueue::~ConnectionQueue()
{
    shutdown();
}

bool ConnectionQueue::turningAway()
{
    return turningAwayHere;
}

void ConnectionQueue::runTurningAway(const std::function<void()> &job)
{
    turningAwayHere = true;
    job();
    turningAwayHere = false;
}

void ConnectionQueue::enqueue(std::function<void()> job)
{
    std::function<void()> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) {
            dropped = std::move(job);
        } else {
            waiting.push_back(std::move(job));
            // With a capacity of 16, the 17th waiting job pushes out the oldest, which then runs
            // on the caller's thread after the lock is released.
            if (waiting.size() > capacity) {
                dropped = std::move(waiting.front());
                waiting.pop_front();
            }
        }
    }
    if (dropped)
        runTurningAway(dropped);
    else
        wake.notify_one();
}

void ConnectionQueue::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping && threads.empty())
            return;
        stopping = true;
    }
    // Joined without the lock, which the workers need to empty the queue.
    wake.notify_all();
    for (std::thread &thread : threads)
        thread.join();
    threads.clear();
}

void ConnectionQueue::work()
{
    for (;;) {
        std::function<void()> job;
        bool turnAway = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !waiting.empty(); });
            // An empty queue here means stopping, so a worker leaves only once nothing waits.
            if (waiting.empty())
                return;
            job = std::move(waiting.back());
            waiting.pop_back();
            turnAway = stopping;
        }
        if (turnAway)
            runTurningAway(job);
        else
            job();
    }
}
