// ATA commands wrapped in the ATA PASS-THROUGH CDBs of SCSI/ATA translation, the way an ATA
// drive behind a SCSI transport is reached.

#include "dravo/commands/ata/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/Logging.h"

namespace dravo::commands::scsi {

namespace {

// PROTOCOL field (byte 1, bits 4:1).
constexpr uint8_t protocolNonData = 3 << 1;
constexpr uint8_t protocolPioDataIn = 4 << 1;
constexpr uint8_t protocolPioDataOut = 5 << 1;
constexpr uint8_t protocolDma = 6 << 1;
constexpr uint8_t protocolDeviceDiagnostic = 8 << 1;
constexpr uint8_t extendBit = 0x01;

// Byte 2: T_DIR (bit 3), BYTE_BLOCK (bit 2), T_LENGTH (bits 1:0, 2 = the sector count field).
constexpr uint8_t transferToDrive = 0x06;
constexpr uint8_t transferFromDrive = 0x0E;
// CK_COND makes the translation layer return the ATA registers as sense data even on success.
constexpr uint8_t checkCondition = 0x20;

uint8_t protocolOf(const ata::Command& command) {
    if (command.dma) {
        return protocolDma;
    }
    if (command.dataIn) {
        return protocolPioDataIn;
    }
    if (command.dataOut) {
        return protocolPioDataOut;
    }
    if (command.deviceDiagnostic) {
        return protocolDeviceDiagnostic;
    }
    return protocolNonData;
}

uint8_t transferFlagsOf(const ata::Command& command) {
    if (command.dataOut) {
        return transferToDrive | checkCondition;
    }
    if (command.dataNone) {
        return checkCondition;
    }
    return transferFromDrive | checkCondition;
}

}  // namespace

std::unique_ptr<Command> Command::createFromATA(const ata::Command& command) {
    DRAVO_FUNCTION_TRACE();
    const ata::TaskFile& current = command.currentTaskFile;
    const ata::TaskFile& previous = command.previousTaskFile;
    const uint32_t blocks = command.transferBlocks;
    const bool movesData = command.dataIn || command.dataOut;
    core::Payload cdb;

    if (command.extended) {
        cdb = core::Payload(16);
        uint8_t* bytes = cdb.data();
        bytes[0] = 0x85;
        bytes[1] = extendBit;
        bytes[3] = previous.features;
        bytes[4] = current.features;
        bytes[5] = previous.sectorCount;
        bytes[6] = current.sectorCount;
        bytes[7] = previous.lbaLow;
        bytes[8] = current.lbaLow;
        bytes[9] = previous.lbaMid;
        bytes[10] = current.lbaMid;
        // LBA 47:40 belongs to every 48-bit command; leaving it out of a data transfer sends it
        // to the wrong block from 2^40 up.
        bytes[11] = previous.lbaHigh;
        bytes[12] = current.lbaHigh;
        bytes[13] = current.device;
        bytes[14] = current.command;
        bytes[15] = current.reserved;
        if (movesData && current.sectorCount == 0 && previous.sectorCount == 0) {
            // A count of 0 in the 16-bit field means 65536 sectors to the drive; anything
            // larger cannot be asked for, and cutting it would move the wrong amount of data.
            if (blocks > 0x10000) {
                DRAVO_LOG(error) << "The ATA-SCSI command wants to transfer " << blocks
                                 << " blocks, more than the 16-bit sector count can carry";
                return nullptr;
            }
            bytes[5] = static_cast<uint8_t>(blocks >> 8);
            bytes[6] = static_cast<uint8_t>(blocks);
        }
    } else {
        cdb = core::Payload(12);
        uint8_t* bytes = cdb.data();
        bytes[0] = 0xA1;
        bytes[3] = current.features;
        bytes[4] = current.sectorCount;
        bytes[5] = current.lbaLow;
        bytes[6] = current.lbaMid;
        bytes[7] = current.lbaHigh;
        bytes[8] = current.device;
        bytes[9] = current.command;
        bytes[11] = current.reserved;
        if (movesData && current.sectorCount == 0) {
            // As above for the 8-bit field: 0 means 256 sectors.
            if (blocks > 0x100) {
                DRAVO_LOG(error) << "The ATA-SCSI command wants to transfer " << blocks
                                 << " blocks, more than the 8-bit sector count can carry";
                return nullptr;
            }
            bytes[4] = static_cast<uint8_t>(blocks);
        }
    }
    cdb.data()[1] |= protocolOf(command);
    cdb.data()[2] |= transferFlagsOf(command);

    std::unique_ptr<Command> wrapped;
    if (command.dataIn) {
        wrapped = std::make_unique<ReadCommand>(command.getName());
        wrapped->transferBlocks = blocks;
    } else if (!command.dataOut) {
        wrapped = std::make_unique<NonDataCommand>(command.getName());
    } else {
        wrapped = std::make_unique<WriteCommand>(command.getName());
        wrapped->transferBlocks = blocks;
    }
    wrapped->cdb = cdb;
    return wrapped;
}

}  // namespace dravo::commands::scsi
