/*
 * Copies bytes only once the pointers and sizes pass its checks, and adds the size of each
 * completed copy to one shared counter that callers read separately.
 */
#include "dravo/core/Memory.h"

#include <atomic>
#include <cstring>

#include "dravo/core/Logging.h"

namespace dravo::core::memory {

namespace {
std::atomic<uint64_t> copied{0};
}  // namespace

int32_t memCopy(void* destination, uint64_t destinationSize, const void* source, uint64_t sourceSize) {
    if (destinationSize < sourceSize) {
        DRAVO_LOG(fatal) << "Invalid call to memCopy: source size (" << sourceSize
                         << ") is greater than destination size (" << destinationSize << ")";
    }
    // Null outranks size: a null source with sizes 4 and 8 logs the fatal record above but returns
    // 22, not 34.
    if (destination == nullptr || source == nullptr) {
        return 22;
    }
    if (destinationSize < sourceSize) {
        return 34;
    }
    if (sourceSize > 0) {
        std::memcpy(destination, source, sourceSize);
        copied.fetch_add(sourceSize, std::memory_order_relaxed);
    }
    return 0;
}

uint64_t copiedBytes() { return copied.load(std::memory_order_relaxed); }

}  // namespace dravo::core::memory
