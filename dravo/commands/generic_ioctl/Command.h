#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "dravo/core/Payload.h"
#include "dravo/core/device/Command.h"
#include "platform/win/miniport.h"

namespace dravo::core {
class CommandResult;
}

namespace dravo::commands::generic_ioctl {

// The name of a control code the toolkit sends, or "Unknown".
std::string getControlCodeName(uint32_t controlCode);

// One device I/O control request described as data. The generic IOCTL path sends it and then
// lets the command read the outcome through getResult.
class Command : public core::CloneableCommand<Command, core::Command> {
public:
    explicit Command(const std::string& name);

    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;
    using core::Command::copyFrom;
    // The result the path keeps; the base keeps the path's own.
    virtual core::CommandResult getResult(const core::CommandResult& result) const;
    // The path's timeout in whole seconds, given before sending; the base has no use for it.
    virtual void setTimeout(uint32_t seconds);
    virtual void copyFrom(const Command& other);

    // true: sent on the physical drive handle; false: on the SCSI adapter handle.
    bool physicalHandle = false;
    uint32_t controlCode = 0;
    core::Payload inputBuffer;
    uint32_t inputBufferSize = 0;
    core::Payload outputBuffer;
    uint32_t outputBufferSize = 0;
    uint32_t bytesReturned = 0;
};

// IOCTL_STORAGE_RESET_BUS; the builder writes the PathId into byte 0 of the input buffer.
class Reset : public core::CloneableCommand<Reset, Command> {
public:
    Reset();
    std::string toString() const override;
};

// The "NvmeMini" private request of an NVMe miniport driver: header and body in one buffer
// that serves as input and output, since the driver answers in place.
#pragma pack(push, 1)
struct NvmeMiniportRequest {
    SRB_IO_CONTROL header;
    uint8_t body[9];
};
#pragma pack(pop)
static_assert(std::is_standard_layout_v<NvmeMiniportRequest> && sizeof(NvmeMiniportRequest) == 37);
static_assert(offsetof(NvmeMiniportRequest, body) == 28);

class VexaNVMePrivateIoctl : public core::CloneableCommand<VexaNVMePrivateIoctl, Command> {
public:
    explicit VexaNVMePrivateIoctl(const std::string& name);

    // A driver failure reported in ReturnCode replaces a successful exchange's status.
    core::CommandResult getResult(const core::CommandResult& result) const override;
    void setTimeout(uint32_t seconds) override;

protected:
    NvmeMiniportRequest* request() const;
};

class OFANVMeReset : public core::CloneableCommand<OFANVMeReset, VexaNVMePrivateIoctl> {
public:
    OFANVMeReset();
};

}  // namespace dravo::commands::generic_ioctl
