#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/device/CommandPath.h"
#include "platform/win/types.h"

namespace dravo::commands::nvme {
class Command;
}
namespace dravo::connections::path {
class Connection;
}

namespace dravo::command_paths::nvme::msft {

// NVMe commands through the NVMe driver that comes with Windows. That driver has no one
// pass-through: it serves Identify, log pages and features as storage properties, a few admin
// commands as whole protocol commands, the temperature threshold and firmware through requests
// of their own, and refuses everything else. So the path sorts each command into one of those
// requests and refuses the rest without sending anything.
class CommandPath : public core::CommandPath {
public:
    static const std::string NAME;
    // Format, sanitize and firmware commits may run long inside the driver.
    static constexpr std::uint64_t TIMEOUT_NS = 60000000000ULL;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);
    ~CommandPath() override;

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    // Identify Controller passes through sendCommand with success.
    bool test(const core::AttributeCollection& deviceAttributes) override;
    using core::CommandPath::copyFrom;
    // The core copy only: a device-specific connection belongs to the one request it was made for.
    virtual void copyFrom(const CommandPath& other);

    // The transfer length in bytes (blocks × "SectorSize", or the byte count cut to 32 bits);
    // 0 for a block product beyond 32 bits, which sendCommand refuses.
    static std::uint32_t getDataLength(const commands::nvme::Command& command,
                                       const core::AttributeCollection& deviceAttributes);

    // Sends one request on the device-specific connection when one is set (and drops it), else
    // on the shared one. Writes the timing into the result and, on failure, the Windows error
    // and an empty output payload. Returns the bytes the driver reported.
    std::uint32_t sendDeviceIoControl(DWORD controlCode, core::CommandResult& result, core::Payload& request);
    // Opens a connection on the device's "DevicePath" for the next request only.
    core::Status createDeviceSpecificConnection(const core::AttributeCollection& deviceAttributes);

    // The request builders; each reads the command and input payload from the result and fills
    // it in place.
    void sendIoctlStorageQueryPropertyCommand(const core::AttributeCollection& deviceAttributes,
                                              core::CommandResult& result);
    void sendIoctlStorageProtocolCommand(const core::AttributeCollection& deviceAttributes,
                                         core::CommandResult& result);
    void sendIoctlStorageSetPropertyCommand(const core::AttributeCollection& deviceAttributes,
                                            core::CommandResult& result);

private:
    void sendTemperatureThreshold(core::CommandResult& result);
    void sendFirmwareDownload(const core::AttributeCollection& deviceAttributes, core::CommandResult& result);
    void sendFirmwareActivate(core::CommandResult& result);

    std::shared_ptr<connections::path::Connection> deviceSpecificConnection;
};

}  // namespace dravo::command_paths::nvme::msft
