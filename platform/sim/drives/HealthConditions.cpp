#include "platform/sim/drives/HealthConditions.h"

#include <algorithm>
#include <string>

namespace sim::drives {

namespace {

constexpr uint8_t kPreFailure = 0x01;
constexpr uint8_t kMediaWear = 0xE2;
constexpr uint8_t kReadWriteRatio = 0xE3;
constexpr uint8_t kWorkloadTimer = 0xE4;

SmartAttribute& attribute(std::vector<SmartAttribute>& table, uint8_t id, uint16_t flags) {
    auto it = std::find_if(table.begin(), table.end(), [&](const SmartAttribute& a) { return a.id == id; });
    if (it != table.end()) return *it;
    table.push_back({id, flags, 100, 100, 0, 0});
    return table.back();
}

void setWarning(DriveProfile& p, uint8_t bit) { p.health.criticalWarning |= static_cast<uint8_t>(1u << bit); }

// The available spare below its threshold; a threshold of 0 has no spare below it, so it is 1.
void spareBelowThreshold(Health& h) {
    if (h.availableSpareThreshold == 0) h.availableSpareThreshold = 1;
    h.availableSpare = std::min<uint8_t>(h.availableSpare, static_cast<uint8_t>(h.availableSpareThreshold - 1));
}

// Kelvins above the over threshold that a drive in this state reports.
constexpr int kOverTemperatureMargin = 5;
constexpr int kZeroCelsiusKelvin = 273;

}  // namespace

std::vector<SmartAttribute> defaultVendorAttributes(const Health& h) {
    const uint8_t life = static_cast<uint8_t>(h.percentageUsed >= 100 ? 1 : 100 - h.percentageUsed);
    return {
        {0xAB, 0x0032, 100, 100, 0, 0},
        {0xAC, 0x0032, 100, 100, 0, 0},
        {0xAD, 0x0032, life, life, 0, 0},
        {0xB8, 0x0033, 100, 100, 0, 0},
        {0xC7, 0x0032, 100, 100, 0, 0},
        {kMediaWear, 0x0032, 100, 100, 0, 0xFFFF},
        {kReadWriteRatio, 0x0032, 100, 100, 0, 0xFFFF},
        {kWorkloadTimer, 0x0032, 100, 100, 0, 0},
        {0xEA, 0x0032, 100, 100, 0, 0},
        {0xF4, 0x0032, 100, 100, 0, h.dataUnitsWritten / 64},
        {0xF5, 0x0032, 100, 100, 0, h.dataUnitsWritten / 64},
    };
}

void resetTimedWorkload(std::vector<SmartAttribute>& table) {
    for (SmartAttribute& a : table) {
        if (a.id == kMediaWear || a.id == kReadWriteRatio) a.raw = 0xFFFF;
        if (a.id == kWorkloadTimer) a.raw = 0;
    }
}

void applyHealthConditions(DriveProfile& p, uint16_t overTemperatureKelvin) {
    const bool nvme = p.protocol == Protocol::Nvme;
    Health& h = p.health;
    for (const std::string& c : h.conditions) {
        if (c == "failingAttribute") {
            if (nvme) {
                // NVMe has no threshold per attribute; its counterpart is the spare below the limit.
                spareBelowThreshold(h);
            } else {
                SmartAttribute& a = attribute(h.smartAttributes, 0x05, 0x0033);
                a.flags |= kPreFailure;
                a.threshold = 10;
                a.current = a.worst = 5;
            }
        } else if (c == "spareBelowThreshold") {
            // An NVMe warning bit set over fields that say otherwise is a page that contradicts
            // itself; a host that reads both, or raises the threshold, would see it.
            if (nvme) spareBelowThreshold(h);
            else setWarning(p, 0);
        } else if (c == "temperatureExceeded") {
            if (nvme)
                h.temperatureC = std::max(h.temperatureC, overTemperatureKelvin - kZeroCelsiusKelvin + kOverTemperatureMargin);
            else setWarning(p, 1);
        } else if (c == "reliabilityDegraded") {
            setWarning(p, 2);
        } else if (c == "readOnly") {
            setWarning(p, 3);
        } else if (c == "backupFailed") {
            setWarning(p, 4);
        } else if (c == "wornOut") {
            // All of the media's life used up in a measured period of no length: the estimate
            // reads 0 years.
            attribute(h.smartAttributes, kMediaWear, 0x0032).raw = 100 * 1024;
            attribute(h.smartAttributes, kReadWriteRatio, 0x0032).raw = 50;
            attribute(h.smartAttributes, kWorkloadTimer, 0x0032).raw = 0;
        } else if (c == "belowFreezing") {
            h.temperatureC = -10;
            if (!nvme) {
                // The temperature attribute's low word, two's complement.
                attribute(h.smartAttributes, 0xC2, 0x0022).raw = static_cast<uint16_t>(h.temperatureC);
            }
        }
    }
    if (!h.errorString.empty()) {
        if (nvme) {
            // The maker's controllers report it in their vendor identify area, bytes 5-20.
            if (p.nvme.vendorIdentify.size() < 1024) p.nvme.vendorIdentify.resize(1024, 0);
            std::fill(p.nvme.vendorIdentify.begin() + 5, p.nvme.vendorIdentify.begin() + 21, uint8_t{0});
            std::copy_n(h.errorString.begin(), std::min<std::size_t>(h.errorString.size(), 16),
                        p.nvme.vendorIdentify.begin() + 5);
        } else {
            p.ata.errorText = h.errorString;
        }
    }
}

}  // namespace sim::drives
