/*
 * Translates between the ATA task files and the byte layout of a SATA register FIS, one function
 * for each direction. Sender and receiver must agree on whether the command is extended, since
 * that flag decides if the second set of registers is written or read.
 */
#include "dravo/command_paths/common/ata/SataFis.h"

#include "dravo/commands/ata/Command.h"

namespace dravo::command_paths::support::ata {

namespace {

constexpr std::uint8_t REGISTER_H2D = 0x27;
constexpr std::uint8_t COMMAND_BIT = 0x80;

}  // namespace

void fillRegisterHostToDevice(std::uint8_t* fis, const commands::ata::Command& command)
{
    const commands::ata::TaskFile& current = command.currentTaskFile;
    fis[0] = REGISTER_H2D;
    // This bit makes the FIS a write of the command register; without it the drive would take it
    // as a device control update and not run the command.
    fis[1] = COMMAND_BIT;
    fis[2] = current.command;
    fis[3] = current.features;
    fis[4] = current.lbaLow;
    fis[5] = current.lbaMid;
    fis[6] = current.lbaHigh;
    fis[7] = current.device;
    fis[12] = current.sectorCount;
    if (command.extended) {
        const commands::ata::TaskFile& previous = command.previousTaskFile;
        fis[8] = previous.lbaLow;
        fis[9] = previous.lbaMid;
        fis[10] = previous.lbaHigh;
        fis[11] = previous.features;
        fis[13] = previous.sectorCount;
    }
}

protocol_results::ata::ProtocolResult readRegisterDeviceToHost(const std::uint8_t* fis, bool extended)
{
    protocol_results::ata::ProtocolResult result;
    commands::ata::TaskFile& current = result.currentTaskFile;
    current.features = fis[3];  // error
    current.sectorCount = fis[12];
    current.lbaLow = fis[4];
    current.lbaMid = fis[5];
    current.lbaHigh = fis[6];
    current.device = fis[7];
    current.command = fis[2];  // status
    if (extended) {
        commands::ata::TaskFile& previous = result.previousTaskFile;
        // The response has one status, error and device byte, so these repeat the current task
        // file's values; the count and LBA bytes are separate.
        previous.features = fis[3];
        previous.sectorCount = fis[13];
        previous.lbaLow = fis[8];
        previous.lbaMid = fis[9];
        previous.lbaHigh = fis[10];
        previous.device = fis[7];
        previous.command = fis[2];
    }
    return result;
}

}  // namespace dravo::command_paths::support::ata
