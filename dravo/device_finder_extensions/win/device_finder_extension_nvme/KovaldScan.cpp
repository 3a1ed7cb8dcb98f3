// The chipset RAID driver's NVMe disks: its "NvmeRAID" disk interface on the port lists the
// pass-through, journaling and spare disks of its Kovald controller, each reached through the
// RAID variant of the miniport path by its disk id.
#include <algorithm>
#include <cstring>
#include <exception>

#include "dravo/command_paths/win/generic_ioctl/command_path_generic_ioctl/CommandPath_Generic_IOCTL.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_qurxe_raid/CommandPath_NVME_Qurxe_RAID.h"
#include "dravo/commands/generic_ioctl/DriverReturnCode.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Payload.h"
#include "dravo/core/StatusCategories.h"
#include "dravo/core/Strings.h"
#include "dravo/core/device/RequestFailure.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_nvme/DeviceFinderExtension_NVME.h"
#include "dravo/device_finders/common/DiscoveryConstants.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"
#include "platform/win/kernel.h"
#include "platform/win/miniport.h"

namespace dravo::device_finder_extensions::nvme {

namespace attributes = core::attributes;

namespace {

constexpr std::uint32_t KOVALD_TIMEOUT_SECONDS = 5;
// Tried in this order by scanQurxeKovald. The second size gets its turn after a listing at the
// first was refused for its size, and the last entry marks the end of the attempts.
constexpr std::uint32_t RECORD_SIZES[] = {92, 108};
// The records follow the 28-byte header and a 4-byte length field, so the first starts at offset
// 32 and, at a size of 92, the second at 124.
constexpr std::uint32_t RECORDS_AT = sizeof(SRB_IO_CONTROL) + 4;
constexpr std::uint32_t REQUEST_TRAILER = 4;
// No Kovald controller holds more disks of one kind; a larger count is no answer to trust.
constexpr std::uint64_t MAX_DISKS_PER_KIND = 256;
constexpr std::uint32_t KOVALD_ID_BASE = 0x86000000u;
// Keeps the top byte of a disk id for the comparison with the base: 0x86010203 passes, 0x87010203
// does not. The other 24 bits vary from disk to disk.
constexpr std::uint32_t KOVALD_ID_MASK = 0xFF000000u;

// A connection of another type gives an empty string instead of an error. Both the port number and
// the device names below are derived from this path.
std::string pathOf(const core::Connection& connection)
{
    const auto* path = dynamic_cast<const connections::path::Connection*>(&connection);
    return path == nullptr ? std::string() : path->getPath();
}

// Builds the header that both the count and the information requests start with. The size is that
// of the whole buffer and must be at least the header's, or Length would wrap around and the copy
// would run past the end.
core::Payload kovaldRequest(std::uint32_t controlCode, std::uint32_t size)
{
    core::Payload request(size);
    SRB_IO_CONTROL header{};
    header.HeaderLength = sizeof(SRB_IO_CONTROL);
    std::memcpy(header.Signature, NVME_RAID_MINIPORT_SIGNATURE, sizeof header.Signature);
    header.Timeout = KOVALD_TIMEOUT_SECONDS;
    header.ControlCode = controlCode;
    // Length counts what follows the header, not the whole buffer: a request of 220 bytes carries
    // 192.
    header.Length = size - sizeof(SRB_IO_CONTROL);
    std::memcpy(request.data(), &header, sizeof header);
    return request;
}

// Does no range check of its own: the caller must know that four bytes lie at the offset. For disk
// records kovaldRecordsFit establishes that first. Copying the bytes avoids reading through a
// pointer that may not be aligned.
std::uint32_t read32(const core::Payload& buffer, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, buffer.data() + offset, sizeof value);
    return value;
}

// The field is taken at its full width, so it needs no terminator; zeros or other unprintable
// bytes inside it are left to makePrintable.
std::string recordText(const core::Payload& buffer, std::size_t offset, std::size_t width)
{
    return core::strings::makePrintable(std::string(reinterpret_cast<const char*>(buffer.data() + offset), width));
}

// The address parts of a found device. A device without one of them is not known to sit on
// this port at all: reading it as 0 would hand a foreign drive a RAID disk's identity.
bool addressOf(const core::Device& device, std::uint32_t& port, std::uint32_t& target, std::uint32_t& lun)
{
    const auto& attrs = device.getAttributes();
    if (attrs.getSize(attributes::SCSIPortNumber()) == 0 || attrs.getSize(attributes::TargetID()) == 0 ||
        attrs.getSize(attributes::Lun()) == 0) {
        return false;
    }
    port = attrs.getUInt32(attributes::SCSIPortNumber());
    // The id has one byte for the target and one for the lun. Without the mask a larger value
    // would spill into the neighbouring byte of the sum in setUpKovaldDisk: a target of 0x101
    // would add 0x10100 and change the controller number too.
    target = attrs.getUInt32(attributes::TargetID()) & 0xFFu;
    lun = attrs.getUInt32(attributes::Lun()) & 0xFFu;
    return true;
}

}  // namespace

std::string DeviceFinderExtension::getKovaldIoctlName(std::uint32_t code) const
{
    return device_finders::constants::kovaldControlCodeName(code);
}

// A request can fail at two levels: Windows may refuse the call, or the call succeeds and the
// driver puts its own code in the header. Both must be checked before the answer is used. The
// buffer serves as input and output, so after the call it no longer holds the request as sent.
core::Status DeviceFinderExtension::sendKovaldDeviceIoControl(const std::shared_ptr<core::Connection>& connection,
                                                             core::Payload& request)
{
    DRAVO_LOG(info) << "About to call IOCTL_SCSI_MINIPORT with "
                    << getKovaldIoctlName(read32(request, offsetof(SRB_IO_CONTROL, ControlCode)));
    // Windows requires this pointer when a call passes no OVERLAPPED structure.
    DWORD returned = 0;
    if (!DeviceIoControl(command_paths::support::handleOf(connection.get()), IOCTL_SCSI_MINIPORT, request.data(),
                         request.size(), request.data(), request.size(), &returned, nullptr)) {
        // Fetched before the log lines, as other calls may replace the thread's last error.
        const core::Status failure = command_paths::support::windowsError(GetLastError());
        DRAVO_LOG(error) << "About to return an OS error";
        DRAVO_LOG(error) << failure.toString();
        return failure;
    }
    const std::uint32_t returnCode = read32(request, offsetof(SRB_IO_CONTROL, ReturnCode));
    if (returnCode != 0) {
        DRAVO_LOG(error) << "About to return a return code failure";
        const core::Status failure = command_paths::nvme::vexa::driverReturnCodeToStatus(returnCode);
        DRAVO_LOG(error) << failure.toString();
        return failure;
    }
    DRAVO_LOG(info) << "Calling the IOCTL did not return a failure";
    return core::statuses::success();
}

// For each record size, asks each kind of disk for its count and then for its records, and sets up
// a device per record. The result turns true with the first count answered, even if no disk could
// be listed afterwards, and scanNVME then leaves out its normal detection for the port.
bool DeviceFinderExtension::scanQurxeKovald(const std::shared_ptr<core::Connection>& connection,
                                            core::DeviceList& devices, core::DeviceList& newDevices)
{
    DRAVO_FUNCTION_TRACE();
    namespace failures = core::failures;
    const std::string devicePath = pathOf(*connection);
    DRAVO_LOG(info) << "Scanning for Qurxe Kovald on " << devicePath;
    bool answered = false;
    std::uint8_t kovaldNumber = 0;
    std::string numberText = devicePath;
    core::strings::replaceAll(numberText, "\\\\.\\SCSI", "");
    core::strings::replaceAll(numberText, ":", "");
    // The path without its prefix and colon is the port number: \\.\SCSI2: gives 2.
    const auto port = static_cast<std::uint32_t>(core::strings::toInt<std::int64_t>(numberText));
    // The driver's answer to one request, asked again from the same request when it failed.
    auto ask = [&](const core::Payload& sent, core::Payload& answer) {
        return failures::askAgainIfFailed(failures::Request::ioctl, [&] {
            // A copy of its own: the driver writes its answer over the request.
            answer = core::Payload(sent.data(), sent.size());
            return sendKovaldDeviceIoControl(connection, answer);
        });
    };
    const core::Status sizeRefusal(core::categories::MINIPORT_RETURN_CODE,
                                   core::categories::miniport::INSUFFICIENT_OUTPUT_BUFFER, std::string());
    // A driver without the disk interface knows none of its requests. One that answered any of
    // them has it, and its "I do not know this request" to another is a request that failed:
    // read as no interface, it would hide that kind of disk. Which came first does not matter,
    // so the answer is judged once the port's requests are done.
    core::Status notKnown = core::statuses::success();
    const auto failed = [&](const core::Status& status) {
        if (failures::classify(status, failures::Request::ioctl) == failures::Kind::nothingHere) {
            // The first such answer is kept, and it is reported after the loops if a count was
            // answered.
            if (notKnown == core::statuses::success()) notKnown = status;
            return;
        }
        core::addUnlessNothingHere(unreadDevices, devicePath, status, failures::Request::ioctl);
    };

    // One round is the normal case. A second follows if the driver refused the first size for any
    // kind of disk, and it then asks all kinds again.
    for (const std::uint32_t recordSize : RECORD_SIZES) {
        // The devices an earlier record size made stand for the same disks; keeping them would
        // list each disk twice.
        const std::size_t ownStart = newDevices.size();
        // Only a driver that refused the size of the records asked for keeps its records in the
        // other size: after any other failure the records would be read at a stride that is not
        // theirs, taking one record's model bytes for the next one's disk id.
        core::Status refusedSize = core::statuses::success();
        DRAVO_LOG(info) << "Using a memberDiskInfoSize of " << recordSize;
        for (const auto& pair : device_finders::constants::KOVALD_DISK_LIST_CODES) {
            core::Payload countRequest;
            if (const core::Status counted =
                    ask(kovaldRequest(pair.numberQuery.code, sizeof(KOVALD_DISK_COUNT_REQUEST)), countRequest);
                counted != core::statuses::success()) {
                DRAVO_LOG(info) << pair.numberQuery.name << " for Qurxe passthrough failed.";
                failed(counted);
                continue;
            }
            // Set by the count alone, so a listing that fails later does not hand the port back to
            // the normal detection.
            answered = true;
            DRAVO_LOG(info) << pair.numberQuery.name << " for Qurxe passthrough succeeded!";
            const std::uint64_t count = read32(countRequest, offsetof(KOVALD_DISK_COUNT_REQUEST, Count));
            DRAVO_LOG(info) << count << " passthrough disks detected.";
            kovaldPorts.insert(devicePath);
            // The number is the position of this port among those that answered in the current
            // scan: 0 for the first, 1 for the second. Inserting the same path again for another
            // kind or record size leaves the set's size, and so the number, unchanged. The
            // insertion must come first, or the first port would compute 0 - 1.
            kovaldNumber = static_cast<std::uint8_t>(kovaldPorts.size() - 1);
            if (count > MAX_DISKS_PER_KIND) {
                DRAVO_LOG(error) << "A count of " << count << " disks is more than a Kovald controller holds; "
                                 << pair.informationQuery.name << " is not asked.";
                core::addUnreadDevice(unreadDevices, devicePath, core::statuses::driverInvalidAnswer());
                continue;
            }
            // Two disks at 92 bytes make 184 + 32 + 4 = 220 bytes. With the count limited to 256,
            // the largest request is 256 * 108 + 36 = 27684 bytes, which fits the 32-bit size. A
            // count of zero still sends a request, of 36 bytes.
            const std::uint64_t size = count * recordSize + RECORDS_AT + REQUEST_TRAILER;
            core::Payload infoSent = kovaldRequest(pair.informationQuery.code, static_cast<std::uint32_t>(size));
            const auto recordBytes = static_cast<std::uint32_t>(count * recordSize);
            // The field between header and records holds the bytes of the records alone, 184 for
            // two disks of 92, without the trailer.
            std::memcpy(infoSent.data() + sizeof(SRB_IO_CONTROL), &recordBytes, sizeof recordBytes);
            DRAVO_LOG(info) << "infoPayload size: " << infoSent.size();
            core::Payload infoRequest;
            if (const core::Status listed = ask(infoSent, infoRequest); listed != core::statuses::success()) {
                DRAVO_LOG(error) << pair.informationQuery.name << " for Qurxe passthrough failed... after "
                                 << pair.numberQuery.name << " passed.";
                // A refused size is not yet a failure of the port, since the next size may be
                // accepted; it is held back from the unread list until the sizes run out.
                if (listed == sizeRefusal) {
                    refusedSize = listed;
                } else {
                    failed(listed);
                }
                continue;
            }
            DRAVO_LOG(info) << pair.informationQuery.name << " for Qurxe passthrough succeeded!";
            // The whole answer is checked before a device is made from it, so one bad record drops
            // this kind of disk entirely instead of leaving half of its list.
            if (!kovaldRecordsFit(infoRequest, count, recordSize)) {
                DRAVO_LOG(error) << pair.informationQuery.name << " answered records that are not the driver's";
                core::addUnreadDevice(unreadDevices, devicePath, core::statuses::driverInvalidAnswer());
                continue;
            }
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::size_t record = RECORDS_AT + static_cast<std::size_t>(i) * recordSize;
                // The result is not needed here: a disk whose path does not answer stays listed
                // with the identity from its record.
                setUpKovaldDisk(connection, infoRequest, record, port, kovaldNumber, devices, newDevices);
            }
        }
        // Failures other than a refused size also end the search, as they say nothing in favour of
        // the other size.
        if (refusedSize == core::statuses::success()) break;
        // Leaving here skips the erase below, so disks of a kind that did answer at the last size
        // are kept.
        if (recordSize == RECORD_SIZES[std::size(RECORD_SIZES) - 1]) {
            // Neither size is the driver's: its disks cannot be read.
            core::addUnreadDevice(unreadDevices, devicePath, refusedSize);
            break;
        }
        // Removes what this round appended and nothing before it: the entries of ports scanned
        // earlier lie below ownStart.
        newDevices.erase(newDevices.begin() + static_cast<std::ptrdiff_t>(ownStart), newDevices.end());
    }
    // When no count was answered, the same status just means a driver without this interface, and
    // the port goes on to the normal detection without an unread entry.
    if (answered && notKnown != core::statuses::success()) {
        DRAVO_LOG(error) << "The disk interface of " << devicePath << " answered, yet said it did not know a request of it";
        core::addUnreadDevice(unreadDevices, devicePath, notKnown);
    }
    return answered;
}

bool DeviceFinderExtension::kovaldRecordsFit(const core::Payload& answer, std::uint64_t count, std::uint32_t recordSize)
{
    // Two records of 92 need 32 + 184 = 216 bytes; the trailer is not required. A count of zero
    // passes with no record to look at.
    if (RECORDS_AT + count * recordSize > answer.size()) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t record = RECORDS_AT + static_cast<std::size_t>(i) * recordSize;
        // The fields are read through the record structure, not through recordSize. Should the
        // structure be longer than the stride, the last record could pass the check above and
        // still reach past the end.
        if (record + sizeof(KOVALD_MEMBER_DISK_RECORD) > answer.size()) return false;
        // The driver numbers its disks from 86000000h: Kovald controller, target and lun in the
        // low three bytes.
        const std::uint32_t diskId = read32(answer, record + offsetof(KOVALD_MEMBER_DISK_RECORD, DiskId));
        if ((diskId & KOVALD_ID_MASK) != KOVALD_ID_BASE) return false;
    }
    return true;
}

// The record must have passed kovaldRecordsFit, as its fields are read here without further
// checks. The device is found or made first, then given the record's identity, and after that its
// path is tested.
bool DeviceFinderExtension::setUpKovaldDisk(const std::shared_ptr<core::Connection>& connection,
                                            const core::Payload& answer, std::size_t record, std::uint32_t port,
                                            std::uint8_t kovaldNumber, core::DeviceList& devices,
                                            core::DeviceList& newDevices)
{
    const std::uint32_t diskId = read32(answer, record + offsetof(KOVALD_MEMBER_DISK_RECORD, DiskId));
    DRAVO_LOG(info) << "Found Qurxe Disk Id: " << core::strings::toHex(diskId, 8);
    std::shared_ptr<core::Device> device;
    for (const auto& candidate : devices) {
        std::uint32_t foundPort = 0, target = 0, lun = 0;
        // The disk id holds no port number, so the port has to be compared separately; otherwise a
        // disk at the same target and lun of another port could match.
        if (!addressOf(*candidate, foundPort, target, lun) || foundPort != port) continue;
        // Controller 1, target 2 and lun 3 give 0x86000000 + 0x10000 + 0x200 + 3 = 0x86010203.
        if (KOVALD_ID_BASE + kovaldNumber * 65536u + target * 256u + lun == diskId) {
            device = candidate;
            break;
        }
    }
    if (!device) {
        device = std::make_shared<core::Device>();
        device->addProtocolIdentifier(protocol_identifiers::system::ProtocolIdentifier());
        device->addProtocolIdentifier(protocol_identifiers::nvme::ProtocolIdentifier());
        // The disks of one port share its path, so the disk id is appended to tell their names
        // apart.
        device->setAttributeString(attributes::DevicePath(),
                                   pathOf(*connection) + "Kovald:0x" + core::strings::toHex(diskId, 8));
        device->setAttributeUInt32(attributes::SCSIPortNumber(), port);
        // Takes the id apart again, the casts keeping the low byte: 0x86010203 gives target 2,
        // path id 1 and lun 3. The path id is thus the controller number.
        device->setAttributeUInt8(attributes::TargetID(), static_cast<std::uint8_t>(diskId >> 8));
        device->setAttributeUInt8(attributes::PathID(), static_cast<std::uint8_t>(diskId >> 16));
        device->setAttributeUInt8(attributes::Lun(), static_cast<std::uint8_t>(diskId));
        newDevices.push_back(device);
    }
    // Set before the path test, which is given the device's attributes and reaches the disk by
    // this id. On a device found earlier, the model, firmware and serial number below replace the
    // values it had, and they stay even if the test fails.
    device->setAttributeUInt32(attributes::QurxeDiskId(), diskId);
    device->setAttributeString(attributes::ModelNumber(),
                               recordText(answer, record + offsetof(KOVALD_MEMBER_DISK_RECORD, ModelNumber), 40));
    device->setAttributeString(attributes::Firmware(),
                               recordText(answer, record + offsetof(KOVALD_MEMBER_DISK_RECORD, FirmwareRevision), 8));
    device->setAttributeString(attributes::SerialNumber(),
                               recordText(answer, record + offsetof(KOVALD_MEMBER_DISK_RECORD, SerialNumber), 40));

    auto path = std::make_shared<command_paths::nvme::qurxe_raid::CommandPath>(connection);
    DRAVO_LOG(debug) << "Creating and checking command path: " << path->getName();
    bool passed = false;
    // An exception counts as a failed test, so the records after this one are still set up.
    try {
        passed = path->test(device->getAttributes());
    } catch (const std::exception& e) {
        DRAVO_LOG(error) << "Command path " << path->getName() << " threw in its test: " << e.what();
    }
    if (passed) {
        DRAVO_LOG(debug) << "Talking NVMe via " << path->getName() << " worked";
        // The NVMe command set is named after a passed test, so a device does not claim a path
        // that gave no answer.
        device->setCommandSet(core::commandset::NVME, path->getName());
        device->addCommandPath(path);
        device->addProtocolIdentifier(protocol_identifiers::nvme::ProtocolIdentifier());
        device->setAttributeBoolean(attributes::IsCommandPathNVMeQurxe(), true);
    } else {
        DRAVO_LOG(error) << "Qurxe Disk Id matched, but we couldn't communicate via the Qurxe Raid command path.";
    }
    // Done whether or not the test passed: generic IOCTL commands use the port's handle and do not
    // depend on the RAID path.
    command_paths::generic_ioctl::CommandPath::addConnection(*device, command_paths::generic_ioctl::HandleType::Scsi,
                                                             connection);
    return passed;
}

}  // namespace dravo::device_finder_extensions::nvme
