/*
 * Fills a device's attributes from what Windows reports about the disk, without going through a
 * drive protocol. identify() opens the device path and passes that one connection to each step:
 * descriptor, size, SCSI address, firmware information. The order matters, since the address step
 * depends on the bus type stored by the descriptor step, and the firmware step may replace the
 * revision found there. Once the connection is open, a failing request is logged and leaves its
 * attributes as they were; only a failure to open reaches the caller.
 */
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "platform/win/kernel.h"
#include "platform/win/miniport.h"
#include "platform/win/storage_disk.h"
#include "platform/win/storage_nvme.h"

namespace dravo::protocol_identifiers::system {

namespace attributes = core::attributes;

namespace {

// Room for the fixed part of the descriptor and the texts the driver places behind it.
constexpr DWORD DESCRIPTOR_BUFFER_SIZE = 512;

// The miniport firmware GET_INFO request: one buffer in both directions, the firmware
// information written behind the request block.
struct FirmwareGetInfoRequest {
    SRB_IO_CONTROL header;
    FIRMWARE_REQUEST_BLOCK block;
    BYTE data[128];
};

// The driver sees this structure as raw bytes, so its layout is pinned: 28 bytes of header, 24 of
// request block and 128 of data make 180.
static_assert(std::is_standard_layout_v<FirmwareGetInfoRequest> && sizeof(FirmwareGetInfoRequest) == 180);
static_assert(offsetof(FirmwareGetInfoRequest, block) == 28 && offsetof(FirmwareGetInfoRequest, data) == 52);

// The data starts at byte 52, so an accepted answer reaches at least 16 bytes into it, which
// covers the part in front of the first slot entry.
constexpr DWORD GET_INFO_MINIMUM_ANSWER = 68;
constexpr ULONG GET_INFO_TIMEOUT_SECONDS = 5;

// The text at `offset` of the bytes the driver returned: absent when the offset is 0 or lies
// at or past the end of the answer, cut at its terminator or, when the driver left none, at the
// end of the answer.
std::optional<std::string> descriptorText(const BYTE* buffer, DWORD returned, DWORD offset)
{
    if (offset == 0 || offset >= returned) {
        return std::nullopt;
    }
    const auto* start = reinterpret_cast<const char*>(buffer + offset);
    const auto* end = static_cast<const char*>(std::memchr(start, 0, returned - offset));
    // The test above ensures that the offset is below the returned count, so the difference cannot
    // wrap. With 110 bytes returned, offset 100 and no terminator, the text is the 10 characters
    // left.
    return std::string(start, end != nullptr ? static_cast<std::size_t>(end - start) : returned - offset);
}

// Copied rather than read through a cast pointer, so the bytes need neither alignment nor a
// matching type. There is no bounds check: callers pass offsets of fields in the fixed part of the
// descriptor.
DWORD readDword(const BYTE* buffer, std::size_t offset)
{
    DWORD value = 0;
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}

// Clears the last error and the byte count first, so neither can carry over from an earlier call.
// The call is synchronous, as no overlapped structure is given, and callers fetch the error code
// themselves.
bool ioctl(const connections::path::Connection& connection, DWORD code, void* in, DWORD inSize, void* out,
           DWORD outSize, DWORD& returned)
{
    SetLastError(ERROR_SUCCESS);
    returned = 0;
    return DeviceIoControl(connection.getHandle(), code, in, inSize, out, outSize, &returned, nullptr) != FALSE;
}

// Stores model, serial number, revision and bus type, then has the size read. If the query fails
// it returns before all of these, so the size is not requested either.
void readDescriptor(core::Device& device, const connections::path::Connection& connection)
{
    // Zeroed so that an offset field the driver did not fill reads as 0, which descriptorText()
    // takes as an absent text.
    std::array<BYTE, DESCRIPTOR_BUFFER_SIZE> buffer{};
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    DWORD returned = 0;
    if (!ioctl(connection, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(),
               static_cast<DWORD>(buffer.size()), returned)) {
        DRAVO_LOG(error) << "IOCTL_STORAGE_QUERY_PROPERTY failed: " << GetLastError();
        return;
    }
    DRAVO_LOG(debug) << "Loading data from IOCTL_STORAGE_QUERY_PROPERTY";
    // A driver may claim more than the buffer holds; the texts must stay inside it.
    returned = std::min<DWORD>(returned, DESCRIPTOR_BUFFER_SIZE);
    const BYTE* bytes = buffer.data();
    // Works in two steps: the descriptor field holds an offset, and the text is found at that
    // offset from the start of the buffer.
    auto text = [&](std::size_t field) {
        return descriptorText(bytes, returned, readDword(bytes, field));
    };

    // Vendor and product are joined without a separator, and a missing one counts as empty.
    std::string model = text(offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset)).value_or("") +
                        text(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset)).value_or("");
    // Port drivers that translate for SATA drives report the vendor "ATA" padded to eight
    // characters in front of the drive's own model.
    if (model.compare(0, 4, "ATA ") == 0) {
        // Removes four characters only. From "ATA" padded to eight, the other four blanks are
        // still in front of the model when makePrintable() gets it.
        model.erase(0, 4);
    }
    model = core::strings::makePrintable(model);
    DRAVO_LOG(info) << "System Identifier Model: " << model;
    device.setAttributeString(attributes::ModelNumber(), model);
    if (core::strings::contains(model, "Orvik", true)) {
        device.setAttributeBoolean(attributes::Orvik(), true);
    }

    // An absent serial number leaves the attribute untouched, unlike the model, which is written
    // even when empty.
    if (auto serial = text(offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset))) {
        const std::string printable = core::strings::makePrintable(*serial);
        DRAVO_LOG(info) << "System Identifier Serial: " << printable;
        device.setAttributeString(attributes::SerialNumber(), printable);
    }

    // Kept as reported: trailing blanks of a revision take part in matching firmware images.
    if (auto revision = text(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductRevisionOffset))) {
        DRAVO_LOG(info) << "System Identifier Firmware: " << *revision;
        // A firmware text that is already known takes precedence; the descriptor only fills a gap.
        if (device.getAttributeString(attributes::Firmware()).empty()) {
            device.setAttributeString(attributes::Firmware(), *revision);
        }
    }

    // Must be stored before identify() decides whether to ask for the SCSI address.
    device.setAttributeUInt32(attributes::BusType(), readDword(bytes, offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType)));
    getDriveSize(device, connection);
}

// Bytes ÷ sector size − 1, or nothing when the disk holds no whole block.
std::optional<std::uint64_t> lastBlock(std::uint64_t bytes, std::uint64_t sectorSize)
{
    // The sector size must not be 0; callers check that. Division drops an incomplete block:
    // 1,000,000 bytes at 512 give 1953 blocks and a last block of 1952.
    const std::uint64_t blocks = bytes / sectorSize;
    // Without this test, 0 − 1 would wrap to the largest 64-bit value and pass for a huge disk.
    if (blocks == 0) {
        return std::nullopt;
    }
    return blocks - 1;
}

// An absent value leaves an earlier Maximum LBA in place rather than overwriting it with 0.
void writeMaximumLba(core::Device& device, std::optional<std::uint64_t> lba)
{
    if (lba) {
        device.setAttributeUInt64(attributes::MaximumLBA(), *lba);
    } else {
        DRAVO_LOG(warning) << "The reported size holds no whole block; Maximum LBA not written";
    }
}

// The result tells getDriveSize() whether to try the next request. It is true once a usable sector
// size was stored, even if the size held no whole block and no Maximum LBA was written.
bool geometryEx(core::Device& device, const connections::path::Connection& connection)
{
    DISK_GEOMETRY_EX geometry{};
    DWORD returned = 0;
    if (!ioctl(connection, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry, returned)) {
        DRAVO_LOG(error) << "IOCTL_DISK_GET_DRIVE_GEOMETRY_EX failed: " << GetLastError();
        return false;
    }
    const DWORD sectorSize = geometry.Geometry.BytesPerSector;
    if (sectorSize == 0) {
        // Dividing by it is impossible; the next request may know better.
        DRAVO_LOG(error) << "IOCTL_DISK_GET_DRIVE_GEOMETRY_EX reported 0 bytes per sector";
        return false;
    }
    DRAVO_LOG(debug) << "Loading data from IOCTL_DISK_GET_DRIVE_GEOMETRY_EX";
    device.setAttributeUInt64(attributes::SectorSize(), sectorSize);
    writeMaximumLba(device, lastBlock(static_cast<std::uint64_t>(geometry.DiskSize.QuadPart), sectorSize));
    return true;
}

// For drivers that refuse the extended request. The size is not reported directly here but
// multiplied out of cylinders, tracks and sectors.
bool geometryClassic(core::Device& device, const connections::path::Connection& connection)
{
    DISK_GEOMETRY geometry{};
    DWORD returned = 0;
    if (!ioctl(connection, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, returned)) {
        DRAVO_LOG(error) << "IOCTL_DISK_GET_DRIVE_GEOMETRY failed: " << GetLastError();
        return false;
    }
    const DWORD sectorSize = geometry.BytesPerSector;
    if (sectorSize == 0) {
        DRAVO_LOG(error) << "IOCTL_DISK_GET_DRIVE_GEOMETRY reported 0 bytes per sector";
        return false;
    }
    DRAVO_LOG(debug) << "Loading data from IOCTL_DISK_GET_DRIVE_GEOMETRY";
    device.setAttributeUInt64(attributes::SectorSize(), sectorSize);
    // A driver's cylinder count is not checked by anyone before it gets here: a negative one,
    // or a product past 64 bits, would give a wrapped size that firmware checks then trust.
    std::optional<std::uint64_t> lba;
    std::uint64_t bytes = 0;
    if (geometry.Cylinders.QuadPart >= 0 &&
        !__builtin_mul_overflow(static_cast<std::uint64_t>(geometry.Cylinders.QuadPart), std::uint64_t{sectorSize},
                                &bytes) &&
        !__builtin_mul_overflow(bytes, std::uint64_t{geometry.SectorsPerTrack}, &bytes) &&
        !__builtin_mul_overflow(bytes, std::uint64_t{geometry.TracksPerCylinder}, &bytes)) {
        // For 1000 cylinders, 255 tracks, 63 sectors and 512 bytes the product is 8,225,280,000
        // bytes, so the last block is 16,064,999. After an overflow this line is not reached and
        // the wrapped product goes unused.
        lba = lastBlock(bytes, sectorSize);
    }
    writeMaximumLba(device, lba);
    return true;
}

// The last resort. Its answer holds a length but no sector size, so it depends on one already
// stored in the device; both geometry requests return before storing theirs when they fail, so it
// must stem from an earlier identification.
void lengthInfo(core::Device& device, const connections::path::Connection& connection)
{
    const std::uint32_t sectorSize = device.getAttributeUInt32(attributes::SectorSize());
    if (sectorSize == 0) {
        DRAVO_LOG(error) << "Unable to load sector size or maximum lba from Windows";
        return;
    }
    GET_LENGTH_INFORMATION length{};
    DWORD returned = 0;
    if (!ioctl(connection, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, returned)) {
        DRAVO_LOG(error) << "IOCTL_DISK_GET_LENGTH_INFO failed: " << GetLastError();
        return;
    }
    DRAVO_LOG(debug) << "Loading data from IOCTL_DISK_GET_LENGTH_INFO";
    std::optional<std::uint64_t> lba;
    // A negative length would become an enormous one when cast to unsigned, so it is treated as no
    // size.
    if (length.Length.QuadPart >= 0) {
        lba = lastBlock(static_cast<std::uint64_t>(length.Length.QuadPart), sectorSize);
    }
    writeMaximumLba(device, lba);
}

}  // namespace

ProtocolIdentifier::~ProtocolIdentifier() = default;

std::unique_ptr<core::ProtocolIdentifier> ProtocolIdentifier::clone() const
{
    auto copy = std::make_unique<ProtocolIdentifier>();
    copy->copyFrom(*this);
    return copy;
}

// There are no members to copy; what identification finds is kept in the device.
void ProtocolIdentifier::copyFrom(const core::ProtocolIdentifier&) {}

void ProtocolIdentifier::copyFrom(const ProtocolIdentifier&) {}

core::Status ProtocolIdentifier::identify(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    connections::path::Connection connection(device.getAttributeString(attributes::DevicePath()));
    core::Status status = connection.open();
    // Returns before any attribute is written, so the device keeps what it had.
    if (status != core::statuses::success()) {
        DRAVO_LOG(error) << "Connection failed: " << status.code;
        return status;
    }

    readDescriptor(device, connection);
    // Set regardless of how the descriptor query went: success here means that the path could be
    // opened.
    status = core::statuses::success();

    DRAVO_LOG(debug) << "Looking for additional location info for this drive";
    SCSI_ADDRESS address{};
    // USB bridges answer the address request with whatever their port has, not the drive's place.
    const bool read = device.getAttributes().getUInt8(attributes::BusType()) != BusTypeUsb &&
                      getSCSIAddress(connection, address);
    if (read) {
        DRAVO_LOG(debug) << "Loading data from IOCTL_SCSI_GET_ADDRESS";
        // Only the combination of all three is rejected. A single 0xFF, such as a target of 255 on
        // path 0, is stored as a real value.
        if (address.PathId == 0xFF && address.TargetId == 0xFF && address.Lun == 0xFF) {
            DRAVO_LOG(warning) << "Path/Target/Lun are all 0xFF. This means that they should be considered invalid.";
        } else {
            device.setAttributeUInt32(attributes::PathID(), address.PathId);
            DRAVO_LOG(info) << "Path ID: " << static_cast<int>(address.PathId);
            device.setAttributeUInt32(attributes::TargetID(), address.TargetId);
            DRAVO_LOG(info) << "Target ID: " << static_cast<int>(address.TargetId);
            device.setAttributeUInt32(attributes::Lun(), address.Lun);
            DRAVO_LOG(info) << "Lun: " << static_cast<int>(address.Lun);
        }
        // The port number is stored even when path, target and LUN were rejected.
        device.setAttributeUInt32(attributes::SCSIPortNumber(), address.PortNumber);
        DRAVO_LOG(info) << "SCSI Port: " << device.getAttributeInt32(attributes::SCSIPortNumber());
    } else {
        DRAVO_LOG(warning) << "Not using information from IOCTL_SCSI_GET_ADDRESS";
    }

    // Runs after the descriptor step because a revision from the active slot replaces the stored
    // one, whereas the descriptor only fills an empty attribute.
    getRevisionFromFirmwareGetInfo(device, connection);
    connection.close();
    return status;
}

// The address may be used only when this returns true.
bool getSCSIAddress(const connections::path::Connection& connection, SCSI_ADDRESS& address)
{
    DWORD returned = 0;
    if (!ioctl(connection, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address, sizeof address, returned)) {
        DRAVO_LOG(error) << "IOCTL_SCSI_GET_ADDRESS failed: " << GetLastError();
        return false;
    }
    return true;
}

// Tries the requests in order of preference and stops at the first that gives a sector size; the
// short-circuit keeps the later ones from being sent.
void getDriveSize(core::Device& device, const connections::path::Connection& connection)
{
    DRAVO_FUNCTION_TRACE();
    if (geometryEx(device, connection) || geometryClassic(device, connection)) {
        return;
    }
    lengthInfo(device, connection);
}

// Asks the miniport driver for its firmware slots and takes the revision of the active one. Any
// refusal or inconsistent answer ends the function early, and the firmware text known so far
// remains.
void getRevisionFromFirmwareGetInfo(core::Device& device, const connections::path::Connection& connection)
{
    DRAVO_FUNCTION_TRACE();
    FirmwareGetInfoRequest request{};
    request.header.HeaderLength = sizeof(SRB_IO_CONTROL);
    // The signature is a field of fixed width, so exactly its size is copied and a terminator has
    // no place in it.
    std::memcpy(request.header.Signature, FIRMWARE_SRB_SIGNATURE, sizeof request.header.Signature);
    request.header.Timeout = GET_INFO_TIMEOUT_SECONDS;
    request.header.ControlCode = IOCTL_SCSI_MINIPORT_FIRMWARE;
    // Counts only what follows the header: 180 − 28 = 152 bytes.
    request.header.Length = sizeof request - sizeof(SRB_IO_CONTROL);
    request.block.Version = FIRMWARE_REQUEST_BLOCK_STRUCTURE_VERSION;
    request.block.Size = sizeof(FIRMWARE_REQUEST_BLOCK);
    request.block.Function = FIRMWARE_FUNCTION_GET_INFO;
    request.block.Flags = FIRMWARE_REQUEST_FLAG_CONTROLLER;
    // Measured from the start of the whole request, header included, hence 52 and not 24.
    request.block.DataBufferOffset = offsetof(FirmwareGetInfoRequest, data);
    request.block.DataBufferLength = sizeof request.data;
    DRAVO_LOG(debug) << "About to call IOCTL_SCSI_MINIPORT (FIRMWARE_FUNCTION_GET_INFO)";

    DWORD returned = 0;
    // Input and output are the same buffer, so after the call the request's fields hold what the
    // driver wrote back.
    if (!ioctl(connection, IOCTL_SCSI_MINIPORT, &request, sizeof request, &request, sizeof request, returned) ||
        returned < GET_INFO_MINIMUM_ANSWER) {
        DRAVO_LOG(info) << "IOCTL_SCSI_MINIPORT (FIRMWARE_FUNCTION_GET_INFO) command failed.";
        return;
    }
    DRAVO_LOG(info) << "IOCTL_SCSI_MINIPORT (FIRMWARE_FUNCTION_GET_INFO) command returned succesful. Bytes Returned : "
                    << returned;

    // The driver writes the offset back; nothing of what it points at may lie outside the buffer.
    const auto* bytes = reinterpret_cast<const BYTE*>(&request);
    const std::size_t info = request.block.DataBufferOffset;
    constexpr std::size_t entrySize = sizeof(STORAGE_FIRMWARE_SLOT_INFO);
    // The first comparison protects the subtraction in the second from wrapping. Together they
    // ensure that the slot count and active slot read next lie inside the buffer.
    if (info > sizeof request || sizeof request - info < offsetof(STORAGE_FIRMWARE_INFO, Slot)) {
        return;
    }
    const BYTE slotCount = bytes[info + offsetof(STORAGE_FIRMWARE_INFO, SlotCount)];
    const BYTE active = bytes[info + offsetof(STORAGE_FIRMWARE_INFO, ActiveSlot)];
    // Slots count from 1 and entry n starts 16 × n bytes into the information.
    const std::size_t entry = info + entrySize * active;
    // The bounds test must precede the read of the slot number. With the data at 52, slot 7 starts
    // at 164 and ends exactly at 180, while slot 8 would end at 196 and is refused. Slot 0 would
    // point at the information's own head. Comparing the slot number catches entries that are not
    // in slot order, and ones left at their initial zeros.
    if (active < 1 || active > slotCount || entry + entrySize > sizeof request ||
        bytes[entry + offsetof(STORAGE_FIRMWARE_SLOT_INFO, SlotNumber)] != active) {
        return;
    }
    const auto* text = bytes + entry + offsetof(STORAGE_FIRMWARE_SLOT_INFO, Revision);
    // The revision field has a fixed width, so that width is passed along instead of relying on a
    // terminator.
    const std::string revision = core::strings::fromBuffer(text, sizeof(STORAGE_FIRMWARE_SLOT_INFO::Revision));
    DRAVO_LOG(info) << "Firmware revision from FIRMWARE_GET_INFO: " << revision;
    device.setAttributeString(attributes::Firmware(), revision);
}

}  // namespace dravo::protocol_identifiers::system
