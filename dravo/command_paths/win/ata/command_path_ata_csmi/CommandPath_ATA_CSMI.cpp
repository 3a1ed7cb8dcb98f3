/*
 * Carries ATA commands through a RAID driver's miniport IOCTL as CSMI STP pass-through requests.
 * sendCommand works on a clone of the command, adjusts it where it moves no data, and hands it to
 * buildStpRequest, which does the checking and filling but no I/O. The driver answers in the same
 * buffer, so the data and the status FIS are read from where the request was built. A failure can
 * come from the IOCTL, from the driver's return code or from the drive's registers, and they are
 * checked in that order.
 */
#include "dravo/command_paths/win/ata/command_path_ata_csmi/CommandPath_ATA_CSMI.h"

#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/command_paths/common/ata/SataFis.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "platform/win/csmi.h"
#include "platform/win/kernel.h"

namespace dravo::command_paths::ata::csmi {

namespace {

// Used both to check the attribute and as the length of the copy into the request, so the copy
// cannot read past the attribute.
constexpr std::uint32_t SAS_ADDRESS_SIZE = 8;
// The PIO and DMA opcodes of ATA DOWNLOAD MICROCODE; isDownloadMicrocode looks for both, so that
// the length rule holds for either protocol.
constexpr std::uint8_t DOWNLOAD_MICROCODE = 0x92;
constexpr std::uint8_t DOWNLOAD_MICROCODE_DMA = 0x93;

// Combines one direction with one protocol. A DMA read gives READ | DMA; a command with neither
// data flag gives UNSPECIFIED | PIO unless dma is set. dataOut wins over dataIn.
ULONG stpFlags(const commands::ata::Command& command)
{
    ULONG flags = command.dataOut ? CSMI_SAS_STP_WRITE : command.dataIn ? CSMI_SAS_STP_READ : CSMI_SAS_STP_UNSPECIFIED;
    return flags | (command.dma ? CSMI_SAS_STP_DMA : CSMI_SAS_STP_PIO);
}

bool isDownloadMicrocode(const commands::ata::Command& command)
{
    const std::uint8_t code = command.currentTaskFile.command;
    return code == DOWNLOAD_MICROCODE || code == DOWNLOAD_MICROCODE_DMA;
}

// The reason goes to the log alone; the caller gets the same invalid-arguments status whatever the
// text says.
core::Status refused(const std::string& why)
{
    DRAVO_LOG(error) << why;
    return core::statuses::invalidArguments();
}

}  // namespace

const std::string CommandPath::NAME = names::ATA_CSMI;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection) : common::CommandPath(std::move(connection), NAME)
{
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    auto copy = std::make_unique<CommandPath>(connection);
    copy->copyFrom(*this);
    return copy;
}

// Every check comes before the buffer is allocated, so a refusal leaves the buffer empty and
// transferLength at 0. Callers must look at status before they treat the buffer as a CSMI
// structure.
StpRequest buildStpRequest(const commands::ata::Command& command, const core::Payload& input,
                           const core::AttributeCollection& deviceAttributes, std::uint64_t timeoutNanoseconds)
{
    StpRequest request;
    // With 512-byte sectors, 8388607 blocks make 4294966784 bytes and still fit beside the
    // 168-byte structure, while 8388608 blocks make 2^32 bytes and are refused.
    const auto transfer = support::transferBytes(command.transferBlocks, support::sectorSize(deviceAttributes));
    // The whole request travels in one buffer whose size the header states in 32 bits.
    if (!transfer || *transfer > 0xFFFFFFFFu - sizeof(CSMI_SAS_STP_PASSTHRU_BUFFER)) {
        request.status = refused("The transfer of " + std::to_string(command.transferBlocks) +
                                 " blocks does not fit one CSMI request.");
        return request;
    }
    const std::uint32_t addressSize = deviceAttributes.getSize(core::attributes::SASAddress());
    const std::uint8_t* address = deviceAttributes.getBytePointer(core::attributes::SASAddress());
    if (address == nullptr || addressSize != SAS_ADDRESS_SIZE) {
        DRAVO_LOG(error) << "SAS address is too small. Expected " << SAS_ADDRESS_SIZE << ". Got " << addressSize << ".";
        request.status = core::Status(23, "Invalid SAS address found when attempting to send CSMI command.");
        return request;
    }
    const std::uint32_t length = *transfer;
    if (command.dataOut && input.size() < length) {
        // Zeros in place of the missing bytes would reach the drive as data it was never given.
        request.status = refused("The payload of " + std::to_string(input.size()) + " bytes is shorter than the " +
                                 std::to_string(length) + " bytes the command writes.");
        return request;
    }
    // A shorter payload has already been refused above, so what this catches is a longer one. For
    // a one-block command with 512-byte sectors and a 1024-byte payload, a firmware download is
    // refused, while another write goes out with the first 512 bytes.
    if (command.dataOut && isDownloadMicrocode(command) && input.size() != length) {
        // A firmware chunk that is cut to the transfer length would leave the drive with part
        // of an image.
        request.status = refused("The firmware payload of " + std::to_string(input.size()) +
                                 " bytes does not match the " + std::to_string(length) + " bytes of the command.");
        return request;
    }

    request.transferLength = length;
    request.buffer = core::Payload(static_cast<std::uint32_t>(sizeof(CSMI_SAS_STP_PASSTHRU_BUFFER) + length));
    auto* stp = reinterpret_cast<CSMI_SAS_STP_PASSTHRU_BUFFER*>(request.buffer.data());
    stp->IoctlHeader.HeaderLength = sizeof(SRB_IO_CONTROL);
    std::memcpy(stp->IoctlHeader.Signature, CSMI_SAS_SIGNATURE, sizeof stp->IoctlHeader.Signature);
    stp->IoctlHeader.Timeout = static_cast<ULONG>(core::timeoutToSeconds(timeoutNanoseconds));
    stp->IoctlHeader.ControlCode = CC_CSMI_SAS_STP_PASSTHRU;
    // Counts what follows the SRB header, not the whole buffer. For a 512-byte transfer the buffer
    // is 680 bytes and the header 28, so this is 652.
    stp->IoctlHeader.Length = request.buffer.size() - sizeof(SRB_IO_CONTROL);
    // Tells the driver to find the drive by the port identifier set next instead of by a PHY
    // number.
    stp->Parameters.bPhyIdentifier = CSMI_SAS_USE_PORT_IDENTIFIER;
    stp->Parameters.bPortIdentifier = deviceAttributes.getUInt8(core::attributes::PortIdentifier());
    stp->Parameters.bConnectionRate = 0;
    std::memcpy(stp->Parameters.bDestinationSASAddress, address, SAS_ADDRESS_SIZE);
    support::ata::fillRegisterHostToDevice(stp->Parameters.bCommandFIS, command);
    stp->Parameters.uFlags = stpFlags(command);
    stp->Parameters.uDataLength = length;
    if (command.dataOut && length > 0) {
        if (input.size() > length) {
            DRAVO_LOG(debug) << "Not all input payload data was used. Input size = " << input.size()
                             << " and Transfer size = " << length;
        }
        std::memcpy(stp->bDataBuffer, input.data(), length);
    }
    return request;
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection& deviceAttributes)
{
    core::CommandResult result;
    DRAVO_LOG(debug) << "Sending command: " << command.toString();
    const auto* ata = dynamic_cast<const commands::ata::Command*>(&command);
    if (command.getCommandSet() != core::commandset::ATA || ata == nullptr) {
        DRAVO_LOG(error) << "A non-ATA command was sent.";
        result.setStatus(core::Status(21, "Unsupported command. Only ATA commands are supported by this CommandPath."));
        return result;
    }
    // The caller's command is const and must stay as it was, so the adjustment below is made on a
    // clone.
    std::unique_ptr<core::Command> copy = ata->clone();
    auto& working = static_cast<commands::ata::Command&>(*copy);
    // Behind these drivers a command without data goes out as a one-block read, as on the
    // inbox path; a caller that knows the driver takes it asks otherwise.
    if (working.dataNone && !working.ignoreDriverLimitations) {
        working.dataIn = true;
        working.dataNone = false;
        working.transferBlocks = 1;
    }
    // Must follow the adjustment, because the flags, the FIS and the length are all taken from the
    // working copy.
    StpRequest request = buildStpRequest(working, payload, deviceAttributes, timeout);
    if (request.status != core::statuses::success()) {
        result.setStatus(request.status);
        return result;
    }
    // Records the command as it was sent: a no-data command shows up in the result as a one-block
    // read.
    result.setCommand(working);
    result.inputPayload = payload;

    // Points into request.buffer, which also receives the answer, so the request has to stay alive
    // and unmoved until the status FIS has been read.
    auto* stp = reinterpret_cast<CSMI_SAS_STP_PASSTHRU_BUFFER*>(request.buffer.data());
    result.startTime = support::now();
    SetLastError(0);
    DWORD returned = 0;
    if (!DeviceIoControl(support::handleOf(connection.get()), IOCTL_SCSI_MINIPORT, request.buffer.data(),
                         request.buffer.size(), request.buffer.data(), request.buffer.size(), &returned, nullptr)) {
        result.setStatus(support::ioctlFailed(GetLastError()));
        result.outputPayload = core::Payload();
        return result;
    }
    // A successful DeviceIoControl says that the driver took the request, not that it carried it
    // out. The driver's own verdict is in the header it wrote back, and has to be checked before
    // the data or the FIS is used.
    const ULONG returnCode = stp->IoctlHeader.ReturnCode;
    if (returnCode != 0) {
        DRAVO_LOG(error) << "CSMI failure reported: " << returnCode;
        result.setStatus(core::Status(2, static_cast<std::int32_t>(returnCode), "CSMI failure reported."));
        result.outputPayload = core::Payload();
        return result;
    }
    support::stampEnd(result);
    // The payload has the full requested length and is set before the registers are judged, so a
    // read that ends in a drive error still carries its buffer. An adjusted no-data command
    // returns one block here.
    if (working.dataIn && request.transferLength > 0) {
        result.outputPayload = core::Payload(stp->bDataBuffer, request.transferLength);
    }
    const protocol_results::ata::ProtocolResult protocolResult = support::ata::readRegisterDeviceToHost(stp->Status.bStatusFIS, working.extended);
    result.setProtocolResult(protocolResult);
    DRAVO_LOG(debug) << protocolResult.toString();
    // An aborted command or a drive fault must not read as success: the firmware update, for
    // one, judges each chunk by this status.
    result.setStatus(protocolResult.checkErrorResult());
    return result;
}

}  // namespace dravo::command_paths::ata::csmi
