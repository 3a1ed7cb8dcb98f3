// How a failed scan request is read: only the request's own answer for "nothing is here" hides
// a device silently; every other failure is a failed request, and a refusal for want of rights is
// told apart wherever it comes from.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dravo/connections/win/WindowsError.h"
#include "dravo/core/Status.h"
#include "dravo/core/StatusCategories.h"
#include "dravo/core/device/RequestFailure.h"
#include "platform/win/cfgmgr.h"
#include "platform/win/errors.h"

namespace request_failure_test_file {

using dravo::core::Status;
namespace categories = dravo::core::categories;
namespace failures = dravo::core::failures;
using failures::Kind;
using failures::Request;

Status windows(std::uint32_t code) { return Status(categories::WINDOWS_ERROR, static_cast<std::int32_t>(code), ""); }

// The kind for a listing, an open, an IOCTL and a plain read, in that order.
struct Row {
    const char* what;
    Status status;
    Kind listing, open, ioctl, read;
};

constexpr Kind N = Kind::none, H = Kind::nothingHere, R = Kind::refused, F = Kind::failed;

TEST(RequestFailure, EachRequestReadsOnlyItsOwnNothingHereAnswer) {
    namespace statuses = dravo::core::statuses;
    const Row rows[] = {
        {"success", statuses::success(), N, N, N, N},
        // Windows errors.
        {"no more items", windows(ERROR_NO_MORE_ITEMS), H, F, F, F},
        {"no such device node", windows(ERROR_NO_SUCH_DEVINST), H, F, F, F},
        {"file not found", windows(ERROR_FILE_NOT_FOUND), F, H, F, F},
        {"path not found", windows(ERROR_PATH_NOT_FOUND), F, H, F, F},
        {"library not found", windows(ERROR_MOD_NOT_FOUND), F, H, F, F},
        {"invalid function", windows(ERROR_INVALID_FUNCTION), F, F, H, F},
        {"not supported", windows(ERROR_NOT_SUPPORTED), F, F, H, F},
        {"invalid parameter", windows(ERROR_INVALID_PARAMETER), F, F, H, F},
        {"call not implemented", windows(ERROR_CALL_NOT_IMPLEMENTED), F, F, H, F},
        {"access denied", windows(ERROR_ACCESS_DENIED), R, R, R, R},
        {"elevation required", windows(ERROR_ELEVATION_REQUIRED), R, R, R, R},
        {"I/O device error", windows(ERROR_IO_DEVICE), F, F, F, F},
        {"insufficient buffer", windows(ERROR_INSUFFICIENT_BUFFER), F, F, F, F},
        {"device not ready", windows(21), F, F, F, F},
        {"device not connected", windows(1167), F, F, F, F},
        {"no system resources", windows(1460), F, F, F, F},
        // CSMI return codes.
        {"CSMI bad control code", Status(categories::CSMI_RETURN_CODE, categories::csmi::BAD_CONTROL_CODE, ""), F, F, H, F},
        {"CSMI invalid parameter", Status(categories::CSMI_RETURN_CODE, categories::csmi::INVALID_PARAMETER, ""), F, F, H, F},
        {"CSMI failed", Status(categories::CSMI_RETURN_CODE, 1, ""), F, F, F, F},
        // Miniport return codes: the ones that say the request was not taken, and others.
        {"miniport invalid IOCTL", Status(categories::MINIPORT_RETURN_CODE, categories::miniport::INVALID_IOCTL_CODE, ""), F, F, H, F},
        {"miniport invalid signature", Status(categories::MINIPORT_RETURN_CODE, categories::miniport::INVALID_SIGNATURE, ""), F, F, H, F},
        {"miniport short input", Status(categories::MINIPORT_RETURN_CODE, categories::miniport::INSUFFICIENT_INPUT_BUFFER, ""), F, F, H, F},
        {"miniport short output", Status(categories::MINIPORT_RETURN_CODE, categories::miniport::INSUFFICIENT_OUTPUT_BUFFER, ""), F, F, H, F},
        {"miniport admin unsupported", Status(categories::MINIPORT_RETURN_CODE, categories::miniport::UNSUPPORTED_ADMIN_COMMAND, ""), F, F, H, F},
        {"miniport NVM unsupported", Status(categories::MINIPORT_RETURN_CODE, categories::miniport::UNSUPPORTED_NVM_COMMAND, ""), F, F, H, F},
        {"miniport operation unsupported", Status(categories::MINIPORT_RETURN_CODE, categories::miniport::UNSUPPORTED_OPERATION, ""), F, F, H, F},
        {"miniport admin vendor", Status(categories::MINIPORT_RETURN_CODE, categories::miniport::ADMIN_VENDOR_SPECIFIC_NOT_SUPPORTED, ""), F, F, H, F},
        {"miniport NVM vendor", Status(categories::MINIPORT_RETURN_CODE, categories::miniport::NVM_VENDOR_SPECIFIC_NOT_SUPPORTED, ""), F, F, H, F},
        {"miniport path target", Status(categories::MINIPORT_RETURN_CODE, categories::miniport::INVALID_PATH_TARGET_ID, ""), F, F, H, F},
        {"miniport internal error", Status(categories::MINIPORT_RETURN_CODE, 1, ""), F, F, F, F},
        {"miniport drive busy", Status(categories::MINIPORT_RETURN_CODE, 38, ""), F, F, F, F},
        // The adapter library's return codes.
        {"LSI unknown request", Status(categories::LSI_RETURN_CODE, categories::lsi::UNKNOWN_REQUEST, ""), F, F, H, F},
        {"LSI unknown controller", Status(categories::LSI_RETURN_CODE, categories::lsi::UNKNOWN_CONTROLLER, ""), F, F, H, F},
        {"LSI unknown device", Status(categories::LSI_RETURN_CODE, categories::lsi::UNKNOWN_DEVICE, ""), F, F, H, F},
        {"LSI unknown logical", Status(categories::LSI_RETURN_CODE, categories::lsi::UNKNOWN_LOGICAL, ""), F, F, H, F},
        {"LSI drive did not answer", Status(categories::LSI_RETURN_CODE, 12, ""), F, F, F, F},
        // The same codes in another category mean nothing of the kind: the chipset RAID
        // driver's 2 is no miniport's "invalid IOCTL", nor is the host memory cache's.
        {"chipset RAID return code 2", Status(categories::CHIPSET_RAID_RETURN_CODE, 2, ""), F, F, F, F},
        {"HMC return code 2", Status(categories::HMC_RETURN_CODE, 2, ""), F, F, F, F},
        {"Windows 2 as an NVMe status", Status(categories::NVME_GENERIC, 2, ""), F, F, F, F},
        // Core codes.
        {"path does not take the command", statuses::commandNotSupportedByPath(), F, F, H, F},
        {"command set not supported", statuses::commandSetNotSupported(), F, F, H, F},
        {"only block commands", statuses::onlyBlockCommandsSupported(), F, F, H, F},
        {"only NVMe commands", statuses::onlyNVMeCommandsSupported(), F, F, H, F},
        {"only MMIO commands", statuses::onlyMMIOCommandsSupported(), F, F, H, F},
        {"no matching connection", statuses::noMatchingConnection(), F, F, H, F},
        {"firmware request refused", statuses::driverRefusedFirmwareRequest(), R, R, R, R},
        {"drive not identified", statuses::driveNotIdentified(), F, F, F, F},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(failures::classify(row.status, Request::listing), row.listing);
        EXPECT_EQ(failures::classify(row.status, Request::open), row.open);
        EXPECT_EQ(failures::classify(row.status, Request::ioctl), row.ioctl);
        EXPECT_EQ(failures::classify(row.status, Request::read), row.read);
    }
}

TEST(RequestFailure, TheAdministratorAdviceCoversEveryRefusalForWantOfRights) {
    EXPECT_TRUE(dravo::connections::isAccessDenied(windows(ERROR_ACCESS_DENIED)));
    EXPECT_TRUE(dravo::connections::isAccessDenied(windows(ERROR_ELEVATION_REQUIRED)));
    EXPECT_FALSE(dravo::connections::isAccessDenied(windows(ERROR_IO_DEVICE)));
    // Code 5 of another producer is no refusal of rights.
    EXPECT_FALSE(dravo::connections::isAccessDenied(Status(categories::CSMI_RETURN_CODE, 5, "")));
    EXPECT_FALSE(dravo::connections::isAccessDenied(Status(categories::SMART_DRIVER_ERROR, 5, "")));
}

TEST(RequestFailure, AConfigurationManagerResultIsClassifiedAsTheErrorItStandsFor) {
    // The end of a node's children is the walk's own end; a node that cannot be read is not.
    EXPECT_EQ(failures::classify(failures::configurationManagerError(CR_NO_SUCH_DEVNODE), Request::listing),
              Kind::nothingHere);
    EXPECT_EQ(failures::classify(failures::configurationManagerError(CR_OUT_OF_MEMORY), Request::listing), Kind::failed);
    EXPECT_EQ(failures::classify(failures::configurationManagerError(CR_ACCESS_DENIED), Request::listing), Kind::refused);
}

// Whether a request that answered the status is sent once more: asked per listing, open, IOCTL
// and plain read, in that order.
struct AgainRow {
    const char* what;
    Status status;
    bool listing, open, ioctl, read;
};

TEST(RequestFailure, EveryFailureIsAskedOnceMoreSaveAListsEndAndAMissingName) {
    namespace statuses = dravo::core::statuses;
    const AgainRow rows[] = {
        {"success", statuses::success(), false, false, false, false},
        {"no more items", windows(ERROR_NO_MORE_ITEMS), false, true, true, true},
        {"no such device node", failures::configurationManagerError(CR_NO_SUCH_DEVNODE), false, true, true, true},
        {"file not found", windows(ERROR_FILE_NOT_FOUND), true, false, true, true},
        {"path not found", windows(ERROR_PATH_NOT_FOUND), true, false, true, true},
        // Refusals and a driver that does not know the request are asked again like any failure.
        {"access denied", windows(ERROR_ACCESS_DENIED), true, true, true, true},
        {"elevation required", windows(ERROR_ELEVATION_REQUIRED), true, true, true, true},
        {"configuration manager refused", failures::configurationManagerError(CR_ACCESS_DENIED), true, true, true, true},
        {"invalid function", windows(ERROR_INVALID_FUNCTION), true, true, true, true},
        {"not supported", windows(ERROR_NOT_SUPPORTED), true, true, true, true},
        {"invalid parameter", windows(ERROR_INVALID_PARAMETER), true, true, true, true},
        {"device not ready", windows(21), true, true, true, true},
        {"CSMI bad control code", Status(categories::CSMI_RETURN_CODE, categories::csmi::BAD_CONTROL_CODE, ""), true,
         true, true, true},
        {"LSI unknown controller", Status(categories::LSI_RETURN_CODE, categories::lsi::UNKNOWN_CONTROLLER, ""), true,
         true, true, true},
        {"firmware request refused", statuses::driverRefusedFirmwareRequest(), true, true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(failures::asksAgain(row.status, Request::listing), row.listing);
        EXPECT_EQ(failures::asksAgain(row.status, Request::open), row.open);
        EXPECT_EQ(failures::asksAgain(row.status, Request::ioctl), row.ioctl);
        EXPECT_EQ(failures::asksAgain(row.status, Request::read), row.read);
    }
}

TEST(RequestFailure, AskAgainIfFailedSendsOnceMoreAtMostAndKeepsTheSecondAnswer) {
    // Each case: the answers in the order they come, and how many are asked.
    struct Case {
        const char* what;
        Request request;
        std::vector<Status> answers;
        std::size_t asked;
    };
    const Status denied = windows(ERROR_ACCESS_DENIED);
    const Status ioError = windows(ERROR_IO_DEVICE);
    const Case cases[] = {
        {"answered at once", Request::read, {Status()}, 1},
        {"refused once", Request::listing, {denied, Status()}, 2},
        {"failed for good", Request::ioctl, {ioError, ioError, ioError}, 2},
        {"unknown to the driver once", Request::ioctl, {windows(ERROR_INVALID_FUNCTION), Status()}, 2},
        {"the list's end", Request::listing, {windows(ERROR_NO_MORE_ITEMS), Status()}, 1},
        {"a name that does not exist", Request::open, {windows(ERROR_FILE_NOT_FOUND), Status()}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t asked = 0;
        const Status answer = failures::askAgainIfFailed(c.request, [&] { return c.answers[asked++]; });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(answer, c.answers[c.asked - 1]);
    }
    // A registry call answers its Windows error code itself.
    std::size_t asked = 0;
    const long codes[] = {static_cast<long>(ERROR_ACCESS_DENIED), 0};
    EXPECT_EQ(failures::askAgainIfFailed(Request::open, [&] { return codes[asked++]; }), 0L);
    EXPECT_EQ(asked, 2u);
    asked = 0;
    const long missing[] = {static_cast<long>(ERROR_FILE_NOT_FOUND), 0};
    EXPECT_EQ(failures::askAgainIfFailed(Request::open, [&] { return missing[asked++]; }), missing[0]);
    EXPECT_EQ(asked, 1u);
}

TEST(StatusCategories, NoTwoProducersShareACategory) {
    const std::int32_t all[] = {categories::CORE,
                                categories::WINDOWS_ERROR,
                                categories::CSMI_RETURN_CODE,
                                categories::MINIPORT_RETURN_CODE,
                                categories::CHIPSET_RAID_RETURN_CODE,
                                categories::SMART_DRIVER_ERROR,
                                categories::LSI_RETURN_CODE,
                                categories::SCSI_STATUS,
                                categories::FEATURE,
                                categories::JOB_INTERFACE,
                                categories::NVME_PROTOCOL_RETURN_STATUS,
                                categories::SECURITY,
                                categories::NVME_COMMAND_SPECIFIC,
                                categories::NVME_GENERIC,
                                categories::NVME_MEDIA,
                                categories::NVME_PATH,
                                categories::HMC_STATE,
                                categories::HMC_RETURN_CODE};
    EXPECT_EQ(std::set<std::int32_t>(std::begin(all), std::end(all)).size(), std::size(all));
}

}  // namespace request_failure_test_file
