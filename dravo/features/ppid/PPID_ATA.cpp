#include "dravo/features/ppid/PPID_ATA.h"

#include <algorithm>
#include <utility>

#include "dravo/commands/ata/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/read_log/ATAReadLog.h"

namespace dravo::features::ppid {

namespace {

constexpr std::uint8_t ppidLogAddress = 0x9A;
constexpr std::uint32_t ppidBytes = 24;
constexpr std::uint32_t defaultPageBytes = 512;

// An ATA string keeps the first character of each pair in the high byte; what is not printable
// in that convention reads as a blank.
char ataCharacter(std::uint8_t byte)
{
    return byte >= 0x21 && byte <= 0x7A ? static_cast<char>(byte) : ' ';
}

}  // namespace

PPID_ATA::PPID_ATA(std::shared_ptr<core::Device> device) : PPIDInterface(std::move(device)) {}

PPID_ATA::~PPID_ATA() = default;

core::Status PPID_ATA::canRun()
{
    DRAVO_FUNCTION_TRACE();
    return device->supportsCommandSet(core::commandset::ATA) ? core::statuses::success()
                                                             : core::statuses::commandSetNotSupported();
}

core::Status PPID_ATA::getPPID(std::string& ppid)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result != core::statuses::success()) {
        return result;
    }
    read_log::ATAReadLog readLog(device);
    readLog.setLogAddress(ppidLogAddress);
    readLog.setSectorCount(1);
    result = readLog.sendCommand();
    // A read that came back without the PPID's bytes holds nothing to decode; a short buffer
    // would otherwise be read past its end.
    if (result == core::statuses::shortIoData() ||
        (result == core::statuses::success() &&
         (readLog.payload.data() == nullptr || readLog.payload.size() < ppidBytes))) {
        return statuses::failedToRetrieveData();
    }
    if (result != core::statuses::success()) {
        return result;
    }
    const std::uint8_t* page = readLog.payload.data();
    std::string text(ppidBytes, ' ');
    for (std::uint32_t i = 0; i < ppidBytes; i += 2) {
        text[i] = ataCharacter(page[i + 1]);
        text[i + 1] = ataCharacter(page[i]);
    }
    ppid = std::move(text);
    return result;
}

core::Status PPID_ATA::setPPID(std::string ppid)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result != core::statuses::success()) {
        return result;
    }
    if (ppid.size() > ppidBytes) {
        return statuses::invalidPpid();
    }
    // The page is one logical sector of the drive; a drive that reports none has 512-byte pages.
    const std::int32_t reported = static_cast<std::int32_t>(device->getAttributeUInt32(core::attributes::SectorSize()));
    const std::uint32_t pageBytes = reported > 0 ? static_cast<std::uint32_t>(reported) : defaultPageBytes;
    core::Payload page(pageBytes);
    const std::int32_t copied = core::memory::memCopy(page.data(), page.size(), ppid.data(), ppid.size());
    if (copied != 0) {
        return core::statuses::bufferCopyFailed();
    }
    const auto textBytes = static_cast<std::uint32_t>(ppid.size());
    // An odd text takes the zero byte after it into its last pair, unless the page ends there.
    const std::uint32_t swapBytes = std::min((textBytes + 1) & ~1u, page.size() & ~1u);
    core::strings::swapAtaString(page.data(), swapBytes);

    commands::ata::WriteLogExtended command;
    command.currentTaskFile.sectorCount = 0x01;
    command.previousTaskFile.sectorCount = 0x00;
    command.currentTaskFile.lbaLow = ppidLogAddress;
    command.transferBlocks = 1;
    return device->sendCommand(command, page).getStatus();
}

}  // namespace dravo::features::ppid
