#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/command_paths/common/ata/command_path_ata/CommandPath_ATA.h"

namespace dravo::command_paths::ata::lsi {

// The ATA pass-through block of the adapter library: the command as a Register Host-to-Device
// FIS, the drive's Register Device-to-Host FIS written back, then the data.
namespace block {
inline constexpr std::uint32_t DEVICE = 0;
inline constexpr std::uint32_t DIRECTION = 1;
inline constexpr std::uint32_t TIMEOUT = 2;
inline constexpr std::uint32_t PROTOCOL = 4;
inline constexpr std::uint32_t H2D_FIS = 8;
inline constexpr std::uint32_t RESPONSE_LENGTH = 32;
inline constexpr std::uint32_t DATA_LENGTH = 36;
inline constexpr std::uint32_t D2H_FIS = 40;
inline constexpr std::uint32_t FIS_SIZE = 20;
inline constexpr std::uint32_t DATA = 60;
inline constexpr std::uint32_t PROTOCOL_DATA_IN = 0x11;
inline constexpr std::uint32_t PROTOCOL_DATA_OUT = 0x12;
inline constexpr std::uint32_t PROTOCOL_NON_DATA = 0x14;
inline constexpr std::uint32_t PROTOCOL_DMA = 0x30;  // the DMA forms: 21h, 22h, 24h
}  // namespace block

// ATA commands to a drive behind an LSI adapter through the library's ATA pass-through. Its
// test is the ATA family's.
class CommandPath : public common::CommandPath {
public:
    static const std::string NAME;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    using core::CommandPath::copyFrom;
    virtual void copyFrom(const CommandPath& other);
};

}  // namespace dravo::command_paths::ata::lsi
