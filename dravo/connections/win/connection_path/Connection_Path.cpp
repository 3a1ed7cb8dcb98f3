/*
 * Opens a device path as a Windows handle and asks the disk driver through it whether the disk
 * holds a partition in use. The handle is null while the connection is closed, and isOpen judges
 * by that. The partition check needs an open handle; it asks for the extended layout first, turns
 * to the older layout request if that fails, and reports an unknown result only when both fail.
 */
#include "dravo/connections/win/connection_path/Connection_Path.h"

#include <cstring>
#include <vector>

#include "dravo/connections/win/WindowsError.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "platform/win/kernel.h"
#include "platform/win/storage.h"

namespace dravo::connections::path {

namespace {

// The loop multiplies this by four up to the limit, so the sizes tried are 1024, 4096, 16384 and
// 65536 bytes; 128 GPT entries, 18480 bytes, fit only the last.
constexpr DWORD LAYOUT_BUFFER_SIZE = 1024;
// A disk of 128 GPT entries needs 48 + 128 × 144 bytes; growing beyond that only hides a
// driver that keeps asking for more.
constexpr DWORD LAYOUT_BUFFER_LIMIT = 64 * 1024;

core::Status hasPartitions()
{
    return core::Status(2, "Device has one or more partitions.");
}

core::Status noPartitions()
{
    return core::Status(3, "Device has no partitions.");
}

// Tells whether a layout entry counts as a partition. Empty MBR slots and GPT entries with an
// all-zero type do not count, nor does the Microsoft reserved partition, which holds no user data.
// An entry of another style counts as used, so an unfamiliar layout is not reported as an empty
// disk.
bool isUsed(const PARTITION_INFORMATION_EX& entry)
{
    switch (entry.PartitionStyle) {
        case PARTITION_STYLE_MBR:
            return entry.Mbr.PartitionType != PARTITION_ENTRY_UNUSED;
        case PARTITION_STYLE_GPT: {
            static const GUID none{};
            return !(entry.Gpt.PartitionType == none) &&
                   !(entry.Gpt.PartitionType == PARTITION_MSFT_RESERVED_GUID);
        }
        default:
            return true;
    }
}

}  // namespace

Connection::Connection(std::string path) : path(std::move(path)) {}

Connection::~Connection()
{
    CloseHandle(handle);
    handle = nullptr;
}

core::Status Connection::open()
{
    DRAVO_FUNCTION_TRACE();
    if (isOpen()) {
        DRAVO_LOG(debug) << "Connection already opened for " << path;
        return core::statuses::success();
    }
    handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // CreateFile reports failure as INVALID_HANDLE_VALUE, not null; storing null keeps a
        // single closed state.
        handle = nullptr;
        core::Status status = connections::windowsError(GetLastError());
        DRAVO_LOG(error) << "CreateFile error: " << status.code << " = " << status.message;
        return status;
    }
    return core::statuses::success();
}

core::Status Connection::close()
{
    DRAVO_FUNCTION_TRACE();
    CloseHandle(handle);
    handle = nullptr;
    return core::statuses::success();
}

bool Connection::isOpen()
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

core::Status Connection::isPartitioned()
{
    DRAVO_FUNCTION_TRACE();
    core::Status status = noPartitions();
    DWORD returned = 0;
    // A layout of more entries than the buffer holds fails with ERROR_INSUFFICIENT_BUFFER;
    // retrying larger keeps a GPT disk with many entries from reading as unknown.
    for (DWORD size = LAYOUT_BUFFER_SIZE; size <= LAYOUT_BUFFER_LIMIT; size *= 4) {
        // Elements of 64 bits give the buffer the alignment the layout structure needs.
        std::vector<std::uint64_t> storage(size / sizeof(std::uint64_t), 0);
        auto* layout = reinterpret_cast<DRIVE_LAYOUT_INFORMATION_EX*>(storage.data());
        SetLastError(0);
        if (DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, layout, size, &returned, nullptr)) {
            DRAVO_LOG(debug) << "IOCTL_DISK_GET_DRIVE_LAYOUT_EX passed";
            // The driver's count goes through recordsWithin together with the buffer size and the
            // bytes returned, and only the resulting number of entries is read.
            const std::size_t count = core::memory::recordsWithin(layout->PartitionCount, size, returned,
                                                                  DRIVE_LAYOUT_EX_HEAD, sizeof(PARTITION_INFORMATION_EX));
            const auto* entries = reinterpret_cast<const PARTITION_INFORMATION_EX*>(
                reinterpret_cast<const std::uint8_t*>(layout) + DRIVE_LAYOUT_EX_HEAD);
            for (std::size_t i = 0; i < count; ++i) {
                if (isUsed(entries[i])) {
                    return hasPartitions();
                }
            }
            return status;
        }
        // Only a short buffer is worth another try; any other error leads straight to the older
        // request.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
    }
    DRAVO_LOG(error) << "IOCTL_DISK_GET_DRIVE_LAYOUT_EX failed: " << GetLastError();

    // The older request describes MBR entries only, so here the type byte alone decides, and a
    // single buffer size is tried.
    std::vector<std::uint64_t> storage(LAYOUT_BUFFER_SIZE / sizeof(std::uint64_t), 0);
    auto* layout = reinterpret_cast<DRIVE_LAYOUT_INFORMATION*>(storage.data());
    SetLastError(0);
    if (DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_LAYOUT, nullptr, 0, layout, LAYOUT_BUFFER_SIZE, &returned,
                        nullptr)) {
        DRAVO_LOG(debug) << "IOCTL_DISK_GET_DRIVE_LAYOUT passed";
        const std::size_t count = core::memory::recordsWithin(layout->PartitionCount, LAYOUT_BUFFER_SIZE, returned,
                                                              DRIVE_LAYOUT_HEAD, sizeof(PARTITION_INFORMATION));
        const auto* entries = reinterpret_cast<const PARTITION_INFORMATION*>(
            reinterpret_cast<const std::uint8_t*>(layout) + DRIVE_LAYOUT_HEAD);
        for (std::size_t i = 0; i < count; ++i) {
            if (entries[i].PartitionType != PARTITION_ENTRY_UNUSED) {
                return hasPartitions();
            }
        }
        return status;
    }
    DRAVO_LOG(error) << "IOCTL_DISK_GET_DRIVE_LAYOUT failed: " << GetLastError();
    return core::Status(9, "Unable to check if partition exists on the selected device.");
}

std::unique_ptr<core::Connection> Connection::clone() const
{
    auto copy = std::make_unique<Connection>(path);
    copy->copyFrom(*this);
    return copy;
}

void Connection::copyFrom(const Connection& other)
{
    // Only the path is copied; a handle already open stays on the device it was opened for.
    path = other.path;
}

}  // namespace dravo::connections::path
