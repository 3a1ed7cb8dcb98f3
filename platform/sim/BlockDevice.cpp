// The plain block device (a disk whose stack has no engine of its own) and the disk class
// layer that every disk path answers through.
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

constexpr DWORD kGetDeviceNumber = 0x002D1080;  // storage: the disk's device number
constexpr DWORD kDeviceTypeDisk = 0x00000007;

// What the disk class driver answers itself, above whatever stack holds the drive.
class DiskClassDevice : public DeviceObject {
public:
    DiskClassDevice(size_t number, std::shared_ptr<DeviceObject> stack) : number_(number), stack_(std::move(stack)) {}

    DWORD open(DWORD access, DWORD share) override { return stack_->open(access, share); }

    IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override {
        if (code == kGetDeviceNumber) {
            // DeviceType, DeviceNumber, PartitionNumber (0 for the whole disk), 32 bits each.
            if (out.size() < 12) return {ERROR_INSUFFICIENT_BUFFER, 0};
            DWORD fields[3] = {kDeviceTypeDisk, static_cast<DWORD>(number_), 0};
            std::memcpy(out.data(), fields, sizeof fields);
            return {ERROR_SUCCESS, 12};
        }
        return stack_->deviceIoControl(code, in, out);
    }

    IoResult read(ULONGLONG offset, std::span<BYTE> out) override { return stack_->read(offset, out); }
    IoResult write(ULONGLONG offset, std::span<const BYTE> in) override { return stack_->write(offset, in); }

private:
    size_t number_;
    std::shared_ptr<DeviceObject> stack_;
};

}  // namespace

std::shared_ptr<DeviceObject> makeBlockDevice(const DeviceBinding& binding) {
    return std::make_shared<BlockDevice>(binding.disk->sectorSize, binding.disk->sectors);
}

std::shared_ptr<DeviceObject> makeDiskClassDevice(const Disk& disk, std::shared_ptr<DeviceObject> stack) {
    return std::make_shared<DiskClassDevice>(disk.number, std::move(stack));
}

}  // namespace sim
