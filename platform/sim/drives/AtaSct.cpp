// SCT Command Transport of the SATA drive: the key sector written to log E0h, the data of the
// command read back from log E1h, and the extended status that log E0h reports after an abort.
// The maker's vendor feature codes and data tables come from the profile.
#include <algorithm>

#include "platform/sim/drives/AtaDrive.h"

namespace sim::drives {

namespace {

// Extended status codes of the SCT status sector.
constexpr uint16_t kSctInvalidFunction = 0x0001;
constexpr uint16_t kSctErcInvalidFunction = 0x0004;
constexpr uint16_t kSctErcInvalidSelection = 0x0005;
constexpr uint16_t kSctNoCommandForData = 0x000B;
constexpr uint16_t kSctFcInvalidFunction = 0x000C;
constexpr uint16_t kSctFcInvalidFeature = 0x000D;
constexpr uint16_t kSctFcInvalidState = 0x000E;
constexpr uint16_t kSctInvalidAction = 0x0010;
constexpr uint16_t kSctInvalidTable = 0x0011;

// The maker's vendor feature codes: the power governor mode (0-2), its burst and average power
// in milliwatts (reported, never set) and latency tracking (off or on).
constexpr uint16_t kPowerGovernorMode = 0xD001;
constexpr uint16_t kBurstPower = 0xD003;
constexpr uint16_t kAveragePower = 0xD004;
constexpr uint16_t kLatencyTracking = 0xD804;

// The highest state a set may give a vendor feature; nullopt for a read-only one.
std::optional<uint16_t> highestVendorState(uint16_t code) {
    switch (code) {
        case kPowerGovernorMode: return 2;
        case kLatencyTracking: return 1;
        case kBurstPower:
        case kAveragePower:
        default: return std::nullopt;
    }
}

AtaResult stateAnswer(uint16_t state) {
    AtaResult r = ataOk(static_cast<uint8_t>(state));
    r.registers.lbaLow = static_cast<uint8_t>(state >> 8);
    return r;
}

}  // namespace

AtaResult AtaDrive::sctAbort(uint16_t extendedStatus) {
    sctExtendedStatus_ = extendedStatus;
    return ataAbort();
}

uint16_t AtaDrive::sctFeatureState(uint16_t code) const {
    if (auto v = sctVolatile_.find(code); v != sctVolatile_.end()) return v->second;
    if (auto p = profile_.state.sctFeatures.find(code); p != profile_.state.sctFeatures.end()) return p->second;
    return profile_.sctVendor.features.at(code);
}

AtaResult AtaDrive::sctCommand(std::span<const uint8_t> key) {
    const uint16_t action = static_cast<uint16_t>(getLe(key, 0, 2));
    const uint16_t function = static_cast<uint16_t>(getLe(key, 2, 2));
    sctLastAction_ = action;
    sctLastFunction_ = function;
    sctExtendedStatus_ = 0;
    // A new command drops whatever data the previous one left unread.
    sctData_.clear();
    sctDataRead_ = 0;
    switch (action) {
        case 3: {  // Error Recovery Control: selection 1 read timer, 2 write timer
            uint16_t selection = static_cast<uint16_t>(getLe(key, 4, 2));
            if (selection != 1 && selection != 2) return sctAbort(kSctErcInvalidSelection);
            uint16_t& timer = selection == 1 ? ercRead_ : ercWrite_;
            if (function == 1) {
                timer = static_cast<uint16_t>(getLe(key, 6, 2));
                return ataOk();
            }
            if (function == 2) return stateAnswer(timer);
            return sctAbort(kSctErcInvalidFunction);
        }
        case 4:
            if (!profile_.sctVendor.featureControl) return sctAbort(kSctInvalidAction);
            return sctFeatureControl(function, key);
        case 5:
            if (!profile_.sctVendor.dataTables) return sctAbort(kSctInvalidAction);
            return sctDataTable(function, static_cast<uint16_t>(getLe(key, 4, 2)));
        default: return sctAbort(kSctInvalidAction);
    }
}

AtaResult AtaDrive::sctFeatureControl(uint16_t function, std::span<const uint8_t> key) {
    const uint16_t feature = static_cast<uint16_t>(getLe(key, 4, 2));
    const uint16_t state = static_cast<uint16_t>(getLe(key, 6, 2));
    const bool persistent = (key[8] & 0x01) != 0;
    if (function < 1 || function > 3) return sctAbort(kSctFcInvalidFunction);
    // The standard's codes: write cache, write cache reordering, temperature logging interval.
    if (feature >= 1 && feature <= 3) {
        if (function == 2) return stateAnswer(1);
        return ataOk();
    }
    if (!profile_.sctVendor.features.count(feature)) return sctAbort(kSctFcInvalidFeature);
    switch (function) {
        case 1: {
            const auto highest = highestVendorState(feature);
            if (!highest || state > *highest) return sctAbort(kSctFcInvalidState);
            if (persistent) {
                sctVolatile_.erase(feature);
                profile_.state.sctFeatures[feature] = state;
                stateChanged();
            } else {
                sctVolatile_[feature] = state;
            }
            return ataOk();
        }
        case 2: return stateAnswer(sctFeatureState(feature));
        default:  // option flags: a settable code keeps a state across power cycles on request
            return stateAnswer(highestVendorState(feature) ? 0x0001 : 0x0000);
    }
}

AtaResult AtaDrive::sctDataTable(uint16_t function, uint16_t table) {
    if (function != 1) return sctAbort(kSctInvalidFunction);
    if (auto t = profile_.sctVendor.tables.find(table); t != profile_.sctVendor.tables.end()) {
        sctData_ = t->second;
        sctData_.resize(std::max<std::size_t>(ata::kBlock, (sctData_.size() + ata::kBlock - 1) / ata::kBlock * ata::kBlock), 0);
        return ataOk();
    }
    if (table != 2) return sctAbort(kSctInvalidTable);
    // Table 2 is the temperature history.
    sctData_.assign(512, 0);
    putLe(sctData_, 0, 0x0002, 2);  // format version
    putLe(sctData_, 2, 1, 2);       // sampling period, minutes
    putLe(sctData_, 4, 1, 2);       // logging interval, minutes
    sctData_[6] = 70;
    sctData_[7] = 80;
    sctData_[8] = 0;
    sctData_[9] = static_cast<uint8_t>(-5);
    putLe(sctData_, 30, 478, 2);  // circular buffer size
    putLe(sctData_, 32, 0, 2);    // index of the latest entry
    std::fill(sctData_.begin() + 34, sctData_.end(), uint8_t{0x80});  // no sample
    sctData_[34] = static_cast<uint8_t>(static_cast<int8_t>(profile_.health.temperatureC));
    return ataOk();
}

AtaResult AtaDrive::sctDataRead(uint16_t count, std::span<uint8_t> data) {
    const std::size_t bytes = static_cast<std::size_t>(count) * ata::kBlock;
    // Data that no command left, or more sectors than it left, is a transfer the drive refuses.
    if (sctData_.empty() || sctDataRead_ + bytes > sctData_.size()) return sctAbort(kSctNoCommandForData);
    AtaResult r = ataOk();
    r.bytesTransferred = copyOut(data, std::span<const uint8_t>(sctData_).subspan(sctDataRead_, bytes));
    sctDataRead_ += bytes;
    if (sctDataRead_ == sctData_.size()) {
        sctData_.clear();
        sctDataRead_ = 0;
    }
    return r;
}

}  // namespace sim::drives
