/*
 * Identifies a drive by SCSI commands and writes what it learns into the device's attributes.
 * identify() sends the standard INQUIRY, hands a successful answer that is not blank to
 * readInquiry(), then runs readCapacity() even when the INQUIRY failed. The helpers share no state
 * but the Device, and the order matters: the NVMe test in identify() reads back the vendor that
 * readInquiry() stored. Text fields are cut to the bytes received, while bigEndian() relies on its
 * callers to have checked the length first.
 */
#include "dravo/protocol_identifiers/protocol_identifier_scsi/ProtocolIdentifier_SCSI.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dravo/commands/scsi/Command.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_results/scsi/ProtocolResult.h"

namespace dravo::protocol_identifiers::scsi {

namespace attributes = core::attributes;

namespace {

// Used both as the one-byte allocation length in the CDB and as the transfer size, which must
// agree.
constexpr std::uint8_t INQUIRY_LENGTH = 128;
constexpr std::uint8_t UNIT_SERIAL_NUMBER_PAGE = 0x80;
// Four bytes of last block address followed by four bytes of block length.
constexpr std::uint32_t CAPACITY_10_LENGTH = 8;
// Eight bytes of last block address and four of block length; the rest of a longer answer is not
// used here.
constexpr std::uint32_t CAPACITY_16_LENGTH = 12;
constexpr std::uint64_t CAPACITY_10_OVERFLOW = 0xFFFFFFFFu;

// The part of a field that the answer holds: a translation layer may return fewer bytes than
// were asked for, and what it did not return is no text.
std::string field(const core::Payload& data, std::size_t offset, std::size_t width)
{
    // This test also keeps the subtraction below from wrapping: with 36 bytes received, offset 36
    // gives an empty text, and offset 32 with width 8 gives the 4 bytes that are left.
    if (offset >= data.size()) {
        return {};
    }
    const std::size_t length = std::min<std::size_t>(width, data.size() - offset);
    return std::string(reinterpret_cast<const char*>(data.data() + offset), length);
}

std::string printableField(const core::Payload& data, std::size_t offset, std::size_t width)
{
    return core::strings::makePrintable(field(data, offset, width));
}

// Does no bounds check, so the caller must know that offset + width lies within the data. The
// first byte is the most significant: 00 00 02 00 gives 512. A width above 8 would push the
// leading bytes out of the result.
std::uint64_t bigEndian(const core::Payload& data, std::size_t offset, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | data.data()[offset + i];
    }
    return value;
}

// An empty payload counts as all zero, so a successful INQUIRY without data is skipped just like a
// blank one.
bool allZero(const core::Payload& data)
{
    for (std::uint32_t i = 0; i < data.size(); ++i) {
        if (data.data()[i] != 0) {
            return false;
        }
    }
    return true;
}

bool succeeded(const core::CommandResult& result)
{
    return result.getStatus() == core::statuses::success();
}

// New microcode announces itself with a unit attention on the first command after it started
// (INQUIRY excepted); that answer says nothing about the command, which is sent once more.
bool unitAttention(const core::CommandResult& result)
{
    const auto* scsi = dynamic_cast<const protocol_results::scsi::ProtocolResult*>(result.protocolResult.get());
    // The cast gives null for a missing result or one of another protocol. Three bytes are the
    // least that reach the sense key in both formats read below.
    if (succeeded(result) || scsi == nullptr || scsi->sense.size() < 3) {
        return false;
    }
    // The top bit is a validity flag and not part of the response code, so 0xF0 is treated as
    // 0x70. Fixed format (0x70, 0x71) keeps the sense key in byte 2, descriptor format (0x72,
    // 0x73) in byte 1; key 6 is the unit attention.
    const std::uint8_t response = scsi->sense.data()[0] & 0x7F;
    const std::uint8_t key = response >= 0x72 ? scsi->sense.data()[1] & 0x0F : scsi->sense.data()[2] & 0x0F;
    return (response == 0x70 || response == 0x71 || response == 0x72 || response == 0x73) && key == 0x06;
}

// Repeats the command at most once. The second answer is returned whatever it says, so a drive
// that keeps reporting unit attention cannot hold the caller in a loop.
core::CommandResult sendOnce(core::Device& device, const core::Command& command)
{
    core::CommandResult result = device.sendCommand(command, core::Payload());
    if (unitAttention(result)) {
        DRAVO_LOG(debug) << "Unit attention reported; sending the command again";
        result = device.sendCommand(command, core::Payload());
    }
    return result;
}

// Takes the caller's INQUIRY command by reference because it may turn it into the serial number
// page request; afterwards the command no longer asks for the standard data.
void readInquiry(core::Device& device, commands::scsi::Inquiry& inquiry, const core::Payload& data)
{
    const std::string vendor = printableField(data, 8, 8);
    device.setAttributeString(Vendor(), vendor);
    // A translation layer in front of an NVMe drive cuts the model to 16 and the revision to 4
    // characters; the whole texts read before stay when the short ones agree with them.
    const bool nvme = vendor == NVME_VENDOR;

    const std::string product = printableField(data, 16, 16);
    DRAVO_LOG(debug) << "Model number = " << product;
    const std::string presentModel = device.getAttributeString(attributes::ModelNumber());
    if (!(nvme && core::strings::startsWith(presentModel, product))) {
        device.setAttributeString(attributes::ModelNumber(), product);
    }
    if (core::strings::contains(product, "Orvik", true)) {
        device.setAttributeBoolean(attributes::Orvik(), true);
    }

    const std::string revision = printableField(data, 32, 4);
    DRAVO_LOG(debug) << "Firmware = " << revision;
    const std::string presentFirmware = device.getAttributeString(attributes::Firmware());
    // The four characters may be either end of the full revision. With "ABCD1234" already stored,
    // "ABCD" and "1234" both leave it alone, while "WXYZ" replaces it.
    if (!(nvme && (core::strings::endsWith(presentFirmware, revision) ||
                   core::strings::startsWith(presentFirmware, revision)))) {
        device.setAttributeString(attributes::Firmware(), revision);
    }

    std::string serial = printableField(data, 36, 8);
    if (serial.empty()) {
        DRAVO_LOG(debug) << "The serial number from regular inquiry is 0-length... its likely that the drive "
                            "didn't fill it in. That is allowed per SCSI SPC-4. Reading Inquiry Page 0x80 to get "
                            "the serial number!";
        *inquiry.cdb.at(1) |= 0x01;
        *inquiry.cdb.at(2) = UNIT_SERIAL_NUMBER_PAGE;
        // Only the page bit and the page code changed, so the allocation length is still 128. It
        // is sent without the unit attention retry, which INQUIRY does not need.
        core::CommandResult page = device.sendCommand(inquiry);
        // A page header of 4 bytes and 20 characters of serial number make 24. A failed or shorter
        // answer leaves the serial empty, and the empty text is what gets stored.
        if (succeeded(page) && page.getOutputPayload().size() >= 24) {
            serial = printableField(page.getOutputPayload(), 4, 20);
        }
    }
    DRAVO_LOG(debug) << "Serial number = " << serial;
    device.setAttributeString(attributes::SerialNumber(), serial);
}

void readCapacity(core::Device& device)
{
    commands::scsi::ReadCapacity10 capacity10;
    capacity10.transferBytes = CAPACITY_10_LENGTH;
    core::CommandResult result = sendOnce(device, capacity10);
    // Without a complete answer nothing is written, so the size attributes and the microcode flag
    // keep their earlier values.
    if (!succeeded(result) || result.getOutputPayload().size() < CAPACITY_10_LENGTH) {
        return;
    }
    DRAVO_LOG(debug) << "Parsing read capacity 10 data";
    core::Payload data = result.getOutputPayload();
    std::uint64_t lba = bigEndian(data, 0, 4);
    std::size_t blockLengthAt = 4;
    // The largest 32-bit value says that the real address does not fit. If the 16-byte command
    // then fails or answers too briefly, the values of the first answer stay in use, with
    // 4294967295 as the last block.
    if (lba == CAPACITY_10_OVERFLOW) {
        commands::scsi::ReadCapacity16 capacity16;
        core::CommandResult long16 = sendOnce(device, capacity16);
        if (succeeded(long16) && long16.getOutputPayload().size() >= CAPACITY_16_LENGTH) {
            DRAVO_LOG(debug) << "Parsing read capacity 16 data";
            data = long16.getOutputPayload();
            lba = bigEndian(data, 0, 8);
            blockLengthAt = 8;
        }
    }
    // READ CAPACITY reports the address of the last block, not a count, so nothing is subtracted.
    device.setAttributeUInt64(attributes::MaximumLBA(), lba);
    device.setAttributeBoolean(attributes::DownloadMicrocodePossible(), true);
    // Data and offset must have been switched together: the block length sits at byte 4 of the
    // short answer and at byte 8 of the long one.
    device.setAttributeUInt64(attributes::SectorSize(), bigEndian(data, blockLengthAt, 4));
}

}  // namespace

core::Attribute Vendor()
{
    return core::Attribute("Vendor", "Vendor", core::attribute_types::string());
}

ProtocolIdentifier::~ProtocolIdentifier() = default;

std::unique_ptr<core::ProtocolIdentifier> ProtocolIdentifier::clone() const
{
    auto copy = std::make_unique<ProtocolIdentifier>();
    copy->copyFrom(*this);
    return copy;
}

// The class holds no data, so there is nothing to copy and clone() is just a new object.
void ProtocolIdentifier::copyFrom(const core::ProtocolIdentifier&) {}

void ProtocolIdentifier::copyFrom(const ProtocolIdentifier&) {}

core::Status ProtocolIdentifier::identify(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    core::Status status = core::statuses::notRun();
    if (!device.supportsCommandSet(core::commandset::SCSI)) {
        return status;
    }

    commands::scsi::Inquiry inquiry;
    *inquiry.cdb.at(3) = 0x00;
    *inquiry.cdb.at(4) = INQUIRY_LENGTH;
    inquiry.transferBytes = INQUIRY_LENGTH;
    core::CommandResult result = device.sendCommand(inquiry, core::Payload());
    // The returned status comes from the INQUIRY, apart from the NVMe case below; the outcome of
    // readCapacity() does not alter it.
    status = result.getStatus();
    if (succeeded(result)) {
        DRAVO_LOG(debug) << "Parsing inquiry data";
        // A drive that has not finished starting up may answer with nothing filled in; its
        // capacity can still be read.
        if (!allZero(result.getOutputPayload())) {
            readInquiry(device, inquiry, result.getOutputPayload());
            // The storage stack's translation in front of an NVMe drive: a revision cut to four
            // characters, no firmware slots. Only an NVMe identifier that runs after this one
            // gives the drive's own identity.
            if (device.getAttributeString(Vendor()) == NVME_VENDOR) {
                status = core::statuses::driveNotIdentified();
            }
        }
    }

    readCapacity(device);
    return status;
}

}  // namespace dravo::protocol_identifiers::scsi
