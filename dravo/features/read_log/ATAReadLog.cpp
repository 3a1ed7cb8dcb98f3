/*
 * Fetches a run of 512-byte pages from one ATA log and joins them in payload. The setters store
 * parts of the request in attributes; sendCommand then checks the drive through canRun, fills in
 * defaults, refuses a range past the end of the log, sends two preparatory reads and loops over
 * chunks. A failed or short chunk ends the loop with an error, and the chunks before it stay in
 * payload.
 */
#include "dravo/features/read_log/ATAReadLog.h"

#include <algorithm>

#include "dravo/commands/ata/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"

namespace dravo::features::read_log {

namespace {

constexpr std::uint32_t kLogPageBytes = 512;
constexpr std::uint32_t kPagesPerLog = 65536;  // page numbers are 16 bits wide

}  // namespace

ATAReadLog::ATAReadLog(std::shared_ptr<core::Device> device) : Feature(std::move(device)) {}

ATAReadLog::~ATAReadLog() = default;

void ATAReadLog::setLogAddress(std::uint8_t address)
{
    attributes.setUInt8(read_log::attributes::LogAddress(), address);
}

void ATAReadLog::setSectorCount(std::uint32_t count)
{
    attributes.setUInt32(read_log::attributes::SectorCount(), count);
}

core::Status ATAReadLog::canRun()
{
    DRAVO_FUNCTION_TRACE();
    // A default-constructed status stands for success, which is what sendCommand compares the
    // result with.
    core::Status result;
    if (!device->supportsCommandSet(core::commandset::ATA)) {
        result = core::statuses::commandSetNotSupported();
    }
    reportStatus(result);
    logStatus(result, false);
    return result;
}

core::Status ATAReadLog::sendCommand()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result != core::statuses::success()) {
        reportStatus(result);
        return result;
    }

    const std::uint8_t address = attributes.getUInt8(read_log::attributes::LogAddress());
    // Held in 32 bits although the attribute has 16, so that adding the last chunk can reach 65536
    // without wrapping.
    std::uint32_t page = attributes.getUInt16(read_log::attributes::PageNum());
    std::uint32_t remaining = attributes.getUInt32(read_log::attributes::SectorCount());
    // Zero means unset: one page is read, in commands of up to 255 pages.
    if (remaining == 0) remaining = 1;
    std::uint32_t perTransfer = attributes.getUInt8(read_log::attributes::SectorsPerTransfer());
    if (perTransfer == 0) perTransfer = 255;
    // A log has 65536 pages; a request running past the last one would wrap to page 0 and hand
    // back pages the caller did not ask for as if they followed.
    if (static_cast<std::uint64_t>(page) + remaining > kPagesPerLog) {
        // Page 65535 with a count of 1 adds up to 65536 and passes; a count of 2 is refused. The
        // sum is taken in 64 bits because a huge 32-bit count would otherwise wrap and slip
        // through.
        DRAVO_LOG(error) << "Pages " << page << " to " << (static_cast<std::uint64_t>(page) + remaining - 1)
                         << " lie beyond the last page of a log.";
        result = core::statuses::invalidArguments();
        reportStatus(result);
        return result;
    }

    // Some drivers only let the log commands through after a media access and a plain read of
    // the log directory; neither outcome matters.
    commands::ata::ReadDMA readDma;
    readDma.currentTaskFile.sectorCount = 1;
    // Clears the low four bits, which hold the top address bits of a 28-bit ATA command, and keeps
    // the mode bits above them.
    readDma.currentTaskFile.device &= 0xF0;
    readDma.transferBlocks = 1;
    device->sendCommand(readDma);

    DRAVO_LOG(info) << "Creating ReadLogExtended command.";
    commands::ata::ReadLogExtended readLog;
    readLog.currentTaskFile.sectorCount = 1;
    readLog.transferBlocks = 1;
    device->sendCommand(readLog);

    DRAVO_LOG(info) << "Sector size = " << device->getAttributeUInt32(core::attributes::SectorDataSize());
    DRAVO_LOG(info) << "Number sectors to read = " << remaining;

    readLog.currentTaskFile.lbaLow = address;
    // Starts empty so that a repeated call does not append to the pages of the one before.
    payload = core::Payload();
    while (remaining > 0) {
        DRAVO_LOG(info) << "Sectors remaining = " << remaining;
        // From page 10 with 600 pages and a limit of 255, the commands read 255 pages at 10, 255
        // at 265 and 90 at 520.
        const std::uint32_t chunk = std::min(remaining, perTransfer);
        readLog.currentTaskFile.sectorCount = static_cast<std::uint8_t>(chunk);
        // The limit comes from an 8-bit attribute, so a chunk fits in the low byte and this high
        // byte is 0.
        readLog.previousTaskFile.sectorCount = static_cast<std::uint8_t>(chunk >> 8);
        readLog.transferBlocks = chunk;
        readLog.currentTaskFile.lbaMid = static_cast<std::uint8_t>(page);
        // The page number is split over two registers: page 265 is 0x0109, so 0x09 goes in the
        // current one and 0x01 here.
        readLog.previousTaskFile.lbaMid = static_cast<std::uint8_t>(page >> 8);
        core::CommandResult answer = device->sendCommand(readLog);
        result = answer.getStatus();
        if (result != core::statuses::success()) {
            DRAVO_LOG(error) << "Read Log Ext command failed.";
            break;
        }
        const core::Payload data = answer.getOutputPayload();
        // Pages that never came would shift every later page to the wrong place in the log.
        if (data.size() < chunk * kLogPageBytes) {
            DRAVO_LOG(error) << "Read Log Ext returned " << data.size() << " bytes for " << chunk << " pages.";
            result = core::statuses::shortIoData();
            break;
        }
        payload.append(data.data(), data.size());
        remaining -= chunk;
        page += chunk;
    }
    reportStatus(result);
    return result;
}

}  // namespace dravo::features::read_log
