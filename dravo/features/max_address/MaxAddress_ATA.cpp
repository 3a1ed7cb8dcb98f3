/*
 * Reads the native maximum LBA of an ATA drive and sets a new maximum, with one of three command
 * families: accessible max address, 48-bit or 28-bit. readNativeMaxLBA tries the wider commands
 * first and remembers in extendedCommands which width worked; setMaxAddress relies on that flag
 * when the accessible family is not supported, so the read should come first on the same object.
 * Each set path checks the width of the LBA, sends the matching native max command and then the
 * set command.
 */
#include "dravo/features/max_address/MaxAddress_ATA.h"

#include "dravo/commands/ata/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"

namespace dravo::features::max_address {

namespace {

// Both limits are inclusive: they are the largest values that 28 and 48 address bits can carry.
constexpr std::uint64_t kLba28Limit = 0x0FFFFFFFull;
constexpr std::uint64_t kLba48Limit = 0xFFFFFFFFFFFFull;
// Sector count bit 0 of SET MAX ADDRESS (EXT): the drive keeps the new maximum across power cycles.
constexpr std::uint8_t kVolatileValueClear = 0x01;

bool succeeded(const core::Status& status) { return status == core::statuses::success(); }

// LBA bits 0..23 in the current registers and 24..47 in the previous ones.
void put48(commands::ata::Command& command, std::uint64_t lba)
{
    // For 0x123456789ABC the current registers get BC, 9A, 78 and the previous ones 56, 34, 12,
    // each low to high.
    command.currentTaskFile.lbaLow = static_cast<std::uint8_t>(lba);
    command.currentTaskFile.lbaMid = static_cast<std::uint8_t>(lba >> 8);
    command.currentTaskFile.lbaHigh = static_cast<std::uint8_t>(lba >> 16);
    command.previousTaskFile.lbaLow = static_cast<std::uint8_t>(lba >> 24);
    command.previousTaskFile.lbaMid = static_cast<std::uint8_t>(lba >> 32);
    command.previousTaskFile.lbaHigh = static_cast<std::uint8_t>(lba >> 40);
    command.lba = lba;
}

// Bits beyond what the chosen commands carry would be dropped and set a different maximum.
core::Status checkWidth(std::uint64_t lba, std::uint64_t limit, int bits)
{
    if (lba <= limit) return core::statuses::success();
    DRAVO_LOG(error) << "LBA " << lba << " does not fit the " << bits << "-bit max address commands.";
    return core::statuses::invalidArguments();
}

}  // namespace

MaxAddress_ATA::MaxAddress_ATA(std::shared_ptr<core::Device> device) : MaxAddressInterface(std::move(device)) {}

MaxAddress_ATA::~MaxAddress_ATA() = default;

// Checks the command set only; RAID, partition and vendor checks belong to the MaxAddress facade.
core::Status MaxAddress_ATA::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result;
    if (!device->supportsCommandSet(core::commandset::ATA)) result = core::statuses::commandSetNotSupported();
    reportStatus(result);
    logStatus(result, false);
    return result;
}

// Hands back the whole command result, because readNativeMaxLBA still needs the registers in it
// and not just the status.
core::Status MaxAddress_ATA::getAccessibleNativeMaxLBA(core::CommandResult& result)
{
    DRAVO_FUNCTION_TRACE();
    result = device->sendCommand(commands::ata::GetNativeMaxAddressExtended());
    reportStatus(result.getStatus());
    return result.getStatus();
}

// Sends the native max query, falls back to 28 bits if the 48-bit one fails, and assembles the LBA
// from the returned registers. nativeMaxLBA changes only when both the status and the registers
// are good, so a failed read keeps an earlier value.
core::Status MaxAddress_ATA::readNativeMaxLBA()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (succeeded(result)) {
        core::CommandResult answer;
        if (device->getAttributeBoolean(core::attributes::AccessibleMaxAddressSupported())) {
            extendedCommands = true;
            result = getAccessibleNativeMaxLBA(answer);
        } else {
            answer = device->sendCommand(commands::ata::ReadNativeMaxAddressExtended());
            result = answer.getStatus();
            // Any failure of the 48-bit command leads to the 28-bit one, whose status then
            // replaces the first.
            extendedCommands = succeeded(result);
            if (!extendedCommands) {
                answer = device->sendCommand(commands::ata::ReadNativeMaxAddress());
                result = answer.getStatus();
            }
        }
        // The cast gives null when there is no result or it is of another type; that case becomes
        // status 48 below, even though the command itself succeeded.
        const auto* registers = dynamic_cast<const protocol_results::ata::ProtocolResult*>(answer.protocolResult.get());
        if (succeeded(result) && registers != nullptr) {
            const auto& current = registers->currentTaskFile;
            std::uint64_t lba = current.lbaLow | (current.lbaMid << 8) | (static_cast<std::uint64_t>(current.lbaHigh) << 16);
            if (extendedCommands) {
                const auto& previous = registers->previousTaskFile;
                // The casts come before the shifts: a byte of 0x80 or more shifted by 24 as an int
                // would reach the sign bit and spoil the upper half when widened.
                lba |= (static_cast<std::uint64_t>(previous.lbaLow) << 24) |
                       (static_cast<std::uint64_t>(previous.lbaMid) << 32) |
                       (static_cast<std::uint64_t>(previous.lbaHigh) << 40);
            } else {
                // In the 28-bit form bits 24 to 27 sit in the low half of the device register.
                // Registers FF, FF, FF and device 4F give 0x0FFFFFFF; the mask drops the 4.
                lba |= static_cast<std::uint64_t>(current.device & 0x0F) << 24;
            }
            nativeMaxLBA = lba;
        } else if (succeeded(result)) {
            result = core::Status(48, "No protocol result data was returned from the driver.");
        }
    }
    reportStatus(result);
    return result;
}

// The width check comes before any command, so an oversized LBA sends nothing to the drive.
core::Status MaxAddress_ATA::setAccessibleMaxAddress(std::uint64_t lba)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = checkWidth(lba, kLba48Limit, 48);
    if (succeeded(result)) {
        // The answer is not looked at; the outcome is that of the set command alone.
        device->sendCommand(commands::ata::GetNativeMaxAddressExtended());
        commands::ata::SetAccessibleMaxAddressExtended set;
        put48(set, lba);
        result = device->sendCommand(set).getStatus();
    }
    reportStatus(result);
    return result;
}

// The accessible family takes precedence over extendedCommands, which only decides between the
// 48-bit and 28-bit commands.
core::Status MaxAddress_ATA::setMaxAddress(std::uint64_t lba)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(info) << "LBA value given = " << lba;
    core::Status result = canRun();
    if (succeeded(result)) {
        if (device->getAttributeBoolean(core::attributes::AccessibleMaxAddressSupported())) {
            result = setAccessibleMaxAddress(lba);
        } else if (extendedCommands) {
            DRAVO_LOG(info) << "Using 48-bit commands";
            result = checkWidth(lba, kLba48Limit, 48);
            if (succeeded(result)) {
                // The drive takes a SET MAX only right after its READ NATIVE MAX.
                device->sendCommand(commands::ata::ReadNativeMaxAddressExtended());
                commands::ata::SetMaxAddressExtended set;
                set.currentTaskFile.sectorCount = kVolatileValueClear;
                put48(set, lba);
                result = device->sendCommand(set).getStatus();
            }
        } else {
            DRAVO_LOG(info) << "Using 28-bit commands";
            result = checkWidth(lba, kLba28Limit, 28);
            if (succeeded(result)) {
                // The same pairing as in the 48-bit branch, with the 28-bit read: no other command
                // may come between the two.
                device->sendCommand(commands::ata::ReadNativeMaxAddress());
                commands::ata::SetMaxAddress set;
                set.currentTaskFile.sectorCount = kVolatileValueClear;
                set.currentTaskFile.lbaLow = static_cast<std::uint8_t>(lba);
                set.currentTaskFile.lbaMid = static_cast<std::uint8_t>(lba >> 8);
                set.currentTaskFile.lbaHigh = static_cast<std::uint8_t>(lba >> 16);
                // The OR keeps the bits the command already has in its device register and adds
                // LBA bits 24 to 27: 0x0ABCDEF1 puts F1, DE, BC in the three LBA registers and A
                // here.
                set.currentTaskFile.device = static_cast<std::uint8_t>(set.currentTaskFile.device | ((lba >> 24) & 0x0F));
                // The narrowing loses nothing, since checkWidth has limited lba to 28 bits.
                set.lba = static_cast<std::uint32_t>(lba);
                result = device->sendCommand(set).getStatus();
            }
        }
    }
    reportStatus(result);
    return result;
}

// Sends no command; it returns the value stored by the last successful readNativeMaxLBA, or a
// failure if there was none.
core::Status MaxAddress_ATA::getProperties(core::AttributeCollection& properties)
{
    return nativeMaxProperties(properties);
}

}  // namespace dravo::features::max_address
