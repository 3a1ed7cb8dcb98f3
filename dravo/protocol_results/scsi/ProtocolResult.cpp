#include "dravo/protocol_results/scsi/ProtocolResult.h"

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/Logging.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::protocol_results::scsi {

namespace {

using commands::detail::valueLine;

uint8_t byteAt(const core::Payload& sense, uint32_t index) { return *sense.at(index); }

}  // namespace

const std::string ProtocolResult::NAME = "SCSI";

ProtocolResult::ProtocolResult() : core::ProtocolResult(NAME) {}

std::unique_ptr<core::ProtocolResult> ProtocolResult::clone() const {
    DRAVO_FUNCTION_TRACE();
    auto copy = std::make_unique<ProtocolResult>();
    copy->copyFrom(*this);
    return copy;
}

void ProtocolResult::copyFrom(const ProtocolResult& other) {
    DRAVO_FUNCTION_TRACE();
    sense = other.sense;
    core::ProtocolResult::copyFrom(other);
}

std::string ProtocolResult::toString() const {
    DRAVO_FUNCTION_TRACE();
    return "Sense Data\n" + senseDataToString(sense) + "\n";
}

std::unique_ptr<core::xml::XmlObject> ProtocolResult::toXmlObject() const {
    DRAVO_FUNCTION_TRACE();
    auto object = commands::detail::protocolResultObject(name);
    commands::detail::addPayload(*object, "sense", sense);
    return object;
}

std::string senseDataToString(const core::Payload& sense) {
    DRAVO_FUNCTION_TRACE();
    const uint32_t count = sense.size();
    std::string text;
    if (count >= 8) {
        const uint8_t responseCode = byteAt(sense, 0) & 0x7F;
        text = (responseCode == 0x72 || responseCode == 0x73) ? descriptorSenseToString(sense)
                                                               : fixedSenseToString(sense);
    }
    return text + "\nRaw:\n" + commands::detail::dump(sense, count, count) + "\n";
}

std::string descriptorSenseToString(const core::Payload& sense) {
    DRAVO_FUNCTION_TRACE();
    if (sense.size() < 8) {
        return "";
    }
    std::string text = "Descriptor Format Sense Data:\n";
    text += valueLine("  Response Code:                   0x", byteAt(sense, 0) & 0x7F, 2);
    text += valueLine("  Reserved (Byte 0, 7th Bit):      0x", byteAt(sense, 0) >> 7, 1);
    text += valueLine("  Sense Key:                       0x", byteAt(sense, 1) & 0x0F, 1);
    text += valueLine("  Reserved (Byte 2, 2nd Nibble):   0x", byteAt(sense, 1) >> 4, 1);
    text += valueLine("  Additional Sense Code:           0x", byteAt(sense, 2), 2);
    text += valueLine("  Additional Sense Code Qualifier: 0x", byteAt(sense, 3), 2);
    text += valueLine("  Reserved (Byte 4):               0x", byteAt(sense, 4), 2);
    text += valueLine("  Reserved (Byte 5):               0x", byteAt(sense, 5), 2);
    text += valueLine("  Reserved (Byte 6):               0x", byteAt(sense, 6), 2);
    text += valueLine("  Additional Sense Length:         0x", byteAt(sense, 7), 2);
    return text;
}

std::string fixedSenseToString(const core::Payload& sense) {
    DRAVO_FUNCTION_TRACE();
    const uint32_t count = sense.size();
    if (count < 8) {
        return "";
    }
    std::string text = "Fixed Format Sense Data:\n";
    text += valueLine("  Response Code:                   0x", byteAt(sense, 0) & 0x7F, 2);
    text += valueLine("  Valid:                           0x", byteAt(sense, 0) >> 7, 1);
    text += valueLine("  Obsolete:                        0x", byteAt(sense, 1), 2);
    const uint8_t flags = byteAt(sense, 2);
    text += valueLine("  Sense Key:                       0x", flags & 0x0F, 1);
    text += valueLine("  Reserved (Byte 2, Bit 4):        0x", (flags >> 4) & 1, 1);
    text += valueLine("  Incorrect Length Indicator:      0x", (flags >> 5) & 1, 1);
    text += valueLine("  End-of-Medium Bit:               0x", (flags >> 6) & 1, 1);
    text += valueLine("  Filemark:                        0x", flags >> 7, 1);
    text += valueLine("  Information                      0x", commands::detail::readBigEndian(sense, 3, 4), 8);
    text += valueLine("  Additional Sense Length:         0x", byteAt(sense, 7), 2);
    // A sense area shorter than the 18 bytes of the format shows only the fields it holds.
    if (count >= 12) {
        text += valueLine("  Command Specific Information     0x", commands::detail::readBigEndian(sense, 8, 4), 8);
    }
    static constexpr const char* tail[] = {
        "  Additional Sense Code:           0x", "  Additional Sense Code Qualifier: 0x",
        "  Field Replaceable Unit Code:     0x", "  Sense Key Specific 1 (Byte 15):  0x",
        "  Sense Key Specific 2 (Byte 16):  0x", "  Sense Key Specific 3 (Byte 17):  0x"};
    for (uint32_t index = 12; index < 18 && index < count; ++index) {
        text += valueLine(tail[index - 12], byteAt(sense, index), 2);
    }
    return text;
}

}  // namespace dravo::protocol_results::scsi
