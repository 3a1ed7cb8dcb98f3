#include "dravo/command_paths/win/nvme/command_path_nvme_windows_debug/CommandPath_NVME_Windows_Debug.h"

#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/commands/generic_ioctl/DriverReturnCode.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/System.win.h"
#include "platform/win/kernel.h"
#include "platform/win/miniport.h"

namespace dravo::command_paths::nvme::windows_debug {

namespace {

// The identification is the pass-through request's header alone, in a request of its size.
constexpr std::uint32_t IDENTIFICATION_SIZE = sizeof(NVME_PASS_THROUGH_IOCTL);

}  // namespace

const std::string CommandPath::NAME = names::NVME_WINDOWS_DEBUG;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection) : vexa::CommandPath(std::move(connection), NAME)
{
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    auto copy = std::make_unique<CommandPath>(connection);
    copy->copyFrom(*this);
    return copy;
}

bool CommandPath::test(const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    const std::string manufacturer =
        core::strings::makePrintable(deviceAttributes.getString(core::attributes::DriverManufacturer()));
    if (!manufacturer.empty() && !core::strings::contains(manufacturer, "Orvik", true)) {
        DRAVO_LOG(debug) << "Windows Debug NVMe test result: false due to non-Orvik driver manufacturer";
        return false;
    }
    core::Payload request(IDENTIFICATION_SIZE);
    SRB_IO_CONTROL header{};
    header.HeaderLength = sizeof(SRB_IO_CONTROL);
    std::memcpy(header.Signature, NVME_MINIPORT_SIGNATURE, sizeof header.Signature);
    header.Timeout = static_cast<ULONG>(core::timeoutToSeconds(timeout));
    header.ControlCode = NVME_DEBUG_DRIVER_IDENTIFICATION;
    header.Length = IDENTIFICATION_SIZE - sizeof(SRB_IO_CONTROL);
    std::memcpy(request.data(), &header, sizeof header);

    SetLastError(0);
    DRAVO_LOG(debug) << "Calling DeviceIOControl: IOCTL_SCSI_MINIPORT (NVME_DEBUG_DRIVER_IDENTIFICATION)";
    DWORD returned = 0;
    bool passed = false;
    if (!DeviceIoControl(support::handleOf(connection.get()), IOCTL_SCSI_MINIPORT, request.data(), request.size(),
                         request.data(), request.size(), &returned, nullptr)) {
        const DWORD error = GetLastError();
        DRAVO_LOG(debug) << "IOCTL failed via OS Error: " << error << " = " << core::getOSErrorMessage(error);
    } else {
        std::uint32_t returnCode = 0;
        std::memcpy(&returnCode, request.data() + offsetof(SRB_IO_CONTROL, ReturnCode), sizeof returnCode);
        if (returnCode != 0) {
            DRAVO_LOG(debug) << "IOCTL failed via Driver Return Code: " << returnCode << " = "
                             << vexa::driverReturnCodeToStatus(returnCode).message;
        } else {
            DRAVO_LOG(debug) << "IOCTL passed via NVME_IOCTL_SUCCESS.";
            passed = true;
        }
    }
    DRAVO_LOG(info) << "Windows Debug NVMe test result: " << core::strings::boolToString(passed);
    return passed;
}

}  // namespace dravo::command_paths::nvme::windows_debug
