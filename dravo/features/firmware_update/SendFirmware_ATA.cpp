#include "dravo/features/firmware_update/SendFirmware_ATA.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>

#include "dravo/commands/ata/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/features/firmware_update/SenderCommands.h"
#include "dravo/features/firmware_update/SenderOutcome.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/features/standbyimmediate/StandbyImmediate.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "platform/win/kernel.h"

namespace dravo::features::firmware_update {

namespace {

namespace core_attributes = core::attributes;
namespace products = product_identifiers::products;
namespace wire = sender_commands;

constexpr std::uint32_t DEFAULT_BLOCK = 512;
constexpr std::uint32_t FULL_CHUNK = 256;
constexpr std::uint32_t LSI_RAID_CHUNK = 255;
constexpr std::uint32_t IDE_CHUNK = 1;
constexpr std::int32_t DOWNLOAD_TIMEOUT_SECONDS = 15;
// The drive commits the image to its media after the last chunk; it must not be sent to
// standby before that is done.
constexpr DWORD SETTLE_MILLISECONDS = 5000;

constexpr int FLOW_NONE = 0;
constexpr int FLOW_MARNOCK = 1;
constexpr int FLOW_PELLWORTH = 2;

// The Marnock revisions whose drives defer activation: two short ones and the same two behind
// the line's four-character prefix.
const std::array<std::string, 4> MARNOCK_REVISIONS = {"0110", "0140", "M3170110", "M3170140"};

// Pellworth revisions that must take the standard flow.
const std::vector<std::string>& pellworthSkipList()
{
    static const std::vector<std::string> list = {"PW10A01", "PW10A02", "PW10B01", "PW11A00", "PW11A03",
                                                  "PW12C00", "PW12C04", "PW20A00", "PW20A01", "PW21B02"};
    return list;
}

bool isMarnockProduct(const std::string& product)
{
    for (const std::string* name : {&products::MarnockSEL95, &products::MarnockSEHD, &products::MarnockSEL95E,
                                    &products::Marnock10, &products::Marnock3}) {
        if (product == *name) {
            return true;
        }
    }
    return false;
}

}  // namespace

int SendFirmware_ATA::customUpdateFlow = FLOW_NONE;

SendFirmware_ATA::SendFirmware_ATA(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes)
    : SendFirmware(std::move(device), attributes, core::System::create())
{
    const core::Device& drive = *this->device;
    saveContext = !(drive.getAttributeBoolean(core_attributes::LSI()) || drive.getAttributeBoolean(core_attributes::RAIDMember()) ||
                    drive.hasAttribute(core_attributes::LSIDeviceId()));
    CheckForCustomSteps();
    downloadSubcommand = customUpdateFlow == FLOW_MARNOCK || customUpdateFlow == FLOW_PELLWORTH
                             ? wire::DOWNLOAD_WITH_OFFSETS_DEFERRED
                             : wire::DOWNLOAD_WITH_OFFSETS;
}

SendFirmware_ATA::~SendFirmware_ATA() = default;

void SendFirmware_ATA::CheckForCustomSteps()
{
    customUpdateFlow = FLOW_NONE;
    const std::string product = device->getAttributeString(core_attributes::Product());
    const std::string revision = device->getAttributeString(core_attributes::Firmware());
    if (isMarnockProduct(product) &&
        std::find(MARNOCK_REVISIONS.begin(), MARNOCK_REVISIONS.end(), revision) != MARNOCK_REVISIONS.end()) {
        DRAVO_LOG(debug) << "Custom FW Update Flow: Marnock.";
        customUpdateFlow = FLOW_MARNOCK;
    }
    if (product.compare(0, products::Pellworth.size(), products::Pellworth) == 0) {
        const auto& skip = pellworthSkipList();
        const bool listed = std::any_of(skip.begin(), skip.end(), [&](const std::string& entry) {
            return boost::algorithm::iequals(entry, revision);
        });
        if (listed) {
            DRAVO_LOG(debug) << "Custom FW Update Flow for Pellworth skipped due to FW";
        } else {
            DRAVO_LOG(debug) << "Custom FW Update Flow: Pellworth.";
            customUpdateFlow = FLOW_PELLWORTH;
        }
    }
}

core::Status SendFirmware_ATA::canRun()
{
    if (!device->supportsCommandSet(core::commandset::ATA)) {
        return core::statuses::commandSetNotSupported();
    }
    if (!device->getAttributeBoolean(core_attributes::DownloadMicrocodePossible())) {
        return core::statuses::ideModeNotSupported();
    }
    if (attributes.contains(firmware_update::attributes::CommitAction()) ||
        attributes.contains(firmware_update::attributes::FirmwareSlot())) {
        return core::statuses::invalidArguments();
    }
    return core::statuses::success();
}

core::Status SendFirmware_ATA::checkImage(const core::Payload& image)
{
    if (image.data() == nullptr || image.size() == 0) {
        return statuses::failedToLoadFirmware();
    }
    // Every chunk, down to the one-block restart, must start at a block the 16-bit offset
    // field can name.
    const std::uint64_t blocks = (static_cast<std::uint64_t>(image.size()) + blockSize() - 1) / blockSize();
    if (blocks > static_cast<std::uint64_t>(wire::LAST_ATA_BLOCK_OFFSET) + 1) {
        DRAVO_LOG(error) << "An image of " << blocks << " blocks does not fit the offsets of DOWNLOAD MICROCODE";
        return statuses::firmwareBinaryTooLarge();
    }
    return core::statuses::success();
}

std::uint32_t SendFirmware_ATA::blockSize() const
{
    const std::uint32_t size = device->getAttributeUInt32(core_attributes::SectorSize());
    return size == 0 ? DEFAULT_BLOCK : size;
}

void SendFirmware_ATA::reportStage(int stage, int stages, int point)
{
    reportProgress(static_cast<std::uint8_t>((stage * 100 + point) / stages));
}

core::Status SendFirmware_ATA::sendFirmware(int stage, int stages)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = core::statuses::success();
    lastAnswerLost = false;
    result = canRun();
    if (result == core::statuses::success()) {
        result = checkImage(firmware);
    }
    if (result == core::statuses::success()) {
        // Every way out of the send, a failed chunk included, must leave health monitoring as
        // the send found it.
        const SmartRestore restore(*this);
        DRAVO_LOG(info) << "Preparing the drive for an update.";
        standby_immediate::StandbyImmediate standby(device);
        reportStage(stage, stages, 8);
        // SMART that is off keeps no health data to save: it was switched off by the user, or by
        // an update that was interrupted, and switching it on is the user's choice.
        smartFoundOff = !device->getAttributeBoolean(core_attributes::SMARTEnabled());
        if (smartFoundOff) {
            DRAVO_LOG(info) << "SMART is off; the update leaves it off.";
        } else if (saveContext) {
            DRAVO_LOG(info) << "Save Context.";
            result = toggleSMART(false);
            if (!(result == core::statuses::success())) {
                result = standby.sendCommand();
            }
            if (!(result == core::statuses::success())) {
                result = toggleSMART(true);
            }
        }
        if (result == core::statuses::success()) {
            reportStage(stage, stages, 10);
            DRAVO_LOG(debug) << "Sending the firmware...";
            const std::int32_t saved = device->getTimeout();
            device->setTimeout(DOWNLOAD_TIMEOUT_SECONDS);
            result = updateFirmware(stage, stages);
            device->setTimeout(saved);
        }
        if (result == core::statuses::success()) {
            DRAVO_LOG(info) << "Firmware Sent.";
            Sleep(SETTLE_MILLISECONDS);
            reportStage(stage, stages, 85);
            if (saveContext || customUpdateFlow == FLOW_PELLWORTH) {
                standby.sendCommand();
                DRAVO_LOG(debug) << "Standby Immediate sent.";
                reportStage(stage, stages, 87);
                // The drive took every segment: an enable that fails here (the restore asks once
                // more) must not fail the update of a drive that may already run the new image;
                // the revision read next judges it, or the download where none can be read.
                const core::Status enabled = smartFoundOff ? core::statuses::success() : toggleSMART(true);
                if (!(enabled == core::statuses::success())) {
                    DRAVO_LOG(error) << "SMART could not be switched back on after the download: " << enabled.toString();
                }
            }
            if (result == core::statuses::success() && customUpdateFlow == FLOW_PELLWORTH &&
                !device->getAttributeBoolean(core_attributes::RAIDMember())) {
                result = activateFirmware();
                // The deferred image starts with this command: without its answer the drive may
                // run either firmware.
                lastAnswerLost = answerLost(result);
            }
        }
    }
    reportStatus(result);
    return result;
}

core::Status SendFirmware_ATA::updateFirmware(int stage, int stages)
{
    DRAVO_FUNCTION_TRACE();
    if (firmware.data() == nullptr || firmware.size() == 0) {
        return statuses::failedToLoadFirmware();
    }
    const std::uint32_t block = blockSize();
    const std::uint64_t total = (static_cast<std::uint64_t>(firmware.size()) + block - 1) / block;
    std::uint32_t chunk = FULL_CHUNK;
    if (device->getAttributeString(core_attributes::DriverManufacturer()) == "LSI API" &&
        device->getAttributeBoolean(core_attributes::RAIDMember())) {
        chunk = LSI_RAID_CHUNK;
    } else if (device->getAttributeBoolean(core_attributes::ControllerIDEMode())) {
        chunk = IDE_CHUNK;
    }
    if (customUpdateFlow == FLOW_PELLWORTH) {
        chunk = FULL_CHUNK;
    }

    bool restarted = false;
    std::uint64_t offset = 0;
    core::Status result = core::statuses::success();
    while (offset < total) {
        const auto blocks = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, total - offset));
        if (offset > wire::LAST_ATA_BLOCK_OFFSET) {
            return statuses::firmwareBinaryTooLarge();
        }
        auto data = wire::imageChunk(firmware, static_cast<std::size_t>(offset * block),
                                     static_cast<std::size_t>(blocks) * block);
        if (!data) {
            return statuses::failedToLoadFirmware();
        }
        result = sendFWChunk(*data, static_cast<std::uint16_t>(blocks), static_cast<std::uint16_t>(offset));
        // Some drivers cannot carry a 256-block transfer; every block on its own then. A first
        // segment that also completed the image may have saved and started it, and sent again it
        // would reach a drive that runs the new image: it is sent again only when the driver
        // turned it away before the drive saw it (a transfer longer than the driver carries).
        const bool imageCompleted = blocks == total;
        if (offset == 0 && chunk == FULL_CHUNK && !restarted &&
            (imageCompleted ? driverDidNotTake(result) : result.category == 1)) {
            DRAVO_LOG(info) << "The first chunk failed in transport; sending the image one block at a time.";
            restarted = true;
            chunk = IDE_CHUNK;
            continue;
        }
        if (!(result == core::statuses::success())) {
            // The segment that completes the image saves and starts it before the drive answers;
            // an answer that never came leaves open whether it did. Any earlier segment leaves
            // the image short, which the drive never runs, and so does one the driver did not
            // take.
            lastAnswerLost = offset + blocks == total && answerLost(result);
            return result;
        }
        offset += blocks;
        reportStage(stage, stages, static_cast<int>(10 + offset * 65 / total));
    }
    // A drive judges the image when the segment that completes the length its header states
    // arrives; an image cut short never completes, and the drive says so only in the Count of
    // the last segment. Every command succeeded, yet nothing was saved.
    if (result == core::statuses::success() && lastSegmentCount == wire::SEGMENT_MORE_EXPECTED) {
        DRAVO_LOG(error) << "The drive still expects more microcode after the last segment of the image.";
        return statuses::firmwareUpdateFailed();
    }
    return result;
}

core::Status SendFirmware_ATA::sendFWChunk(const core::Payload& chunk, std::uint16_t blocks, std::uint16_t offset)
{
    DRAVO_FUNCTION_TRACE();
    const commands::ata::DownloadMicrocode command = wire::downloadChunk(downloadSubcommand, blocks, offset);
    const core::CommandResult sent = device->sendCommand(command, chunk);
    const auto* registers = dynamic_cast<const protocol_results::ata::ProtocolResult*>(sent.protocolResult.get());
    lastSegmentCount = registers == nullptr ? 0 : registers->currentTaskFile.sectorCount;
    return ataOutcome(sent);
}

core::Status SendFirmware_ATA::toggleSMART(bool enable)
{
    DRAVO_FUNCTION_TRACE();
    if (!enable && device->getAttributeBoolean(core_attributes::SMARTEnabled())) {
        return disableSMART();
    }
    return enableSMART();
}

core::Status SendFirmware_ATA::enableSMART()
{
    DRAVO_FUNCTION_TRACE();
    const core::Status enabled = ataOutcome(device->sendCommand(commands::ata::SMARTEnableOperations()));
    // Only an enable that took undoes a disable; after one that the drive refused or never
    // answered the way out of the send asks once more. An enable with no disable before it
    // leaves nothing to undo.
    if (enabled == core::statuses::success()) {
        smartLeftDisabled = false;
    }
    return enabled;
}

core::Status SendFirmware_ATA::disableSMART()
{
    DRAVO_FUNCTION_TRACE();
    // Armed before the answer: a drive that failed to answer may still have switched SMART off.
    smartLeftDisabled = true;
    return ataOutcome(device->sendCommand(commands::ata::SMARTDisableOperations()));
}

SendFirmware_ATA::SmartRestore::~SmartRestore()
{
    if (!sender.smartLeftDisabled) {
        return;
    }
    try {
        // The send's own status stands: a drive that also refuses this is no less failed for it.
        const core::Status enabled = sender.enableSMART();
        if (!(enabled == core::statuses::success())) {
            DRAVO_LOG(error) << "SMART could not be switched back on: " << enabled.toString();
        }
    } catch (const std::exception& error) {
        DRAVO_LOG(error) << "SMART could not be switched back on: " << error.what();
    } catch (...) {
        // A destructor must not throw; the send's own outcome is what the caller needs.
        DRAVO_LOG(error) << "SMART could not be switched back on.";
    }
}

std::string SendFirmware_ATA::driveStateNotice() const
{
    // Health monitoring stays off across power cycles until something enables it again; only
    // the user can do that now.
    if (smartLeftDisabled) {
        return "SMART could not be switched back on; enable it before relying on the drive's health data.";
    }
    if (smartFoundOff) {
        return "SMART was off before the update and was left off; enable it before relying on the drive's health "
               "data.";
    }
    return {};
}

core::Status SendFirmware_ATA::activateFirmware()
{
    DRAVO_LOG(debug) << "Committing the firmware (ATA).";
    return ataOutcome(device->sendCommand(wire::activateDeferred()));
}

}  // namespace dravo::features::firmware_update
