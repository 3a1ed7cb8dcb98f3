#pragma once

#include <map>
#include <memory>
#include <string>

#include "dravo/core/device/CommandPath.h"

namespace dravo::core {
class Device;
}

namespace dravo::command_paths::generic_ioctl {

enum class HandleType : int { Scsi = 1, Physical = 2 };

// Raw control requests on one of a device's handles: its physical disk or the SCSI port it sits
// on. Each command says which it needs; the finders file the handles they open.
class CommandPath : public core::CommandPath {
public:
    static const std::string NAME;
    using ConnectionMap = std::map<HandleType, std::shared_ptr<core::Connection>>;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);
    ~CommandPath() override;

    // Files the connection under the handle type into the device's generic path, creating and
    // registering the path (and mapping "GenericIOCTL" to it) when the device has none.
    static void addConnection(core::Device& device, HandleType type, std::shared_ptr<core::Connection> connection);

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    bool test(const core::AttributeCollection& deviceAttributes) override;
    using core::CommandPath::copyFrom;
    virtual void copyFrom(const CommandPath& other);

    const ConnectionMap& getConnections() const { return connections; }

private:
    ConnectionMap connections;
};

}  // namespace dravo::command_paths::generic_ioctl
