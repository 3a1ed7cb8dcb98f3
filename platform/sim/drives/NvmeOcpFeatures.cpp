// The cloud SSD features of a profile marked OCP, as the OCP datacenter NVMe SSD layouts give
// them: C0h error injection (DW0 bits 6:0 the entries, 32-byte entries in 4 KiB of data), C1h
// and C3h clears (CDW11 bit 31), C2h the end-of-life/PLP failure mode (DW0 bits 2:0, set by
// CDW11 bits 31:30), C4h the IEEE 1667 silo (DW0 bits 2:0, set by CDW11 bit 31), C6h the PLP
// health check interval (DW0 bits 15:0 in minutes, set by CDW11 bits 31:16) and C7h the DSSD
// power state (watts in bits 6:0). On other profiles C0h-C7h are not these features.
#include <algorithm>

#include "platform/sim/drives/NvmeController.h"

namespace sim::drives {

namespace {

constexpr uint8_t kErrorInjection = 0xC0;
constexpr uint8_t kClearFirmwareHistory = 0xC1;
constexpr uint8_t kFailureMode = 0xC2;
constexpr uint8_t kClearPcieCorrectable = 0xC3;
constexpr uint8_t kSilo = 0xC4;
constexpr uint8_t kPlpCheckInterval = 0xC6;
constexpr uint8_t kPowerStateFeature = 0xC7;
constexpr std::size_t kInjectionEntry = 32;
constexpr std::size_t kInjectionData = 4096;
constexpr uint32_t kClearBit = 0x80000000u;

NvmeResult ocpInvalidField() { return nvmeStatus(nvme::kSctGeneric, nvme::kScInvalidField); }

}  // namespace

bool NvmeController::isOcpFeature(uint8_t fid) const {
    return profile_.nvme.ocp.enabled && fid >= kErrorInjection && fid <= kPowerStateFeature && fid != 0xC5;
}

uint32_t NvmeController::ocpFirmwareUpdateHistory() const {
    return profile_.state.ocpFirmwareUpdateHistory.value_or(profile_.nvme.ocp.firmwareUpdateHistory);
}

uint64_t NvmeController::ocpPcieCorrectableErrors() const {
    return profile_.state.ocpPcieCorrectableErrors.value_or(profile_.nvme.ocp.pcieCorrectableErrors);
}

void NvmeController::initOcpFeatures() {
    if (!profile_.nvme.ocp.enabled) return;
    auto add = [&](uint8_t fid, uint32_t value, bool saveable) {
        NvmeFeature f;
        f.current = f.defaultValue = value;
        f.saveable = saveable;
        features_[fid] = f;
    };
    add(kErrorInjection, 0, false);
    features_[kErrorInjection].data.assign(kInjectionData, 0);
    add(kClearFirmwareHistory, 0, false);
    add(kFailureMode, 1, true);  // read-only mode
    add(kClearPcieCorrectable, 0, false);
    add(kSilo, 0, true);
    add(kPlpCheckInterval, 60, true);
    add(kPowerStateFeature, 25, true);
}

std::optional<NvmeResult> NvmeController::ocpSetFeature(const NvmeCommand& c, NvmeFeature& f, std::span<uint8_t> data,
                                                        uint32_t& value) {
    const uint32_t cdw11 = c.cdw11();
    switch (c.cdw10() & 0xFF) {
        case kErrorInjection: {
            const std::size_t entries = cdw11 & 0x7F;
            if (data.size() < entries * kInjectionEntry) return ocpInvalidField();
            f.data.assign(kInjectionData, 0);
            std::copy_n(data.begin(), entries * kInjectionEntry, f.data.begin());
            f.current = static_cast<uint32_t>(entries);
            return nvmeSuccess();
        }
        case kClearFirmwareHistory:
            if (cdw11 & kClearBit) {
                profile_.state.ocpFirmwareUpdateHistory = 0;
                stateChanged();
            }
            return nvmeSuccess();
        case kClearPcieCorrectable:
            if (cdw11 & kClearBit) {
                profile_.state.ocpPcieCorrectableErrors = 0;
                stateChanged();
            }
            return nvmeSuccess();
        case kFailureMode: {
            const uint32_t mode = cdw11 >> 30;
            if (mode != 1 && mode != 2) return ocpInvalidField();
            value = mode;
            return std::nullopt;
        }
        case kSilo:
            value = (cdw11 & kClearBit) ? 1 : 0;
            return std::nullopt;
        case kPlpCheckInterval:
            value = cdw11 >> 16;
            return std::nullopt;
        case kPowerStateFeature:
            if (cdw11 > 0x7F) return ocpInvalidField();
            return std::nullopt;
        default: return ocpInvalidField();
    }
}

}  // namespace sim::drives
