/*
 * Sends SMART-set commands as disk driver control requests and returns the data that follows the
 * reply header. A call validates the command, adjusts a private copy, sizes the reply buffer,
 * issues the request and then checks two separate layers for errors: the control call itself and
 * the driver's error byte inside the reply. The probe in test takes the same route with an
 * IDENTIFY DEVICE command. No ATA registers are decoded here, so the result carries a status and
 * data but no protocol result.
 */
#include "dravo/command_paths/win/ata/command_path_smart_msft/CommandPath_SMART_MSFT.h"
#include "dravo/core/StatusCategories.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/device/CommandSet.h"
#include "platform/win/kernel.h"
#include "platform/win/storage.h"

namespace dravo::command_paths::smart::msft {

namespace {

// These two values of the features register select the control code for commands that return no
// data; sendCommand compares against them.
constexpr std::uint8_t SMART_ENABLE_OPERATIONS = 0xD8;
constexpr std::uint8_t SMART_DISABLE_OPERATIONS = 0xD9;

}  // namespace

const std::string CommandPath::NAME = names::SMART_MSFT;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection)
    : ata::common::CommandPath(std::move(connection), NAME)
{
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    auto copy = std::make_unique<CommandPath>(connection);
    copy->core::CommandPath::copyFrom(*this);
    return copy;
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection& deviceAttributes)
{
    core::CommandResult result;
    core::Status status;
    DRAVO_LOG(debug) << "Sending command: " << command.toString();
    const auto* ata = dynamic_cast<const commands::ata::Command*>(&command);
    // Commands of the plain ATA set are refused even though they share the same C++ type, so
    // callers must build theirs for the SMART set.
    if (command.getCommandSet() != core::commandset::SMART || ata == nullptr) {
        DRAVO_LOG(error) << "A non-SMART command was sent.";
        result.setStatus(
            core::Status(19, "Unsupported command. Only SMART commands are supported by this CommandPath."));
        return result;
    }
    const std::uint32_t sector = support::sectorSize(deviceAttributes);
    // The caller's command is const, and the transfer fields may be changed below, so the work is
    // done on a clone.
    std::unique_ptr<core::Command> copy = ata->clone();
    auto& working = static_cast<commands::ata::Command&>(*copy);
    result.setCommand(working);
    result.inputPayload = payload;

    std::uint32_t blocks = working.transferBlocks;
    // A command without data is handled as a one-block read, which gives the reply room for a
    // sector: with 512-byte sectors, dataBytes becomes 512. Only the transfer description changes;
    // the task file registers stay as the caller set them. On success the caller therefore
    // receives that block as output.
    if (working.dataNone) {
        working.dataIn = true;
        working.dataNone = false;
        working.transferBlocks = 1;
        blocks = 1;
    }
    auto dataBytes = support::transferBytes(blocks, sector);
    // The head is subtracted from the limit instead of being added to the size, so the test cannot
    // overflow. The largest transfer accepted makes the answer exactly 0xFFFFFFFF bytes, and the
    // narrowing cast below loses nothing.
    if (!dataBytes || *dataBytes > 0xFFFFFFFFu - SENDCMDOUTPARAMS_HEAD) {
        DRAVO_LOG(error) << "The transfer of " << blocks << " blocks does not fit 32 bits.";
        result.setStatus(core::statuses::invalidArguments());
        return result;
    }
    core::Payload answer(static_cast<std::uint32_t>(SENDCMDOUTPARAMS_HEAD + *dataBytes));
    // The request is the head of the structure (no data follows it); built in a whole one, so
    // that no field is written through a pointer to fewer bytes than the structure has.
    SENDCMDINPARAMS in{};
    // The size given to the driver covers the data alone, while the answer buffer is larger by the
    // head.
    in.cBufferSize = *dataBytes;
    // The registers are copied as raw bytes, so currentTaskFile must keep the field order of the
    // driver's register structure and be at least as large.
    std::memcpy(&in.irDriveRegs, &working.currentTaskFile, sizeof in.irDriveRegs);
    in.bDriveNumber = 0;

    result.startTime = support::now();
    SetLastError(0);
    const std::uint8_t features = working.currentTaskFile.features;
    // The features register alone decides: 0xD8 and 0xD9 go out as SMART_SEND_DRIVE_COMMAND, any
    // other value, such as 0xD0, as SMART_RCV_DRIVE_DATA.
    const DWORD code = features == SMART_ENABLE_OPERATIONS || features == SMART_DISABLE_OPERATIONS
                           ? SMART_SEND_DRIVE_COMMAND
                           : SMART_RCV_DRIVE_DATA;
    DWORD returned = 0;
    // A failure here means the request itself was rejected, so the answer is not examined and the
    // output stays empty.
    if (!DeviceIoControl(support::handleOf(connection.get()), code, &in, SENDCMDINPARAMS_HEAD, answer.data(),
                         answer.size(), &returned, nullptr)) {
        result.setStatus(support::ioctlFailed(GetLastError()));
        result.outputPayload = core::Payload();
        return result;
    }
    support::stampEnd(result);
    // Read in place: a transfer of no data leaves the answer shorter than the structure.
    const std::uint8_t driverError =
        answer.data()[offsetof(SENDCMDOUTPARAMS, DriverStatus) + offsetof(DRIVERSTATUS, bDriverError)];
    // The control call can succeed while the driver still reports a failure in its reply. That
    // byte becomes the code of the status, and the data is withheld.
    if (driverError != 0) {
        DRAVO_LOG(error) << "Error reported by IOCTL. bDriverError = " << static_cast<unsigned>(driverError);
        status = core::Status(core::categories::SMART_DRIVER_ERROR, driverError, "Driver reported an error.");
        result.outputPayload = core::Payload();
    } else {
        DRAVO_LOG(debug) << "No error reported by IOCTL";
        // The head is stripped, so callers see only the sector data. A transfer of zero bytes
        // yields an empty payload instead of a pointer past the head.
        result.outputPayload = *dataBytes == 0 ? core::Payload()
                                               : core::Payload(answer.data() + SENDCMDOUTPARAMS_HEAD, *dataBytes);
    }
    result.setStatus(status);
    return result;
}

bool CommandPath::test(const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    // Whatever goes wrong in sendCommand reaches identifyIsValid as part of the result, so the
    // probe has no error handling of its own.
    bool answer = identifyIsValid(sendCommand(commands::smart::IdentifyDevice(), core::Payload(), deviceAttributes));
    DRAVO_LOG(debug) << "Test result: " << core::strings::boolToString(answer);
    return answer;
}

}  // namespace dravo::command_paths::smart::msft
