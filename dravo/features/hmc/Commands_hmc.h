#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/core/Status.h"
#include "platform/win/miniport.h"

namespace dravo::commands::hmc {

// The status request of the maker's NVMe driver: the header, then the status value it writes.
#pragma pack(push, 1)
struct _IOCTL_GET_HMC_STATUS {
    SRB_IO_CONTROL header;
    ULONG status;
};
#pragma pack(pop)
static_assert(std::is_standard_layout_v<_IOCTL_GET_HMC_STATUS> && sizeof(_IOCTL_GET_HMC_STATUS) == 32);
static_assert(offsetof(_IOCTL_GET_HMC_STATUS, status) == 28);
static_assert(sizeof(SRB_IO_CONTROL) == 28 && offsetof(SRB_IO_CONTROL, Timeout) == 12 &&
              offsetof(SRB_IO_CONTROL, ReturnCode) == 20 && offsetof(SRB_IO_CONTROL, Length) == 24);

// The three address bytes of a drive on the driver's SCSI port.
struct HmcAddress {
    std::uint8_t pathId = 0;
    std::uint8_t targetId = 0;
    std::uint8_t lun = 0;
};

// A host-memory-cache request: one buffer is sent and answered in place, so the request
// object that was sent reads the driver's answer.
class HmcIoctl : public core::CloneableCommand<HmcIoctl, generic_ioctl::Command> {
public:
    HmcIoctl(const std::string& name, std::uint32_t size, std::uint32_t hmcControlCode, std::uint32_t bodyLength,
             const HmcAddress& address);

    // The driver's ReturnCode as a status of category 4; a call that failed, or an answer
    // shorter than the request, is reported as such and its bytes are not read.
    core::CommandResult getResult(const core::CommandResult& result) const override;
    void setTimeout(std::uint32_t seconds) override;

    // The status of a ReturnCode other than success.
    static core::Status returnCodeStatus(std::uint32_t returnCode);

protected:
    std::uint32_t readWord(std::uint32_t offset) const;
};

class HmcGetStatus : public core::CloneableCommand<HmcGetStatus, HmcIoctl> {
public:
    explicit HmcGetStatus(const HmcAddress& address);
    // The cache's state from the status value the driver wrote.
    core::Status getStatusText() const;
};

class HmcEnable : public core::CloneableCommand<HmcEnable, HmcIoctl> {
public:
    HmcEnable(const HmcAddress& address, bool enable);
};

}  // namespace dravo::commands::hmc
