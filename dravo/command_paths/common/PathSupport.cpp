#include "dravo/command_paths/common/PathSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/attributes/CoreAttributes.h"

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

}  // namespace dravo::command_paths::support
