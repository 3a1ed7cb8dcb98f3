/*
 * Translates the return code of an NVMe miniport driver into a Status made of a category, the code
 * itself and a message. Zero is settled first as success; other codes are looked up in a constant
 * table, with a general message for those it lacks. VexaNVMePrivateIoctl::getResult uses the
 * outcome to replace the status of an exchange that succeeded as a call but failed in the driver.
 */
#include "dravo/commands/generic_ioctl/DriverReturnCode.h"
#include "dravo/core/StatusCategories.h"

#include <map>
#include <string>

#include "dravo/core/Logging.h"

namespace dravo::command_paths::nvme::vexa {

namespace {

// Goes with every failure built here, so that a number such as 5 is read against the driver's own
// list and not as a code from another source.
constexpr int32_t driverCategory = core::categories::MINIPORT_RETURN_CODE;

// The table is built on the first call, which C++ makes safe between threads, and is only read
// afterwards, so the returned reference stays valid without a lock. The codes run from 1 to 40 and
// then jump to 384 and 385, which suits a map better than an array indexed by code.
const std::map<uint32_t, std::string>& messages() {
    static const std::map<uint32_t, std::string> table = {
        {1, "Internal driver error."},
        {2, "IOCTL error. Invalid IOCTL code."},
        {3, "IOCTL error. Invalid signature."},
        {4, "IOCTL error. Insufficient input buffer."},
        {5, "IOCTL error. Insufficient output buffer."},
        {6, "IOCTL error. Unsupported Admin command."},
        {7, "IOCTL error. Unsupported NVM command."},
        {8, "IOCTL error. Unsupported operation."},
        {9, "IOCTL error. Invalid Admin vendor specific opcode."},
        {10, "IOCTL error. Invalid NVM vendor specific opcode."},
        {11, "IOCTL error. Admin vendor specific not supported."},
        {12, "IOCTL error. NVM vendor specific not supported."},
        {13, "IOCTL error. Invalid direction specified."},
        {14, "IOCTL error. Invalid meta buffer length."},
        {15, "IOCTL error. PRP translation error."},
        {16, "IOCTL error. Invalid path target ID."},
        {17, "IOCTL error. Format NVM pending."},
        {18, "IOCTL error. Format NVM failed."},
        {19, "IOCTL error. Invalid namespace id."},
        {20, "IOCTL error. Max SSD namespaces reached."},
        {21, "IOCTL error. Zero data transfer length error."},
        {22, "IOCTL error. Max AER reached."},
        {23, "IOCTL error. Namespace attachment failed."},
        {24, "IOCTL error. Namespace failure with valid completion entry."},
        {25, "IOCTL error. The drive is uninitialized."},
        {26, "IOCTL error. Max number of IO queues has been reached."},
        {27, "IOCTL error. Admin queue already exists."},
        {28, "IOCTL error. NVMe enumeration failed"},
        {29, "IOCTL error. Invalid queue id was provided."},
        {30, "IOCTL error. Duplicate queue id was provided."},
        {31, "IOCTL error. Mismatching queue ids detected"},
        {32, "IOCTL error. Invalid IV."},
        {33, "IOCTL error. Duplicate IV."},
        {34, "IOCTL error. No completion queue."},
        {35, "IOCTL error. No submission queue."},
        {36, "IOCTL error. Submission queue exists."},
        {37, "IOCTL error. No queues exist."},
        {38, "IOCTL error. The drive is busy."},
        {39, "IOCTL error. Max queue size has been reached."},
        {40, "IOCTL error. Invalid NLB and/or LBA for nvmeRead/nvmeWrite."},
        {384, "IOCTL error. Invalid streams strategy was provided."},
        {385, "IOCTL error. Overlapping LBA range was given."},
    };
    return table;
}

}  // namespace

core::Status driverReturnCodeToStatus(uint32_t returnCode) {
    DRAVO_FUNCTION_TRACE();
    // The table has no row for 0, so without this test success would come out as a failure reading
    // "Unknown error." getResult filters out 0 itself, but other callers may rely on it.
    if (returnCode == 0) {
        return core::statuses::success();
    }
    // A missing code still yields a failure that carries its number: 41 gives code 41 with
    // "Unknown error.", while 25 finds its row. The cast keeps the bits, so 0xFFFFFFFF is reported
    // as -1.
    const auto row = messages().find(returnCode);
    // The code travels as the status code even past 2^31, where it reads negative.
    return core::Status(driverCategory, static_cast<int32_t>(returnCode),
                        row == messages().end() ? "Unknown error." : row->second);
}

}  // namespace dravo::command_paths::nvme::vexa
