#pragma once

#include <cstdint>

// The status categories of the whole toolkit: which producer a status's code belongs to. A code
// means something only together with its category (0 is a failure in the NVMe categories, 1 is a
// success for one driver request and a failure for another), so every producer names its
// category here and no two producers share one.
namespace dravo::core::categories {

// The toolkit's own codes (dravo::core::statuses and the codes built beside them).
inline constexpr std::int32_t CORE = 0;
// A Windows error: GetLastError, an LSTATUS, or a configuration-manager result as the error it
// stands for.
inline constexpr std::int32_t WINDOWS_ERROR = 1;
// The ReturnCode of a CSMI driver's answer.
inline constexpr std::int32_t CSMI_RETURN_CODE = 2;
// The ReturnCode of an NVMe miniport driver's answer (the maker's miniport and its RAID variant).
inline constexpr std::int32_t MINIPORT_RETURN_CODE = 3;
// The ReturnCode of the chipset RAID driver's NVMe pass-through and firmware requests.
inline constexpr std::int32_t CHIPSET_RAID_RETURN_CODE = 4;
// bDriverError of a SMART request's answer.
inline constexpr std::int32_t SMART_DRIVER_ERROR = 5;
// The adapter library's return code.
inline constexpr std::int32_t LSI_RETURN_CODE = 6;
// The SCSI status of a pass-through request the port driver completed.
inline constexpr std::int32_t SCSI_STATUS = 7;
// The features' verdicts (dravo::features::statuses).
inline constexpr std::int32_t FEATURE = 10;
// The job interface's own codes.
inline constexpr std::int32_t JOB_INTERFACE = 11;
// The ReturnStatus of the inbox NVMe driver's protocol command.
inline constexpr std::int32_t NVME_PROTOCOL_RETURN_STATUS = 13;
// The TCG library's codes.
inline constexpr std::int32_t SECURITY = 14;
// An NVMe completion's status code type: command specific, generic, media and data integrity,
// path related.
inline constexpr std::int32_t NVME_COMMAND_SPECIFIC = 22;
inline constexpr std::int32_t NVME_GENERIC = 23;
inline constexpr std::int32_t NVME_MEDIA = 24;
inline constexpr std::int32_t NVME_PATH = 25;
// The host memory cache request: the state the driver reports, and its ReturnCode.
inline constexpr std::int32_t HMC_STATE = 28;
inline constexpr std::int32_t HMC_RETURN_CODE = 29;

}  // namespace dravo::core::categories

// The codes of those producers that a reader tells apart, named beside their category.
namespace dravo::core::categories::csmi {
// The driver does not know the control code, or the request as it was sent.
inline constexpr std::int32_t BAD_CONTROL_CODE = 2;
inline constexpr std::int32_t INVALID_PARAMETER = 3;
}  // namespace dravo::core::categories::csmi

namespace dravo::core::categories::miniport {
// The driver does not take the request as it was sent (a buffer of another size than its answer
// has is a request of another kind), or no controller answers at the address it was given.
inline constexpr std::int32_t INVALID_IOCTL_CODE = 2;
inline constexpr std::int32_t INVALID_SIGNATURE = 3;
inline constexpr std::int32_t INSUFFICIENT_INPUT_BUFFER = 4;
inline constexpr std::int32_t INSUFFICIENT_OUTPUT_BUFFER = 5;
inline constexpr std::int32_t UNSUPPORTED_ADMIN_COMMAND = 6;
inline constexpr std::int32_t UNSUPPORTED_NVM_COMMAND = 7;
inline constexpr std::int32_t UNSUPPORTED_OPERATION = 8;
inline constexpr std::int32_t ADMIN_VENDOR_SPECIFIC_NOT_SUPPORTED = 11;
inline constexpr std::int32_t NVM_VENDOR_SPECIFIC_NOT_SUPPORTED = 12;
inline constexpr std::int32_t INVALID_PATH_TARGET_ID = 16;
}  // namespace dravo::core::categories::miniport

namespace dravo::core::categories::chipset_raid {
// The chipset RAID driver's "OrvikNvm" answers that carry no verdict of a drive: a ReturnCode
// left as it was sent (a driver without that interface writes none), a request it does not take
// as sent (which is also what a miniport driver answers to a signature it does not have), and no
// drive at the address given. Any other code is the driver's word on a command it carried.
inline constexpr std::int32_t NOT_WRITTEN = 0;
inline constexpr std::int32_t BAD_REQUEST = 2;
inline constexpr std::int32_t NO_DRIVE = 3;
}  // namespace dravo::core::categories::chipset_raid

namespace dravo::core::categories::lsi {
// There is no such request, controller, device or logical drive.
inline constexpr std::int32_t UNKNOWN_REQUEST = 1;
inline constexpr std::int32_t UNKNOWN_CONTROLLER = 2;
inline constexpr std::int32_t UNKNOWN_DEVICE = 3;
inline constexpr std::int32_t UNKNOWN_LOGICAL = 4;
}  // namespace dravo::core::categories::lsi
