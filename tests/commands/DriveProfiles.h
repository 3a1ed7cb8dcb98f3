/*
 * Supplies ready-made simulated drives for ATA, SCSI and NVMe, and a helper that spreads a 48-bit
 * address over a command's two task files. The functions are inline so that several test sources
 * can include them, and each call returns a new profile that a test may alter without affecting
 * others.
 */
#pragma once

#include <cstdint>

#include "dravo/commands/ata/Command.h"
#include "platform/sim/drives/DriveProfile.h"

namespace dravo::testsupport {

// Small drive profiles for the round trips of the command tests.
inline sim::drives::DriveProfile ataProfile(uint64_t capacityBlocks = 1000215216) {
    // The capacity is a parameter because tests of 48-bit addressing need a drive larger than the
    // default.
    sim::drives::DriveProfile profile;
    profile.protocol = sim::drives::Protocol::Ata;
    profile.model = "QRN TEST SATA SSD 512GB";
    profile.serial = "QT24A0001234";
    profile.firmware = "QT100A01";
    profile.capacityBlocks = capacityBlocks;
    return profile;
}

}  // namespace dravo::testsupport

namespace dravo::testsupport {

inline sim::drives::DriveProfile scsiProfile() {
    sim::drives::DriveProfile profile;
    profile.protocol = sim::drives::Protocol::Scsi;
    profile.model = "QRN SAS SSD 800";
    profile.serial = "QS0042";
    profile.firmware = "QS10";
    profile.capacityBlocks = 1562824368;
    // SCSI identifies a drive by separate vendor and product strings, so both are given besides
    // the model.
    profile.scsi.vendor = "QRNTEST";
    profile.scsi.product = "SAS SSD 800GB";
    return profile;
}

inline sim::drives::DriveProfile nvmeProfile() {
    sim::drives::DriveProfile profile;
    profile.protocol = sim::drives::Protocol::Nvme;
    profile.model = "QRN TEST NVMe SSD 1TB";
    profile.serial = "QN24B0009876";
    profile.firmware = "QN100A01";
    profile.firmwareFamily = "QRN-TEST";
    profile.capacityBlocks = 1953525168;
    profile.nvme.firmwareSlots = 2;
    sim::drives::NvmeNamespace space;
    // One namespace spans the whole drive, with size equal to capacity.
    space.sizeBlocks = space.capacityBlocks = profile.capacityBlocks;
    profile.nvme.namespaces.push_back(space);
    return profile;
}

}  // namespace dravo::testsupport

namespace dravo::testsupport {

// A 48-bit LBA in the registers: bits 23:0 in the current task file, 47:24 in the previous one.
inline void setLba48(commands::ata::Command& command, uint64_t lba) {
    // Keeps the plain address in step with the registers; setting only one of them would leave the
    // command inconsistent.
    command.lba = lba;
    // The casts keep the lowest eight bits of each shifted value, so bits above 47 are dropped.
    command.currentTaskFile.lbaLow = static_cast<uint8_t>(lba);
    command.currentTaskFile.lbaMid = static_cast<uint8_t>(lba >> 8);
    command.currentTaskFile.lbaHigh = static_cast<uint8_t>(lba >> 16);
    command.previousTaskFile.lbaLow = static_cast<uint8_t>(lba >> 24);
    command.previousTaskFile.lbaMid = static_cast<uint8_t>(lba >> 32);
    command.previousTaskFile.lbaHigh = static_cast<uint8_t>(lba >> 40);
}

}  // namespace dravo::testsupport
