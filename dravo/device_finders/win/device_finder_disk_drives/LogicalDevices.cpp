// Partitions of the disk-drive finder's devices: the drive letters whose volumes lie on each
// disk, one "_" record per used partition-table entry of a disk without a letter, and the
// operating-system mark on the partition of the Windows directory.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dravo/connections/win/WindowsError.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/RequestFailure.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "platform/win/storage.h"
#include "platform/win/volume.h"

namespace dravo::device_finders::disk_drives {

namespace attributes = core::attributes;

namespace {

// Room for 66 extents and for 31 partition entries, as the requests have always been sized;
// a volume or disk with more is read only as far as that.
constexpr DWORD kExtentsBufferSize = 1600;
constexpr DWORD kLayoutBufferSize = 1024;
// The records do not follow the 4-byte count directly: each extent holds 64-bit fields, so
// alignment puts the first one at offset 8.
constexpr std::size_t kExtentsHead = offsetof(VOLUME_DISK_EXTENTS, Extents);
constexpr std::size_t kMaxExtents = (kExtentsBufferSize - kExtentsHead) / sizeof(DISK_EXTENT);
constexpr std::size_t kMaxLayoutEntries = (kLayoutBufferSize - DRIVE_LAYOUT_HEAD) / sizeof(PARTITION_INFORMATION);
// Worked out: (1600 - 8) / 24 leaves room for 66 extents, and (1024 - 8) / 32 for 31 partition
// entries. Changing a buffer size or a structure's packing stops the build here until the counts
// are reconsidered.
static_assert(kMaxExtents == 66 && kMaxLayoutEntries == 31);

bool isSuccess(const core::Status& status) { return status == core::statuses::success(); }

// The path is a bare drive letter such as "C", or "_" for a partition without one; findOSPartition
// later compares this text with the letter of the Windows directory.
core::AttributeCollection partitionRecord(const std::string& path) {
    core::AttributeCollection record;
    record.setString(attributes::Path(), path);
    return record;
}

// An IOCTL without input that fills the buffer, asked once more when it failed: the buffer is
// cleared before each ask, so the second answer never stands on the first one's bytes.
core::Status askForBuffer(HANDLE handle, DWORD code, std::vector<BYTE>& buffer, DWORD& returned) {
    return core::failures::askAgainIfFailed(core::failures::Request::ioctl, [&] {
        std::fill(buffer.begin(), buffer.end(), BYTE{0});
        // Reset with the buffer, because callers hand this count to recordsWithin as the extent of
        // valid data.
        returned = 0;
        SetLastError(ERROR_SUCCESS);
        return DeviceIoControl(handle, code, nullptr, 0, buffer.data(), static_cast<DWORD>(buffer.size()), &returned,
                               nullptr)
                   ? core::statuses::success()
                   : connections::windowsError(GetLastError());
    });
}

}  // namespace

// Works in two passes whose order matters: the letters are spread over the disks first, and only a
// disk still without a record is then opened for its partition table. The devices need their
// DevicePath set beforehand, since that text is what ties a volume to its disk.
void DeviceFinder::scanLogicalDevices(core::DeviceList& devices) {
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(debug) << "Looking for logical drives";
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string name(1, letter);
        const std::vector<std::uint32_t> numbers = findLogicalPhysicalNumbers(name);
        if (!numbers.empty()) {
            DRAVO_LOG(info) << "Found logical drive: " << name;
        }
        for (std::uint32_t number : numbers) {
            const std::string path = "\\\\.\\PHYSICALDRIVE" + core::strings::toString(number);
            DRAVO_LOG(info) << "Associated with " << path;
            // The match is on the exact text, so disk 0 is found only under "\\.\PHYSICALDRIVE0".
            // A number that no listed device carries is logged and otherwise dropped.
            auto owner = std::find_if(devices.begin(), devices.end(), [&path](const auto& device) {
                return device->getAttributeString(attributes::DevicePath()) == path;
            });
            if (owner != devices.end()) (*owner)->getPartitions().push_back(partitionRecord(name));
        }
    }
    for (auto& device : devices)
        if (device->getPartitions().empty()) findNonLetterPartition(*device);
}

// Gives the disk number of each extent of the volume, in the order reported. Numbers are not made
// unique: a volume with two extents on disk 1 yields 1 twice, and the caller adds a record for
// each. An empty result stands equally for a letter not in use, a drive that is not fixed and a
// volume that could not be read.
std::vector<std::uint32_t> DeviceFinder::findLogicalPhysicalNumbers(const std::string& letter) {
    DRAVO_FUNCTION_TRACE();
    std::vector<std::uint32_t> numbers;
    // The two spellings are not interchangeable: "\\.\C:" without a trailing backslash opens the
    // volume itself, while GetDriveTypeA wants the root directory "C:\".
    const std::string volumePath = "\\\\.\\" + letter + ":";
    const std::string rootPath = letter + ":\\";
    UINT type = GetDriveTypeA(rootPath.c_str());
    // An unassigned letter also ends here, as its type is "no root directory", so it is never
    // opened or reported as unread.
    if (type != DRIVE_FIXED) {
        DRAVO_LOG(debug) << "Drive type is not fixed (" << type << "). Not checking for logical/physical extents";
        return numbers;
    }
    connections::path::Connection connection(volumePath);
    core::Status status =
        core::failures::askAgainIfFailed(core::failures::Request::open, [&] { return connection.open(); });
    if (!isSuccess(status)) {
        DRAVO_LOG(error) << "Connection failed: " << status.code;
        core::addUnlessNothingHere(unreadDevices, volumePath, status, core::failures::Request::open);
        return numbers;
    }
    std::vector<BYTE> buffer(kExtentsBufferSize, 0);
    DWORD returned = 0;
    const core::Status extents =
        askForBuffer(connection.getHandle(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, buffer, returned);
    if (extents != core::statuses::success()) {
        const core::Status failed = extents;
        DRAVO_LOG(error) << "IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS failed: " << failed.code;
        core::addUnlessNothingHere(unreadDevices, volumePath, failed, core::failures::Request::ioctl);
        return numbers;
    }
    VOLUME_DISK_EXTENTS head;
    // Only the count is copied out; the other members of head stay unset and must not be read.
    std::memcpy(&head.NumberOfDiskExtents, buffer.data(), sizeof head.NumberOfDiskExtents);
    const std::size_t count = core::memory::recordsWithin(head.NumberOfDiskExtents, buffer.size(), returned,
                                                          kExtentsHead, sizeof(DISK_EXTENT));
    for (std::size_t i = 0; i < count; ++i) {
        DISK_EXTENT extent;
        // Copied rather than cast, since the buffer is plain bytes. With a head of 8 and records
        // of 24 bytes, extent 1 starts at byte 32.
        std::memcpy(&extent, buffer.data() + kExtentsHead + i * sizeof(DISK_EXTENT), sizeof extent);
        numbers.push_back(extent.DiskNumber);
    }
    return numbers;
}

// Called for a disk that received no letter. It adds one "_" record for each used table entry;
// when the open or the request fails, the partition list stays empty.
void DeviceFinder::findNonLetterPartition(core::Device& device) {
    DRAVO_FUNCTION_TRACE();
    const std::string path = device.getAttributeString(attributes::DevicePath());
    DRAVO_LOG(info) << "Verifying drive does not have a partition: " << path;
    connections::path::Connection connection(path);
    core::Status status =
        core::failures::askAgainIfFailed(core::failures::Request::open, [&] { return connection.open(); });
    if (!isSuccess(status)) {
        // The disk is listed, and what could not be read of it is told with it.
        DRAVO_LOG(error) << "Connection failed: " << status.code;
        return;
    }
    std::vector<BYTE> buffer(kLayoutBufferSize, 0);
    DWORD returned = 0;
    const core::Status layout = askForBuffer(connection.getHandle(), IOCTL_DISK_GET_DRIVE_LAYOUT, buffer, returned);
    if (layout != core::statuses::success()) {
        DRAVO_LOG(error) << "IOCTL_DISK_GET_DRIVE_LAYOUT failed: " << layout.code;
        return;
    }
    DWORD stated = 0;
    std::memcpy(&stated, buffer.data() + offsetof(DRIVE_LAYOUT_INFORMATION, PartitionCount), sizeof stated);
    const std::size_t count =
        core::memory::recordsWithin(stated, buffer.size(), returned, DRIVE_LAYOUT_HEAD, sizeof(PARTITION_INFORMATION));
    for (std::size_t i = 0; i < count; ++i) {
        // Reads the single type byte in place: it lies 24 bytes into a 32-byte entry, so entry 0
        // has it at byte 32 and entry 1 at byte 64.
        BYTE type = buffer[DRIVE_LAYOUT_HEAD + i * sizeof(PARTITION_INFORMATION) +
                           offsetof(PARTITION_INFORMATION, PartitionType)];
        // Type 0 marks an unused slot. Four entries with types 7, 0, 0, 0 therefore give one
        // record.
        if (type == 0) continue;
        DRAVO_LOG(info) << "Found some sort of partition";
        device.getPartitions().push_back(partitionRecord("_"));
    }
}

// Relies on the records scanLogicalDevices has made, so it has to run after it. "C:\Windows" is
// cut to "C:", then to "C", and the records with that path are marked. A "_" record can never
// match.
void DeviceFinder::findOSPartition(core::DeviceList& devices) {
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(debug) << "Looking for the operating system partition";
    char directory[MAX_PATH] = {};
    UINT length = 0;
    const core::Status located = core::failures::askAgainIfFailed(core::failures::Request::read, [&] {
        SetLastError(ERROR_SUCCESS);
        // On success the length excludes the terminating null, so an answer that fits is always
        // below the buffer size.
        length = GetWindowsDirectoryA(directory, sizeof directory);
        return length != 0 ? core::statuses::success() : connections::windowsError(GetLastError());
    });
    if (length == 0) {
        DRAVO_LOG(error) << "GetWindowsDirectory failed: " << located.code;
        return;
    }
    // A longer answer is the size the directory would need; the buffer then holds nothing.
    if (length >= sizeof directory) directory[0] = 0;
    DRAVO_LOG(info) << "Found windows directory at " << directory;
    char drive[MAX_PATH] = {};
    // Only the drive part is wanted; each other part is declined with a null pointer and a size of
    // 0.
    if (_splitpath_s(directory, drive, sizeof drive, nullptr, 0, nullptr, 0, nullptr, 0) != 0) drive[0] = 0;
    const std::string drivePart = drive;
    DRAVO_LOG(info) << "Looking for drive with partition " << drivePart;
    // Also catches the empty text left by a directory that did not fit, a failed split or a path
    // without a drive letter.
    if (drivePart.size() != 2) {
        DRAVO_LOG(error) << "Drive letter is longer than 2 characters";
        return;
    }
    const std::string letter = drivePart.substr(0, 1);
    for (auto& device : devices) {
        for (auto& record : device->getPartitions()) {
            if (record.getString(attributes::Path()) != letter) continue;
            DRAVO_LOG(info) << "Found operating system partition: " << record.getString(attributes::Path());
            // The search goes on after a match, so a Windows volume that spans two listed disks is
            // marked on both.
            record.setBoolean(attributes::OS(), true);
        }
    }
}

}  // namespace dravo::device_finders::disk_drives
