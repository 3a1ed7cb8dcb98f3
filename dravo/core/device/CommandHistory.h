#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "dravo/core/device/CommandResult.h"

namespace dravo::core {

// The last results sent to a device, oldest first; at most `limit` are kept.
class CommandHistory {
public:
    static constexpr std::int32_t DEFAULT_LIMIT = 1;

    CommandHistory() = default;
    // Copies the limit and every stored result; each copy keeps its own lock.
    CommandHistory(const CommandHistory& other);
    CommandHistory& operator=(const CommandHistory& other);

    void push(const CommandResult& result);
    void setLimit(std::int32_t newLimit);

    std::int32_t getLimit() const;
    std::size_t size() const;
    std::deque<CommandResult> getResults() const;

private:
    std::int32_t limit = DEFAULT_LIMIT;
    std::deque<CommandResult> results;
    mutable std::mutex lock;
};

}  // namespace dravo::core
