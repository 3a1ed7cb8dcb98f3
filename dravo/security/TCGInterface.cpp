#include "dravo/security/TCGInterface.h"

#include <algorithm>
#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "platform/win/kernel.h"

namespace dravo::security {

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint32_t kMinimumReceiveBuffer = 65536;

enum class Carrier { Nvme, Ata, Scsi, None };

// The inbox NVMe driver keeps Security Send and Receive to itself and offers them only as the
// SCSI security protocol commands of its disk, so a drive on that driver is addressed in SCSI.
Carrier carrierOf(const core::Device& device) {
    if (device.supportsCommandSet("NVME") && !device.getCommandPath(command_paths::names::NVME_MSFT))
        return Carrier::Nvme;
    if (device.supportsCommandSet("ATA")) return Carrier::Ata;
    if (device.supportsCommandSet("SCSI")) return Carrier::Scsi;
    return Carrier::None;
}

uint32_t bigEndian32(const uint8_t* bytes) {
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

void fillAtaTaskFile(commands::ata::Command& command, uint8_t protocol, uint16_t protocolSpecific, uint16_t blocks) {
    command.currentTaskFile.features = protocol;
    command.currentTaskFile.sectorCount = static_cast<uint8_t>(blocks);
    command.currentTaskFile.lbaLow = static_cast<uint8_t>(blocks >> 8);
    command.currentTaskFile.lbaMid = static_cast<uint8_t>(protocolSpecific);
    command.currentTaskFile.lbaHigh = static_cast<uint8_t>(protocolSpecific >> 8);
    command.transferBlocks = blocks;
}

void fillScsiCdb(commands::scsi::Command& command, uint8_t protocol, uint16_t protocolSpecific, uint32_t bytes) {
    *command.cdb.at(1) = protocol;
    *command.cdb.at(2) = static_cast<uint8_t>(protocolSpecific >> 8);
    *command.cdb.at(3) = static_cast<uint8_t>(protocolSpecific);
    *command.cdb.at(4) = 0;
    command.setSecurityProtocolLength(bytes);
}

uint32_t nvmeCdw10(uint8_t protocol, uint16_t protocolSpecific) {
    return (static_cast<uint32_t>(protocol) << 24) | (static_cast<uint32_t>(protocolSpecific) << 8);
}

// The request's copy for the context: the packet object and the payload it holds.
core::Payload copyOf(const ExtendedComPacket& packet) {
    if (packet.holdsCredential) return core::Payload();
    const uint32_t held = std::min(packet.info.PayloadLength, packet.PayloadRoom());
    return core::Payload(&packet, static_cast<uint32_t>(sizeof(ExtendedComPacket) + held));
}

}  // namespace

SecurityInterface::SecurityInterface(core::Device* device_, std::shared_ptr<TCGContext> context_,
                                     uint8_t padToFourBytes_, uint8_t sendDma_, uint8_t receiveDma_)
    : device(device_), context(std::move(context_)), padToFourBytes(padToFourBytes_), sendDma(sendDma_),
      receiveDma(receiveDma_) {}

SecurityInterface::~SecurityInterface() = default;

void SecurityInterface::CopyTransportFlags(const SecurityInterface& other) {
    padToFourBytes = other.padToFourBytes;
    receiveDma = other.receiveDma;
    sendDma = other.sendDma;
}

TCGInterface::~TCGInterface() = default;

std::string TCGInterface::LastErrorText() const {
    if (lastStatus.category == 1) return core::getOSErrorMessage(static_cast<uint32_t>(lastStatus.code));
    return lastStatus.message;
}

int TCGInterface::SecuritySend(const uint8_t* buffer, uint16_t comId, uint16_t blocks) {
    DRAVO_FUNCTION_TRACE();
    const uint32_t bytes = static_cast<uint32_t>(blocks) * kBlock;
    core::CommandResult result;
    switch (carrierOf(*device)) {
        case Carrier::Nvme: {
            commands::nvme::SecuritySend command;
            command.submissionEntry.cdw10 = nvmeCdw10(kTcgProtocol, comId);
            command.submissionEntry.cdw11 = bytes;
            command.transferBytes = bytes;
            result = device->sendCommand(command, core::Payload(buffer, bytes));
            break;
        }
        case Carrier::Ata: {
            // TRUSTED SEND counts 512-byte units whatever the drive's sector size, so the data is
            // always blocks x 512 bytes.
            std::unique_ptr<commands::ata::Command> command;
            if (sendDma != 0) command = std::make_unique<commands::ata::TrustedSendDMA>();
            else command = std::make_unique<commands::ata::TrustedSend>();
            fillAtaTaskFile(*command, kTcgProtocol, comId, blocks);
            result = device->sendCommand(*command, core::Payload(buffer, bytes));
            break;
        }
        case Carrier::Scsi: {
            commands::scsi::SecurityProtocolOut command;
            fillScsiCdb(command, kTcgProtocol, comId, bytes);
            result = device->sendCommand(command, core::Payload(buffer, bytes));
            break;
        }
        case Carrier::None: result.setStatus(core::statuses::commandSetNotSupported()); break;
    }
    lastStatus = result.getStatus();
    return lastStatus.code;
}

int TCGInterface::SecurityReceive(uint8_t* buffer, uint8_t protocol, uint16_t protocolSpecific, uint16_t blocks,
                                  uint32_t* bytesReturned) {
    DRAVO_FUNCTION_TRACE();
    const uint32_t bytes = static_cast<uint32_t>(blocks) * kBlock;
    core::CommandResult result;
    switch (carrierOf(*device)) {
        case Carrier::Nvme: {
            commands::nvme::SecurityReceive command;
            command.submissionEntry.cdw10 = nvmeCdw10(protocol, protocolSpecific);
            command.submissionEntry.cdw11 = bytes;
            command.transferBytes = bytes;
            result = device->sendCommand(command);
            break;
        }
        case Carrier::Ata: {
            std::unique_ptr<commands::ata::Command> command;
            if (receiveDma != 0) command = std::make_unique<commands::ata::TrustedReceiveDMA>();
            else command = std::make_unique<commands::ata::TrustedReceive>();
            fillAtaTaskFile(*command, protocol, protocolSpecific, blocks);
            if (blocks == 0) {
                command->dataIn = false;
                command->dataNone = true;
            }
            result = device->sendCommand(*command);
            break;
        }
        case Carrier::Scsi: {
            commands::scsi::SecurityProtocolIn command;
            fillScsiCdb(command, protocol, protocolSpecific, bytes);
            result = device->sendCommand(command);
            break;
        }
        case Carrier::None: result.setStatus(core::statuses::commandSetNotSupported()); break;
    }
    const core::Payload& data = result.getOutputPayload();
    const uint32_t copied = std::min(bytes, data.size());
    if (copied != 0 && data.data() != nullptr) std::memcpy(buffer, data.data(), copied);
    if (bytesReturned != nullptr) *bytesReturned = copied;
    lastStatus = result.getStatus();
    return lastStatus.code;
}

bool TCGInterface::TrustedSendSession(Session& session) {
    DRAVO_FUNCTION_TRACE();
    ExtendedComPacket& request = *session.packet;
    if (request.appendRefused) {
        DRAVO_LOG(error) << "The request did not fit its packet and was not sent";
        return false;
    }
    if (padToFourBytes != 0) PadToFourBytes(&request);
    const uint64_t total = static_cast<uint64_t>(request.comPacketHeader.length.get()) + kComPacketHeaderBytes;
    const uint64_t blocks = (total + kBlock - 1) / kBlock;
    if (blocks > 0xFFFF) {
        DRAVO_LOG(error) << "The request of " << total << " bytes is too long for one IF-SEND";
        return false;
    }
    core::Payload buffer(static_cast<uint32_t>(blocks * kBlock));
    context->lastRequest = copyOf(request);
    context->sentRequest = copyOf(request);
    DRAVO_LOG(info) << "IFSEND\n" << request.ToString();
    request.WriteTo(buffer.data(), static_cast<uint32_t>(total));
    const int32_t comId = SessionComId(*context);
    const int r = SecuritySend(buffer.data(), static_cast<uint16_t>(comId), static_cast<uint16_t>(blocks));
    if (r != 0) {
        DRAVO_LOG(error) << "OS error executing IFSEND command, OSError = " << LastErrorText();
        return false;
    }
    DRAVO_LOG(info) << "IFSEND completed successfully";
    return true;
}

bool TCGInterface::TrustedReceiveSession(Session&, uint8_t* buffer, uint32_t bufferSize, uint32_t& received) {
    DRAVO_FUNCTION_TRACE();
    const uint16_t comId = static_cast<uint16_t>(SessionComId(*context));
    received = 0;
    uint32_t outstanding = 0;
    uint32_t length = 0;
    int r = 0;
    for (uint32_t polls = 1;; ++polls) {
        uint32_t got = 0;
        r = SecurityReceive(buffer, kTcgProtocol, comId, 1, &got);
        received = std::max(received, got);
        outstanding = bigEndian32(buffer + 8);
        length = bigEndian32(buffer + 16);
        if (outstanding != 1 || length != 0 || r != 0) break;
        // A drive that never finishes its answer must not hold the caller for ever.
        if (polls >= kMaxNotReadyPolls) {
            DRAVO_LOG(error) << "IFRECV response not ready after " << kMaxNotReadyPolls << " polls";
            return false;
        }
        Sleep(1);
    }
    if (length == 0 && outstanding == 0) {
        DRAVO_LOG_FORMAT(error, "Empty packet detected. Length: %1%. OutstandingData: %2%", length, outstanding);
        return false;
    }
    if (r != 0) {
        DRAVO_LOG(error) << "OS error executing IFRECV command, OSError = " << LastErrorText();
        return false;
    }
    if (outstanding == 0) {
        DRAVO_LOG(info) << "IFRECV completed successfully";
        return true;
    }
    const uint32_t offset = length != 0 ? kBlock : 0;
    const uint64_t blocks = (static_cast<uint64_t>(outstanding) + kBlock - 1) / kBlock;
    if (blocks > 0xFFFF || offset + blocks * kBlock > bufferSize) {
        DRAVO_LOG(error) << "IFRECV remaining data of " << outstanding << " bytes does not fit the receive buffer of "
                         << bufferSize << " bytes";
        return false;
    }
    uint32_t got = 0;
    const int r2 = SecurityReceive(buffer + offset, kTcgProtocol, comId, static_cast<uint16_t>(blocks), &got);
    received = std::max(received, offset + got);
    if (r2 != 0) {
        DRAVO_LOG(error) << "OS error executing IFRECV command to read remaining data, OSError = " << LastErrorText();
        return false;
    }
    DRAVO_LOG(info) << "IFRECV completed successfully";
    return true;
}

bool TCGInterface::TrustedCommand(Session& session) {
    DRAVO_FUNCTION_TRACE();
    if (!TrustedSendSession(session)) return false;
    ExtendedComPacket& request = *session.packet;
    const uint32_t size = std::max(context->properties.GetMaxComPacketSize(), kMinimumReceiveBuffer);
    // Zero-filled, never pre-filled with the request: bytes the drive did not send must not
    // parse as the request's own status list.
    core::Payload buffer(size);
    if (buffer.data() == nullptr) return false;
    uint32_t received = 0;
    const bool r = TrustedReceiveSession(session, buffer.data(), size, received);
    request.ReadFrom(buffer.data(), received, size);
    context->lastResponse = copyOf(request);
    if (r) {
        DRAVO_LOG(info) << "IFRECV\n" << request.ToString();
        return true;
    }
    DRAVO_LOG(error) << "TrustedReceiveSession Failed";
    return false;
}

}  // namespace dravo::security
