#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/device/CommandPath.h"

namespace dravo::command_paths::nvme::lsi {

// The NVMe encapsulation block of the adapter library: header, submission entry, completion
// entry written back, data length, then the data.
namespace block {
inline constexpr std::uint32_t DEVICE = 0;
inline constexpr std::uint32_t DIRECTION = 2;
inline constexpr std::uint32_t TIMEOUT = 6;
inline constexpr std::uint32_t SUBMISSION_LENGTH = 8;
inline constexpr std::uint32_t SUBMISSION = 10;
inline constexpr std::uint32_t FLAGS = 138;
inline constexpr std::uint32_t COMPLETION_LENGTH = 140;
inline constexpr std::uint32_t COMPLETION = 142;
inline constexpr std::uint32_t DATA_LENGTH = 224;
inline constexpr std::uint32_t DATA = 228;
inline constexpr std::uint16_t FLAG_ADMIN = 1u << 4;
inline constexpr std::uint16_t FLAG_ALWAYS = 1u << 5;
}  // namespace block

// NVMe commands to a drive behind an LSI adapter through the library's encapsulated
// pass-through; the generic-IOCTL Reset becomes a reset of the adapter's controller.
class CommandPath : public core::CommandPath {
public:
    static const std::string NAME;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    // Identify Controller succeeds through this path.
    bool test(const core::AttributeCollection& deviceAttributes) override;
    using core::CommandPath::copyFrom;
    virtual void copyFrom(const CommandPath& other);
};

}  // namespace dravo::command_paths::nvme::lsi
