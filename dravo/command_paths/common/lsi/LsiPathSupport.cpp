/*
 * Holds the steps for talking to the LSI library: finding its entry point, addressing the drive,
 * sending a block and moving data in and out of it. A path fills a block with the put functions
 * and copyDataOut, passes it to sendPassThrough, and then reads the answer from the same block
 * with read32 and reportedLength. The field helpers do no bounds checks, so the caller must size
 * the block for the offsets it uses.
 */
#include "dravo/command_paths/common/lsi/LsiPathSupport.h"

#include <cstring>

#include "dravo/connections/common/connection_lsi/Connection_LSI.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/attributes/CoreAttributes.h"

namespace dravo::command_paths::support::lsi {

namespace adapter = connections::common::lsi;

adapter::ProcessLibCommand entryPointOf(const core::Connection* connection)
{
    const auto* lsi = dynamic_cast<const adapter::Connection*>(connection);
    return lsi == nullptr ? nullptr : lsi->getEntryPoint();
}

std::uint32_t controllerIdOf(const core::AttributeCollection& deviceAttributes)
{
    return deviceAttributes.getUInt32(core::attributes::LSIControllerId());
}

std::uint16_t deviceIdOf(const core::AttributeCollection& deviceAttributes)
{
    return deviceAttributes.getUInt16(core::attributes::LSIDeviceId());
}

std::int32_t sendPassThrough(adapter::ProcessLibCommand entry, std::uint8_t subcommand,
                             const core::AttributeCollection& deviceAttributes, core::Payload& block)
{
    adapter::AdapterRequest request;
    request.commandType = adapter::SL_PASSTHRU_CMD_TYPE;
    request.command = subcommand;
    request.controllerId = controllerIdOf(deviceAttributes);
    request.deviceId = deviceIdOf(deviceAttributes);
    // The request refers to the caller's block, so the library's answer appears there and the
    // block must not be resized or released during the call.
    adapter::setBlock(request, block.data(), block.size());
    return adapter::send(entry, request);
}

void copyDataOut(const core::Payload& payload, core::Payload& block, std::uint32_t offset, std::uint32_t length)
{
    // For a length of 512, a 600-byte payload loses its last 88 bytes, and a 100-byte one leaves
    // 412 bytes of the block untouched. Those are zero because the caller passes a freshly created
    // block.
    std::uint32_t copied = length;
    if (payload.size() > length) {
        DRAVO_LOG(warning) << "Not all input payload data was used. Input size = " << payload.size()
                           << " and Transfer size = " << length;
    } else if (payload.size() < length) {
        DRAVO_LOG(warning) << "Input payload is smaller than command size";
        copied = payload.size();
    }
    // An empty payload has nothing to copy, and its data pointer is not used.
    if (copied > 0) {
        core::memory::memCopy(block.data() + offset, length, payload.data(), copied);
    }
}

std::uint32_t reportedLength(const core::Payload& block, std::uint32_t lengthOffset, std::uint32_t length)
{
    const std::uint32_t reported = read32(block, lengthOffset);
    if (reported > length) {
        DRAVO_LOG(warning) << "The library reports " << reported << " data bytes for a transfer of " << length
                           << " bytes; " << length << " are used";
        return length;
    }
    return reported;
}

std::uint32_t read32(const core::Payload& block, std::uint32_t offset)
{
    // Copying bytes avoids a misaligned access, as the block is a plain byte buffer. The value is
    // taken in the machine's own byte order, which is little-endian on Windows.
    std::uint32_t value = 0;
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

void put16(core::Payload& block, std::uint32_t offset, std::uint16_t value)
{
    std::memcpy(block.data() + offset, &value, sizeof value);
}

void put32(core::Payload& block, std::uint32_t offset, std::uint32_t value)
{
    std::memcpy(block.data() + offset, &value, sizeof value);
}

}  // namespace dravo::command_paths::support::lsi
