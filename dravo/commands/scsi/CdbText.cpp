// The text form of a SCSI command: the CDB decoded by its length.

#include <string>

#include "dravo/commands/detail/Describe.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/Logging.h"

namespace dravo::commands::scsi {

namespace {

// Appends one line at a time to text while reading the CDB by index. It holds a reference, so the
// payload must outlive it; toString keeps both within one call. There is no length check in here,
// so a decoder may only touch bytes that the CDB length tested in toString guarantees.
class CdbText {
public:
    explicit CdbText(const core::Payload& cdb) : cdb_(cdb) {}

    // "  CDB n (role):" for one CDB byte.
    void byte(uint32_t index, const std::string& role) {
        line("  CDB " + std::to_string(index) + " (" + role + "):", at(index), 2);
    }
    void bytes(uint32_t first, uint32_t last, const std::string& role) {
        for (uint32_t index = first; index <= last; ++index) {
            byte(index, role);
        }
    }
    // "    name:" for a value decoded from bits or several bytes.
    void value(const std::string& name, uint64_t value, int width) { line("    " + name + ":", value, width); }
    // The label is taken by value because resize changes it: short ones are padded to 23 columns
    // so that the values line up, longer ones would be cut.
    void line(std::string label, uint64_t value, int width) {
        label.resize(23, ' ');
        text += detail::valueLine(label + "0x", value, width);
    }

    uint8_t at(uint32_t index) const { return *cdb_.at(index); }
    uint64_t bigEndian(uint32_t offset, uint32_t count) const { return detail::readBigEndian(cdb_, offset, count); }

    std::string text;

private:
    const core::Payload& cdb_;
};

void decodeSixByte(CdbText& out) {
    out.byte(1, "Misc/LBA");
    out.value("Misc CDB Info", out.at(1) >> 5, 1);
    out.bytes(2, 3, "LBA");
    // The 21-bit address takes its top five bits from byte 1: bytes 25h 12h 34h give misc 1 and
    // LBA 051234h.
    out.value("Log Block Addr", (static_cast<uint64_t>(out.at(1) & 0x1F) << 16) | out.bigEndian(2, 2), 6);
    out.byte(4, "Alloc Len");
    out.byte(5, "Control");
}

// Both lengths share bytes 0 to 5 and part at byte 6: the 10-byte form has a 16-bit length in
// bytes 7 and 8, the 12-byte form a 32-bit one in bytes 6 to 9.
void decodeTenOrTwelveByte(CdbText& out, uint32_t length) {
    out.byte(1, "Misc/SerAct");
    out.value("Misc CDB Info", out.at(1) >> 5, 1);
    out.value("Serv Action", out.at(1) & 0x1F, 2);
    out.bytes(2, 5, "LBA");
    out.value("Log Block Addr", out.bigEndian(2, 4), 8);
    if (length == 10) {
        out.byte(6, "Misc Info");
        out.bytes(7, 8, "Alloc Len");
        out.value("Alloc Length", out.bigEndian(7, 2), 4);
        out.byte(9, "Control");
    } else {
        out.bytes(6, 9, "Alloc Len");
        out.value("Alloc Length", out.bigEndian(6, 4), 8);
        out.byte(10, "Misc Info");
        out.byte(11, "Control");
    }
}

void decodeSixteenByte(CdbText& out) {
    out.byte(1, "Misc/SerAct");
    // Byte 1 is shown whole, unlike in the shorter forms, so a service action stays inside it: a
    // fresh ReadCapacity16 shows 10h here and 20h as its allocation length.
    out.value("Misc CDB Info", out.at(1), 2);
    out.bytes(2, 9, "LBA");
    out.value("Log Block Addr", out.bigEndian(2, 8), 16);
    out.bytes(10, 13, "Alloc Len");
    out.value("Alloc Length", out.bigEndian(10, 4), 8);
    out.byte(14, "Misc Info");
    out.byte(15, "Control");
}

void decodeVariableLength(CdbText& out) {
    out.byte(1, "Control");
    out.bytes(2, 6, "CDB Info");
    out.byte(7, "Add CDB Len");
    out.bytes(8, 9, "Serv Action");
    out.value("Service Action", out.bigEndian(8, 2), 4);
    // Byte 10 is split four ways: 28h gives low bits 0, forced unit access 1, disable page out 0
    // and high bits 1.
    const uint8_t flags = out.at(10);
    out.line("  CDB 10:", flags, 2);
    out.value("Misc Info (Low)", flags & 0x07, 1);
    out.value("Forced Unit Acc", (flags >> 3) & 1, 1);
    out.value("Disable Page Out", (flags >> 4) & 1, 1);
    out.value("Misc Info (high)", flags >> 5, 1);
    out.byte(11, "Misc Info");
    out.bytes(12, 19, "LBA");
    out.value("Log Block Addr", out.bigEndian(12, 8), 16);
    out.bytes(20, 27, "Misc Info");
    out.value("Misc CDB Info", out.bigEndian(20, 8), 16);
    out.bytes(28, 31, "Alloc Len");
    out.value("Alloc Length", out.bigEndian(28, 4), 8);
}

}  // namespace

std::string Command::toString() const {
    DRAVO_FUNCTION_TRACE();
    const uint32_t length = cdb.size();
    CdbText out(cdb);
    // This assigns, so it has to come before the decoders, which append.
    out.text = name + "\n" + detail::dump(cdb, length, 8) + "\n";
    out.text += "\nSCSI Command Descriptor Block (Typical " + std::to_string(length) + "-byte CDB):\n";
    // Shorter or empty CDBs get the dump, the heading and the flags but no decoding, which keeps
    // the reads of bytes 0 and 1 in range.
    if (length >= 6) {
        // The layout follows the CDB length alone: the group code of byte 0 does not tell a
        // vendor-unique CDB of odd length apart.
        out.byte(0, "Op Code");
        // An opcode of A2h splits into command 02h and group 5.
        out.value("Command Code", out.at(0) & 0x1F, 2);
        out.value("Group Code", out.at(0) >> 5, 1);
        switch (length) {
        case 6:
            decodeSixByte(out);
            break;
        case 10:
        case 12:
            decodeTenOrTwelveByte(out, length);
            break;
        case 16:
            decodeSixteenByte(out);
            break;
        case 32:
            decodeVariableLength(out);
            break;
        default:
            // Other lengths show just bytes 0 and 1 here; the dump above is made with the full
            // length.
            out.byte(1, "Misc/SerAct");
            break;
        }
    }
    out.text += "\nFlags:\n";
    out.text += detail::flagLine("  Data In   (From Drive)    : ", dataIn);
    out.text += detail::flagLine("  Data Out    (To Drive)    : ", dataOut);
    out.text += detail::flagLine("  Data None                 : ", dataNone);
    return out.text;
}

}  // namespace dravo::commands::scsi
