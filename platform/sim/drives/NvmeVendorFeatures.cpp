// The maker's vendor features and vendor admin commands, as the maker's controllers answer them:
// C1h sets the last LBA the host may use (512-byte units, CDW11 low and CDW12 high dword), C2h
// reads the native maximum LBA (in the data or in completion dwords 0 and 1), C8h holds the SM
// Bus address in bits 8:1, CBh switches dynamic MMIO, D5h counts CRC errors until a set of 2
// clears them, D9h bit 0 disables thermal throttling, E2h switches latency tracking (0 or 1) and
// C6h holds the power governor mode (0 to 2), both only where the profile gives them. EDh writes a 4 KiB vendor block that EEh
// reads back.
#include <algorithm>

#include "platform/sim/drives/NvmeController.h"

#include "platform/sim/drives/HealthConditions.h"

namespace sim::drives {

namespace {

NvmeResult answer(uint32_t dw0, uint32_t dw1 = 0, std::size_t bytes = 0) {
    NvmeResult r;
    r.cqe.dw0 = dw0;
    r.cqe.dw1 = dw1;
    r.bytesTransferred = bytes;
    return r;
}

NvmeResult invalidField() { return nvmeStatus(nvme::kSctGeneric, nvme::kScInvalidField); }

}  // namespace

uint64_t NvmeController::nativeMaxLba512() const {
    const NvmeVendor& v = profile_.nvme.vendor;
    if (v.nativeMaxLba) return *v.nativeMaxLba;
    const uint64_t units = profile_.capacityBlocks * (profile_.logicalSectorSize / 512);
    return units ? units - 1 : 0;
}

void NvmeController::initVendorFeatures() {
    const NvmeVendor& v = profile_.nvme.vendor;
    if (!v.enabled) return;
    auto add = [&](uint8_t fid, uint32_t value, bool saveable, bool changeable = true) {
        NvmeFeature f;
        f.current = f.defaultValue = value;
        f.saveable = saveable;
        f.changeable = changeable;
        features_[fid] = f;
    };
    add(0xC1, 0, false);
    add(0xC2, 0, false, false);
    add(0xC8, static_cast<uint32_t>(v.smbusAddress) << 1, true);
    add(0xCB, v.dynamicMmio ? 1 : 0, true);
    add(0xD5, v.crcErrors, false);
    add(0xD9, v.thermalThrottleDisabled ? 1 : 0, true);
    if (v.latencyTracking) add(0xE2, *v.latencyTracking, false);
    if (v.powerGovernorMode) add(0xC6, *v.powerGovernorMode, false);
}

std::optional<NvmeResult> NvmeController::vendorGetFeature(const NvmeCommand& c, std::span<uint8_t> data) {
    if (!profile_.nvme.vendor.enabled) return std::nullopt;
    const uint8_t fid = static_cast<uint8_t>(c.cdw10() & 0xFF);
    auto split = [](uint64_t v) { return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)); };
    if (fid == 0xC2) {
        const uint64_t native = nativeMaxLba512();
        if (profile_.nvme.vendor.nativeMaxInCompletion) {
            auto [low, high] = split(native);
            return answer(low, high);
        }
        Bytes value(8, 0);
        putLe(value, 0, native, 8);
        return answer(0, 0, copyOut(data, value));
    }
    if (fid == 0xC1) {
        const uint64_t sectors = profile_.state.maxAddress;
        auto [low, high] = split(sectors ? sectors - 1 : nativeMaxLba512());
        return answer(low, high);
    }
    return std::nullopt;
}

std::optional<NvmeResult> NvmeController::vendorSetFeature(const NvmeCommand& c, NvmeFeature& f, uint32_t& value) {
    if (!profile_.nvme.vendor.enabled) return std::nullopt;
    switch (c.cdw10() & 0xFF) {
        case 0xC1: {
            const uint64_t lba = static_cast<uint64_t>(c.cdw11()) | (static_cast<uint64_t>(c.cdw12()) << 32);
            const uint64_t native = nativeMaxLba512();
            if (lba > native) return invalidField();
            const uint64_t sectors = lba == native ? 0 : lba + 1;
            if (profile_.state.maxAddress != sectors) {
                profile_.state.maxAddress = sectors;
                stateChanged();
            }
            f.current = static_cast<uint32_t>(lba);
            return answer(0);
        }
        case 0xC8: {
            const uint32_t address = (value >> 1) & 0xFF;
            if (address == 0 || (value & ~0x1FEu) != 0) return invalidField();
            return std::nullopt;
        }
        case 0xCB:
            if (value > 1) return invalidField();
            return std::nullopt;
        case 0xD5:
            // 1 restarts the timed-workload measurement of page CAh, 2 clears the CRC count.
            if (value == 1) {
                resetTimedWorkload(profile_.health.smartAttributes);
                value = f.current;
                return std::nullopt;
            }
            if (value != 2) return invalidField();
            value = 0;  // the count starts over
            return std::nullopt;
        case 0xD9:
        case 0xE2:
            if (value > 1) return invalidField();
            return std::nullopt;
        case 0xC6:
            if (value > 2) return invalidField();
            return std::nullopt;
        default: return std::nullopt;
    }
}

NvmeResult NvmeController::vendorAdmin(const NvmeCommand& c, std::span<uint8_t> data) {
    if (c.opcode == 0xED) {
        const std::size_t n = std::min(data.size(), vendorAdminData_.size());
        std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n), vendorAdminData_.begin());
        vendorAdminDword_ = c.cdw11();
        return answer(0, 0, n);
    }
    return answer(vendorAdminDword_, 0, copyOut(data, vendorAdminData_));
}

}  // namespace sim::drives
