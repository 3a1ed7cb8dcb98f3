/*
 * Sorts the status of a request into kinds, so that a caller can tell an ordinary end or absence
 * from a refusal and from a real failure. classify tests success, then refusal, then nothingHere,
 * and whatever is left counts as failed. asksAgain uses the same tables for a different question,
 * whether repeating the request makes sense. Configuration manager results have to go through
 * configurationManagerError first, because the tables recognise Windows codes only in the Windows
 * category.
 */
#include "dravo/core/device/RequestFailure.h"

#include <initializer_list>

#include "dravo/core/Logging.h"
#include "dravo/core/device/System.win.h"
#include "platform/win/cfgmgr.h"
#include "platform/win/errors.h"

namespace dravo::core::failures {

namespace {

namespace categories = core::categories;

// Core codes (category 0).
constexpr std::int32_t ATA_REGISTER_ERROR = 10;
constexpr std::int32_t SCSI_SENSE_ERROR = 11;

bool isWindowsError(const Status& status, std::initializer_list<std::uint32_t> codes)
{
    if (status.category != categories::WINDOWS_ERROR) return false;
    for (const std::uint32_t code : codes) {
        // Status keeps the code signed, and ERROR_NO_SUCH_DEVINST has its top bit set, so it is
        // stored as a negative number. Casting back to unsigned makes it equal to the listed
        // constant again.
        if (static_cast<std::uint32_t>(status.code) == code) return true;
    }
    return false;
}

bool codeIn(const Status& status, std::int32_t category, std::initializer_list<std::int32_t> codes)
{
    if (status.category != category) return false;
    for (const std::int32_t code : codes) {
        if (status.code == code) return true;
    }
    return false;
}

// A path or driver that says it does not take the command or command set.
bool coreNotTaken(const Status& status)
{
    return status == statuses::commandNotSupportedByPath() || status == statuses::commandSetNotSupported() ||
           status == statuses::onlyBlockCommandsSupported() || status == statuses::onlyNVMeCommandsSupported() ||
           status == statuses::onlyMMIOCommandsSupported() || status == statuses::noMatchingConnection();
}

bool driverDoesNotKnow(const Status& status)
{
    namespace miniport = categories::miniport;
    namespace lsi = categories::lsi;
    // Each list is tied to its category, since the same number means something else in another
    // one. The lists also take in codes about arguments and buffer sizes, such as
    // ERROR_INVALID_PARAMETER, so for an ioctl these end up as nothingHere and not as failed.
    return isWindowsError(status, {ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED, ERROR_INVALID_PARAMETER,
                                   ERROR_CALL_NOT_IMPLEMENTED}) ||
           codeIn(status, categories::CSMI_RETURN_CODE,
                  {categories::csmi::BAD_CONTROL_CODE, categories::csmi::INVALID_PARAMETER}) ||
           codeIn(status, categories::MINIPORT_RETURN_CODE,
                  {miniport::INVALID_IOCTL_CODE, miniport::INVALID_SIGNATURE, miniport::INSUFFICIENT_INPUT_BUFFER,
                   miniport::INSUFFICIENT_OUTPUT_BUFFER, miniport::UNSUPPORTED_ADMIN_COMMAND,
                   miniport::UNSUPPORTED_NVM_COMMAND, miniport::UNSUPPORTED_OPERATION,
                   miniport::ADMIN_VENDOR_SPECIFIC_NOT_SUPPORTED, miniport::NVM_VENDOR_SPECIFIC_NOT_SUPPORTED,
                   miniport::INVALID_PATH_TARGET_ID}) ||
           codeIn(status, categories::LSI_RETURN_CODE,
                  {lsi::UNKNOWN_REQUEST, lsi::UNKNOWN_CONTROLLER, lsi::UNKNOWN_DEVICE, lsi::UNKNOWN_LOGICAL}) ||
           coreNotTaken(status);
}

bool nothingHere(const Status& status, Request request)
{
    // The same code is judged by what was asked: ERROR_FILE_NOT_FOUND on an open means absence,
    // but on a read it is a failure.
    switch (request) {
    case Request::listing:
        // The configuration manager's "no such device node" is how a walk of a node's children
        // and siblings ends.
        return isWindowsError(status, {ERROR_NO_MORE_ITEMS, ERROR_NO_SUCH_DEVINST});
    case Request::open:
        return isWindowsError(status, {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_MOD_NOT_FOUND});
    case Request::ioctl:
        return driverDoesNotKnow(status);
    case Request::read:
        return false;
    }
    return false;
}

}  // namespace

bool wantsAdministrator(const Status& status)
{
    return isWindowsError(status, {ERROR_ACCESS_DENIED, ERROR_ELEVATION_REQUIRED});
}

Kind classify(const Status& status, Request request)
{
    if (status == statuses::success()) return Kind::none;
    // Refusal is tested before absence, so a status that fits both is reported as refused.
    if (wantsAdministrator(status) || status == statuses::driverRefusedFirmwareRequest()) return Kind::refused;
    return nothingHere(status, request) ? Kind::nothingHere : Kind::failed;
}

bool asksAgain(const Status& status, Request request)
{
    if (status == statuses::success()) return false;
    // An ioctl the driver does not know is still worth repeating, although classify calls it
    // nothingHere: ERROR_NOT_SUPPORTED from an ioctl gives true, ERROR_NO_MORE_ITEMS from a
    // listing gives false. Refusals and failures give true as well.
    const bool endOrMissingName = request == Request::listing || request == Request::open;
    return !(endOrMissingName && nothingHere(status, request));
}

bool isDrivesAnswer(const Status& status)
{
    if (status.category == 0) {
        // Code 0 counts, so a success is a drive's answer too.
        return status.code == 0 || status.code == ATA_REGISTER_ERROR || status.code == SCSI_SENSE_ERROR ||
               status == statuses::nvmeCommandProblem();
    }
    // The range test relies on the NVMe categories being numbered without a gap; a category added
    // between the two ends would also count as a drive's answer.
    return status.category >= categories::NVME_COMMAND_SPECIFIC && status.category <= categories::NVME_PATH;
}

Status configurationManagerError(std::uint32_t configRet)
{
    // Stands for every result that has no case of its own below.
    std::uint32_t error = ERROR_GEN_FAILURE;
    switch (configRet) {
    case CR_SUCCESS:
        return statuses::success();
    case CR_NO_SUCH_DEVNODE:
        // This is the code nothingHere accepts as the end of a listing. CR_INVALID_DEVNODE maps to
        // another error, so a bad node is classed as failed and does not pass for the end of a
        // walk.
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
        // Mapped to the code wantsAdministrator looks for, so a denied configuration manager call
        // is classed as refused.
        error = ERROR_ACCESS_DENIED;
        break;
    default:
        break;
    }
    DRAVO_LOG(debug) << "Configuration manager result " << configRet << " stands for Windows error " << error;
    return Status(categories::WINDOWS_ERROR, static_cast<std::int32_t>(error), getOSErrorMessage(error));
}

}  // namespace dravo::core::failures
