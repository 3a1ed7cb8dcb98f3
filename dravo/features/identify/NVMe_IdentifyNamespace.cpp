// Identify Namespace (CNS 00h/11h): bytes 0-127 and the sixteen LBA formats.
#include <array>

#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/NVMeIdentifyDecoders.h"
#include "dravo/features/identify/NVMeIdentifyFieldTable.h"

namespace dravo::features::identify::nvme::identifyNamespace {

namespace {

using namespace rendering;

// A gate ties a table row to NVMe revisions. The two NOT gates pass a second revision set and are
// used opposite the gate that joins both sets: byte 33 has a decoded row under V12_13 and a
// Reserved row under V12_NOT13. Change such a pair together.
constexpr Gate V12{R12};
constexpr Gate V13{R13};
constexpr Gate V14{R14};
constexpr Gate V12_13{R12 | R13};
constexpr Gate V12_NOT13{R12, R13};
constexpr Gate V12_14{R12 | R14};
constexpr Gate V12_NOT14{R12, R14};

// Bit rows belong to the field row above them, so their order matters. Byte 29 must stay the last
// field, because toXmlObject takes the object returned for this table as the protection settings
// and adds bits 3 to 0 to it. That is why only bits 7:4 are listed here.
constexpr std::array SIZES_TO_PROTECTION{
    field("Byte 0-7", "Namespace Size", Form::Dec, 0, 8),
    field("Byte 8-15", "Namespace Capacity", Form::Dec, 8, 8),
    field("Byte 16-23", "Namespace Utilization", Form::Dec, 16, 8),
    field("Byte 24", "Namespace Features", Form::Hex, 24, 1, ALWAYS, 2),
    bit("Bit 4", "NPWG, NPWA, NPDG, NPDA, NOWS Fields Support", 4, V14),
    bit("Bit 3", "Non-Zero NGUID and EUI64 Non-Reuse Support", 3, V13),
    bit("Bit 2", "Unwritten Logical Block Error Support", 2, V12),
    bit("Bit 1", "NAWUN, NAWUPF, NACWU Fields Support", 1, V12),
    bit("Bit 0", "Thin Provisioning Support", 0),
    field("Byte 25", "Number of LBA Formats", Form::Hex, 25, 1, ALWAYS, 2),
    field("Byte 26", "Formatted LBA Size", Form::Hex, 26, 1, ALWAYS, 2),
    bits("Bit 7:5", "Reserved", Form::Dec, 7, 5),
    bit("Bit 4", "Metadata transfer bit", 4),
    bits("Bit 0:3", "LBA Format Support", Form::Dec, 3, 0),
    field("Byte 27", "Metadata Capabilities", Form::Hex, 27, 1, ALWAYS, 2),
    bits("Bit 7:2", "Reserved", Form::Dec, 7, 2),
    bit("Bit 1", "Metadata transfered as part of a separate buffer support", 1),
    bit("Bit 0", "Metadata transfered part of extended data LBA Support", 0),
    field("Byte 28", "End-to-end Data Protection Capabilities", Form::Hex, 28, 1, ALWAYS, 2),
    bits("Bit 7:5", "Reserved", Form::Dec, 7, 5),
    bit("Bit 4", "Protection Info transfered as last 8 bytes of metadata Support", 4),
    bit("Bit 3", "Protection Info transfered as first 8 bytes of metadata Support", 3),
    bit("Bit 2", "Protection Type 3 Support", 2),
    bit("Bit 1", "Protection Type 2 Support", 1),
    bit("Bit 0", "Protection Type 1 Support", 0),
    field("Byte 29", "End-to-end Data Protection Type Settings", Form::Hex, 29, 1, ALWAYS, 2),
    bits("Bit 7:4", "Reserved", Form::Hex, 7, 4),
};

// Some bytes appear twice under opposite gates: 33, 46-47 and 64-103. For the last range, the
// V12_14 rows from 64-65 to 102-103 add up to the same 40 bytes as the single Reserved row under
// V12_NOT14, so neither form leaves a hole. Keep that sum when splitting a row.
constexpr std::array SHARING_TO_SET_IDS{
    field("Byte 30", "Namespace Multi-path I/O and Sharing Capabilities", Form::HexBare, 30, 1, V12, 2),
    bit("Bit 0", "Namespace is Private/Shared", 0, V12),
    field("Byte 31", "Reservation Capabilities", Form::Hex, 31, 1, V12, 2),
    bit("Bit 7", "Ignore Existing Key Revision Support", 7, V12_13),
    bit("Bit 6", "Exclusive Access All Registrants supported", 6, V12),
    bit("Bit 5", "Write Exclusive All Registrants supported", 5, V12),
    bit("Bit 4", "Exclusive Access Registrants Only supported ", 4, V12),
    bit("Bit 3", "Write Exclusive Registrants Only supported", 3, V12),
    bit("Bit 2", "Exclusive Access supported", 2, V12),
    bit("Bit 1", "Write Exclusive supported", 1, V12),
    bit("Bit 0", "Persist Through Power Loss supported", 0, V12),
    field("Byte 32", "Format Progress Indicator", Form::Hex, 32, 1, V12, 2),
    bit("Bit 7", "Supported", 7, V12),
    bits("Bit 6:0", "Percentage Remaining", Form::Dec, 6, 0, V12),
    field("Byte 33", "Deallocate Logical Block Features", Form::Hex, 33, 1, V12_13, 2),
    bit("Bit 4", "Guard Field for Deallocated Logical Blocks Value", 4, V12_13),
    bit("Bit 3", "Deallocate Bit in Write Zeroes Command Supported", 3, V12_13),
    bits("Bit 2:0", "Deallocated Logical Block and Metadata Value", Form::Dec, 2, 0, V12_13),
    field("Byte 33", "Reserved", Form::Empty, 33, 1, V12_NOT13),
    field("Byte 34-35", "Namespace Atomic Write Unit Normal", Form::Hex, 34, 2, V12, 4),
    field("Byte 36-37", "Namespace Atomic Write Unit Power Fail", Form::Hex, 36, 2, V12, 4),
    field("Byte 38-39", "Namespace Atomic Compare & Write Unit", Form::Hex, 38, 2, V12, 4),
    field("Byte 40-41", "Namespace Atomic Boundary Size Normal", Form::Hex, 40, 2, V12, 4),
    field("Byte 42-43", "Namespace Atomic Boundary Offset", Form::Hex, 42, 2, V12, 4),
    field("Byte 44-45", "Namespace Atomic Boundary Size Power Fail", Form::Hex, 44, 2, V12, 4),
    field("Byte 46-47", "Namespace Optimal I/O Boundary", Form::Hex, 46, 2, V12_13, 4),
    field("Byte 46-47", "Reserved", Form::Empty, 46, 2, V12_NOT13),
    field("Byte 48-63", "NVM Capacity", Form::Hex128, 48, 16, V12),
    field("Byte 64-65", "Namespace Preferred Write Granularity", Form::Hex, 64, 2, V12_14, 4),
    field("Byte 66-67", "Namespace Preferred Write Alignment", Form::Hex, 66, 2, V12_14, 4),
    field("Byte 68-69", "Namespace Preferred Deallocate Granularity", Form::Hex, 68, 2, V12_14, 4),
    field("Byte 70-71", "Namespace Preferred Deallocate Alignment", Form::Hex, 70, 2, V12_14, 4),
    field("Byte 72-73", "Namespace Optimal Write Size", Form::Hex, 72, 2, V12_14, 4),
    field("Byte 74-91", "Reserved", Form::Empty, 74, 18, V12_14),
    field("Byte 92-95", "ANA Group Identifier", Form::Hex, 92, 4, V12_14, 8),
    field("Byte 96-98", "Reserved", Form::Empty, 96, 3, V12_14),
    field("Byte 99", "Namespace Attributes", Form::Hex, 99, 1, V12_14, 2),
    bit("Bit 0", "Write Protected", 0, V12_14),
    field("Byte 100-101", "NVM Set Identifier", Form::Hex, 100, 2, V12_14, 4),
    field("Byte 102-103", "Endurance Group Identifer", Form::Hex, 102, 2, V12_14, 4),
    field("Byte 64-103", "Reserved", Form::Empty, 64, 40, V12_NOT14),
};

// NGUID and EUI64 are big-endian identifiers: shown in the bytes' stored order, as the operating
// system and other tools show them, so one namespace reads the same everywhere.
constexpr std::array IDENTIFIERS{
    field("Byte 104-119", "Namespace Globally Unique Identifier", Form::Bytes, 104, 16, V12),
    field("Byte 120-127", "IEEE Extended Unique Identifier", Form::Bytes, 120, 8, V12),
};

// These bytes are read directly because they steer code outside the tables. The formats take 16
// entries of 4 bytes, so they cover bytes 128-191.
constexpr std::uint32_t NLBAF_OFFSET = 25;
constexpr std::uint32_t DPS_OFFSET = 29;
constexpr std::uint32_t LBA_FORMATS_OFFSET = 128;
constexpr std::uint32_t LBA_FORMAT_COUNT = 16;

// Completes the byte 29 object with the parts that need wording. For example, 0x0A is binary 1010:
// bit 3 is 1, so the information is in the first eight bytes, and bits 2:0 are 2, so Type 2 is
// enabled.
void addProtectionSettings(core::xml::XmlObject& dps, std::uint8_t value)
{
    // One bit can only be 0 or 1, so the second text stands for exactly 0. It is written even when
    // the type below is 0, so a value of 0x00 reports "last eight bytes" along with "not enabled".
    const unsigned transfer = bitsOf(value, 3, 3);
    dps.addProperty("Bit 3", "Protection Information Transfer",
                    coded(dec(transfer), transfer == 1 ? "Transferred as the first eight bytes of metadata."
                                                       : "Transferred as the last eight bytes of metadata."));
    static constexpr const char* TYPES[] = {"Protection Information is not enabled",
                                            "Protection Information is enabled, Type 1",
                                            "Protection Information is enabled, Type 2",
                                            "Protection Information is enabled, Type 3"};
    const auto type = static_cast<unsigned>(bitsOf(value, 2, 0));
    // Three bits reach 7 but there are only four texts, so the comparison must come before the
    // lookup. Types 4 to 7 are shown as Reserved.
    dps.addProperty("Bit 2:0", "Protection Type Information", coded(dec(type), type < 4 ? TYPES[type] : "Reserved"));
}

// Writes all sixteen slots, whatever the drive supports. Slots beyond the reported count keep
// their raw word but are marked N/A and get no decoded parts.
void addLbaFormats(core::xml::XmlObject& root, const core::Payload& data)
{
    static constexpr const char* PERFORMANCE[] = {"Best performance", "Better performance", "Good performance",
                                                  "Degraded performance"};
    // The count is zero-based, as NVMe defines it: 0 means one format. That is why the test below
    // is i > formats and not >=. With a value of 1, formats 0 and 1 are decoded and 2 to 15 are
    // N/A. A value above 15 cannot take the loop past the sixteen slots.
    const std::uint64_t formats = readLe(data, NLBAF_OFFSET, 1);
    for (std::uint32_t i = 0; i < LBA_FORMAT_COUNT; ++i) {
        // Each entry is one 4-byte word, so format 0 is at 128-131 and format 15 at 188-191.
        const std::uint32_t offset = LBA_FORMATS_OFFSET + 4 * i;
        const std::uint64_t word = readLe(data, offset, 4);
        const std::string label = "LBA Format " + std::to_string(i) + " Support";
        if (i > formats) {
            addField(root, byteRange(offset, offset + 3), label + " (N/A)", hex(word, 8));
            continue;
        }
        auto& format = addField(root, byteRange(offset, offset + 3), label, hex(word, 8));
        format.addProperty("Bit 31:26", "Reserved", hex(bitsOf(word, 31, 26), 2));
        const auto performance = static_cast<unsigned>(bitsOf(word, 25, 24));
        // Two bits give 0 to 3, which matches the four texts, so this lookup needs no range check.
        format.addProperty("Bit 25:24", "Relative Performance", coded(hex(performance, 1), PERFORMANCE[performance]));
        // The size is a power of two and is shown as the raw exponent. The word 0x02090008 gives
        // performance 2 (Good), data size 0x09 (2^9 = 512 bytes) and metadata size 0x0008 (8
        // bytes).
        format.addProperty("Bit 23:16", "LBA Data Size", hex(bitsOf(word, 23, 16), 2));
        format.addProperty("Bit 15:0", "Metadata Size", hex(bitsOf(word, 15, 0), 4));
    }
}

}  // namespace

// Each step appends to the same root, so the order of the calls is the byte order of the output.
// An incomplete page returns the bare root before any field is read.
std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data,
                                                  const core::AttributeCollection& deviceAttributes)
{
    if (!isComplete(data)) {
        return bareRoot();
    }
    auto root = titledRoot("Identify Namespace");
    const Revision revision = Revision::of(deviceAttributes);
    // The result is used without a null test because the byte 29 row is gated ALWAYS. Giving that
    // row a revision gate would make a test necessary here.
    core::xml::XmlObject* dps = emitRows(*root, data, SIZES_TO_PROTECTION, revision);
    addProtectionSettings(*dps, static_cast<std::uint8_t>(readLe(data, DPS_OFFSET, 1)));
    emitRows(*root, data, SHARING_TO_SET_IDS, revision);
    // Both identifier rows share the gate V12, so they appear together or not at all, and null
    // means the drive's revision has neither. The second-to-last lookup below relies on this, and
    // on the two rows staying adjacent and last.
    core::xml::XmlObject* eui64 = emitRows(*root, data, IDENTIFIERS, revision);
    if (eui64 != nullptr) {
        // The NGUID object sits just before it; its parts are the standard's bytes.
        auto& nguid = *root->objects[root->objects.size() - 2];
        // The three parts split the sixteen NGUID bytes as 3 + 5 + 8 and keep their stored order.
        nguid.addProperty("Byte 104-106", "Organizationally Unique Identifier", storedBytes(data, 104, 3));
        nguid.addProperty("Byte 107-111", "Extension Identifier", storedBytes(data, 107, 5));
        nguid.addProperty("Byte 112-119", "Vendor Specific Extension", storedBytes(data, 112, 8));
    }
    // This has to follow the NGUID step, which finds its object by counting back from the end of
    // root->objects. The formats carry no revision gate.
    addLbaFormats(*root, data);
    return root;
}

}  // namespace dravo::features::identify::nvme::identifyNamespace
