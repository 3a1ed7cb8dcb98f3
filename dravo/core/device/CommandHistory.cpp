/*
 * Keeps a bounded queue of command results behind a mutex, dropping the oldest when a push or a
 * smaller limit would exceed the bound. Readers get copies, so nothing handed out refers to the
 * queue after unlocking.
 */
#include "dravo/core/device/CommandHistory.h"

#include "dravo/core/Logging.h"

namespace dravo::core {

CommandHistory::CommandHistory(const CommandHistory& other)
{
    *this = other;
}

CommandHistory& CommandHistory::operator=(const CommandHistory& other)
{
    // Must come before the locking: on self-assignment, scoped_lock would be given the same
    // non-recursive mutex twice.
    if (&other == this) {
        return *this;
    }
    // Both locks: the source may be pushed to while a device is copied.
    std::scoped_lock both(lock, other.lock);
    limit = other.limit;
    results = other.results;
    return *this;
}

void CommandHistory::push(const CommandResult& result)
{
    DRAVO_FUNCTION_TRACE();
    std::lock_guard<std::mutex> guard(lock);
    if (limit <= 0) {
        return;
    }
    while (static_cast<std::int64_t>(results.size()) >= limit) {
        results.pop_front();
    }
    results.push_back(result);
}

void CommandHistory::setLimit(std::int32_t newLimit)
{
    DRAVO_FUNCTION_TRACE();
    std::lock_guard<std::mutex> guard(lock);
    limit = newLimit;
    // The empty check ends the loop for a negative limit, where 0 > -1 would still hold.
    while (!results.empty() && static_cast<std::int64_t>(results.size()) > limit) {
        results.pop_front();
    }
}

std::int32_t CommandHistory::getLimit() const
{
    std::lock_guard<std::mutex> guard(lock);
    return limit;
}

std::size_t CommandHistory::size() const
{
    std::lock_guard<std::mutex> guard(lock);
    return results.size();
}

std::deque<CommandResult> CommandHistory::getResults() const
{
    std::lock_guard<std::mutex> guard(lock);
    return results;
}

}  // namespace dravo::core
