#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"

#include <cstddef>
#include <string>

#include "dravo/commands/mmio/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"

namespace dravo::protocol_identifiers::nvme {

namespace attrs = core::attributes;

namespace {

// Both Identify data structures are 4096 bytes; a transport that hands back less has lost part
// of the answer, and the fields at the end (vendor area, LBA formats) would read as garbage.
constexpr std::uint32_t IDENTIFY_SIZE = 4096;

// The maker's PCI vendor ids; drives sold under another id still carry the name in the model.
constexpr std::uint16_t VENDOR_ID_ORVIK = 0x2B1A;
constexpr std::uint16_t VENDOR_ID_ORVIK_SECOND = 0x2B1B;

// The smallest LBA data size a namespace can be formatted with is 2^9 bytes.
constexpr unsigned MIN_LBADS = 9;

// FWUG FFh means the controller places no restriction on download granularity.
constexpr std::uint8_t FWUG_NO_RESTRICTION = 0xFF;

// Little-endian reads of the Identify data. Callers check the 4096-byte size first, so every
// offset of the tables below lies inside the buffer.
std::uint64_t readLe(const core::Payload& data, std::uint32_t offset, std::uint32_t width)
{
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < width && offset + i < data.size(); ++i) {
        value |= static_cast<std::uint64_t>(data.data()[offset + i]) << (8 * i);
    }
    return value;
}

std::uint8_t byteAt(const core::Payload& data, std::uint32_t offset)
{
    return static_cast<std::uint8_t>(readLe(data, offset, 1));
}

bool bit(std::uint64_t field, unsigned n) { return ((field >> n) & 1u) != 0; }

std::string textField(const core::Payload& data, std::uint32_t offset, std::uint32_t length)
{
    return core::strings::makePrintable(
        std::string(reinterpret_cast<const char*>(data.data()) + offset, length));
}

// SN and MN of Identify Controller.
constexpr std::uint32_t CONTROLLER_SERIAL_OFFSET = 4;
constexpr std::uint32_t CONTROLLER_SERIAL_LENGTH = 20;
constexpr std::uint32_t CONTROLLER_MODEL_OFFSET = 24;
constexpr std::uint32_t CONTROLLER_MODEL_LENGTH = 40;
constexpr std::uint32_t CONTROLLER_REVISION_OFFSET = 64;
constexpr std::uint32_t CONTROLLER_REVISION_LENGTH = 8;

// Serial number, model number and firmware revision are ASCII that every controller fills in.
// An answer with all three blank (nothing but NUL or space) is not the drive's identity but a
// transfer that stopped short with the rest of the buffer left zero; taken for the identity, the
// storage stack's padded revision would judge the drive.
bool namesTheController(const core::Payload& data)
{
    const auto blank = [&data](std::uint32_t offset, std::uint32_t length) {
        for (std::uint32_t i = offset; i < offset + length; ++i) {
            if (data.data()[i] != 0x00 && data.data()[i] != 0x20) return false;
        }
        return true;
    };
    return !(blank(CONTROLLER_SERIAL_OFFSET, CONTROLLER_SERIAL_LENGTH) &&
             blank(CONTROLLER_MODEL_OFFSET, CONTROLLER_MODEL_LENGTH) && blank(CONTROLLER_REVISION_OFFSET, CONTROLLER_REVISION_LENGTH));
}

void writeControllerAttributes(core::Device& device, const core::Payload& data)
{
    core::AttributeCollection& attributes = device.getAttributes();
    attributes.add(core::Attribute(attrs::VendorUniqueIdentifyPayload(), data.data() + 3072, 1024));

    const ControllerNames names = controllerNames(data);
    const std::string& model = names.modelNumber;
    device.setAttributeString(attrs::ModelNumber(), model);
    const auto vendorId = static_cast<std::uint16_t>(readLe(data, 0, 2));
    DRAVO_LOG(info) << "idData->PCIVendorID = " << vendorId;
    if (vendorId == VENDOR_ID_ORVIK || vendorId == VENDOR_ID_ORVIK_SECOND ||
        core::strings::contains(model, "Orvik", true)) {
        device.setAttributeBoolean(attrs::Orvik(), true);
    }

    const std::uint8_t lpa = byteAt(data, 261);
    if (bit(lpa, 1)) device.setAttributeBoolean(attrs::SupportCommandEffectsLog(), true);
    if (bit(lpa, 4)) {
        device.setAttributeBoolean(attrs::SupportPersistentEventLog(), true);
        device.setAttributeUInt32(attrs::PELLogSizeMax(), static_cast<std::uint32_t>(readLe(data, 352, 4)));
    }
    if (bit(lpa, 5)) device.setAttributeBoolean(attrs::SupportCommandEffectsLogEnhancements(), true);

    device.setAttributeString(attrs::Firmware(), textField(data, CONTROLLER_REVISION_OFFSET, CONTROLLER_REVISION_LENGTH));
    device.setAttributeString(attrs::SerialNumber(), names.serialNumber);
    device.setAttributeUInt8(attrs::MaximumDataTransferSize(), byteAt(data, 77));
    device.setAttributeUInt16(attrs::NVMeControllerID(), static_cast<std::uint16_t>(readLe(data, 78, 2)));
    device.setAttributeUInt16(attrs::NumErrorLogPageEntries(), byteAt(data, 262));
    if (bit(readLe(data, 96, 4), 9)) device.setAttributeBoolean(attrs::UUIDSupported(), true);

    const std::uint64_t oacs = readLe(data, 256, 2);
    const std::uint64_t oncs = readLe(data, 520, 2);
    const std::uint8_t fna = byteAt(data, 524);
    device.setAttributeBoolean(attrs::TCGSupported(), bit(oacs, 0));
    device.setAttributeBoolean(attrs::TrimSupported(), bit(oncs, 2));
    device.setAttributeBoolean(attrs::DirectivesSupported(), bit(oacs, 5));
    device.setAttributeBoolean(attrs::NamespaceManagementSupported(), bit(oacs, 3));
    device.setAttributeBoolean(attrs::SelfTestSupported(), bit(oacs, 4));
    device.setAttributeBoolean(attrs::FormatNVMSupported(), bit(oacs, 1));
    device.setAttributeBoolean(attrs::FormatNVMCryptoEraseSupported(), bit(fna, 2));
    device.setAttributeBoolean(attrs::FormatNVMSecureEraseApplyToAllNS(), bit(fna, 1));

    const auto major = static_cast<std::uint16_t>(readLe(data, 82, 2));
    const std::uint8_t minor = byteAt(data, 81);
    device.setAttributeUInt16(attrs::NVMeMajorVersion(), major);
    if (major == 0) {
        // Controllers before 1.2 may leave VER zero; they are 1.0 controllers.
        device.setAttributeUInt32(attrs::NVMeMajorVersion(), 1);
    }
    device.setAttributeUInt8(attrs::NVMeMinorVersion(), minor);
    device.setAttributeUInt8(attrs::NVMeTertiaryVersion(), byteAt(data, 80));

    // A 2.x controller has every capability the 1.x revisions introduced.
    auto atLeast = [&](std::uint8_t wantedMinor) { return major >= 2 || (major == 1 && minor >= wantedMinor); };
    if (atLeast(1)) device.setAttributeBoolean(attrs::NVMe1Point1OrGreater(), true);
    if (atLeast(2)) device.setAttributeBoolean(attrs::NVMe1Point2OrGreater(), true);
    if (atLeast(3)) {
        device.setAttributeBoolean(attrs::NVMe1Point3OrGreater(), true);
        const std::uint64_t sanicap = readLe(data, 328, 4);
        device.setAttributeBoolean(attrs::SanitizeBlockEraseSupported(), bit(sanicap, 1));
        device.setAttributeBoolean(attrs::SanitizeCryptoScrambleSupported(), bit(sanicap, 0));
        device.setAttributeBoolean(attrs::SanitizeOverwriteSupported(), bit(sanicap, 2));
        device.setAttributeBoolean(attrs::SanitizeSupported(), sanicap != 0);
        // The firmware sender reads 0 as "no granularity to respect".
        const std::uint8_t fwug = byteAt(data, 319);
        const std::uint32_t granularity = fwug == FWUG_NO_RESTRICTION ? 0 : std::uint32_t{fwug} * 4096u;
        device.setAttributeUInt32(attrs::FirmwareUpdateGranularityRequirements(), granularity);
    }
    if (atLeast(4)) device.setAttributeBoolean(attrs::NVMe1Point4OrGreater(), true);

    const std::uint64_t rpmbs = readLe(data, 312, 4);
    if ((rpmbs & 0x7u) != 0) {
        device.setAttributeBoolean(attrs::RPMBSupported(), true);
        device.setAttributeUInt32(attrs::RPMBAccessSize(), byteAt(data, 315));
    }
    device.setAttributeUInt32(attrs::NumberOfNamespacesSupported(), static_cast<std::uint32_t>(readLe(data, 516, 4)));

    // These flags are stored two bytes wide, as readers of the listing have always seen them.
    const core::Attribute optional[] = {attrs::OptionalNVMCompareSupported(),
                                        attrs::OptionalNVMWriteUncorrectableSupported(),
                                        attrs::OptionalNVMDatasetMgmtSupported(),
                                        attrs::OptionalNVMWriteZeroesSupported(),
                                        attrs::OptionalNVMSaveFieldSupported(),
                                        attrs::OptionalNVMReservationsSupported(),
                                        attrs::OptionalNVMTimestampSupported(),
                                        attrs::OptionalNVMVerifySupported()};
    for (unsigned n = 0; n < 8; ++n) {
        device.setAttributeUInt16(optional[n], bit(oncs, n) ? 1 : 0);
    }
    device.setAttributeBoolean(attrs::TelemetryLogSupported(), bit(lpa, 3));
}

void writeNamespaceAttributes(core::Device& device, const core::Payload& data)
{
    const std::uint64_t nsze = readLe(data, 0, 8);
    if (nsze != 0) {
        device.setAttributeUInt64(attrs::MaximumLBA(), nsze - 1);
    } else {
        // A namespace of no blocks has no last LBA; writing NSZE - 1 would claim 2^64 blocks.
        DRAVO_LOG(warning) << "Namespace size is 0; no maximum LBA written";
    }
    const std::uint8_t flbas = byteAt(data, 26);
    const std::uint8_t dps = byteAt(data, 29);
    const bool metadataAtEnd = bit(flbas, 4);
    device.setAttributeUInt8(attrs::EndToEndDataProtCapabilities(), byteAt(data, 28));
    device.setAttributeUInt8(attrs::NumLBAFormats(), byteAt(data, 25));
    device.setAttributeUInt8(attrs::ProtectionInformation(), static_cast<std::uint8_t>(dps & 0x7u));
    device.setAttributeUInt8(attrs::ProtectionInformationLocation(), bit(dps, 3) ? 1 : 0);
    device.setAttributeUInt8(attrs::MetadataSetting(), metadataAtEnd ? 1 : 0);
    if (device.getAttributeBoolean(attrs::NVMe1Point4OrGreater())) {
        device.setAttributeUInt16(attrs::EnduranceGroupIdentifier(), static_cast<std::uint16_t>(readLe(data, 102, 2)));
    }
    const std::uint8_t format = flbas & 0x0Fu;
    const std::uint64_t descriptor = readLe(data, 128u + 4u * format, 4);
    const auto metadataSize = static_cast<std::uint16_t>(descriptor & 0xFFFFu);
    const auto lbads = static_cast<unsigned>((descriptor >> 16) & 0xFFu);
    device.setAttributeUInt16(attrs::LBAFormat(), format);
    device.setAttributeUInt16(attrs::MetadataSize(), metadataSize);
    if (lbads > 31) {
        DRAVO_LOG(warning) << "LBA data size 2^" << lbads << " of LBA format " << unsigned{format}
                           << " does not fit 32 bits; no sector size written";
        return;
    }
    // An inactive namespace answers Identify Namespace with zeros, so LBADS 0 (and anything
    // under 512 bytes) is no format at all; a sector of one byte would mislead every reader
    // that falls back to 512 when no size is known.
    if (lbads < MIN_LBADS) {
        DRAVO_LOG(warning) << "LBA data size 2^" << lbads << " of LBA format " << unsigned{format}
                           << " is below 512 bytes; no sector size written";
        return;
    }
    const std::uint32_t dataSize = std::uint32_t{1} << lbads;
    device.setAttributeUInt32(attrs::SectorDataSize(), dataSize);
    device.setAttributeUInt32(attrs::SectorSize(), metadataAtEnd ? dataSize + metadataSize : dataSize);
}

}  // namespace

ControllerNames controllerNames(const core::Payload& identifyController)
{
    if (identifyController.size() < IDENTIFY_SIZE) {
        return {};
    }
    return {textField(identifyController, CONTROLLER_SERIAL_OFFSET, CONTROLLER_SERIAL_LENGTH),
            textField(identifyController, CONTROLLER_MODEL_OFFSET, CONTROLLER_MODEL_LENGTH)};
}

core::Status ProtocolIdentifier::identify(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = core::statuses::notRun();
    core::Payload namespaceData;
    if (device.supportsCommandSet(core::commandset::NVME)) {
        commands::nvme::Identify identifyController;
        identifyController.setCNS(1);
        identifyController.setNamespaceId(0);
        core::CommandResult answer = device.sendCommand(identifyController, core::Payload());
        // Discovery goes on with the namespace whatever the controller answered, but a drive
        // left with the storage stack's identity must say so: its padded revision would pass
        // for a firmware the drive does not run.
        result = answer.getStatus();
        core::Payload controllerData;
        if (answer.getStatus() == core::statuses::success()) controllerData = answer.getOutputPayload();
        if (controllerData.size() < IDENTIFY_SIZE) {
            DRAVO_LOG(warning) << "Not parsing controller identify data. Not enough bytes: " << controllerData.size();
            if (result == core::statuses::success()) result = core::statuses::shortIoData();
        } else if (!namesTheController(controllerData)) {
            DRAVO_LOG(warning) << "Not parsing controller identify data: no serial number, model or firmware revision";
            result = core::statuses::shortIoData();
        } else {
            DRAVO_LOG(debug) << "Parsing controller identify data";
            writeControllerAttributes(device, controllerData);
        }
        namespaceData = setupNamespaceId(device);
    } else if (device.supportsCommandSet(core::commandset::MMIO)) {
        commands::mmio::Identify registers;
        device.sendCommand(registers, core::Payload());
        result = core::statuses::success();
    }

    if (namespaceData.size() >= IDENTIFY_SIZE && device.getAttributeUInt32(attrs::NamespaceId()) != NO_NAMESPACE) {
        DRAVO_LOG(debug) << "Parsing namespace identify data";
        writeNamespaceAttributes(device, namespaceData);
    } else {
        DRAVO_LOG(warning) << "Not parsing namespace identify data. Not enough bytes: " << namespaceData.size();
    }
    return result;
}

std::unique_ptr<core::ProtocolIdentifier> ProtocolIdentifier::clone() const
{
    auto copy = std::make_unique<ProtocolIdentifier>();
    copy->copyFrom(*this);
    return copy;
}

void ProtocolIdentifier::copyFrom(const core::ProtocolIdentifier& other) { core::ProtocolIdentifier::copyFrom(other); }

void ProtocolIdentifier::copyFrom(const ProtocolIdentifier&) {}

core::Payload ProtocolIdentifier::getIdentifyNamespaceForThisDeviceViaNVMeCommands(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    if (!device.hasAttribute(attrs::NamespaceId())) {
        DRAVO_LOG(error) << "Somehow we got to getIdentifyNamespaceForThisDeviceViaNVMeCommands() without a NSID or "
                            "LUN... should it have been 0xFFFFFFFF?";
        return core::Payload();
    }
    const std::uint32_t namespaceId = device.getAttributeUInt32(attrs::NamespaceId());
    if (namespaceId == NO_NAMESPACE) return core::Payload();
    commands::nvme::Identify identifyNamespace;
    identifyNamespace.setCNS(0);
    identifyNamespace.setNamespaceId(namespaceId);
    core::CommandResult answer = device.sendCommand(identifyNamespace);
    if (answer.getStatus() == core::statuses::success()) return answer.getOutputPayload();
    return core::Payload();
}

}  // namespace dravo::protocol_identifiers::nvme
