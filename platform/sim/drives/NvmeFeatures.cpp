// Get Features and Set Features of the simulated controller, as the NVMe base specification
// has them: per feature a current, default and saved value with the capabilities saveable,
// namespace specific and changeable; SEL 0-3 and SV counted only when ONCS bit 4 offers them;
// the scope of the NSID; and the features whose value is more than a dword (temperature
// thresholds per sensor, LBA range entries, the timestamp).
#include <algorithm>

#include "platform/sim/Sim.h"
#include "platform/sim/drives/NvmeController.h"

namespace sim::drives {

namespace {

NvmeResult featureRefusal(uint8_t sc) { return nvmeStatus(nvme::kSctGeneric, sc); }
NvmeResult featureSpecificRefusal(uint8_t sc) { return nvmeStatus(nvme::kSctCommandSpecific, sc); }

constexpr uint8_t kLbaRangeType = 0x03;
constexpr uint8_t kTemperatureThreshold = 0x04;
constexpr uint8_t kTimestamp = 0x0E;
constexpr std::size_t kLbaRangeEntry = 64;
constexpr std::size_t kLbaRangeEntries = 64;
constexpr std::size_t kTimestampBytes = 8;
// TMPSEL names the composite (0) and up to eight sensors, whether the health log reports them
// or not.
constexpr uint8_t kTemperatureSensors = 8;
constexpr uint16_t kOncsSaveSelect = 0x0010;
constexpr uint16_t kOncsTimestamp = 0x0040;
constexpr uint32_t kAllNamespaces = 0xFFFFFFFF;
// The composite temperature's over threshold at power-on, in kelvins (70 degrees Celsius).
constexpr uint32_t kDefaultOverThreshold = 343;

bool standardFeature(uint8_t fid) { return fid < 0x80; }

uint64_t nowMs() { return sim::clock()->nowNanoseconds() / 1000000u; }

}  // namespace

void NvmeController::initFeatures() {
    features_.clear();
    auto std_ = [&](uint8_t fid, uint32_t value, bool saveable = true, bool namespaceSpecific = false) {
        NvmeFeature f;
        f.current = f.defaultValue = value;
        f.saveable = saveable;
        f.namespaceSpecific = namespaceSpecific;
        features_[fid] = f;
    };
    std_(0x01, 0);                       // arbitration
    std_(0x02, 0);                       // power management
    std_(kLbaRangeType, 0, false, true); // LBA range type: one entry by default
    std_(kTemperatureThreshold, kDefaultOverThreshold);
    std_(0x05, 0, true, true);           // error recovery
    if (profile_.nvme.vwc & 1) std_(0x06, 1);  // volatile write cache
    std_(0x07, 0x003F003F, false);       // number of queues
    std_(0x08, 0);                       // interrupt coalescing
    std_(0x09, 0);                       // interrupt vector configuration
    std_(0x0A, 0);                       // write atomicity normal
    std_(0x0B, 0);                       // asynchronous event configuration
    std_(kTimestamp, 0, false);          // timestamp: an 8-byte data structure, never saved
    // One range over the whole first namespace: general purpose, may be overwritten.
    Bytes& ranges = features_[kLbaRangeType].data;
    ranges.assign(kLbaRangeEntry * kLbaRangeEntries, 0);
    ranges[1] = 0x01;
    const uint64_t blocks = namespaces_.empty() ? profile_.capacityBlocks : namespaces_.front().sizeBlocks;
    putLe(ranges, 24, blocks ? blocks - 1 : 0, 8);
    features_[kTimestamp].data = Bytes(kTimestampBytes, 0);
    initVendorFeatures();
    initOcpFeatures();
    for (const auto& [fid, f] : profile_.nvme.features) features_[fid] = f;
    for (auto& [fid, f] : features_) {
        if (auto saved = profile_.state.savedFeatures.find(fid); saved != profile_.state.savedFeatures.end()) {
            f.saved = saved->second;
            f.current = saved->second;
        }
    }
    tempThresholds_.clear();
    // A reset restarts the timestamp from zero.
    timestampMs_ = 0;
    timestampAtNs_ = sim::clock()->nowNanoseconds();
    timestampOrigin_ = 0;
}

NvmeResult NvmeController::checkFeatureNamespace(uint8_t fid, const NvmeFeature& f, uint32_t nsid, bool set) const {
    const bool namesOne = nsid != 0 && nsid != kAllNamespaces;
    if (f.namespaceSpecific) {
        if (namesOne && findNamespace(nsid) == nullptr) return featureRefusal(nvme::kScInvalidNamespace);
    } else if (set && namesOne && standardFeature(fid)) {
        // A Get of a controller-wide feature ignores the NSID; a Set names the wrong scope.
        return featureSpecificRefusal(nvme::kScFeatureNotNamespaceSpecific);
    }
    return nvmeSuccess();
}

uint16_t NvmeController::compositeOverThreshold() const {
    auto over = features_.find(kTemperatureThreshold);
    return static_cast<uint16_t>(over != features_.end() ? over->second.current & 0xFFFF : kDefaultOverThreshold);
}

// TMPSEL (bits 19:16) picks the composite (0), a sensor (1-8) or, for a Set, all of them (Fh);
// THSEL (bits 21:20) the over (0) or under (1) threshold. The composite's over threshold is
// the feature's own value, the one that is saved.
std::optional<NvmeResult> NvmeController::temperatureThreshold(const NvmeCommand& c, uint32_t& value, bool set) {
    const uint8_t tmpsel = (c.cdw11() >> 16) & 0xF;
    const uint8_t thsel = (c.cdw11() >> 20) & 0x3;
    const bool all = tmpsel == 0xF;
    if (thsel > 1 || (all && !set) || (!all && tmpsel > kTemperatureSensors)) return featureRefusal(nvme::kScInvalidField);
    auto key = [thsel](uint8_t sensor) { return static_cast<uint8_t>(sensor << 1 | thsel); };
    if (!set) {
        if (tmpsel != 0 || thsel != 0) {
            auto it = tempThresholds_.find(key(tmpsel));
            value = it != tempThresholds_.end() ? it->second : (thsel == 0 ? features_[kTemperatureThreshold].defaultValue : 0);
        }
        value = (value & 0xFFFF) | (c.cdw11() & 0x003F0000);
        return std::nullopt;
    }
    const auto kelvin = static_cast<uint16_t>(c.cdw11() & 0xFFFF);
    for (uint8_t sensor = all ? 1 : tmpsel; sensor <= (all ? kTemperatureSensors : tmpsel); ++sensor)
        if (sensor != 0 || thsel != 0) tempThresholds_[key(sensor)] = kelvin;
    if (tmpsel != 0 && !all) return nvmeSuccess();
    if (thsel != 0) {
        tempThresholds_[key(0)] = kelvin;
        return nvmeSuccess();
    }
    value = kelvin;
    return std::nullopt;
}

NvmeResult NvmeController::timestamp(const NvmeCommand& c, std::span<uint8_t> data, bool set) {
    (void)c;
    if (!(profile_.nvme.oncs & kOncsTimestamp)) return featureRefusal(nvme::kScInvalidField);
    if (set) {
        if (data.size() < kTimestampBytes) return featureRefusal(nvme::kScInvalidField);
        timestampMs_ = getLe(Bytes(data.begin(), data.begin() + 6), 0, 6);
        timestampAtNs_ = sim::clock()->nowNanoseconds();
        timestampOrigin_ = 1;
        return nvmeSuccess(0, kTimestampBytes);
    }
    const uint64_t elapsed = nowMs() - timestampAtNs_ / 1000000u;
    Bytes out(kTimestampBytes, 0);
    putLe(out, 0, (timestampMs_ + elapsed) & 0xFFFFFFFFFFFFull, 6);
    out[6] = static_cast<uint8_t>(timestampOrigin_ << 1);  // Synch 0: the clock never stopped
    return nvmeSuccess(0, copyOut(data, out));
}

// Set: CDW11 bits 5:0 are the entries less one, the data holds them.
NvmeResult NvmeController::setLbaRanges(const NvmeCommand& c, NvmeFeature& f, std::span<uint8_t> data) {
    const std::size_t entries = (c.cdw11() & 0x3F) + 1;
    if (data.size() < entries * kLbaRangeEntry) return featureRefusal(nvme::kScInvalidField);
    f.data.assign(kLbaRangeEntry * kLbaRangeEntries, 0);
    std::copy_n(data.begin(), entries * kLbaRangeEntry, f.data.begin());
    f.current = static_cast<uint32_t>(entries - 1);
    return nvmeSuccess();
}

NvmeResult NvmeController::getFeatures(const NvmeCommand& c, std::span<uint8_t> data) {
    const uint8_t fid = static_cast<uint8_t>(c.cdw10() & 0xFF);
    const uint8_t sel = static_cast<uint8_t>((c.cdw10() >> 8) & 7);
    auto it = features_.find(fid);
    if (it == features_.end()) return featureRefusal(nvme::kScInvalidField);
    const NvmeFeature& f = it->second;
    if (NvmeResult scope = checkFeatureNamespace(fid, f, c.nsid, false); !scope.cqe.ok()) return scope;
    if (sel == 0 && !isOcpFeature(fid))
        if (auto vendor = vendorGetFeature(c, data)) return *vendor;
    const bool saveSelect = profile_.nvme.oncs & kOncsSaveSelect;
    const bool saveable = f.saveable && saveSelect;
    uint32_t value;
    switch (sel) {
        case 0: value = f.current; break;
        case 1: value = f.defaultValue; break;
        case 2:
            if (!saveSelect) return featureRefusal(nvme::kScInvalidField);
            value = f.saved.value_or(f.defaultValue);
            break;
        case 3:
            if (!saveSelect) return featureRefusal(nvme::kScInvalidField);
            return nvmeSuccess((saveable ? 1u : 0u) | (f.namespaceSpecific ? 2u : 0u) | (f.changeable ? 4u : 0u));
        default: return featureRefusal(nvme::kScInvalidField);
    }
    if (fid == kTimestamp) return timestamp(c, data, false);
    if (fid == kTemperatureThreshold)
        if (auto refused = temperatureThreshold(c, value, false)) return *refused;
    NvmeResult r = nvmeSuccess(value);
    if (!f.data.empty()) r.bytesTransferred = copyOut(data, f.data);
    return r;
}

NvmeResult NvmeController::setFeatures(const NvmeCommand& c, std::span<uint8_t> data) {
    const uint8_t fid = static_cast<uint8_t>(c.cdw10() & 0xFF);
    const bool save = (c.cdw10() >> 31) & 1;
    auto it = features_.find(fid);
    if (it == features_.end()) return featureRefusal(nvme::kScInvalidField);
    NvmeFeature& f = it->second;
    if (NvmeResult scope = checkFeatureNamespace(fid, f, c.nsid, true); !scope.cqe.ok()) return scope;
    if (!f.changeable) return featureSpecificRefusal(nvme::kScFeatureNotChangeable);
    if (save && !(f.saveable && (profile_.nvme.oncs & kOncsSaveSelect)))
        return featureSpecificRefusal(nvme::kScFeatureNotSaveable);
    uint32_t value = c.cdw11();
    uint32_t dw0 = 0;
    if (isOcpFeature(fid)) {
        if (auto answered = ocpSetFeature(c, f, data, value)) return *answered;
    } else {
        switch (fid) {
            case 0x02: {  // power management: a state the controller describes
                const std::size_t npss = profile_.nvme.powerStates.empty() ? 0 : profile_.nvme.powerStates.size() - 1;
                if ((value & 0x1F) > npss) return featureRefusal(nvme::kScInvalidField);
                value &= 0xFF;
                break;
            }
            case kLbaRangeType: return setLbaRanges(c, f, data);
            case kTemperatureThreshold:
                if (auto answered = temperatureThreshold(c, value, true)) return *answered;
                break;
            case 0x07: {  // number of queues: the controller answers what it allocated
                uint32_t nsq = std::min<uint32_t>(value & 0xFFFF, 0x3F), ncq = std::min<uint32_t>(value >> 16, 0x3F);
                if ((value & 0xFFFF) == 0xFFFF || (value >> 16) == 0xFFFF) return featureRefusal(nvme::kScInvalidField);
                dw0 = nsq | (ncq << 16);
                value = 0x003F003F;
                break;
            }
            case 0x09: {  // interrupt vector configuration: vector 0 is the admin queue's
                const uint32_t completionQueues = ((features_[0x07].current >> 16) & 0xFFFF) + 1;
                if ((value & 0xFFFF) > completionQueues) return featureRefusal(nvme::kScInvalidField);
                value &= 0x1FFFF;
                break;
            }
            case kTimestamp: return timestamp(c, data, true);
            case 0xC1: case 0xC8: case 0xCB: case 0xD5: case 0xD9: case 0xE2: case 0xC6:
                if (auto vendor = vendorSetFeature(c, f, value)) return *vendor;
                break;
            default: break;
        }
    }
    if (!f.data.empty()) {
        if (data.size() < f.data.size()) return featureRefusal(nvme::kScInvalidField);
        std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(f.data.size()), f.data.begin());
    }
    f.current = value;
    if (save) {
        f.saved = value;
        profile_.state.savedFeatures[fid] = value;
        stateChanged();
    }
    return nvmeSuccess(dw0, f.data.size());
}

}  // namespace sim::drives
