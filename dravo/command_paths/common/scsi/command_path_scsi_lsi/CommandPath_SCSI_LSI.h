#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/device/CommandPath.h"

namespace dravo::command_paths::scsi::lsi {

// The SCSI pass-through block of the adapter library.
namespace block {
inline constexpr std::uint32_t DEVICE = 0;
inline constexpr std::uint32_t ONE = 2;
inline constexpr std::uint32_t DIRECTION = 4;
inline constexpr std::uint32_t TIMEOUT = 8;
inline constexpr std::uint32_t CDB_LENGTH = 11;
inline constexpr std::uint32_t CDB = 12;
inline constexpr std::uint32_t MAX_CDB = 16;
inline constexpr std::uint32_t SENSE = 28;
inline constexpr std::uint32_t SENSE_LENGTH = 32;
inline constexpr std::uint32_t DATA_LENGTH = 60;
inline constexpr std::uint32_t DATA = 64;
}  // namespace block

// The five bytes of a sense buffer this path judges, from either format.
struct SenseSummary {
    std::uint8_t responseCode = 0;
    std::uint8_t senseKey = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    std::uint8_t additionalLength = 0;
};
SenseSummary summarizeSense(const std::uint8_t* sense);

// SCSI commands to a drive behind an LSI adapter through the library's SCSI pass-through.
class CommandPath : public core::CommandPath {
public:
    static const std::string NAME;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    // REQUEST SENSE succeeds and its sense reports no error.
    bool test(const core::AttributeCollection& deviceAttributes) override;
    using core::CommandPath::copyFrom;
    virtual void copyFrom(const CommandPath& other);
};

}  // namespace dravo::command_paths::scsi::lsi
