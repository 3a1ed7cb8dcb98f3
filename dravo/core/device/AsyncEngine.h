#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "dravo/core/device/AsyncEngineCommand.h"

namespace dravo::core {

// Sends queued commands on a pool of sender threads and hands each completed one to its
// completion callback on a pool of callback threads. Threads start on the first add; an
// engine never restarts once stopped. Variants supply send and their own set-up.
class AsyncEngine {
public:
    static constexpr std::size_t PENDING_CAPACITY = 64;
    static constexpr std::size_t COMPLETED_CAPACITY = 128;

    AsyncEngine(std::uint32_t senderThreads, std::uint32_t callbackThreads);
    // Variants must stop the engine before they go: send may run until stop returns.
    virtual ~AsyncEngine();

    AsyncEngine(const AsyncEngine&) = delete;
    AsyncEngine& operator=(const AsyncEngine&) = delete;

    // A fresh, idle engine with the same thread counts.
    virtual std::unique_ptr<AsyncEngine> clone() const = 0;
    // Called once, just before the threads start.
    virtual void initialize() = 0;
    // Called by stop after every thread ended, also when the engine never started.
    virtual void uninitialize() = 0;
    // Runs on sender thread `slot`; stores status, elapsedMicroseconds and any returned data.
    virtual void send(std::uint32_t slot, std::unique_ptr<AsyncEngineCommand>& command) = 0;

    // Queues the command, starting the threads on the first call; waits while 64 are
    // pending. After stop nothing is queued: the command's callback gets "Not run.".
    void add(std::unique_ptr<AsyncEngineCommand> command);
    // Sends what is queued, runs every callback, joins the threads; always true.
    bool stop();

    void ioSender(std::uint32_t slot);
    void ioCallback(std::uint32_t slot);

    std::uint32_t getSenderThreadCount() const { return senderThreadCount; }
    std::uint32_t getCallbackThreadCount() const { return callbackThreadCount; }
    std::size_t getRunningThreadCount() const;
    bool isStopped() const { return stopped; }

protected:
    std::uint32_t senderThreadCount;
    std::uint32_t callbackThreadCount;
    std::atomic<bool> sendersRunning{false};
    std::atomic<bool> callbacksRunning{false};
    std::vector<std::unique_ptr<boost::thread>> senderThreads;
    std::vector<std::unique_ptr<boost::thread>> callbackThreads;
    std::deque<std::unique_ptr<AsyncEngineCommand>> pending;
    std::deque<std::unique_ptr<AsyncEngineCommand>> completed;
    boost::mutex pendingLock;
    boost::condition_variable pendingNotEmpty;
    boost::condition_variable pendingNotFull;
    boost::mutex completedLock;
    boost::condition_variable completedNotFull;
    boost::condition_variable completedNotEmpty;
    std::atomic<bool> stopped{false};

private:
    void startThreads();
    void joinThreads();
    static void complete(AsyncEngineCommand& command);

    std::atomic<bool> threadsStarted{false};
    // Guards the thread lists, so a first add and a stop on other threads never race.
    mutable boost::mutex lifecycleLock;
};

}  // namespace dravo::core
