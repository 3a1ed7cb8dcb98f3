#include "dravo/core/device/AsyncEngine.h"

#include <boost/chrono/duration.hpp>

#include "dravo/core/Logging.h"

namespace dravo::core {

namespace {

// Senders re-check the run flag at least this often even without a notification.
const boost::chrono::microseconds SENDER_WAIT{500000};

}  // namespace

AsyncEngineCommand::~AsyncEngineCommand() = default;

AsyncEngine::AsyncEngine(std::uint32_t senderThreads, std::uint32_t callbackThreads)
    : senderThreadCount(senderThreads == 0 ? 1 : senderThreads),
      callbackThreadCount(callbackThreads == 0 ? 1 : callbackThreads)
{
}

AsyncEngine::~AsyncEngine()
{
    // A variant that forgot to stop still must not leave threads running on freed queues;
    // uninitialize is the variant's and can no longer be called here.
    // Nothing queued is sent any more: send belongs to the variant, which is gone already.
    boost::unique_lock<boost::mutex> lifecycle(lifecycleLock);
    std::deque<std::unique_ptr<AsyncEngineCommand>> unsent;
    {
        boost::unique_lock<boost::mutex> lock(pendingLock);
        stopped = true;
        sendersRunning = false;
        unsent.swap(pending);
    }
    pendingNotEmpty.notify_all();
    pendingNotFull.notify_all();
    joinThreads();
}

std::size_t AsyncEngine::getRunningThreadCount() const
{
    boost::unique_lock<boost::mutex> lifecycle(lifecycleLock);
    return senderThreads.size() + callbackThreads.size();
}

void AsyncEngine::startThreads()
{
    DRAVO_LOG(debug) << "Sender and callback threads not created. Doing so now.";
    {
        boost::unique_lock<boost::mutex> lock(pendingLock);
        sendersRunning = true;
    }
    {
        boost::unique_lock<boost::mutex> lock(completedLock);
        callbacksRunning = true;
    }
    threadsStarted = true;
    initialize();
    for (std::uint32_t slot = 0; slot < senderThreadCount; ++slot) {
        senderThreads.push_back(std::make_unique<boost::thread>([this, slot] { ioSender(slot); }));
    }
    for (std::uint32_t slot = 0; slot < callbackThreadCount; ++slot) {
        callbackThreads.push_back(std::make_unique<boost::thread>([this, slot] { ioCallback(slot); }));
    }
}

void AsyncEngine::add(std::unique_ptr<AsyncEngineCommand> command)
{
    DRAVO_FUNCTION_TRACE();
    if (!command) {
        return;
    }
    // Only the first add takes the lifecycle lock: a completion callback that queues its
    // next command must not wait for a stop that is joining the callback threads.
    if (!threadsStarted) {
        boost::unique_lock<boost::mutex> lifecycle(lifecycleLock);
        if (!threadsStarted && !stopped) {
            startThreads();
        }
    }
    {
        boost::unique_lock<boost::mutex> lock(pendingLock);
        while (pending.size() >= PENDING_CAPACITY && !stopped) {
            pendingNotFull.wait(lock);
        }
        if (!stopped) {
            pending.push_back(std::move(command));
        }
    }
    if (!command) {
        pendingNotEmpty.notify_one();
        return;
    }
    // Stopped: no thread will send it. The owner still learns its fate from the callback.
    command->status = statuses::notRun();
    complete(*command);
}

void AsyncEngine::complete(AsyncEngineCommand& engineCommand)
{
    auto* queueable = dynamic_cast<QueueableCommand*>(engineCommand.command.get());
    if (queueable == nullptr || queueable->asyncCompletion.callback == nullptr) {
        return;
    }
    auto& record = queueable->asyncCompletion;
    record.data = engineCommand.payload;
    record.statusCode = engineCommand.status.code;
    record.statusCategory = engineCommand.status.category;
    record.elapsedMicroseconds = engineCommand.elapsedMicroseconds;
    record.callback(&record);
}

void AsyncEngine::ioSender(std::uint32_t slot)
{
    DRAVO_LOG(debug) << "I am an IO sender thread and I have started";
    for (;;) {
        std::unique_ptr<AsyncEngineCommand> command;
        {
            boost::unique_lock<boost::mutex> lock(pendingLock);
            while (pending.empty() && sendersRunning) {
                pendingNotEmpty.wait_for(lock, SENDER_WAIT);
            }
            if (pending.empty()) {
                // Only a stop ends the loop: queued work is always drained first.
                break;
            }
            command = std::move(pending.front());
            pending.pop_front();
        }
        pendingNotFull.notify_one();
        send(slot, command);
        if (!command) {
            continue;
        }
        {
            boost::unique_lock<boost::mutex> lock(completedLock);
            while (completed.size() >= COMPLETED_CAPACITY) {
                completedNotFull.wait(lock);
            }
            completed.push_back(std::move(command));
        }
        completedNotEmpty.notify_one();
    }
    pendingNotEmpty.notify_all();
    DRAVO_LOG(debug) << "Leaving sender thread: slot " << slot;
}

void AsyncEngine::ioCallback(std::uint32_t slot)
{
    DRAVO_LOG(debug) << "I am an IO callback thread and I have started";
    for (;;) {
        std::unique_ptr<AsyncEngineCommand> command;
        {
            boost::unique_lock<boost::mutex> lock(completedLock);
            while (completed.empty() && callbacksRunning) {
                completedNotEmpty.wait(lock);
            }
            if (completed.empty()) {
                break;
            }
            command = std::move(completed.front());
            completed.pop_front();
        }
        completedNotFull.notify_one();
        complete(*command);
    }
    completedNotEmpty.notify_all();
    DRAVO_LOG(debug) << "Leaving callback thread: slot " << slot;
}

void AsyncEngine::joinThreads()
{
    for (auto& thread : senderThreads) {
        thread->join();
    }
    senderThreads.clear();
    {
        boost::unique_lock<boost::mutex> lock(completedLock);
        callbacksRunning = false;
    }
    completedNotEmpty.notify_all();
    for (auto& thread : callbackThreads) {
        thread->join();
    }
    callbackThreads.clear();
}

bool AsyncEngine::stop()
{
    DRAVO_FUNCTION_TRACE();
    boost::unique_lock<boost::mutex> lifecycle(lifecycleLock);
    {
        // Under the queue lock, so a sender between its check and its wait cannot miss it.
        boost::unique_lock<boost::mutex> lock(pendingLock);
        stopped = true;
        sendersRunning = false;
    }
    pendingNotEmpty.notify_all();
    // An add waiting for room gives up and reports its command as not run.
    pendingNotFull.notify_all();
    joinThreads();
    uninitialize();
    return true;
}

}  // namespace dravo::core
