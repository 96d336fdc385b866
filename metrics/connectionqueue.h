// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CONNECTIONQUEUE_H
#define ZENTIRO_CONNECTIONQUEUE_H

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The exporter's connections, served by a fixed number of threads. The
// newest waiting connection goes first, so that a flood of idle ones does not
// keep the next scrape waiting behind them; beyond `capacity` waiting, the
// oldest is turned away at once instead of being held.
class ConnectionQueue : public httplib::TaskQueue
{
public:
    ConnectionQueue(std::size_t workers, std::size_t capacity);
    ~ConnectionQueue() override;
    ConnectionQueue(const ConnectionQueue &) = delete;
    ConnectionQueue &operator=(const ConnectionQueue &) = delete;

    void enqueue(std::function<void()> job) override;
    // Turns away what still waits and joins the threads.
    void shutdown() override;

    // True while this thread runs a connection's job only to turn it away.
    static bool turningAway();

private:
    static void runTurningAway(const std::function<void()> &job);
    void work();

    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> waiting;
    bool stopping = false;
    std::vector<std::thread> threads;
};

#endif // ZENTIRO_CONNECTIONQUEUE_H
