#include "dravo/features/firmware_update/SendFirmware_NVMe.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include "dravo/commands/nvme/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/features/firmware_update/SenderCommands.h"
#include "dravo/features/firmware_update/SenderOutcome.h"
#include "dravo/features/reset/Reset.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "platform/win/kernel.h"

namespace dravo::features::firmware_update {

namespace {

namespace core_attributes = core::attributes;
namespace update_attributes = firmware_update::attributes;
namespace wire = sender_commands;

constexpr std::uint32_t INBOX_CHUNK_DWORDS = 0x8000;
constexpr std::uint32_t CHUNK_DWORDS = 1024;
constexpr std::int32_t SEND_TIMEOUT_SECONDS = 200;
constexpr DWORD COMMIT_FAILURE_PAUSE_MILLISECONDS = 5000;
constexpr std::uint8_t DEFAULT_SLOT = 1;
constexpr std::uint8_t DEFAULT_ACTION = 1;
constexpr std::uint8_t HIGHEST_SLOT = 7;
constexpr std::uint8_t HIGHEST_ACTION = 3;
constexpr const char* RESTART_NOTICE = " Restart system to apply firmware change.";

bool succeeded(const core::Status& status) { return status == core::statuses::success(); }

std::string upperHex(unsigned value)
{
    std::ostringstream text;
    text << std::hex << std::uppercase << value;
    return text.str();
}

// The image with zeros appended up to a whole number of granules, in a buffer of its own.
std::optional<core::Payload> padded(const core::Payload& image, std::uint64_t granularity)
{
    const std::uint64_t size = image.size();
    const std::uint64_t total = size + (granularity - size % granularity);
    if (total > 0xFFFFFFFFULL) {
        return std::nullopt;
    }
    return wire::imageChunk(image, 0, static_cast<std::size_t>(total));
}

}  // namespace

SendFirmware_NVMe::SendFirmware_NVMe(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes,
                                     std::shared_ptr<core::System> system)
    : SendFirmware(device, attributes, system), reset(std::make_shared<reset::Reset>(device, attributes, system))
{
}

SendFirmware_NVMe::~SendFirmware_NVMe()
{
    reset.reset();
}

core::Status SendFirmware_NVMe::checkSlotAndAction() const
{
    core::Status result = core::statuses::success();
    if (attributes.contains(update_attributes::FirmwareSlot()) &&
        attributes.getUInt8(update_attributes::FirmwareSlot()) > HIGHEST_SLOT) {
        result = statuses::invalidFirmwareSlot();
    }
    if (attributes.contains(update_attributes::CommitAction()) &&
        attributes.getUInt8(update_attributes::CommitAction()) > HIGHEST_ACTION) {
        result = statuses::invalidCommitAction();
    }
    return result;
}

core::Status SendFirmware_NVMe::canRun()
{
    DRAVO_FUNCTION_TRACE();
    if (!device->supportsCommandSet(core::commandset::NVME)) {
        return core::statuses::commandSetNotSupported();
    }
    // Refused here, before anything is downloaded, rather than only at the commit.
    return checkSlotAndAction();
}

core::Status SendFirmware_NVMe::checkImage(const core::Payload& image)
{
    if (image.data() == nullptr || image.size() == 0) {
        return statuses::failedToLoadFirmware();
    }
    return core::statuses::success();
}

core::Status SendFirmware_NVMe::setCommitAction(std::uint8_t action)
{
    attributes.setUInt8(update_attributes::CommitAction(), action);
    return core::statuses::success();
}

void SendFirmware_NVMe::reportStage(int stage, int stages, int point)
{
    reportProgress(static_cast<std::uint8_t>((100 * stage + point) / stages));
}

core::Status SendFirmware_NVMe::download(int stage, int stages)
{
    std::uint32_t chunk = device->getAttributeBoolean(core_attributes::IsCommandPathNVMeMSFT()) ? INBOX_CHUNK_DWORDS
                                                                                               : CHUNK_DWORDS;
    const std::uint64_t granularity = device->getAttributeUInt64(core_attributes::FirmwareUpdateGranularityRequirements());
    if (granularity != 0) {
        const std::uint64_t granule = granularity / 4;
        if (granule != 0 && chunk % granule != 0) {
            chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(granule, 0xFFFFFFFFULL));
        }
        if (firmware.size() % granularity != 0) {
            DRAVO_LOG_FORMAT(info,
                             "Firmware payload does not align the FWUG requirements. Size = %1%, FWUG = %2%, "
                             "Misaligned = %3%",
                             firmware.size(), granularity, firmware.size() % granularity);
            auto image = padded(firmware, granularity);
            if (!image) {
                return statuses::failedToLoadFirmware();
            }
            firmware = *image;
        }
    }
    const std::uint64_t dwords = (static_cast<std::uint64_t>(firmware.size()) + 3) / 4;
    DRAVO_LOG(info) << "Sending the firmware.";
    reportStage(stage, stages, 5);
    const double chunks = static_cast<double>((dwords + chunk - 1) / chunk);
    double progressed = 5.0;
    std::uint64_t offset = 0;
    std::uint64_t remaining = dwords;
    commands::nvme::FirmwareImageDownload command;
    core::Status status = core::statuses::success();
    while (remaining > 0) {
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, remaining));
        auto data = wire::imageChunk(firmware, static_cast<std::size_t>(offset * 4), static_cast<std::size_t>(count) * 4);
        if (!data) {
            status = statuses::failedToLoadFirmware();
            break;
        }
        wire::setImageDownload(command, count, static_cast<std::uint32_t>(offset));
        status = nvmeOutcome(device->sendCommand(command, *data));
        if (!succeeded(status)) {
            break;
        }
        remaining -= count;
        offset += count;
        progressed += 85.0 / chunks;
        reportStage(stage, stages, static_cast<int>(progressed));
    }
    reportStage(stage, stages, 90);
    return status;
}

core::Status SendFirmware_NVMe::sendFirmware(int stage, int stages)
{
    DRAVO_FUNCTION_TRACE();
    core::Status status = core::statuses::success();
    failedBehindCommit = false;
    slotsAfterFailedCommit.reset();
    slotOfAcceptedCommit = 0;
    lastAnswerLost = false;
    bool committed = false;
    bool commitAnswered = true;
    status = canRun();
    if (succeeded(status)) {
        status = checkImage(firmware);
        if (succeeded(status)) {
            DRAVO_LOG(debug) << "FW Binary size = " << firmware.size();
            const std::int32_t saved = device->getTimeout();
            device->setTimeout(SEND_TIMEOUT_SECONDS);
            status = download(stage, stages);
            if (succeeded(status)) {
                DRAVO_LOG(debug) << "Firmware sent successfully.";
                status = activateFirmware();
                committed = true;
                commitAnswered = answeredByDrive(status);
                if (!succeeded(status)) {
                    DRAVO_LOG(debug) << "waiting...";
                    Sleep(COMMIT_FAILURE_PAUSE_MILLISECONDS);
                } else {
                    DRAVO_LOG(debug) << "Firmware activate sent successfully.";
                    if (device->getAttributeBoolean(core_attributes::IsCommandPathNVMeMSFT()) &&
                        system->isVersionSameOrNewer()) {
                        DRAVO_LOG(debug) << "NVMe Reset skipped due to MSFT check.";
                    } else if (attributes.contains(update_attributes::CommitAction())) {
                    } else if (attributes.getBoolean(update_attributes::NoReset())) {
                        DRAVO_LOG(debug) << "NVMe Reset skipped based on user input.";
                    } else {
                        DRAVO_LOG(debug) << "About to send NVMe Reset.";
                        status = reset->nvmeReset();
                        if (succeeded(status)) {
                            DRAVO_LOG(debug) << "Rescan system devices.";
                            status = system->rescan();
                        }
                    }
                }
            }
            device->setTimeout(saved);
        }
    }
    // A commit whose answer was lost, or a reset that failed after it, may leave the image in a
    // slot that the next reset starts; only the drive's slot page can tell.
    failedBehindCommit = committed && !succeeded(status) && status != statuses::noResetSystemLimitations();
    if (failedBehindCommit) {
        slotsAfterFailedCommit = FirmwareSlots::read(device);
        // A commit that got no answer may have stored the image for the next reset; with no
        // slot page to say so, only the revision read next can tell.
        lastAnswerLost = !commitAnswered && !slotsAfterFailedCommit;
    }
    DRAVO_LOG(debug) << "Status = " << status.toString();
    reportStatus(status);
    return status;
}

std::string SendFirmware_NVMe::waitingFirmwareNotice(const std::string& imageRevision)
{
    if (!failedBehindCommit) {
        return {};
    }
    // A drive busy right after the commit may answer the slot page by now; what it reports then
    // is the surest word on where the image is.
    if (!slotsAfterFailedCommit) {
        slotsAfterFailedCommit = FirmwareSlots::read(device);
    }
    if (slotsAfterFailedCommit) {
        // A commit that the drive answered with success put this run's image into the slot it
        // named, so the page tells its revision where the caller's own image named none.
        const std::string revision = imageRevision.empty() && slotOfAcceptedCommit != 0
                                         ? slotsAfterFailedCommit->revisions[slotOfAcceptedCommit - 1]
                                         : imageRevision;
        return slotsAfterFailedCommit->waitingNotice(revision);
    }
    // Without the page, a commit that the drive itself answered with success still said where
    // the image went and that the next reset starts it; a reset that failed after it changes
    // neither. A commit without that answer says nothing.
    if (slotOfAcceptedCommit == 0) {
        return {};
    }
    FirmwareSlots told;
    told.nextSlot = slotOfAcceptedCommit;
    told.revisions[slotOfAcceptedCommit - 1] = imageRevision;
    return told.waitingNotice(imageRevision);
}

bool SendFirmware_NVMe::revisionTellsOutcome()
{
    if (!lastAnswerLost) {
        return true;
    }
    if (!slotsAfterFailedCommit) {
        slotsAfterFailedCommit = FirmwareSlots::read(device);
    }
    return slotsAfterFailedCommit.has_value();
}

core::Status SendFirmware_NVMe::activateFirmware()
{
    DRAVO_LOG(debug) << "Committing the firmware.";
    const std::uint8_t slot = attributes.contains(update_attributes::FirmwareSlot())
                                  ? attributes.getUInt8(update_attributes::FirmwareSlot())
                                  : DEFAULT_SLOT;
    const std::uint8_t action = attributes.contains(update_attributes::CommitAction())
                                    ? attributes.getUInt8(update_attributes::CommitAction())
                                    : DEFAULT_ACTION;
    core::Status status = checkSlotAndAction();
    if (!succeeded(status)) {
        return status;
    }
    const commands::nvme::FirmwareCommit commit = wire::firmwareCommit(slot, action);
    const core::CommandResult answer = device->sendCommand(commit);
    // Action 1 stores the image in the slot and starts it at the next reset. Only the drive's
    // plain success says so: the dual-port answer that is taken as success asks for a reset of
    // the whole subsystem, and slot 0 leaves the choice of slot to the drive.
    slotOfAcceptedCommit = action == 1 && slot != 0 && succeeded(nvmeOutcome(answer)) ? slot : 0;
    status = checkCommitStatus(answer);
    if (succeeded(status) && (action == 1 || action == 2)) {
        status.setMessage(status.getMessage() + RESTART_NOTICE);
    }
    return status;
}

core::Status SendFirmware_NVMe::checkCommitStatus(const core::CommandResult& result)
{
    DRAVO_FUNCTION_TRACE();
    core::Status status = nvmeOutcome(result);
    const auto* completion = dynamic_cast<const protocol_results::nvme::ProtocolResult*>(result.protocolResult.get());
    if (completion != nullptr && completion->completion.size() >= 16 && !succeeded(status) &&
        device->getAttributeBoolean(core_attributes::IsDualPort())) {
        std::uint16_t word = 0;
        core::memory::memCopy(&word, sizeof word, completion->completion.data() + 14, sizeof word);
        const unsigned type = (word >> 9) & 0x7u;
        const unsigned code = (word >> 1) & 0xFFu;
        DRAVO_LOG(debug) << "Status Code Type = 0x " << upperHex(type);
        DRAVO_LOG(debug) << "Status Code = 0x " << upperHex(code);
        // A dual-port drive asks for an NVM subsystem reset, which the next power cycle gives.
        if (type == 1 && code == 0x10) {
            status = core::statuses::success();
        }
    }
    return status;
}

}  // namespace dravo::features::firmware_update
