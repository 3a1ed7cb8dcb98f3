#include "platform/sim/drives/FirmwareStore.h"

#include <cstring>

#include "platform/host/ImageFormat.h"

namespace sim::drives {

ChunkResult FirmwareStore::addChunk(std::size_t offset, std::span<const uint8_t> data) {
    if (offset == 0) buffer_.clear();
    if (offset < buffer_.size()) return ChunkResult::Overlap;
    if (offset > buffer_.size()) return ChunkResult::Gap;
    if (buffer_.size() + data.size() > kMaxImage) return ChunkResult::TooLarge;
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    return ChunkResult::Accepted;
}

bool FirmwareStore::complete() const {
    if (buffer_.size() < fwimage::kHeaderSize) return false;
    if (std::memcmp(buffer_.data() + fwimage::kOffMagic, fwimage::kMagic.data(), fwimage::kMagic.size()) != 0)
        return false;
    return buffer_.size() >= fwimage::readLe32(buffer_.data() + fwimage::kOffTotalLength);
}

CheckedImage FirmwareStore::check(const std::string& family) const {
    CheckedImage out;
    if (buffer_.empty()) return out;
    if (buffer_.size() < fwimage::kHeaderSize ||
        std::memcmp(buffer_.data() + fwimage::kOffMagic, fwimage::kMagic.data(), fwimage::kMagic.size()) != 0) {
        // Without our header there is no telling what it is: another maker's image, or garbage.
        out.result = buffer_.size() < fwimage::kHeaderSize ? ImageCheck::Truncated : ImageCheck::Foreign;
        return out;
    }
    uint32_t length = fwimage::readLe32(buffer_.data() + fwimage::kOffTotalLength);
    if (length < fwimage::kHeaderSize) {
        out.result = ImageCheck::Corrupt;
        return out;
    }
    if (buffer_.size() < length) {
        out.result = ImageCheck::Truncated;
        return out;
    }
    auto header = fwimage::parseImage(buffer_.data(), length);
    if (!header) {
        out.result = ImageCheck::Corrupt;
        return out;
    }
    if (!family.empty() && header->family != family) {
        out.result = ImageCheck::Foreign;
        return out;
    }
    // Padding must be padding: a longer image that merely claims a short length is not ours.
    for (std::size_t i = length; i < buffer_.size(); ++i)
        if (buffer_[i] != 0 && buffer_[i] != 0xFF) {
            out.result = ImageCheck::Corrupt;
            return out;
        }
    out.result = ImageCheck::Valid;
    out.revision = header->revision;
    out.variant = header->variant;
    out.bootPackage = header->kind == fwimage::Kind::BootPackage;
    return out;
}

}  // namespace sim::drives
