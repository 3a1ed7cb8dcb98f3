#include "dravo/protocol_identifiers/protocol_identifier_ata/ProtocolIdentifier_ATA.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "dravo/command_paths/common/ata/IdentifyChecksum.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/core/Attribute.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/Device.h"

namespace dravo::protocol_identifiers::ata {

namespace {

namespace attrs = core::attributes;
namespace types = core::attribute_types;

using command_paths::support::ata::IDENTIFY_SIZE;

// Words 60-61 hold this when the drive has more sectors than 28-bit commands can reach; the
// count is then in words 100-103.
constexpr std::uint32_t LBA28_SATURATED = 0x0FFFFFFF;
constexpr std::uint16_t ROTATION_NON_ROTATING = 0x0001;
constexpr std::uint32_t DEFAULT_SECTOR_SIZE = 512;
constexpr std::uint32_t ERASE_UNIT_SECONDS = 120;

// Words 10-19, 23-26, 27-46 and 140-149: texts of two characters per word.
struct TextField {
    std::size_t firstWord;
    std::size_t characters;
};
constexpr TextField SERIAL_NUMBER{10, 20};
constexpr TextField FIRMWARE_REVISION{23, 8};
constexpr TextField MODEL_NUMBER{27, 40};
constexpr TextField ERROR_TEXT{140, 20};

// The descriptors of values that only this identifier reports; they have no factory.
core::Attribute normalSecurityEraseUnit() { return {"NormalSecurityEraseUnit", "Normal Security Erase Unit", types::uint32()}; }
core::Attribute enhancedSecurityEraseUnit()
{
    return {"EnhancedSecurityEraseUnit", "Enhanced Security Erase Unit", types::uint32()};
}
core::Attribute wwid() { return {"WWID", "WWID", types::uint64()}; }
core::Attribute sataGen1() { return {"SataGen1", "Sata Gen 1 Support", types::boolean()}; }
core::Attribute sataGen2() { return {"SataGen2", "Sata Gen 2 Support", types::boolean()}; }
core::Attribute sataGen3() { return {"SataGen3", "Sata Gen 3 Support", types::boolean()}; }
core::Attribute trimSize() { return {"TrimSize", "Trim Size", types::uint16()}; }
core::Attribute sataNegotiatedSpeed() { return {"SataNegotiatedSpeed", "Sata Negotiated Speed", types::string()}; }

// Little-endian reads of IDENTIFY DEVICE data that the caller has checked to hold 512 bytes.
class IdentifyData {
public:
    explicit IdentifyData(const core::Payload& data) : bytes(data.data()) {}

    std::uint16_t word(std::size_t n) const { return static_cast<std::uint16_t>(bytes[2 * n] | (bytes[2 * n + 1] << 8)); }
    bool bit(std::size_t n, unsigned position) const { return ((word(n) >> position) & 1U) != 0; }
    std::uint64_t littleEndian(std::size_t firstWord, std::size_t words) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = words; i-- > 0;) {
            value = (value << 16) | word(firstWord + i);
        }
        return value;
    }
    std::uint64_t bigEndianWords(std::size_t firstWord, std::size_t words) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < words; ++i) {
            value = (value << 16) | word(firstWord + i);
        }
        return value;
    }

    // The standard stores a text's first character in a word's high byte. Bytes that no
    // drive should put in a text (controls, blanks, "{|}~" and everything from 7Fh up) become
    // blanks, so garbage never reaches an attribute; the caller trims.
    std::string text(const TextField& field) const
    {
        std::string out;
        out.reserve(field.characters);
        for (std::size_t i = 0; i < field.characters / 2; ++i) {
            const std::uint16_t w = word(field.firstWord + i);
            out.push_back(textCharacter(static_cast<std::uint8_t>(w >> 8)));
            out.push_back(textCharacter(static_cast<std::uint8_t>(w & 0xFF)));
        }
        return out;
    }

private:
    static char textCharacter(std::uint8_t byte) { return byte >= 0x21 && byte <= 0x7A ? static_cast<char>(byte) : ' '; }

    const std::uint8_t* bytes;
};

std::string negotiatedSpeedText(std::uint16_t word77)
{
    switch ((word77 >> 1) & 0x7) {
        case 1: return "1.5 Gbs";
        case 2: return "3.0 Gbs";
        case 3: return "6.0 Gbs";
        default: return "Unknown";
    }
}

// A logical sector size is taken only when the drive says words 117-118 are valid and the
// doubled word count is a size a block device can have.
std::uint32_t sectorSizeFrom(const IdentifyData& id)
{
    const std::uint16_t word106 = id.word(106);
    if ((word106 & 0xC000) != 0x4000 || (word106 & 0x1000) == 0) {
        return DEFAULT_SECTOR_SIZE;
    }
    const std::uint64_t bytes = 2 * id.littleEndian(117, 2);
    if (bytes == 0 || bytes > std::numeric_limits<std::uint32_t>::max()) {
        DRAVO_LOG(warning) << "Ignoring logical sector size of " << bytes << " bytes from words 117-118";
        return DEFAULT_SECTOR_SIZE;
    }
    return static_cast<std::uint32_t>(bytes);
}

void writeAttributes(core::Device& device, const IdentifyData& id)
{
    const std::string serial = core::strings::makePrintable(id.text(SERIAL_NUMBER));
    device.setAttributeString(attrs::SerialNumber(), serial);
    device.setAttributeString(attrs::Firmware(), core::strings::makePrintable(id.text(FIRMWARE_REVISION)));

    // Drives in their bootloader pad the name differently from one release to the next; the
    // product rules only know the one spelling.
    const std::string rawModel = id.text(MODEL_NUMBER);
    const std::string model = core::strings::contains(rawModel, "OrvikBootloader", true)
                                  ? std::string("OrvikBootloader")
                                  : core::strings::makePrintable(rawModel);
    device.setAttributeString(attrs::ModelNumber(), model);
    if (core::strings::contains(model, "Orvik", true)) {
        device.setAttributeBoolean(attrs::Orvik(), true);
    }

    // A drive that failed its self-check reports itself with a serial starting with "*".
    std::string errorText = core::strings::makePrintable(id.text(ERROR_TEXT));
    if (errorText.empty() && core::strings::startsWith(serial, "*")) {
        errorText = serial;
    }
    device.setAttributeString(attrs::ErrorString(), errorText);

    std::uint64_t sectors = id.littleEndian(60, 2);
    if (sectors == LBA28_SATURATED) {
        sectors = id.littleEndian(100, 4);
    }
    if (sectors == 0) {
        // Nothing addressable: a last block address would wrap to all ones.
        DRAVO_LOG(warning) << "IDENTIFY DEVICE reports no user addressable sectors";
    } else {
        device.setAttributeUInt64(attrs::MaximumLBA(), sectors - 1);
    }

    device.setAttributeBoolean(attrs::EnhancedSecurityExtendedTimeReported(), id.bit(89, 15));
    device.setAttributeBoolean(attrs::EnhancedSecurityEraseReported(), id.bit(128, 5));
    device.setAttributeUInt32(normalSecurityEraseUnit(), (id.word(89) & 0x7FFFU) * ERASE_UNIT_SECONDS);
    device.setAttributeUInt32(enhancedSecurityEraseUnit(), (id.word(90) & 0x7FFFU) * ERASE_UNIT_SECONDS);
    device.setAttributeBoolean(attrs::TrimSupported(), id.bit(169, 0));
    device.setAttributeBoolean(attrs::HDD(), id.word(217) != ROTATION_NON_ROTATING);
    device.setAttributeUInt32(attrs::SectorSize(), DEFAULT_SECTOR_SIZE);
    const std::uint32_t sectorSize = sectorSizeFrom(id);
    if (sectorSize != DEFAULT_SECTOR_SIZE) {
        device.setAttributeUInt32(attrs::SectorSize(), sectorSize);
    }
    // The world wide name is stored most significant word first: word 108 carries the NAA
    // nibble, so the value reads as the drive's label and its SAT VPD 83h designator do.
    device.setAttributeUInt64(wwid(), id.bigEndianWords(108, 4));
    device.setAttributeBoolean(attrs::SecurityFrozen(), id.bit(128, 3));
    device.setAttributeBoolean(attrs::SecurityLocked(), id.bit(128, 2));
    device.setAttributeBoolean(attrs::SecurityEnabled(), id.bit(128, 1));
    device.setAttributeBoolean(attrs::SecuritySupported(), id.bit(128, 0));
    device.setAttributeBoolean(attrs::SMARTEnabled(), id.bit(85, 0));
    device.setAttributeBoolean(attrs::DIPMSupported(), id.bit(78, 3));
    device.setAttributeBoolean(attrs::DIPMEnabled(), id.bit(79, 3));
    device.setAttributeBoolean(attrs::WriteCacheSupported(), id.bit(82, 5));
    device.setAttributeBoolean(attrs::WriteCacheEnabled(), id.bit(85, 5));
    device.setAttributeBoolean(attrs::AccessibleMaxAddressSupported(), id.bit(119, 8));
    device.setAttributeBoolean(attrs::SSCEnabled(), id.bit(129, 1));
    // Word 48 means something only when its bits 15:14 read 01b; a drive that leaves it
    // unused may answer anything there.
    device.setAttributeBoolean(attrs::TCGSupported(), (id.word(48) & 0xC000U) == 0x4000U && id.bit(48, 0));
    device.setAttributeBoolean(attrs::DigitalFenceSupported(), id.bit(157, 0));
    device.setAttributeBoolean(attrs::RemoteSecureEraseSupported(), id.bit(157, 1));
    if (id.bit(76, 1)) {
        device.setAttributeBoolean(sataGen1(), true);
    }
    if (id.bit(76, 2)) {
        device.setAttributeBoolean(sataGen2(), true);
    }
    if (id.bit(76, 3)) {
        device.setAttributeBoolean(sataGen3(), true);
    }
    device.setAttributeBoolean(attrs::EDriveSupported(), id.bit(69, 7));
    device.setAttributeBoolean(attrs::SanitizeSupported(), id.bit(59, 12));
    device.setAttributeBoolean(attrs::SanitizeCryptoScrambleSupported(), id.bit(59, 13));
    device.setAttributeBoolean(attrs::SanitizeBlockEraseSupported(), id.bit(59, 15));
    device.setAttributeBoolean(attrs::SMARTSelfTestSupported(), id.bit(84, 1));
    device.setAttributeUInt16(trimSize(), id.word(105));
    device.setAttributeUInt16(attrs::PhyConfig(), id.word(138));
    device.setAttributeString(sataNegotiatedSpeed(), negotiatedSpeedText(id.word(77)));
    // Behind a controller in IDE mode the driver cannot carry DOWNLOAD MICROCODE.
    if (!device.getAttributeBoolean(attrs::ControllerIDEMode())) {
        device.setAttributeBoolean(attrs::DownloadMicrocodePossible(), true);
    }
    // Word 157 is vendor specific: on another maker's drive its bits mean something else.
    if (!device.getAttributeBoolean(attrs::Orvik())) {
        device.setAttributeBoolean(attrs::DigitalFenceSupported(), false);
        device.setAttributeBoolean(attrs::RemoteSecureEraseSupported(), false);
    }
}

}  // namespace

ProtocolIdentifier::~ProtocolIdentifier() = default;

std::unique_ptr<core::ProtocolIdentifier> ProtocolIdentifier::clone() const
{
    auto copy = std::make_unique<ProtocolIdentifier>();
    copy->copyFrom(*this);
    return copy;
}

void ProtocolIdentifier::copyFrom(const core::ProtocolIdentifier& other)
{
    core::ProtocolIdentifier::copyFrom(other);
}

void ProtocolIdentifier::copyFrom(const ProtocolIdentifier&) {}

namespace {

// Serial number (words 10-19), firmware revision (23-26) and model number (27-46) all blank:
// nothing but NUL or space. The caller has checked the 512 bytes.
bool namesTheDrive(const core::Payload& data)
{
    const auto blank = [&data](std::uint32_t firstWord, std::uint32_t lastWord) {
        for (std::uint32_t i = firstWord * 2; i < (lastWord + 1) * 2; ++i) {
            if (data.data()[i] != 0x00 && data.data()[i] != 0x20) return false;
        }
        return true;
    };
    return !(blank(10, 19) && blank(23, 26) && blank(27, 46));
}

}  // namespace

core::Status ProtocolIdentifier::identify(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = core::statuses::notRun();
    core::Payload data;
    auto take = [&](const core::CommandResult& answer) {
        result = answer.getStatus();
        if (result == core::statuses::success()) {
            data = answer.getOutputPayload();
        }
    };
    // No fallback from "ATA" to "SMART": a drive whose pass-through fails would only be
    // asked again through a path the same driver carries.
    if (device.supportsCommandSet("ATA")) {
        take(probeIdentifyDevice(device));
    } else if (device.supportsCommandSet("SMART")) {
        take(device.sendCommand(commands::smart::IdentifyDevice(), core::Payload()));
    }

    if (result == core::statuses::success() && data.size() < IDENTIFY_SIZE) {
        // A transfer that stopped early would fill the attributes with the zeros behind it.
        DRAVO_LOG(error) << "IDENTIFY DEVICE returned " << data.size() << " bytes instead of " << IDENTIFY_SIZE;
        return core::statuses::shortIoData();
    }
    if (result == core::statuses::success() && !namesTheDrive(data)) {
        // The same zeros where the driver reported the whole transfer: no drive leaves all of
        // these strings empty, and the storage stack's revision would judge the drive instead.
        DRAVO_LOG(error) << "IDENTIFY DEVICE names no serial number, firmware revision or model";
        return core::statuses::shortIoData();
    }
    if (data.size() >= IDENTIFY_SIZE && data.data() != nullptr) {
        writeAttributes(device, IdentifyData(data));
    }
    return result;
}

core::CommandResult ProtocolIdentifier::probeIdentifyDevice(core::Device& device)
{
    // Some drivers hold an abort of an earlier PIO command until another command clears it.
    // Behind a CSMI RAID driver the command reaches the RAID firmware, which holds no such
    // abort, so it is not sent there.
    if (!device.getAttributeBoolean(attrs::CSMI())) {
        DRAVO_LOG(debug) << "Attempting CheckPowerMode first to clear potential PIO errors";
        device.sendCommand(commands::ata::CheckPowerMode(), core::Payload());
    }
    return device.sendCommand(commands::ata::IdentifyDevice(), core::Payload());
}

}  // namespace dravo::protocol_identifiers::ata
