/*
 * Turns an NVMe command into one flat pass-through block for the LSI adapter library and reads the
 * block that comes back into a command result. sendCommand sizes and checks the transfer, fills
 * the block at the header's offsets, sends it, and then judges in order the library's return code,
 * the status word of the completion entry and, for reads, the returned length. A generic-IOCTL
 * Reset takes a separate branch that asks the library for a controller reset, and other commands
 * are refused. test runs an Identify through the same sendCommand.
 */
#include "dravo/command_paths/common/nvme/command_path_nvme_lsi/CommandPath_NVME_LSI.h"
#include "dravo/core/StatusCategories.h"

#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/command_paths/common/lsi/LsiPathSupport.h"
#include "dravo/command_paths/common/nvme/NvmeTransferLength.h"
#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"

namespace dravo::command_paths::nvme::lsi {

namespace {

namespace adapter = connections::common::lsi;
namespace lsi = support::lsi;

// Takes the name from the command type itself, so the comparison in sendCommand follows a change
// of that name. The static is built on the first call, which spares constructing a Reset for each
// comparison.
const std::string& resetName()
{
    static const std::string name = commands::generic_ioctl::Reset().getName();
    return name;
}

const std::string& firmwareDownloadName()
{
    static const std::string name = commands::nvme::FirmwareImageDownload().getName();
    return name;
}

// The first flag found set wins, so the order matters: a command with both dataOut and dataIn
// counts as 1. The value goes into the direction byte and, masked to two bits, into the flags
// word, so a new code must stay within 0 to 3.
std::uint8_t directionOf(const commands::nvme::Command& command)
{
    if (command.dataOut) return 1;
    if (command.dataIn) return 2;
    if (command.dataNone) return 0;
    if (command.dataBidirectional) return 3;
    return 0;
}

core::Status libraryFailure(std::int32_t code)
{
    core::Status status(core::categories::LSI_RETURN_CODE, code, "LSI failure reported");
    DRAVO_LOG(error) << status.toString();
    return status;
}

}  // namespace

const std::string CommandPath::NAME = names::NVME_LSI;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection) : core::CommandPath(std::move(connection), NAME)
{
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    auto copy = std::make_unique<CommandPath>(connection);
    copy->copyFrom(*this);
    return copy;
}

void CommandPath::copyFrom(const CommandPath& other)
{
    core::CommandPath::copyFrom(other);
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection& deviceAttributes)
{
    core::CommandResult result;
    DRAVO_LOG(debug) << "Sending command: " << command.toString();
    const auto* nvme = dynamic_cast<const commands::nvme::Command*>(&command);
    if (command.getCommandSet() == core::commandset::NVME && nvme != nullptr) {
        result.setCommand(command);
        result.inputPayload = payload;
        const auto length = support::nvmeTransferLength(*nvme, deviceAttributes);
        // The buffer size below is a 32-bit sum, so the 228 bytes in front of the data must not
        // make it wrap. The largest transfer is 0xFFFFFFFF - 228 = 4294967067 bytes; an empty
        // length is refused the same way.
        if (!length || *length > 0xFFFFFFFFu - block::DATA) {
            DRAVO_LOG(error) << "The NVMe command's transfer does not fit one library request.";
            result.setStatus(core::statuses::invalidArguments());
            return result;
        }
        const std::uint32_t dataLength = *length;
        const bool sendsData = nvme->dataOut || nvme->dataBidirectional;
        // The drive would take zeros for the missing bytes; in a firmware image that is a
        // corrupt image, elsewhere a command the caller never meant.
        if (sendsData && payload.size() < dataLength) {
            DRAVO_LOG(error) << "The payload holds " << payload.size() << " bytes for a transfer of " << dataLength
                             << " bytes; nothing was sent.";
            result.setStatus(core::statuses::invalidArguments());
            return result;
        }
        // The copy further down takes the first dataLength bytes, so the surplus of a longer
        // payload is dropped. Other writes may carry such a surplus; a firmware chunk has to pass
        // this extra check first.
        if (nvme->dataOut && command.getName() == firmwareDownloadName() &&
            !support::firmwareChunkFits(payload, dataLength)) {
            result.setStatus(core::statuses::invalidArguments());
            return result;
        }

        core::Payload buffer(block::DATA + dataLength);
        const std::uint8_t direction = directionOf(*nvme);
        lsi::put16(buffer, block::DEVICE, static_cast<std::uint16_t>(lsi::deviceIdOf(deviceAttributes) & 0xFFu));
        buffer.data()[block::DIRECTION] = direction;
        lsi::put16(buffer, block::TIMEOUT, static_cast<std::uint16_t>(core::timeoutToSeconds(timeout)));
        lsi::put16(buffer, block::SUBMISSION_LENGTH, sizeof nvme->submissionEntry);
        // The entry has the 128 bytes from offset 10 up to FLAGS at 138; a larger one would run
        // into the fields behind it.
        std::memcpy(buffer.data() + block::SUBMISSION, &nvme->submissionEntry, sizeof nvme->submissionEntry);
        // An admin read gives 2 | 0x20 | 0x10 = 0x32, and the same read without the admin flag
        // gives 0x22.
        std::uint16_t flags = static_cast<std::uint16_t>(direction & 0x3u) | block::FLAG_ALWAYS;
        if (nvme->admin) flags |= block::FLAG_ADMIN;
        lsi::put16(buffer, block::FLAGS, flags);
        lsi::put16(buffer, block::COMPLETION_LENGTH, 16);
        lsi::put32(buffer, block::DATA_LENGTH, dataLength);
        if (sendsData && dataLength > 0) {
            std::memcpy(buffer.data() + block::DATA, payload.data(), dataLength);
        }

        result.startTime = support::now();
        DRAVO_LOG(debug) << "About to send SL_PASSTHRU_CMD_TYPE/SL_NVME_ENCAP_PASSTHRU";
        const std::int32_t code =
            lsi::sendPassThrough(lsi::entryPointOf(connection.get()), adapter::SL_NVME_ENCAP_PASSTHRU,
                                 deviceAttributes, buffer);
        // Stamped before the code is looked at, so a failed send has its end time too.
        support::stampEnd(result);
        // After a library failure the completion area is not read, so the result carries the
        // library's code and no protocol result.
        if (code != 0) {
            result.setStatus(libraryFailure(code));
            return result;
        }

        protocol_results::nvme::ProtocolResult protocolResult;
        protocolResult.completion = core::Payload(buffer.data() + block::COMPLETION, 16);
        result.setProtocolResult(protocolResult);
        DRAVO_LOG(debug) << protocolResult.toString();

        core::Status status;
        std::uint16_t statusWord = 0;
        // The last two bytes of the 16-byte completion entry hold the status field, here at offset
        // 142 + 14 = 156.
        std::memcpy(&statusWord, buffer.data() + block::COMPLETION + 14, sizeof statusWord);
        // The mask keeps the status code and its type, bits 1 to 11, and drops the phase tag in
        // bit 0 and the retry and more bits at the top. A word of 0x0001 is therefore a success,
        // while 0x8005 leaves 0x0004 and is a problem.
        if ((statusWord & 0x0FFEu) != 0) {
            status = core::statuses::nvmeCommandProblem();
        } else if (nvme->dataIn || nvme->dataBidirectional) {
            // The field that carried the requested length out is read again as the count that came
            // back. If 4096 bytes were asked for and 512 returned, the status becomes shortIoData
            // and no output payload is set.
            const std::uint32_t returned = lsi::read32(buffer, block::DATA_LENGTH);
            if (returned < dataLength) {
                DRAVO_LOG_FORMAT(error, "Not enough output data was given... expected %1%... got %2%", dataLength,
                                 returned);
                status = core::statuses::shortIoData();
            } else {
                result.outputPayload = core::Payload(buffer.data() + block::DATA, dataLength);
            }
        }
        if (status == core::statuses::success()) {
            DRAVO_LOG(debug) << "Command completed successfully.";
        }
        result.setStatus(status);
        return result;
    }

    if (command.getCommandSet() == core::commandset::GENERIC_IOCTL && command.getName() == resetName()) {
        DRAVO_LOG(info) << "Detected an attempt to issue an NVMe Controller reset";
        // The request names a controller and no device, and the payload plays no part in it.
        adapter::AdapterRequest request;
        request.commandType = adapter::SL_CTRL_CMD_TYPE;
        request.command = adapter::SL_RESET_CONTROLLER;
        request.controllerId = lsi::controllerIdOf(deviceAttributes);
        result.startTime = support::now();
        DRAVO_LOG(debug) << "About to send SL_CTRL_CMD_TYPE/SL_RESET_CONTROLLER";
        const std::int32_t code = adapter::send(lsi::entryPointOf(connection.get()), request);
        support::stampEnd(result);
        if (code != 0) {
            result.setStatus(libraryFailure(code));
        }
        return result;
    }

    DRAVO_LOG(error) << "Unsupported command was sent down the NVMe/LSI ommand path";
    result.setStatus(core::statuses::onlyNVMeCommandsSupported());
    return result;
}

bool CommandPath::test(const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    // Identify belongs to the admin command set, and its data structure is 4096 bytes long. CNS 1
    // selects the controller's data, so no namespace has to be known.
    commands::nvme::Identify identify;
    identify.admin = true;
    identify.transferBytes = 4096;
    identify.setCNS(1);
    const core::CommandResult result = sendCommand(identify, core::Payload(), deviceAttributes);
    const bool passed = result.getStatus() == core::statuses::success();
    DRAVO_LOG(debug) << "Test result: " << (passed ? "True" : "False");
    return passed;
}

}  // namespace dravo::command_paths::nvme::lsi
