#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "lodmera/FirmwareModule.h"

// The image export. The program's first call for an image passes no buffer and a size of
// 1024, learns the image size from the 37 answer and comes back with a buffer of exactly that
// size; the bytes go straight from the module's read-only data into that buffer.
extern "C" uint32_t GetTargetFirmwareBinary(const uint8_t* input, uint32_t inputLength, uint8_t* buffer,
                                            uint32_t* size) {
    DRAVO_FUNCTION_TRACE();
    const auto invalid = static_cast<uint32_t>(dravo::core::statuses::invalidArguments().code);
    if (input == nullptr || size == nullptr) return invalid;
    try {
        std::string name = dravo::core::strings::fromBuffer(input, inputLength);
        uint32_t imageSize = 0;
        const uint8_t* image = lodmera::FindFirmwareImage(name, &imageSize);
        if (image == nullptr) {
            // An unknown name is a failure whether or not a buffer came with it: answering
            // success with nothing copied would let the caller send an empty image.
            *size = 0;
            return invalid;
        }
        return lodmera::CopyToCallerBuffer(image, imageSize, buffer, size);
    } catch (...) {
        // Nothing may unwind into the caller, which is not necessarily C++.
        return invalid;
    }
}
