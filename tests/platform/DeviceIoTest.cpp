// Device paths end to end: open, block reads and writes, control requests, faults, close.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/win/windows.h"
#include "tests/support/SimMachine.h"

namespace device_io_test_file {

using testsupport::InstalledMachine;
using testsupport::oneDiskMachine;

HANDLE openDisk(const char* path = "\\\\.\\PHYSICALDRIVE0", DWORD flags = 0) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       flags, nullptr);
}

TEST(BlockDevice, WritesAndReadsBackSectorsThroughItsHandle) {
    InstalledMachine machine(oneDiskMachine(64));
    HANDLE disk = openDisk("\\\\.\\physicaldrive0");  // device names ignore case
    ASSERT_NE(disk, INVALID_HANDLE_VALUE);

    std::vector<BYTE> pattern(1024);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<BYTE>(i * 7 + 1);
    LARGE_INTEGER at{};
    at.QuadPart = 512 * 10;
    ASSERT_TRUE(SetFilePointerEx(disk, at, nullptr, FILE_BEGIN));
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(disk, pattern.data(), 1024, &done, nullptr));
    EXPECT_EQ(done, 1024u);

    // Read sectors 9 to 12: unwritten sector 9 reads as zeros, then the pattern.
    at.QuadPart = 512 * 9;
    ASSERT_TRUE(SetFilePointerEx(disk, at, nullptr, FILE_BEGIN));
    std::vector<BYTE> back(2048, 0xEE);
    ASSERT_TRUE(ReadFile(disk, back.data(), 2048, &done, nullptr));
    EXPECT_EQ(done, 2048u);
    EXPECT_EQ(std::vector<BYTE>(back.begin(), back.begin() + 512), std::vector<BYTE>(512, 0));
    EXPECT_EQ(std::vector<BYTE>(back.begin() + 512, back.begin() + 1536), pattern);
    ASSERT_TRUE(CloseHandle(disk));
    EXPECT_FALSE(ReadFile(disk, back.data(), 512, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(BlockDevice, RejectsPartialSectorsAndStopsAtTheEnd) {
    InstalledMachine machine(oneDiskMachine(4));
    HANDLE disk = openDisk();
    std::vector<BYTE> buffer(4096);
    DWORD done = 99;
    EXPECT_FALSE(ReadFile(disk, buffer.data(), 100, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(done, 0u);
    // A read across the end returns what exists; a write across it is refused whole.
    LARGE_INTEGER at{};
    at.QuadPart = 512 * 3;
    SetFilePointerEx(disk, at, nullptr, FILE_BEGIN);
    EXPECT_TRUE(ReadFile(disk, buffer.data(), 1024, &done, nullptr));
    EXPECT_EQ(done, 512u);
    SetFilePointerEx(disk, at, nullptr, FILE_BEGIN);
    EXPECT_FALSE(WriteFile(disk, buffer.data(), 1024, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SECTOR_NOT_FOUND));
    CloseHandle(disk);
}

TEST(DevicePaths, UnknownPathsAndReadOnlyHandles) {
    InstalledMachine machine(oneDiskMachine());
    EXPECT_EQ(openDisk("\\\\.\\PHYSICALDRIVE7"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE ro = CreateFileA("\\\\.\\PHYSICALDRIVE0", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(ro, INVALID_HANDLE_VALUE);
    BYTE sector[512] = {};
    DWORD done;
    EXPECT_FALSE(WriteFile(ro, sector, 512, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(ro);
}

TEST(DevicePaths, InterfacePathAndPortPathReachTheMachine) {
    InstalledMachine machine(oneDiskMachine());
    const sim::Disk& disk = machine->disks().at(0);
    HANDLE viaInterface = openDisk(disk.interfacePath.c_str());
    ASSERT_NE(viaInterface, INVALID_HANDLE_VALUE);
    // The disk class answers the device number on every path of the disk.
    DWORD number[3] = {9, 9, 9};
    DWORD bytes = 0;
    ASSERT_TRUE(DeviceIoControl(viaInterface, 0x2D1080, nullptr, 0, number, sizeof number, &bytes, nullptr));
    EXPECT_EQ(bytes, 12u);
    EXPECT_EQ(number[0], 7u);  // FILE_DEVICE_DISK
    EXPECT_EQ(number[1], 0u);
    EXPECT_FALSE(DeviceIoControl(viaInterface, 0x2D1080, nullptr, 0, number, 8, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    CloseHandle(viaInterface);

    HANDLE port = openDisk("\\\\.\\SCSI0:");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeviceIoControl(port, 0x4D008, number, 12, number, 12, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    CloseHandle(port);
}

// A driver that answers more than it may and echoes its input, to show what the kernel does
// around any driver.
class EchoDevice : public sim::DeviceObject {
public:
    sim::IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override {
        if (code != 0x1234) return {ERROR_INVALID_FUNCTION, 0};
        std::memset(out.data(), 0, out.size());  // would destroy an aliased input
        std::memcpy(out.data(), in.data(), std::min(in.size(), out.size()));
        return {in.size() > out.size() ? DWORD{ERROR_MORE_DATA} : DWORD{ERROR_SUCCESS}, 1000};
    }
};

TEST(DeviceIoControl, InputIsCopiedAndBytesReturnedNeverExceedTheOutput) {
    InstalledMachine machine(oneDiskMachine());
    machine->addDevice("\\\\.\\Echo", std::make_shared<EchoDevice>());
    HANDLE echo = openDisk("\\\\.\\ECHO");
    ASSERT_NE(echo, INVALID_HANDLE_VALUE);
    BYTE buffer[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    DWORD bytes = 0;
    ASSERT_TRUE(DeviceIoControl(echo, 0x1234, buffer, 16, buffer, 16, &bytes, nullptr));
    EXPECT_EQ(bytes, 16u);
    EXPECT_EQ(buffer[15], 16);
    BYTE small[4];
    EXPECT_FALSE(DeviceIoControl(echo, 0x1234, buffer, 16, small, 4, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(small[3], 4);
    EXPECT_FALSE(DeviceIoControl(echo, 0x9999, nullptr, 0, nullptr, 0, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    EXPECT_FALSE(DeviceIoControl(echo, 0x1234, nullptr, 4, small, 4, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
    CloseHandle(echo);
}

TEST(DeviceIoControl, OverlappedRequestsCompleteThroughGetOverlappedResult) {
    InstalledMachine machine(oneDiskMachine());
    machine->addDevice("\\\\.\\Echo", std::make_shared<EchoDevice>());
    HANDLE echo = openDisk("\\\\.\\Echo", FILE_FLAG_OVERLAPPED);
    BYTE in[8] = {9, 8, 7, 6, 5, 4, 3, 2}, out[8] = {};
    DWORD bytes = 0;
    // Without an OVERLAPPED block the request completes before the call returns, also on an
    // overlapped handle, as the storage drivers' pass-through requests do.
    EXPECT_TRUE(DeviceIoControl(echo, 0x1234, in, 8, out, 8, &bytes, nullptr));
    EXPECT_EQ(bytes, 8u);
    out[0] = 0;

    OVERLAPPED ov{};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(DeviceIoControl(echo, 0x1234, in, 8, out, 8, nullptr, &ov));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(GetOverlappedResult(echo, &ov, &bytes, TRUE));
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(out[0], 9);
    EXPECT_FALSE(CancelIoEx(echo, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    CloseHandle(ov.hEvent);
    CloseHandle(echo);
}

TEST(Faults, FailTheNamedOperationTheGivenNumberOfTimes) {
    nlohmann::json doc = oneDiskMachine();
    doc["faults"] = {
        {{"operation", "open"}, {"path", "\\\\.\\SCSI0:"}, {"error", 5}},
        {{"operation", "ioctl"}, {"path", "\\\\.\\PHYSICALDRIVE0"}, {"ioctl", "0x2D1080"}, {"error", 1117}, {"times", 1}},
        {{"operation", "read"}, {"error", 23}, {"times", 1}},
    };
    InstalledMachine machine(doc);
    EXPECT_EQ(openDisk("\\\\.\\SCSI0:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    HANDLE disk = openDisk();
    DWORD number[3], bytes;
    EXPECT_FALSE(DeviceIoControl(disk, 0x2D1080, nullptr, 0, number, 12, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_DEVICE));
    EXPECT_TRUE(DeviceIoControl(disk, 0x2D1080, nullptr, 0, number, 12, &bytes, nullptr));  // once only
    BYTE sector[512];
    EXPECT_FALSE(ReadFile(disk, sector, 512, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CRC));
    EXPECT_TRUE(ReadFile(disk, sector, 512, &bytes, nullptr));
    CloseHandle(disk);
}

TEST(HostFiles, OpenReadWriteAndMissingFiles) {
    testsupport::TempDir dir;
    std::string path = dir.file("data.bin");
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD done;
    ASSERT_TRUE(WriteFile(f, "abc", 3, &done, nullptr));
    CloseHandle(f);
    f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char text[8] = {};
    ASSERT_TRUE(ReadFile(f, text, sizeof text, &done, nullptr));
    EXPECT_EQ(std::string(text, done), "abc");
    CloseHandle(f);
    EXPECT_EQ(CreateFileA(dir.file("none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace device_io_test_file
