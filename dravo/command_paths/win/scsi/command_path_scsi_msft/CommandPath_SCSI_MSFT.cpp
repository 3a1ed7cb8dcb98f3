#include "dravo/command_paths/win/scsi/command_path_scsi_msft/CommandPath_SCSI_MSFT.h"
#include "dravo/core/StatusCategories.h"

#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/scsi/ProtocolResult.h"
#include "platform/win/kernel.h"

namespace dravo::command_paths::scsi::msft {

namespace {

constexpr std::uint8_t SCSI_STATUS_GOOD = 0x00;
constexpr std::uint8_t SCSI_STATUS_CHECK_CONDITION = 0x02;
constexpr std::uint32_t MAX_CDB = 16;

struct SenseView {
    std::uint8_t responseCode = 0;
    std::uint8_t senseKey = 0;
    std::uint8_t asc = 0;
};

SenseView readSense(const std::uint8_t* sense)
{
    SenseView view;
    view.responseCode = sense[0] & 0x7F;
    if (view.responseCode == 0x72 || view.responseCode == 0x73) {
        view.senseKey = sense[1] & 0x0F;
        view.asc = sense[2];
    } else {
        view.senseKey = sense[2] & 0x0F;
        view.asc = sense[12];
    }
    return view;
}

// Current errors only; NO SENSE and RECOVERED ERROR pass, and ABORTED COMMAND without an
// additional code is how a translating layer returns the ATA registers it was asked for.
bool isProblem(const SenseView& s)
{
    if (s.responseCode != 0x70 && s.responseCode != 0x72) {
        return false;
    }
    if (s.senseKey == 0x00) {
        return s.asc == 0x06;
    }
    if (s.senseKey == 0x0B) {
        return s.asc != 0x00;
    }
    return s.senseKey != 0x01;
}

}  // namespace

const std::string CommandPath::NAME = names::SCSI_MSFT;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection)
    : core::CommandPath(std::move(connection), NAME)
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
    core::Status status;
    DRAVO_LOG(debug) << "Sending command: " << command.toString();
    const auto* scsi = dynamic_cast<const commands::scsi::Command*>(&command);
    if (command.getCommandSet() != core::commandset::SCSI || scsi == nullptr) {
        DRAVO_LOG(error) << "A non-SCSI command was sent.";
        result.setStatus(core::Status(20, "Unsupported command. Only SCSI commands are supported by this CommandPath."));
        return result;
    }
    const std::uint32_t sector = support::sectorSize(deviceAttributes);
    result.setCommand(command);
    result.inputPayload = payload;

    std::uint32_t transfer = 0;
    // Data going to the drive moves exactly the bytes its CDB announces when the command states
    // them: its blocks, rounded up, would add bytes the drive takes as part of the data.
    if (scsi->dataOut && scsi->transferBytes != 0 && scsi->transferBlocks != 0 &&
        scsi->transferBytes <= 0xFFFFFFFFULL) {
        transfer = static_cast<std::uint32_t>(scsi->transferBytes);
    } else if (scsi->transferBlocks != 0) {
        auto bytes = support::transferBytes(scsi->transferBlocks, sector);
        if (!bytes) {
            DRAVO_LOG(error) << "The transfer of " << scsi->transferBlocks << " blocks does not fit 32 bits.";
            result.setStatus(core::statuses::invalidArguments());
            return result;
        }
        transfer = *bytes;
    } else if (scsi->transferBytes != 0) {
        if (scsi->transferBytes > 0xFFFFFFFFULL) {
            DRAVO_LOG(warning) << "The SCSI command wants to send more than 0xFFFFFFFFF bytes of data. Chopping it down";
        }
        transfer = static_cast<std::uint32_t>(scsi->transferBytes);
    }
    if (scsi->cdb.size() > MAX_CDB) {
        DRAVO_LOG(error) << "A CDB of " << scsi->cdb.size() << " bytes does not fit the pass-through request.";
        result.setStatus(core::Status(29, "The CDB is too large for this CommandPath."));
        return result;
    }
    core::Payload buffer = support::transferBuffer(payload, transfer);

    ScsiPassThroughDirectWithSense request{};
    SCSI_PASS_THROUGH_DIRECT& sptd = request.sptd;
    sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    sptd.CdbLength = static_cast<UCHAR>(scsi->cdb.size());
    sptd.SenseInfoLength = sizeof(request.sense);
    sptd.DataIn = scsi->dataIn    ? SCSI_IOCTL_DATA_IN
                  : scsi->dataOut ? SCSI_IOCTL_DATA_OUT
                  : scsi->dataNone ? SCSI_IOCTL_DATA_UNSPECIFIED
                                   : SCSI_IOCTL_DATA_OUT;
    sptd.DataTransferLength = transfer;
    sptd.TimeOutValue = static_cast<ULONG>(core::timeoutToSeconds(timeout));
    sptd.DataBuffer = transfer == 0 ? nullptr : buffer.data();
    sptd.SenseInfoOffset = offsetof(ScsiPassThroughDirectWithSense, sense);
    if (scsi->cdb.size() > 0) {
        std::memcpy(sptd.Cdb, scsi->cdb.data(), scsi->cdb.size());
    }

    result.startTime = support::now();
    SetLastError(0);
    DRAVO_LOG(debug) << "About to call DeviceIoControl (IOCTL_SCSI_PASS_THROUGH_DIRECT)";
    DWORD returned = 0;
    if (!DeviceIoControl(support::handleOf(connection.get()), IOCTL_SCSI_PASS_THROUGH_DIRECT, &request,
                         sizeof request, &request, sizeof request, &returned, nullptr)) {
        result.setStatus(support::ioctlFailed(GetLastError()));
        result.outputPayload = core::Payload();
        return result;
    }
    support::stampEnd(result);
    if (scsi->dataIn) {
        result.outputPayload = buffer;
    }
    protocol_results::scsi::ProtocolResult protocolResult;
    protocolResult.sense = core::Payload(request.sense, sizeof(request.sense));
    result.setProtocolResult(protocolResult);
    DRAVO_LOG(debug) << protocolResult.toString();

    if (sptd.ScsiStatus == SCSI_STATUS_CHECK_CONDITION) {
        SenseView sense = readSense(request.sense);
        if (isProblem(sense)) {
            DRAVO_LOG(error) << "Sense error. Response Code = " << static_cast<unsigned>(sense.responseCode)
                             << ". Sense Key = " << static_cast<unsigned>(sense.senseKey) << ".";
            status = core::Status(11, "SCSI command reported a problem.");
        }
    } else if (sptd.ScsiStatus != SCSI_STATUS_GOOD) {
        DRAVO_LOG(error) << "IOCTL structure status = " << static_cast<unsigned>(sptd.ScsiStatus);
        status = core::Status(core::categories::SCSI_STATUS, sptd.ScsiStatus, "Driver reported an error.");
    }
    if (status == core::statuses::success()) {
        DRAVO_LOG(debug) << "No error detected when sending command";
    }
    result.setStatus(status);
    return result;
}

bool CommandPath::test(const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    commands::scsi::Inquiry inquiry;
    if (inquiry.cdb.size() >= 5) {
        *inquiry.cdb.at(3) = 0x02;
        *inquiry.cdb.at(4) = 0x00;
    }
    inquiry.transferBytes = 512;
    core::CommandResult result = sendCommand(inquiry, core::Payload(), deviceAttributes);
    bool answer = false;
    const auto* scsiResult = dynamic_cast<const protocol_results::scsi::ProtocolResult*>(result.protocolResult.get());
    if (result.status == core::statuses::success() && scsiResult != nullptr && scsiResult->sense.size() > 0) {
        SenseView sense = readSense(scsiResult->sense.data());
        answer = (sense.responseCode == 0x00 || sense.responseCode == 0x70 || sense.responseCode == 0x72) &&
                 (sense.senseKey == 0x00 || sense.senseKey == 0x01);
    }
    testFailure = answer ? core::statuses::success() : support::drivesOwnFailure(result);
    DRAVO_LOG(debug) << "Test result: " << core::strings::boolToString(answer);
    return answer;
}

}  // namespace dravo::command_paths::scsi::msft
