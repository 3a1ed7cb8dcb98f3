#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "dravo/core/device/CommandPath.h"
#include "platform/win/miniport.h"
#include "platform/win/storage_nvme.h"

namespace dravo::commands::nvme {
class Command;
}

namespace dravo::command_paths::nvme::msft_8_1 {

// The part every "FIRMWARE" request shares: the miniport header, then the request block that
// says which function runs and where its data sits in the same buffer.
struct FirmwareRequestHead {
    SRB_IO_CONTROL srb;
    FIRMWARE_REQUEST_BLOCK block;
};
static_assert(std::is_standard_layout_v<FirmwareRequestHead>);
static_assert(sizeof(FirmwareRequestHead) == 52);
static_assert(offsetof(FirmwareRequestHead, block) == 28);

// Firmware download and commit through the "FIRMWARE" interface that the older inbox NVMe
// driver offers behind IOCTL_SCSI_MINIPORT. That driver takes no other NVMe command, so the
// path is the last resort for updating a controller that no full NVMe path reaches.
class CommandPath : public core::CommandPath {
public:
    static const std::string NAME;
    static constexpr std::uint64_t TIMEOUT_NS = 60000000000ULL;
    // Where the function's own structure starts in every request.
    static constexpr std::uint32_t DATA_OFFSET = sizeof(FirmwareRequestHead);
    // The fixed part of STORAGE_FIRMWARE_DOWNLOAD; the image follows it directly.
    static constexpr std::uint32_t DOWNLOAD_FIXED = offsetof(STORAGE_FIRMWARE_DOWNLOAD, ImageBuffer);
    // Room for the head of STORAGE_FIRMWARE_INFO without slot entries.
    static constexpr std::uint32_t GET_INFO_SIZE = DATA_OFFSET + 16;
    static constexpr std::uint32_t ACTIVATE_SIZE = DATA_OFFSET + sizeof(STORAGE_FIRMWARE_ACTIVATE);

    explicit CommandPath(std::shared_ptr<core::Connection> connection);

    std::unique_ptr<core::CommandPath> clone() const override;
    // FirmwareImageDownload and FirmwareActivate only; the payload of a download is its chunk
    // and must be exactly the transfer length.
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    // GET_INFO accepted with at least the 68 bytes of its head back.
    bool test(const core::AttributeCollection& deviceAttributes) override;
    using core::CommandPath::copyFrom;
    virtual void copyFrom(const CommandPath& other);

    // Fills the common head for `function`, sends `request` as input and output and returns the
    // bytes the driver reported. A failed call, or one the driver answered with a non-zero SRB
    // ReturnCode, leaves its status in `result`.
    std::uint32_t sendDeviceIoControl(std::uint32_t function, core::CommandResult& result, core::Payload& request);

    // The image length of a download: transferBlocks × sector size, else transferBytes (cut to
    // 32 bits with a warning); 0 for a block product beyond 32 bits, which sendCommand refuses.
    static std::uint32_t getDataLength(const commands::nvme::Command& command,
                                       const core::AttributeCollection& deviceAttributes);
};

}  // namespace dravo::command_paths::nvme::msft_8_1
