#include "dravo/core/Memory.h"

#include <cstring>

#include "dravo/core/Logging.h"

namespace dravo::core::memory {

int32_t memCopy(void* destination, uint64_t destinationSize, const void* source, uint64_t sourceSize) {
    if (destinationSize < sourceSize) {
        DRAVO_LOG(fatal) << "Invalid call to memCopy: source size (" << sourceSize
                         << ") is greater than destination size (" << destinationSize << ")";
    }
    if (destination == nullptr || source == nullptr) {
        return 22;
    }
    if (destinationSize < sourceSize) {
        return 34;
    }
    if (sourceSize > 0) {
        std::memcpy(destination, source, sourceSize);
    }
    return 0;
}

}  // namespace dravo::core::memory
