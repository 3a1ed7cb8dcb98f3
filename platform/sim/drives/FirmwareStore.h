// Firmware download assembly and image checking, the same in every engine: chunks are taken
// strictly in order (a chunk at offset 0 starts over, as drives do when a host retries an
// update), overlaps and gaps are refused, and an image is checked against its header when the
// drive is asked to save or activate it. The running firmware is never touched here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/sim/drives/Wire.h"

namespace sim::drives {

enum class ChunkResult { Accepted, Overlap, Gap, TooLarge };

enum class ImageCheck { Valid, Empty, Truncated, Corrupt, Foreign };

struct CheckedImage {
    ImageCheck result = ImageCheck::Empty;
    std::string revision;
    std::string variant;
    // A boot package replaces the boot loader; the running firmware stays what it was.
    bool bootPackage = false;
};

class FirmwareStore {
public:
    // Largest image the drive buffers; anything beyond is refused rather than grown without end.
    static constexpr std::size_t kMaxImage = 64u << 20;

    ChunkResult addChunk(std::size_t offset, std::span<const uint8_t> data);
    std::size_t size() const { return buffer_.size(); }
    bool empty() const { return buffer_.empty(); }
    void clear() { buffer_.clear(); }
    const Bytes& bytes() const { return buffer_; }

    // True once the bytes held cover the length that the image's header states.
    bool complete() const;

    // Checks what has been assembled; `family` is the target family the drive accepts (an empty
    // family accepts any). Trailing bytes past the header's length are the host's padding to
    // whole blocks or dwords and are ignored.
    CheckedImage check(const std::string& family) const;

private:
    Bytes buffer_;
};

}  // namespace sim::drives
