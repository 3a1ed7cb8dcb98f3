// Identify Controller (CNS 01h): bytes 0-2047, the power state descriptors, then the vendor
// area of the products that fill it.
#include <algorithm>
#include <array>

#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/NVMeIdentifyDecoders.h"
#include "dravo/features/identify/NVMeIdentifyFieldTable.h"

namespace dravo::features::identify::nvme::identifyController {

namespace {

using namespace rendering;

// A gate on a single flag tests that flag alone and takes no notice of the others. The combined
// gates below ask for two flags, or for one flag and the absence of another.
constexpr Gate V11{R11};
constexpr Gate V12{R12};
constexpr Gate V13{R13};
constexpr Gate V14{R14};
// The counterpart of V13: exactly one of the two holds for a given drive, so a pair of rows under
// them shows one row and never both.
constexpr Gate NOT13{0, R13};
constexpr Gate V13_14{R13 | R14};
// Together with V13_14 this splits the drives that report 1.3 into two groups, so an old and a new
// layout of the same bytes cannot both appear.
constexpr Gate V13_NOT14{R13, R14};
constexpr Gate V12_14{R12 | R14};
// The same split as V13_NOT14, but among drives that report 1.2. A drive without the 1.2 flag
// matches neither V12_14 nor V12_NOT14, and its bytes fall into the reserved gap instead.
constexpr Gate V12_NOT14{R12, R14};

// Property rows attach to the field row above them, so the order here is part of the meaning. A
// version word of 00010300h shows as "0x10300", since four digits are a minimum and not a limit,
// and splits into major 1, minor 3 and tertiary 0. The IEEE identifier uses Bytes to keep its
// stored order, where Hex would reverse the three bytes.
constexpr std::array IDENTITY_TO_ATTRIBUTES{
    field("Byte 0-1", "PCI Vendor ID (VID)", Form::Hex, 0, 2, ALWAYS, 4),
    field("Byte 2-3", "PCI Subsystem Vendor ID (SSVID)", Form::Hex, 2, 2, ALWAYS, 4),
    field("Byte 4-23", "Serial Number", Form::Text, 4, 20),
    field("Byte 24-63", "Model Number", Form::Text, 24, 40),
    field("Byte 64-71", "Firmware Revision", Form::Text, 64, 8),
    field("Byte 72", "Recommended Arbitration Burst (RAB)", Form::Hex, 72, 1, ALWAYS, 2),
    field("Byte 73-75", "IEEE Organization Unique Identifier", Form::Bytes, 73, 3),
    field("Byte 76", "Multi-Path I/O Capabilities", Form::Hex, 76, 1),
    bit("Bit 3", "Asymmetric Namespac Access Reporting Supported", 3, V14),
    bit("Bit 2", "SR-IOV Virtual Function Association", 2, V11),
    bit("Bit 1", "Multiple NVM Subsystem Controllers", 1, V11),
    bit("Bit 0", "Multiple NVM Subsystem Ports", 0),
    field("Byte 77", "Maximum Data Transfer Size", Form::Hex, 77, 1),
    field("Byte 78-79", "Controller ID", Form::Dec, 78, 2, V11),
    field("Byte 80-83", "Version", Form::Hex, 80, 4, V12, 4),
    bits("Bit 7:0", "Tertiary Version", Form::Dec, 7, 0),
    bits("Bit 15:8", "Minor Version", Form::Dec, 15, 8),
    bits("Bit 31:16", "Major Version", Form::Dec, 31, 16),
    field("Byte 84-87", "RTD3 Resume Latency", Form::Dec, 84, 4, V12),
    field("Byte 88-91", "RTD3 Entry Latency", Form::Dec, 88, 4, V12),
    field("Byte 92-95", "Optional Asynchronous Events Supported", Form::Hex, 92, 4, V12),
    bit("Bit 14", "Endurance Group Even Aggregate Log Page Change Notices Event Supported", 14, V14),
    bit("Bit 13", "LBA Status Information Notices Event Supported", 13, V14),
    bit("Bit 12", "Prodictable Latency Event Aggregate Log Change Notices Event Supported", 12, V14),
    bit("Bit 11", "Asymmetric namespace Access Change Notices Supported", 11, V14),
    bit("Bit 9", "Firmware Activation Notices Support", 9, V13),
    bit("Bit 8", "Namespace Attribute Changed Support", 8),
    field("Byte 96-99", "Controller Attributes", Form::Hex, 96, 4, V13),
    bit("Bit 9", "UUID List Support", 9, V14),
    bit("Bit 8", "SQ Associations Support", 8, V14),
    bit("Bit 7", "Namespace Granularity Support", 7, V14),
    bit("Bit 6", "Traffic Based Keep Alive Support", 6, V14),
    bit("Bit 5", "Predictable Latency Mode Support", 5, V14),
    bit("Bit 4", "Endurance Groups Support", 4, V14),
    bit("Bit 3", "Read Recovery Levels Support", 3, V14),
    bit("Bit 2", "NVM Sets Support", 2, V14),
    bit("Bit 1", "Non-Operational Power State Permissive Mode", 1),
    bit("Bit 0", "128-bit Host Identifier Support", 0),
};

// A table of one row, so that the pointer emitRows returns is either this field or null. The
// sixteen level bits are added to it by a loop in toXmlObject.
constexpr std::array RECOVERY_LEVELS{
    field("Byte 100-101", "Read Recovery Levels Supported", Form::Dec, 100, 2, V13_14),
};

// Bytes 100-111 have two layouts. With the 1.3 and 1.4 flags they are the recovery levels of the
// table above, a reserved range and the controller type; with 1.3 alone they are one reserved
// range. The rows for both are listed here and the gates pick one set.
constexpr std::array TYPE_TO_RETRY_DELAYS{
    field("Byte 102-110", "Reserved", Form::Empty, 102, 9, V13_14),
    field("Byte 111", "Controller Type", Form::Dec, 111, 1, V13_14),
    field("Byte 100-111", "Reserved", Form::Empty, 100, 12, V13_NOT14),
    field("Byte 112-127", "FRU Globally Unique Identifier", Form::Hex128, 112, 16, V13),
    field("Byte 128-129", "Command Retry Delay Time 1", Form::Dec, 128, 2, V14),
    field("Byte 130-131", "Command Retry Delay Time 2", Form::Dec, 130, 2, V14),
    field("Byte 132-133", "Command Retry Delay Time 3", Form::Dec, 132, 2, V14),
};

// A property can have a stricter gate than its field: bytes 256-257 are shown for every revision,
// but bit 9 needs both 1.3 and 1.4. For byte 260, a value of 16h gives 1 for bit 4, 3 for bits 3:1
// and 0 for bit 0. The capacities are 16 bytes long, more than a 64-bit value holds, and therefore
// use Hex128.
constexpr std::array MANAGEMENT_TO_EVENT_LOG{
    field("Byte 240-252", "Reserved", Form::Empty, 240, 13, V12),
    field("Byte 253", "NVM Subsystem Report", Form::Hex, 253, 1, V12),
    bit("Bit 1", "NVMe Enclosure", 1),
    bit("Bit 0", "NVMe Storage Device", 0),
    field("Byte 254", "VPD Write Cycle Information", Form::Hex, 254, 1, V12),
    bit("Bit 7", "VPD Write Cycle Remaining Valid", 7),
    bits("Bit 0-6", "VPD Write Cycles Remaining", Form::Hex, 6, 0),
    field("Byte 255", "Management Endpoint Capabilities", Form::Hex, 255, 1, V12),
    bit("Bit 1", "PCIe Port Management Endpoint", 1),
    bit("Bit 0", "SMBus/I2C Port Management Endpoint", 0),
    field("Byte 256-257", "Optional Admin Command Support", Form::Hex, 256, 2),
    bit("Bit 9", "Support Get LBA Status", 9, V13_14),
    bit("Bit 8", "Support Doorbell Buffer Config", 8, V13),
    bit("Bit 7", "Support Virtualization Management", 7, V13),
    bit("Bit 6", "Support NVMe-MI Send/Receive", 6, V13),
    bit("Bit 5", "Support Directives", 5, V13),
    bit("Bit 4", "Support Device Self Test", 4, V13),
    bit("Bit 3", "Support Namespace Management and Attachment", 3, V12),
    bit("Bit 2", "Support Firmware Activate Download", 2),
    bit("Bit 1", "Support Format NVM", 1),
    bit("Bit 0", "Support Security Send Receive", 0),
    field("Byte 258", "Abort Command Limit", Form::Hex, 258, 1),
    field("Byte 259", "Asynchronous Event Request Limit", Form::Hex, 259, 1),
    field("Byte 260", "Firmware Updates", Form::Hex, 260, 1),
    bit("Bit 4", "Firmware Activation with No Reset", 4, V12, Form::Hex),
    bits("Bit 3:1", "Number FW Slots Support", Form::Hex, 3, 1),
    bit("Bit 0", "Is FW Slot Read Only", 0, ALWAYS, Form::Hex),
    field("Byte 261", "Log Page Attributes", Form::Hex, 261, 1),
    bit("Bit 5", "Support Command Effects Log Enhancements (TP 4071b)", 5, V14),
    bit("Bit 4", "Support Persistent Event Log", 4, V14),
    bit("Bit 3", "Support Telemetry Log", 3, V14),
    bit("Bit 2", "Support Extended Get Log Page", 2, V14),
    bit("Bit 1", "Support Commands Effects Log", 1, V14),
    bit("Bit 0", "Support SMART Per Namespace", 0),
    field("Byte 262", "Error Log Page Entries", Form::Hex, 262, 1),
    field("Byte 263", "Number of Power States Support", Form::Hex, 263, 1),
    field("Byte 264", "Admin Vendor Specific Cmd Configuration", Form::Hex, 264, 1),
    bit("Bit 0", "Admin Vendor Specific CMD Format", 0),
    field("Byte 265", "Autonomous Power State Transition Attributes", Form::Hex, 265, 1, V12),
    bit("Bit 0", "Autonomous Power State Transitions Support", 0),
    field("Byte 266-267", "Warning Composite Temperature Threshold", Form::Dec, 266, 2, V12),
    field("Byte 268-269", "Critical Composite Temperature Threshold", Form::Dec, 268, 2, V12),
    field("Byte 270-271", "Maximum Time Firmware Activation", Form::Dec, 270, 2, V12),
    field("Byte 272-275", "Host Memory Buffer Preferred Size", Form::Dec, 272, 4, V12),
    field("Byte 276-279", "Host Memory Buffer Minimum Size", Form::Dec, 276, 4, V12),
    field("Byte 280-295", "Total NVM Capacity", Form::Hex128, 280, 16, V12),
    field("Byte 296-311", "Unallocated NVM Capacity", Form::Hex128, 296, 16, V12),
    field("Byte 312-315", "Replay Protected Memory Block Support", Form::Hex, 312, 4, V12),
    bits("Bit 31:24", "Access Size", Form::Dec, 31, 24),
    bits("Bit 23:16", "Total Size", Form::Dec, 23, 16),
    bits("Bit 5:3", "Authentication Method", Form::Dec, 5, 3),
    bits("Bit 2:0", "Number of RPMB Units", Form::Dec, 2, 0),
    field("Byte 316-317", "Extended Device Self-Test Time", Form::Dec, 316, 2, V13),
    field("Byte 318", "Device Self-Test Options", Form::Dec, 318, 1, V13),
    bit("Bit 0", "One Self-Test Operation At A Time", 0),
    field("Byte 319", "Firmware Update Granularity", Form::Dec, 319, 1, V13),
    field("Byte 320-321", "Keep Alive Support", Form::Dec, 320, 2, V13),
    field("Byte 322-323", "Host Controlled Thermal Management Attributes", Form::Dec, 322, 2, V13),
    bit("Bit 0", "Thermal Management Support", 0),
    field("Byte 324-325", "Minimum Thermal Management Temperature", Form::Dec, 324, 2, V13),
    field("Byte 326-327", "Maximum Thermal Management Temperature", Form::Dec, 326, 2, V13),
    field("Byte 328-331", "Sanitize Capabilities", Form::Hex, 328, 4, V13),
    bits("Bit 30-31", "No Deallocate Modifies Media After Sanitize", Form::Dec, 31, 30, V14),
    bit("Bit 29", "No Deallocate Inhibited", 29, V14),
    bit("Bit 2", "Overwrite Support", 2),
    bit("Bit 1", "Block Erase Support", 1),
    bit("Bit 0", "Crypto Erase Support", 0),
    field("Byte 332-335", "Host Memory Buffer Minimum Descriptor Entry Size", Form::Dec, 332, 4, V14),
    field("Byte 336-337", "Host Memory Maximum Descriptors Entries", Form::Dec, 336, 2, V14),
    field("Byte 338-339", "NVM Set Identifier Maximum", Form::Dec, 338, 2, V14),
    field("Byte 340-341", "Endurance Group Identifier Maximum", Form::Dec, 340, 2, V14),
    field("Byte 342", "ANA Transition Time", Form::Dec, 342, 1, V14),
    field("Byte 343", "Asymmetric Namespace Access Capabilities", Form::Hex, 343, 1, V14, 2),
    bit("Bit 7", "ANAGRPID Non-Zero Value Support", 7),
    bit("Bit 6", "ANAGRPID Change While Namespace Attached", 6),
    bit("Bit 4", "ANA Change State Report", 4),
    bit("Bit 3", "ANA Persistent Loss State Report", 3),
    bit("Bit 2", "ANA Inaccesible State Report", 2),
    bit("Bit 1", "ANA Non-Optimized State Report", 1),
    bit("Bit 0", "ANA Optimized State Report", 0),
    field("Byte 344-347", "ANA Group Identifier Maximum", Form::Dec, 344, 4, V14),
    field("Byte 348-351", "Number of ANA Group Identifiers", Form::Dec, 348, 4, V14),
    field("Byte 352-355", "Persistent Event Log Size", Form::Dec, 352, 4, V14),
};

// Bytes 514-515 and byte 531 each appear twice under opposing gates, so a drive sees either the
// field or the reserved range. Without the 1.2 flag byte 531 is not listed at all, because the gap
// that follows this table then starts there. An entry size byte of 66h splits into a maximum of 6
// and a minimum of 6.
constexpr std::array QUEUES_TO_NAMESPACE_LIMIT{
    field("Byte 512", "Submission Queue Entry Size", Form::Hex, 512, 1),
    bits("Bit 7:4", "Maximum Entry Size", Form::Hex, 7, 4),
    bits("Bit 3:0", "Minimum Entry Size", Form::Hex, 3, 0),
    field("Byte 513", "Completion Queue Entry Size", Form::Hex, 513, 1),
    bits("Bit 7:4", "Maximum Entry Size", Form::Hex, 7, 4),
    bits("Bit 3:0", "Minimum Entry Size", Form::Hex, 3, 0),
    field("Byte 514-515", "Maximum Outstanding Commands", Form::Dec, 514, 2, V13),
    field("Byte 514-515", "Reserved", Form::Empty, 514, 2, NOT13),
    field("Byte 516-519", "Number of Namespaces", Form::Hex, 516, 4),
    field("Byte 520-521", "Optional NVM Command Support", Form::Hex, 520, 2),
    bit("Bit 7", "Verify Command Support", 7, V14, Form::Hex),
    bit("Bit 6", "Timestamp Feature Support", 6, V13, Form::Hex),
    bit("Bit 5", "Reservations Support", 5, V12, Form::Hex),
    bit("Bit 4", "Save Field Support", 4, V12, Form::Hex),
    bit("Bit 3", "Write Zeroes Support", 3, V12, Form::Hex),
    bit("Bit 2", "Dataset Management Command Support", 2, ALWAYS, Form::Hex),
    bit("Bit 1", "Write Uncorrectable Command Support", 1, ALWAYS, Form::Hex),
    bit("Bit 0", "Compare Command Support", 0, ALWAYS, Form::Hex),
    field("Byte 522-523", "Fused Operation Support", Form::Hex, 522, 2),
    bit("Bit 0", "Compare and Write Fused Operation Support", 0, ALWAYS, Form::Hex),
    field("Byte 524", "Format NVM Attributes", Form::Hex, 524, 1),
    bit("Bit 2", "cryptographic Erase Support", 2, ALWAYS, Form::Hex),
    bit("Bit 1", "secure Erase All Namespaces Support", 1, ALWAYS, Form::Hex),
    bit("Bit 0", "format All Namespaces Support", 0, ALWAYS, Form::Hex),
    field("Byte 525", "Volatile Write Cache", Form::Hex, 525, 1),
    bits("Bit 1-2", "Flush Command Behavior", Form::Hex, 2, 1),
    bit("Bit 0", "Volatile Write Cache Present", 0, ALWAYS, Form::Hex),
    field("Byte 526-527", "Atomic Write Unit Normal", Form::Hex, 526, 2),
    field("Byte 528-529", "Atomic Write Unit Power Fail", Form::Hex, 528, 2),
    field("Byte 530", "NVM Vendor Specific Command Configuration", Form::Hex, 530, 1),
    bit("Bit 0", "NVM Vendor Specific CMD Format", 0, ALWAYS, Form::Hex),
    field("Byte 531", "Namespace Write Protection Capabilities", Form::Dec, 531, 1, V12_14),
    bit("Bit 2", "Permanent Write Protect State Support", 2),
    bit("Bit 1", "Write Protect Until Power Cycle Support", 1),
    bit("Bit 0", "No Write Protect Support", 0),
    field("Byte 531", "Reserved", Form::Empty, 531, 1, V12_NOT14),
    field("Byte 532-533", "Atomic Compare and Write Unit", Form::Dec, 532, 2, V12),
    field("Byte 534-535", "Reserved", Form::Empty, 534, 2, V12),
    field("Byte 536-539", "SGL Support", Form::Hex, 536, 4, V12),
    bit("Bit 21", "Transport SGL Data Block Descriptor Support", 21, V14, Form::Hex),
    bit("Bit 20", "Address Field in SGL Data Block Support", 20, V13, Form::Hex),
    bit("Bit 19", "Metadata Pointer Containing SGL Descriptor Support", 19, V13, Form::Hex),
    bit("Bit 18", "SGL Data Extended Length Support", 18, ALWAYS, Form::Hex),
    bit("Bit 17", "Byte Aligned Contiguous Buffer Support", 17, ALWAYS, Form::Hex),
    bit("Bit 16", "SGL Bit Bucket Descriptor Support", 16, ALWAYS, Form::Hex),
    bit("Bit 2", "Keyed SGL Data Block Descriptor Support", 2, V13, Form::Hex),
    bits("Bit 0:1", "SGL Support for NVM Command Set", Form::Hex, 1, 0),
    field("Byte 540-543", "Maximum Number of Allowed Namespaces", Form::Dec, 540, 4, V14),
};

// These two rows run from byte 768 up to the power state table at 2048. Without the 1.3 flag
// neither is shown, and the reserved gap before them reaches to byte 2047 in their place.
constexpr std::array SUBSYSTEM_NAME{
    field("Byte 768-1023", "NVM Subsystem NVMe Qualified name", Form::Text, 768, 256, V13),
    field("Byte 1024-2047", "Reserved", Form::Empty, 1024, 1024, V13),
};

// Bits of the standard's 256-bit descriptor, with the byte each is read from.
constexpr std::array POWER_STATE{
    field("Bit 183:182", "Active Power Scale", Form::Hex, 22, 1, V12),
    field("Bit 178:176", "Active Power Workload", Form::Hex, 22, 1, V12),
    field("Bit 175:160", "Active Power", Form::Hex, 20, 2, V12),
    field("Bit 151:150", "Idle Power Scale", Form::Hex, 18, 1, V12),
    field("Bit 143:128", "Idle Power", Form::Hex, 16, 2, V12),
    field("Bit 124:120", "Relative Write Latency", Form::Hex, 15, 1),
    field("Bit 116:112", "Relative Write Throughput", Form::Hex, 14, 1),
    field("Bit 108:104", "Relative Read Latency", Form::Hex, 13, 1),
    field("Bit 100:96", "Relative Read Throughput", Form::Hex, 12, 1),
    field("Bit 95:64", "Exit Latency", Form::Hex, 8, 4),
    field("Bit 63:32", "Entry Latency", Form::Hex, 4, 4),
    field("Bit 25", "Non-Operational State", Form::Hex, 3, 1, V12),
    field("Bit 24", "Maximum Power Scale", Form::Hex, 3, 1, V12),
    field("Bit 15:0", "Maximum Power", Form::Hex, 0, 2),
};
// Bits within the byte read, for the rows that take part of one: (high, low), else the whole.
struct Part {
    // Positions count from bit 0 of the value that was read, not from the start of the descriptor:
    // descriptor bits 183:182 lie in byte 22 and become bits 7:6 here.
    std::uint8_t high;
    std::uint8_t low;
};
// Matched to POWER_STATE by index, so a row added, removed or moved there needs the same change
// here. A missing entry at the end would still compile, be filled with zeros and reduce its row to
// bit 0. Two rows can share a byte: when byte 22 is 81h, the first takes bits 7:6 and gives 2, the
// second takes bits 2:0 and gives 1.
constexpr std::array<Part, POWER_STATE.size()> POWER_STATE_BITS{
    {{7, 6}, {2, 0}, {15, 0}, {7, 6}, {15, 0}, {7, 0}, {7, 0}, {7, 0}, {7, 0}, {31, 0}, {31, 0}, {1, 1}, {0, 0}, {15, 0}}};

// The same byte also appears as an ordinary field in MANAGEMENT_TO_EVENT_LOG, where it is shown as
// stored, without the one that addPowerStates adds.
constexpr std::uint32_t NPSS_OFFSET = 263;
constexpr std::uint32_t POWER_STATES_OFFSET = 2048;
constexpr std::uint32_t POWER_STATE_SIZE = 32;
// The table holds 32 descriptors (bytes 2048-3071), whatever NPSS claims.
constexpr std::uint32_t MAX_POWER_STATES = 32;

// The reserved gaps line up with the rows the revision shows: the newest revision decides.
std::string gapName(int gap, const Revision& revision)
{
    // The first index is the gap in page order, the second the revision from newest to oldest.
    // Each name has to begin right after the last row shown before it and end right before the
    // next one: with 1.3 the rows stop at byte 127, so the first gap is "Byte 128-239". Changing a
    // gated row at the edge of a gap means changing the name here too. The last two columns differ
    // only in the first gap, because the 1.1 gate is used only on rows before it.
    static constexpr const char* NAMES[3][5] = {
        {"Byte 134-239", "Byte 128-239", "Byte 96-239", "Byte 80-255", "Byte 78-255"},
        {"Byte 356-511", "Byte 332-511", "Byte 316-511", "Byte 265-511", "Byte 265-511"},
        {"Byte 544-767", "Byte 540-767", "Byte 540-2047", "Byte 531-2047", "Byte 531-2047"},
    };
    // The newest flag is tested first because a drive normally sets the older ones as well;
    // testing 1.1 first would give a 1.4 drive the gaps of a 1.1 drive.
    const int column = revision.v14 ? 0 : revision.v13 ? 1 : revision.v12 ? 2 : revision.v11 ? 3 : 4;
    return NAMES[gap][column];
}

// Adds one object for each power state, with the parts of its descriptor as properties. The caller
// has already checked that the data is complete, and the cap on the count keeps the reads below
// byte 3072.
void addPowerStates(core::xml::XmlObject& root, const core::Payload& data, const Revision& revision)
{
    // The stored number is zero-based, so 0 still means one state and 4 means five. It is widened
    // to 32 bits before the addition, so 255 becomes 256 rather than wrapping to 0, and is then
    // cut to 32.
    const std::uint32_t count =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(readLe(data, NPSS_OFFSET, 1)) + 1, MAX_POWER_STATES);
    for (std::uint32_t i = 0; i < count; ++i) {
        // State 1 starts at 2048 + 32 = 2080 and is named "Byte 2080-2111"; state 31 ends at 3071.
        const std::uint32_t start = POWER_STATES_OFFSET + POWER_STATE_SIZE * i;
        auto& descriptor = addField(root, byteRange(start, start + POWER_STATE_SIZE - 1),
                                    "Power State " + std::to_string(i) + " Descriptor", "");
        // emitRows does not fit here: it would make each of these field rows an object of its own,
        // while a descriptor shows them as properties. The loop runs by index because the same
        // index selects the bits to take from the value.
        for (std::size_t row = 0; row < POWER_STATE.size(); ++row) {
            const Row& bits = POWER_STATE[row];
            // A row left out by its gate still uses up its index, which keeps the later rows
            // paired with their own bit ranges.
            if (!bits.gate.holds(revision)) {
                continue;
            }
            // Row offsets count from the start of a descriptor, so the start of this state is
            // added. No row is longer than 4 bytes, well within what readLe can hold.
            const std::uint64_t value = readLe(data, start + bits.offset, bits.length);
            // The form stored in the row is not consulted here: the value is always written with
            // hex and without padding, so a maximum power of 0384h shows as "0x384".
            descriptor.addProperty(bits.name, bits.description,
                                   hex(bitsOf(value, POWER_STATE_BITS[row].high, POWER_STATE_BITS[row].low)));
        }
    }
}

}  // namespace

// Renders the page in ascending byte order, which is also the order of the output. The field
// tables are split where something has to come between them that a row cannot express: the loop
// over the recovery levels and the reserved gaps, whose names depend on the revision.
std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data,
                                                  const core::AttributeCollection& deviceAttributes)
{
    if (!isComplete(data)) {
        return bareRoot();
    }
    auto root = titledRoot("Identify Controller");
    // Worked out once and handed to every table and gap, so that the rows shown and the gap names
    // always follow the same flags.
    const Revision revision = Revision::of(deviceAttributes);
    emitRows(*root, data, IDENTITY_TO_ATTRIBUTES, revision);
    // The pointer is null unless the drive reports both 1.3 and 1.4. Then the level bits are
    // skipped along with their field, instead of being attached to another one.
    if (core::xml::XmlObject* levels = emitRows(*root, data, RECOVERY_LEVELS, revision)) {
        // Read again from the payload because emitRows returns the object it made, not the number
        // behind it.
        const std::uint64_t supported = readLe(data, 100, 2);
        for (unsigned level = 0; level < 16; ++level) {
            // Every level is listed, supported or not: a word of 0011h gives 1 for levels 0 and 4
            // and 0 for the other fourteen.
            levels->addProperty("Bit " + std::to_string(level), "Read Recovery Level " + std::to_string(level),
                                dec(bitsOf(supported, level, level)));
        }
    }
    emitRows(*root, data, TYPE_TO_RETRY_DELAYS, revision);
    // The gap has to follow the retry delay rows and precede the management rows, since its name
    // closes the range between the two. It is added for every revision, only with different
    // limits.
    addReserved(*root, gapName(0, revision));
    emitRows(*root, data, MANAGEMENT_TO_EVENT_LOG, revision);
    // Covers what lies between the last management row shown and byte 512, where the queue entry
    // sizes begin.
    addReserved(*root, gapName(1, revision));
    emitRows(*root, data, QUEUES_TO_NAMESPACE_LIMIT, revision);
    // Before 1.3 this gap already reaches byte 2047, and the table emitted after it then adds
    // nothing.
    addReserved(*root, gapName(2, revision));
    emitRows(*root, data, SUBSYSTEM_NAME, revision);
    // Comes after the last fixed field because the descriptors start at byte 2048; the number of
    // objects added depends on the data, not on a table.
    addPowerStates(*root, data, revision);
    // Receives the device attributes and not the revision, because the product decides whether
    // there is anything to add. It comes last, as its bytes follow the power state table.
    appendVendorArea(*root, data, deviceAttributes);
    return root;
}

}  // namespace dravo::features::identify::nvme::identifyController
