// Drive states a machine file names in one word, spelled out on the fields each protocol has.
#pragma once

#include <vector>

#include "platform/sim/drives/DriveProfile.h"

namespace sim::drives {

// The maker's NVMe attribute page when the profile lists none: zero error counters and a
// timed-workload measurement that was never started.
std::vector<SmartAttribute> defaultVendorAttributes(const Health& health);

// Applies health.conditions and health.errorString to the profile; ATA attributes must be in
// place first (the drive's own defaults included). Unknown words are refused at load. An NVMe
// drive's warnings are set on the fields they stand for (the spare below its threshold, the
// composite temperature above `overTemperatureKelvin`, the threshold its controller starts
// with), from which its health page derives the warning bits.
void applyHealthConditions(DriveProfile& profile, uint16_t overTemperatureKelvin = 0);

// The timed-workload attributes after the vendor reset: E2 and E3 read FFFFh, E4 0.
void resetTimedWorkload(std::vector<SmartAttribute>& attributes);

}  // namespace sim::drives
