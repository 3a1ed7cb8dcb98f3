// The plain block device: a disk whose stack has no engine of its own.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/sim/internal/MachineImpl.h"
#include "platform/win/errors.h"

namespace sim {
namespace {

// Sectors live in memory, sparse: a disk of a terabyte costs only what is written to it.
class BlockDevice : public DeviceObject {
public:
    BlockDevice(DWORD sectorSize, ULONGLONG sectors) : sectorSize_(sectorSize), sectors_(sectors) {}

    IoResult read(ULONGLONG offset, std::span<BYTE> out) override {
        // Raw disk access is in whole sectors at sector boundaries; the disk driver rejects
        // anything else before it reaches the drive.
        if (offset % sectorSize_ != 0 || out.size() % sectorSize_ != 0) return {ERROR_INVALID_PARAMETER, 0};
        ULONGLONG first = offset / sectorSize_;
        if (first >= sectors_) return {ERROR_SUCCESS, 0};
        ULONGLONG count = std::min<ULONGLONG>(out.size() / sectorSize_, sectors_ - first);
        for (ULONGLONG i = 0; i < count; ++i) {
            BYTE* to = out.data() + i * sectorSize_;
            auto it = data_.find(first + i);
            if (it == data_.end()) std::memset(to, 0, sectorSize_);
            else std::memcpy(to, it->second.data(), sectorSize_);
        }
        return {ERROR_SUCCESS, static_cast<DWORD>(count * sectorSize_)};
    }

    IoResult write(ULONGLONG offset, std::span<const BYTE> in) override {
        if (offset % sectorSize_ != 0 || in.size() % sectorSize_ != 0) return {ERROR_INVALID_PARAMETER, 0};
        ULONGLONG first = offset / sectorSize_;
        ULONGLONG count = in.size() / sectorSize_;
        if (first + count > sectors_) return {ERROR_SECTOR_NOT_FOUND, 0};
        for (ULONGLONG i = 0; i < count; ++i) {
            const BYTE* from = in.data() + i * sectorSize_;
            data_[first + i].assign(from, from + sectorSize_);
        }
        return {ERROR_SUCCESS, static_cast<DWORD>(in.size())};
    }

private:
    DWORD sectorSize_;
    ULONGLONG sectors_;
    std::map<ULONGLONG, std::vector<BYTE>> data_;
};

}  // namespace

std::shared_ptr<DeviceObject> makeBlockDevice(const DeviceBinding& binding) {
    return std::make_shared<BlockDevice>(binding.disk->sectorSize, binding.disk->sectors);
}

}  // namespace sim
