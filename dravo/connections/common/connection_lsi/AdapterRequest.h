#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The one request form the LSI adapter library's entry point takes: a 40-byte record that names
// what to do and points at the caller's block, which the library reads and fills in place.
namespace dravo::connections::common::lsi {

#pragma pack(push, 1)
struct AdapterRequest {
    std::uint8_t commandType = 0;
    std::uint8_t command = 0;
    std::uint16_t reserved0 = 0;
    std::uint32_t controllerId = 0;
    std::uint16_t deviceId = 0;
    // The logical drive addressed by the request for a logical drive's physical drives.
    std::uint8_t targetId = 0;
    std::uint8_t reserved1[17] = {};
    std::uint32_t dataSize = 0;
    std::uint64_t dataAddress = 0;
};
#pragma pack(pop)

static_assert(std::is_standard_layout_v<AdapterRequest> && sizeof(AdapterRequest) == 40);
static_assert(offsetof(AdapterRequest, controllerId) == 4 && offsetof(AdapterRequest, deviceId) == 8);
static_assert(offsetof(AdapterRequest, targetId) == 10 && offsetof(AdapterRequest, dataSize) == 28);
static_assert(offsetof(AdapterRequest, dataAddress) == 32);

// Command types and commands.
inline constexpr std::uint8_t SL_INIT_CMD_TYPE = 0;
inline constexpr std::uint8_t SL_INIT_LIB = 0;
inline constexpr std::uint8_t SL_GET_CTRL_LIST = 3;
inline constexpr std::uint8_t SL_CTRL_CMD_TYPE = 1;
inline constexpr std::uint8_t SL_GET_PD_LIST = 0x04;
inline constexpr std::uint8_t SL_GET_LD_DIST = 0x0C;
inline constexpr std::uint8_t SL_GET_LD_LIST = 0x0D;
inline constexpr std::uint8_t SL_GET_DRIVER_VERSION = 0x13;
inline constexpr std::uint8_t SL_RESET_CONTROLLER = 0x1A;
inline constexpr std::uint8_t SL_LD_CMD_TYPE = 3;
inline constexpr std::uint8_t SL_GET_LD_PD_MAP = 0x0B;
inline constexpr std::uint8_t SL_PASSTHRU_CMD_TYPE = 6;
inline constexpr std::uint8_t SL_SCSI_PASSTHRU = 0;
inline constexpr std::uint8_t SL_ATA_PASSTHRU = 2;
inline constexpr std::uint8_t SL_NVME_ENCAP_PASSTHRU = 4;

// The block of the initialisation request; the library's answer in it is not read.
inline constexpr std::uint32_t INIT_BLOCK_SIZE = 260;

// What a request counts as when there is no entry point to send it through: the code of
// "Failed to load function from the dll.".
inline constexpr std::int32_t NO_ENTRY_POINT = 28;

using ProcessLibCommand = std::int32_t (*)(void* request);

// Fills in the block's size and address.
inline void setBlock(AdapterRequest& request, void* block, std::uint32_t size)
{
    request.dataSize = size;
    request.dataAddress = size == 0 || block == nullptr ? 0 : reinterpret_cast<std::uintptr_t>(block);
}

// The entry point's answer, or NO_ENTRY_POINT without calling anything.
inline std::int32_t send(ProcessLibCommand entry, AdapterRequest& request)
{
    return entry == nullptr ? NO_ENTRY_POINT : entry(&request);
}

}  // namespace dravo::connections::common::lsi
