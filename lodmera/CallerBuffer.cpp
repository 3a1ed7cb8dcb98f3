// The hand-over of every answer into the caller's buffer. The module allocates nothing that
// crosses the boundary: the caller owns the buffer and learns the size it needs from *size.
#include <limits>

#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "lodmera/FirmwareModule.h"

namespace lodmera {

namespace {

dravo::core::Status handOver(const void* data, uint32_t dataSize, uint8_t* buffer, uint32_t* size) {
    dravo::core::Status status;
    if (*size < dataSize) {
        status = bufferTooSmall();
    } else if (buffer == nullptr) {
        status = dravo::core::statuses::invalidArguments();
    } else {
        // The capacity test above already guarantees the copy fits.
        dravo::core::memory::memCopy(buffer, *size, data, dataSize);
    }
    *size = dataSize;
    return status;
}

}  // namespace

dravo::core::Status bufferTooSmall() { return dravo::core::Status(37, "Provided buffer is not large enough."); }

uint32_t CopyToCallerBuffer(const uint8_t* data, uint32_t dataSize, uint8_t* buffer, uint32_t* size) {
    DRAVO_FUNCTION_TRACE();
    if (size == nullptr) return static_cast<uint32_t>(dravo::core::statuses::invalidArguments().code);
    return static_cast<uint32_t>(handOver(data, dataSize, buffer, size).code);
}

dravo::core::Status CopyXmlToCallerBuffer(const std::string& text, uint8_t* buffer, uint32_t* size) {
    DRAVO_FUNCTION_TRACE();
    // A text whose size and NUL cannot be told in 32 bits cannot be handed over at all.
    if (text.size() >= std::numeric_limits<uint32_t>::max()) return dravo::core::statuses::invalidArguments();
    // c_str() ends in the NUL the caller expects, so the text goes over as one block.
    return handOver(text.c_str(), static_cast<uint32_t>(text.size() + 1), buffer, size);
}

}  // namespace lodmera
