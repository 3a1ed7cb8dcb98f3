#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>

#include "dravo/core/device/CommandPath.h"
#include "platform/win/storage.h"

namespace dravo::command_paths::scsi::msft {

// The one buffer of IOCTL_SCSI_PASS_THROUGH_DIRECT: the request, then room for the sense data
// the driver writes, at the offset the request names.
struct ScsiPassThroughDirectWithSense {
    SCSI_PASS_THROUGH_DIRECT sptd;
    UCHAR reserved[16];
    UCHAR sense[32];
};
static_assert(std::is_standard_layout_v<ScsiPassThroughDirectWithSense>);
static_assert(sizeof(ScsiPassThroughDirectWithSense) == 104);
static_assert(offsetof(ScsiPassThroughDirectWithSense, reserved) == 56);
static_assert(offsetof(ScsiPassThroughDirectWithSense, sense) == 72);

// SCSI commands through the inbox storage stack's SCSI pass-through.
class CommandPath : public core::CommandPath {
public:
    static const std::string NAME;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    // INQUIRY answered with GOOD status and sense that reports no error.
    bool test(const core::AttributeCollection& deviceAttributes) override;
    using core::CommandPath::copyFrom;
    virtual void copyFrom(const CommandPath& other);
};

}  // namespace dravo::command_paths::scsi::msft
