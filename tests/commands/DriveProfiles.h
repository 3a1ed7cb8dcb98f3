#pragma once

#include <cstdint>

#include "platform/sim/drives/DriveProfile.h"

namespace dravo::testsupport {

// Small drive profiles for the round trips of the command tests.
inline sim::drives::DriveProfile ataProfile(uint64_t capacityBlocks = 1000215216) {
    sim::drives::DriveProfile profile;
    profile.protocol = sim::drives::Protocol::Ata;
    profile.model = "QRN TEST SATA SSD 512GB";
    profile.serial = "QT24A0001234";
    profile.firmware = "QT100A01";
    profile.capacityBlocks = capacityBlocks;
    return profile;
}

}  // namespace dravo::testsupport
