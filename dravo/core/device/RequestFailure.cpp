#include "dravo/core/device/RequestFailure.h"

#include "dravo/core/Logging.h"
#include "dravo/core/device/System.win.h"
#include "platform/win/cfgmgr.h"
#include "platform/win/errors.h"

namespace dravo::core::failures {

namespace {

// Core codes (category 0).
constexpr std::int32_t ATA_REGISTER_ERROR = 10;
constexpr std::int32_t SCSI_SENSE_ERROR = 11;

// CSMI return codes that say the driver does not take the request.
constexpr std::int32_t CSMI_BAD_CONTROL_CODE = 2;
constexpr std::int32_t CSMI_INVALID_PARAMETER = 3;

// The adapter library's return codes that say there is no such request, controller, device
// or logical drive.
constexpr std::int32_t LSI_UNKNOWN_REQUEST = 1;
constexpr std::int32_t LSI_UNKNOWN_CONTROLLER = 2;
constexpr std::int32_t LSI_UNKNOWN_DEVICE = 3;
constexpr std::int32_t LSI_UNKNOWN_LOGICAL = 4;

Kind windowsError(std::uint32_t code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return Kind::none;
    case ERROR_INVALID_FUNCTION:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER:
    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_NO_MORE_ITEMS:
    case ERROR_NOT_FOUND:
    case ERROR_NO_SUCH_DEVINST:
    case ERROR_NO_SUCH_DEVICE_INTERFACE:
        return Kind::nothingHere;
    case ERROR_ACCESS_DENIED:
    case ERROR_ELEVATION_REQUIRED:
        return Kind::refused;
    default:
        return Kind::failed;
    }
}

// The return codes of an NVMe miniport driver that say it does not take the request as it was
// sent (a buffer of another size than its answer has is a request of another kind), or that no
// controller answers at the address it was given.
bool miniportDoesNotTake(std::int32_t code)
{
    switch (code) {
    case 2:   // invalid IOCTL code
    case 3:   // invalid signature
    case 4:   // insufficient input buffer
    case 5:   // insufficient output buffer
    case 6:   // unsupported Admin command
    case 7:   // unsupported NVM command
    case 8:   // unsupported operation
    case 11:  // Admin vendor specific not supported
    case 12:  // NVM vendor specific not supported
    case 16:  // invalid path target ID
        return true;
    default:
        return false;
    }
}

Kind coreStatus(const Status& status)
{
    if (status == statuses::success()) return Kind::none;
    if (status == statuses::commandNotSupportedByPath() || status == statuses::commandSetNotSupported() ||
        status == statuses::onlyBlockCommandsSupported() || status == statuses::onlyNVMeCommandsSupported() ||
        status == statuses::onlyMMIOCommandsSupported() || status == statuses::noMatchingConnection()) {
        return Kind::nothingHere;
    }
    if (status == statuses::driverRefusedFirmwareRequest()) return Kind::refused;
    return Kind::failed;
}

}  // namespace

Kind classify(const Status& status)
{
    switch (status.category) {
    case 0:
        return coreStatus(status);
    case WINDOWS_ERROR:
        return windowsError(static_cast<std::uint32_t>(status.code));
    case CSMI_RETURN_CODE:
        return status.code == CSMI_BAD_CONTROL_CODE || status.code == CSMI_INVALID_PARAMETER ? Kind::nothingHere
                                                                                            : Kind::failed;
    case MINIPORT_RETURN_CODE:
        return miniportDoesNotTake(status.code) ? Kind::nothingHere : Kind::failed;
    case LSI_RETURN_CODE:
        switch (status.code) {
        case LSI_UNKNOWN_REQUEST:
        case LSI_UNKNOWN_CONTROLLER:
        case LSI_UNKNOWN_DEVICE:
        case LSI_UNKNOWN_LOGICAL:
            return Kind::nothingHere;
        default:
            return Kind::failed;
        }
    default:
        return Kind::failed;
    }
}

bool isDrivesAnswer(const Status& status)
{
    if (status.category == 0) {
        return status.code == 0 || status.code == ATA_REGISTER_ERROR || status.code == SCSI_SENSE_ERROR ||
               status == statuses::nvmeCommandProblem();
    }
    return status.category >= NVME_STATUS_FIRST && status.category <= NVME_STATUS_LAST;
}

Status configurationManagerError(std::uint32_t configRet)
{
    std::uint32_t error = ERROR_GEN_FAILURE;
    switch (configRet) {
    case CR_SUCCESS:
        return statuses::success();
    case CR_NO_SUCH_DEVNODE:
        error = ERROR_NO_SUCH_DEVINST;
        break;
    case CR_OUT_OF_MEMORY:
        error = ERROR_NOT_ENOUGH_MEMORY;
        break;
    case CR_INVALID_POINTER:
        error = ERROR_INVALID_USER_BUFFER;
        break;
    case CR_INVALID_FLAG:
        error = ERROR_INVALID_FLAGS;
        break;
    case CR_INVALID_DEVNODE:
    case CR_INVALID_DEVICE_ID:
        error = ERROR_INVALID_DEVINST_NAME;
        break;
    case CR_BUFFER_SMALL:
        error = ERROR_INSUFFICIENT_BUFFER;
        break;
    case CR_ACCESS_DENIED:
        error = ERROR_ACCESS_DENIED;
        break;
    default:
        break;
    }
    DRAVO_LOG(debug) << "Configuration manager result " << configRet << " stands for Windows error " << error;
    return Status(WINDOWS_ERROR, static_cast<std::int32_t>(error), getOSErrorMessage(error));
}

}  // namespace dravo::core::failures
