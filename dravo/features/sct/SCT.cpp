#include "dravo/features/sct/SCT.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "dravo/commands/ata/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"

namespace dravo::features::sct {

namespace {

// SMART logs move 512-byte sectors whatever the drive's own sector size.
constexpr std::uint32_t kLogSectorBytes = 512;
constexpr std::uint8_t kKeySectorLog = 0xE0;
constexpr std::uint8_t kDataTransferLog = 0xE1;
constexpr std::uint32_t kDefaultTransferSize = 255;

bool succeeded(const core::Status& status) { return status == core::statuses::success(); }

}  // namespace

SCT::SCT(std::shared_ptr<core::Device> device)
    : Feature(std::move(device)), parameters(kParameterBytes)
{
}

SCT::~SCT() = default;

void SCT::setActionCode(std::uint16_t code) { attributes.setUInt16(sct::attributes::ActionCode(), code); }

void SCT::setFunctionCode(std::uint16_t code) { attributes.setUInt16(sct::attributes::FunctionCode(), code); }

void SCT::setSectors(std::uint32_t count) { attributes.setUInt32(sct::attributes::Sectors(), count); }

void SCT::clearSectors() { setSectors(0); }

core::Status SCT::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result;
    if (!device->getAttributeBoolean(core::attributes::Quarnell())) {
        result = statuses::notQuarnellSsd();
    } else if (device->getAttributeBoolean(core::attributes::RAID())) {
        result = statuses::raidVolumeNotAllowed();
    } else if (!device->getAttributeString(core::attributes::ErrorString()).empty()) {
        result = statuses::disabledLogicalState();
    } else if (!device->supportsCommandSet(core::commandset::ATA)) {
        result = core::statuses::commandSetNotSupported();
    }
    reportStatus(result);
    logStatus(result, false);
    return result;
}

core::Status SCT::sendSCT()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    DRAVO_LOG(info) << "canRun status = " << result.toString();
    if (!succeeded(result)) {
        reportStatus(result);
        return result;
    }
    DRAVO_LOG(info) << "Able to run SCT feature on given device.";

    const std::uint16_t action = attributes.getUInt16(sct::attributes::ActionCode());
    const std::uint16_t function = attributes.getUInt16(sct::attributes::FunctionCode());
    core::Payload key(kLogSectorBytes);
    key.data()[0] = static_cast<std::uint8_t>(action);
    key.data()[1] = static_cast<std::uint8_t>(action >> 8);
    key.data()[2] = static_cast<std::uint8_t>(function);
    key.data()[3] = static_cast<std::uint8_t>(function >> 8);
    core::memory::memCopy(key.data() + 4, kLogSectorBytes - 4, parameters.data(), parameters.size());
    DRAVO_LOG(info) << "Action Code = " << action;
    DRAVO_LOG(info) << "Function Code = " << function;
    DRAVO_LOG(info) << "Creating SMART Write Log command.";

    commands::ata::SMARTWriteLog write;
    write.currentTaskFile.sectorCount = 1;
    write.currentTaskFile.lbaLow = kKeySectorLog;
    write.transferBlocks = 1;
    core::CommandResult answer = device->sendCommand(write, key);
    result = answer.getStatus();
    if (!succeeded(result)) {
        reportStatus(result);
        return result;
    }
    // Without the returned registers neither the drive's error bits nor the state it answered
    // are known; taking the write for a success would hand a stale value on.
    const auto* registers = dynamic_cast<const protocol_results::ata::ProtocolResult*>(answer.protocolResult.get());
    if (registers == nullptr) {
        result = core::Status(48, "No protocol result data was returned from the driver.");
        reportStatus(result);
        return result;
    }
    returnedValue = static_cast<std::uint16_t>(registers->currentTaskFile.sectorCount |
                                               (registers->currentTaskFile.lbaLow << 8));

    std::uint32_t remaining = 0;
    if (auto found = attributes.find(sct::attributes::Sectors().getName()); found != attributes.end()) {
        remaining = attributes.getUInt32(sct::attributes::Sectors());
    }
    // Nothing sets a transfer size; one of 0 would never move the loop on, so it counts as none.
    std::uint32_t transferSize = kDefaultTransferSize;
    if (auto found = attributes.find(sct::attributes::TransferSize().getName()); found != attributes.end()) {
        transferSize = attributes.getUInt8(sct::attributes::TransferSize());
        if (transferSize == 0) transferSize = kDefaultTransferSize;
    }
    DRAVO_LOG(info) << "Sector size = " << kLogSectorBytes;
    DRAVO_LOG(info) << "Number sectors to read = " << remaining;
    if (static_cast<std::uint64_t>(remaining) * kLogSectorBytes > std::numeric_limits<std::uint32_t>::max()) {
        DRAVO_LOG(error) << remaining << " sectors do not fit one data buffer.";
        result = core::statuses::invalidArguments();
        reportStatus(result);
        return result;
    }
    data = core::Payload(remaining * kLogSectorBytes);

    DRAVO_LOG(info) << "Creating SMART Read Log command.";
    commands::ata::SMARTReadLog read;
    read.currentTaskFile.lbaLow = kDataTransferLog;
    std::uint32_t offset = 0;
    while (remaining > 0) {
        DRAVO_LOG(info) << "Sectors remaining = " << remaining;
        const std::uint32_t chunk = std::min(remaining, transferSize);
        read.currentTaskFile.sectorCount = static_cast<std::uint8_t>(chunk);
        read.transferBlocks = chunk;
        answer = device->sendCommand(read);
        result = answer.getStatus();
        if (!succeeded(result)) {
            DRAVO_LOG(error) << "Read SMART Log command failed.";
            break;
        }
        const core::Payload& chunkData = answer.getOutputPayload();
        const std::uint32_t expected = chunk * kLogSectorBytes;
        // A drive or driver that hands back less would leave zeros posing as data; what came is
        // kept, the rest is reported missing.
        const std::uint32_t arrived = std::min(chunkData.size(), expected);
        if (arrived > 0) core::memory::memCopy(data.data() + offset, data.size() - offset, chunkData.data(), arrived);
        if (arrived < expected) {
            DRAVO_LOG(error) << "SMART Read Log returned " << chunkData.size() << " bytes for " << chunk << " sectors.";
            result = core::statuses::shortIoData();
            break;
        }
        offset += expected;
        remaining -= chunk;
    }
    reportStatus(result);
    return result;
}

}  // namespace dravo::features::sct
