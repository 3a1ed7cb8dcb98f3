#include "dravo/command_paths/common/PathSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/RequestFailure.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"

namespace dravo::command_paths::support {

namespace {

constexpr std::uint32_t DEFAULT_SECTOR_SIZE = 512;
// The largest logical block a drive has; the size comes from what the driver and the drive
// reported, and every transfer buffer is sized from it.
constexpr std::uint32_t MAX_SECTOR_SIZE = 65536;

}  // namespace

std::uint32_t sectorSize(const core::AttributeCollection& deviceAttributes)
{
    std::uint32_t size = deviceAttributes.getUInt32(core::attributes::SectorSize());
    if (size > MAX_SECTOR_SIZE) {
        DRAVO_LOG(warning) << "Sector size " << size << " is no drive's; " << DEFAULT_SECTOR_SIZE << " is used";
        return DEFAULT_SECTOR_SIZE;
    }
    return size == 0 ? DEFAULT_SECTOR_SIZE : size;
}

std::optional<std::uint32_t> transferBytes(std::uint64_t blocks, std::uint32_t sectorSize)
{
    std::uint64_t bytes = blocks * sectorSize;
    if (blocks != 0 && bytes / blocks != sectorSize) {
        return std::nullopt;
    }
    if (bytes > 0xFFFFFFFFULL) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(bytes);
}

core::Payload transferBuffer(const core::Payload& input, std::uint32_t size)
{
    if (size == 0) {
        if (input.size() > 0) {
            DRAVO_LOG(debug) << "Not all input payload data was used. Input size = " << input.size()
                             << " and Transfer size = " << size;
        }
        return core::Payload();
    }
    core::Payload buffer(size);
    if (input.size() > size) {
        DRAVO_LOG(debug) << "Not all input payload data was used. Input size = " << input.size()
                         << " and Transfer size = " << size;
    }
    std::uint32_t copied = input.size() < size ? input.size() : size;
    if (copied > 0) {
        core::memory::memCopy(buffer.data(), size, input.data(), copied);
    }
    return buffer;
}

HANDLE handleOf(const core::Connection* connection)
{
    const auto* path = dynamic_cast<const connections::path::Connection*>(connection);
    return path == nullptr ? INVALID_HANDLE_VALUE : path->getHandle();
}

boost::posix_time::ptime now()
{
    return boost::posix_time::microsec_clock::local_time();
}

void stampEnd(core::CommandResult& result)
{
    result.endTime = now();
    result.duration = result.endTime - result.startTime;
}

core::Status ioctlFailed(std::uint32_t code)
{
    core::Status status = windowsError(code);
    DRAVO_LOG(error) << "IOCTL failed: " << code << " = " << status.message;
    return status;
}

core::Status drivesOwnFailure(const core::CommandResult& result, bool answerValid)
{
    namespace failures = core::failures;
    const core::Status success = core::statuses::success();
    if (result.status == success) {
        return answerValid ? success : core::statuses::driveNotIdentified();
    }
    // A driver that does not know the request, or turns it away, is a driver without the road;
    // so is a path whose device cannot be opened because there is none of that name.
    if (failures::classify(result.status, failures::Request::ioctl) != failures::Kind::failed ||
        failures::classify(result.status, failures::Request::open) == failures::Kind::nothingHere) {
        return success;
    }
    if (result.status.category == core::categories::CHIPSET_RAID_RETURN_CODE) {
        namespace chipset_raid = core::categories::chipset_raid;
        const std::int32_t code = result.status.code;
        // The driver carried the command to a drive that is there, and it failed.
        return code == chipset_raid::NOT_WRITTEN || code == chipset_raid::BAD_REQUEST || code == chipset_raid::NO_DRIVE
                   ? success
                   : result.status;
    }
    switch (result.status.category) {
    case core::categories::WINDOWS_ERROR:
    case core::categories::CSMI_RETURN_CODE:
    case core::categories::MINIPORT_RETURN_CODE:
    case core::categories::LSI_RETURN_CODE:
        // The call, the driver or the library failed past knowing the request.
        return result.status;
    default:
        break;
    }
    // The miniport passed the command on and the drive left no valid completion (it timed out,
    // or answered another queue or command).
    if (result.status == core::statuses::nvmeCompletionNotValid()) {
        return result.status;
    }
    // Past the call, only the drive's own verdict tells a failing drive from a driver that
    // answered another interface and left the answer as it was sent.
    if (const auto* ata = dynamic_cast<const protocol_results::ata::ProtocolResult*>(result.protocolResult.get())) {
        return ata->checkErrorResult() == success ? success : result.status;
    }
    if (const auto* nvme = dynamic_cast<const protocol_results::nvme::ProtocolResult*>(result.protocolResult.get())) {
        // A completion too short to read is no verdict of the drive's.
        const core::Status verdict = nvme->getStatus();
        return verdict == success || verdict == core::Status(48, std::string()) ? success : result.status;
    }
    return success;
}

}  // namespace dravo::command_paths::support
