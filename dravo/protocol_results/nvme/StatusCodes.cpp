// The NVMe status code tables: status code type and status code of a completion to a Status.

#include <cstdint>
#include <map>
#include <string>

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/StatusCategories.h"
#include "dravo/core/Logging.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"

namespace dravo::protocol_results::nvme {

namespace {

constexpr int32_t commandSpecificCategory = core::categories::NVME_COMMAND_SPECIFIC;
constexpr int32_t genericCategory = core::categories::NVME_GENERIC;
constexpr int32_t mediaCategory = core::categories::NVME_MEDIA;
constexpr int32_t pathCategory = core::categories::NVME_PATH;

using Table = std::map<uint8_t, std::string>;

const Table& genericTable() {
    static const Table table = {
        {0x01, "Invalid Command Opcode"},
        {0x02, "Invalid Field in Command"},
        {0x03, "Command ID Conflict"},
        {0x04, "Data Transfer Error"},
        {0x05, "Commands Aborted due to Power Loss Notification"},
        {0x06, "Internal Error"},
        {0x07, "Command Abort Requested"},
        {0x08, "Command Aborted due to SQ Deletion"},
        {0x09, "Command Aborted due to Failed Fused Command"},
        {0x0A, "Command Aborted due to Missing Fused Command"},
        {0x0B, "Invalid Namespace or Format"},
        {0x0C, "Command Sequence Error"},
        {0x0D, "Invalid SGL Segment Descriptor"},
        {0x0E, "Invalid Number of SGL Descriptors"},
        {0x0F, "Data SGL Length Invalid"},
        {0x10, "Metadata SGL Length Invalid"},
        {0x11, "SGL Descriptor Type Invalid"},
        {0x12, "Invalid Use of Controller Memory Buffer"},
        {0x13, "PRP Offset Invalid"},
        {0x14, "Atomic Write Unit Exceeded"},
        {0x15, "Operation Denied"},
        {0x16, "SGL Offset Invalid"},
        {0x17, "Reserved"},
        {0x18, "Host Identifier Inconsistent Format"},
        {0x19, "Keep Alive Timeout Expired"},
        {0x1A, "Keep Alive Timeout Invalid"},
        {0x1B, "Command Aborted due to Preempt and Abort"},
        {0x1C, "Sanitize Failed"},
        {0x1D, "Sanitize In Progress"},
        {0x1E, "SGL Data Block Granularity Invalid"},
        {0x1F, "Command Not Supported for Queue in CMB"},
        {0x20, "Namespace Is Write Protected"},
        {0x21, "Command Interrupted"},
        {0x22, "Transient Transport Error"},
        {0x80, "LBA Out of Range"},
        {0x81, "Capacity Exceeded"},
        {0x82, "Namespace Not Ready"},
        {0x83, "Reservation Conflict"},
        {0x84, "Format In Progress"},
    };
    return table;
}

const Table& commandSpecificTable() {
    static const Table table = {
        {0x00, "Completion Queue Invalid."},
        {0x01, "Invalid Queue Identifier."},
        {0x02, "Invalid Queue Size."},
        {0x03, "Abort Command Limit Exceeded."},
        {0x05, "Asynchronous Event Request Limit Exceeded."},
        {0x06, "Invalid Firmware Slot."},
        {0x07, "Invalid Firmware Image."},
        {0x08, "Invalid Interrupt Vector."},
        {0x09, "Invalid Log Page."},
        {0x0A, "Invalid Format."},
        {0x0B, "Firmware Activation Requires Conventional Reset."},
        {0x0C, "Invalid Queue Deletion."},
        {0x0D, "Feature Identifier Not Saveable."},
        {0x0E, "Feature Not Changeable."},
        {0x0F, "Feature Not Namespace Specific."},
        {0x10, "Firmware Activation Requires NVM Subsystem Reset."},
        {0x11, "Firmware Activation Requires Reset."},
        {0x12, "Firmware Activation Requires Maximum Time Violation."},
        {0x13, "Firmware Activation Prohibited."},
        {0x14, "Overlapping Range."},
        {0x15, "Namespace Insufficient Capacity."},
        {0x16, "Namespace Identifier Unavailable."},
        {0x18, "Namespace Already Attached."},
        {0x19, "Namespace Is Private."},
        {0x1A, "Namespace Not Attached."},
        {0x1B, "Thin Provisioning Not Supported."},
        {0x1C, "Controller List Invalid."},
        {0x1D, "Device Self-test In Progress."},
        {0x1E, "Boot Partition Write Prohibited."},
        {0x1F, "Invalid Controller Identifier."},
        {0x20, "Invalid Secondary Controller State."},
        {0x21, "Invalid Number of Controller Resources."},
        {0x22, "Invalid Resource Identifier."},
        {0x23, "Sanitize Prohibited While Persistent Memory Region is Enabled."},
        {0x24, "ANA Group Identifier Invalid."},
        {0x25, "ANA Attach Failed."},
        {0x28, "Prohibition of Command Execution Not Supported."},
        {0x29, "The specified I/O Command Set is not supported by the controller."},
    };
    return table;
}

const Table& mediaTable() {
    static const Table table = {
        {0x80, "Write Fault."},
        {0x81, "Unrecovered Read Error."},
        {0x82, "End-To-End Guard Check Error."},
        {0x83, "End-To-End Application Tag Check Error."},
        {0x84, "End-To-End Reference Tag Check Error."},
        {0x85, "Compare Failure."},
        {0x86, "Access Denied."},
        {0x87, "Deallocated or Unwritten Logical Block."},
    };
    return table;
}

const Table& pathTable() {
    static const Table table = {
        {0x00, "Internal Path Error."},
        {0x01, "Asymmetric Access Persistent Loss."},
        {0x02, "Asymmetric Access Inaccessible."},
        {0x03, "Asymmetric Access Transition."},
        {0x60, "Controller Pathing Error."},
        {0x70, "Host Pathing Error."},
        {0x71, "Command Aborted By Host."},
    };
    return table;
}

// The status of a table row, or the generic NVMe problem when the code has no row.
core::Status fromTable(const Table& table, int32_t category, uint8_t code) {
    const auto row = table.find(code);
    if (row == table.end()) {
        return core::statuses::nvmeCommandProblem();
    }
    return core::Status(category, code, row->second);
}

uint16_t statusField(const uint8_t* entry) { return static_cast<uint16_t>(entry[14] | (entry[15] << 8)); }

}  // namespace

core::Status statusFromCompletion(const uint8_t* entry) {
    DRAVO_FUNCTION_TRACE();
    const uint16_t field = statusField(entry);
    const auto code = static_cast<uint8_t>((field >> 1) & 0xFF);
    const auto type = static_cast<uint8_t>((field >> 9) & 0x7);
    switch (type) {
    case 0:
        if (code == 0) {
            return core::statuses::success();
        }
        return fromTable(genericTable(), genericCategory, code);
    case 1:
        if (code >= 0xC0) {
            return core::Status(commandSpecificCategory, code, "Vendor Specific");
        }
        return fromTable(commandSpecificTable(), commandSpecificCategory, code);
    case 2:
        return fromTable(mediaTable(), mediaCategory, code);
    case 3:
        return fromTable(pathTable(), pathCategory, code);
    default:
        return core::statuses::nvmeCommandProblem();
    }
}

std::string completionEntryToString(const uint8_t* entry) {
    DRAVO_FUNCTION_TRACE();
    using commands::detail::valueLine;
    auto little = [entry](uint32_t offset, uint32_t count) {
        uint64_t value = 0;
        for (uint32_t i = count; i-- > 0;) {
            value = (value << 8) | entry[offset + i];
        }
        return value;
    };
    const uint16_t field = statusField(entry);
    std::string text;
    text += valueLine("  DWord 0:             0x", little(0, 4), 8);
    text += valueLine("  DWord 1:             0x", little(4, 4), 8);
    text += valueLine("  SQ Head Pointer:     0x", little(8, 2), 4, "     (");
    text += valueLine("  SQ Identifier:       0x", little(10, 2), 4, "     (");
    text += valueLine("  Command Identifier:  0x", little(12, 2), 4, "     (");
    text += valueLine("  Phase Tag:           0x", field & 1, 1, "        (");
    text += valueLine("  Status Code:         0x", (field >> 1) & 0xFF, 2, "       (");
    text += valueLine("  Status Code Type:    0x", (field >> 9) & 0x7, 1, "        (");
    const core::Status status = statusFromCompletion(entry);
    if (status != core::statuses::success()) {
        text += "  Status Message:     " + status.message + "\n";
    }
    text += valueLine("  Command Retry Delay: 0x", (field >> 12) & 0x3, 1, "        (");
    text += valueLine("  More:                0x", (field >> 14) & 1, 1, "        (");
    text += valueLine("  Do Not Retry:        0x", field >> 15, 1, "        (");
    return text;
}

// The builders read the same rows as the decoder, so the two cannot drift apart.
core::Status invalidFieldStatus() { return fromTable(genericTable(), genericCategory, 0x02); }
core::Status accessDeniedStatus() { return fromTable(mediaTable(), mediaCategory, 0x86); }
core::Status deallocatedBlockStatus() { return fromTable(mediaTable(), mediaCategory, 0x87); }
core::Status internalPathErrorStatus() { return fromTable(pathTable(), pathCategory, 0x00); }
core::Status asymmetricAccessPersistentLossStatus() { return fromTable(pathTable(), pathCategory, 0x01); }
core::Status asymmetricAccessInaccessibleStatus() { return fromTable(pathTable(), pathCategory, 0x02); }
core::Status asymmetricAccessTransitionStatus() { return fromTable(pathTable(), pathCategory, 0x03); }
core::Status controllerPathingErrorStatus() { return fromTable(pathTable(), pathCategory, 0x60); }
core::Status hostPathingErrorStatus() { return fromTable(pathTable(), pathCategory, 0x70); }
core::Status commandAbortedByHostStatus() { return fromTable(pathTable(), pathCategory, 0x71); }

}  // namespace dravo::protocol_results::nvme
