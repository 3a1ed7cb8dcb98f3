// The inbox NVMe driver's own activation after IOCTL_STORAGE_FIRMWARE_ACTIVATE: from build
// 10.0.10240.16405 on it starts the committed image (at once where the drive can, else with a
// controller reset of its own); an older driver only commits and the image waits for a reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/sim/drives/Wire.h"
#include "platform/win/windows.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/SimMachine.h"

namespace inbox_nvme_self_activation_test_file {

using sim::drives::putLe;
using Buffer = std::vector<BYTE>;

constexpr DWORD kDownload = 0x2DDC04, kActivate = 0x2DDC08, kResetBus = 0x2D5000;

// The three arguments are what the cases vary: the build that decides the driver's behaviour,
// whether the drive can start an image without a reset, and the kind of reset it otherwise needs.
nlohmann::json machineDoc(const std::string& kernel, bool activateWithoutReset, const std::string& needs) {
    auto doc = nlohmann::json::parse(R"({
      "controllers": [{"name": "nvme0", "pci": {"vendor": "2B1A", "device": "0A54"}, "service": "stornvme",
                       "mode": "nvme", "personality": "inbox-nvme"}],
      "disks": [{"controller": "nvme0", "stack": "inbox-nvme", "sectors": 2097152,
                 "drive": {"protocol": "NVMe", "model": "ORVIK Saldrick NVMe 1TB", "serial": "NV1",
                           "firmware": "ZKS2", "firmwareFamily": "Saldrick", "nvme": {"frmw": {"slots": 2}}}}]
    })");
    doc["kernelVersion"] = kernel;
    doc["disks"][0]["drive"]["nvme"]["frmw"]["activateWithoutReset"] = activateWithoutReset;
    doc["disks"][0]["drive"]["nvme"]["activationReset"] = needs;
    return doc;
}

// Gives 0 on success or the Win32 error. The number of returned bytes is dropped, because these
// requests are judged by their status alone.
DWORD call(HANDLE h, DWORD code, Buffer& b) {
    DWORD bytes = 0;
    return DeviceIoControl(h, code, b.data(), static_cast<DWORD>(b.size()), b.data(), static_cast<DWORD>(b.size()),
                           &bytes, nullptr)
               ? 0
               : GetLastError();
}

struct Case {
    const char* what;
    const char* kernel;
    bool activateWithoutReset;
    const char* needs;
    // The revision after the activate request and before the host sends any reset.
    const char* runningAfterActivate;
    const char* journal;  // the driver's own activation, "" none
};

TEST(InboxNvmeSelfActivation, ByKernelVersionAndWhatTheDriveAllows) {
    // The rows for 16405 and 16404 differ only in the build number, so together they pin the exact
    // boundary: ZKS3 runs at once on the first, and ZKS2 stays on the second. In the last row the
    // driver does reset the controller, but the old image keeps running.
    const Case cases[] = {
        {"current build, drive needs a reset", "10.0.19041.1", false, "controller", "ZKS3", "controller reset"},
        {"current build, drive activates at once", "10.0.19041.1", true, "controller", "ZKS3", "immediate"},
        {"first build that activates", "10.0.10240.16405", false, "controller", "ZKS3", "controller reset"},
        {"build before it", "10.0.10240.16404", false, "controller", "ZKS2", ""},
        // A controller reset does not reach an image that waits for a subsystem reset.
        {"drive needs more than a controller reset", "10.0.19041.1", false, "nvmSubsystem", "ZKS2",
         "controller reset"},
    };
    // The image carries a revision other than the drive's initial ZKS2, so the revision shows
    // which image runs.
    const Buffer image = sim::drives::test::makeImage("Saldrick", "ZKS3", 4096);
    for (const Case& c : cases) {
        testsupport::InstalledMachine machine(machineDoc(c.kernel, c.activateWithoutReset, c.needs));
        // Share mode 3 is FILE_SHARE_READ | FILE_SHARE_WRITE.
        HANDLE h = CreateFileA("\\\\.\\PHYSICALDRIVE0", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.what;
        // Header and image share one buffer: the size at byte 4 covers the whole chunk (4136), the
        // length at byte 24 only the image (4096), and the image begins at byte 32.
        Buffer chunk(40 + image.size());
        putLe(chunk, 0, 40, 4);
        putLe(chunk, 4, chunk.size(), 4);
        putLe(chunk, 24, image.size(), 8);
        std::copy(image.begin(), image.end(), chunk.begin() + 32);
        ASSERT_EQ(call(h, kDownload, chunk), 0u) << c.what;
        Buffer activate(16);
        putLe(activate, 0, 16, 4);
        putLe(activate, 4, 16, 4);
        // Slot 2 is the last one the drive has.
        activate[12] = 2;
        ASSERT_EQ(call(h, kActivate, activate), 0u) << c.what;

        // Taken from the simulated drive itself rather than through an identify query, and before
        // the reset below could change it.
        const auto state = machine->document()["disks"][0]["drive"]["state"];
        EXPECT_EQ(state["firmware"], c.runningAfterActivate) << c.what;
        // Stays empty when the driver made no activation of its own, which is what the row for the
        // older build expects. With several entries the last one would count.
        std::string seen;
        for (const auto& e : machine->journal())
            if (e.action == "driver-activation") seen = e.detail;
        EXPECT_EQ(seen, c.journal) << c.what;

        // The older driver's commit still waits for the reset that the host sends.
        Buffer reset(1);
        ASSERT_EQ(call(h, kResetBus, reset), 0u) << c.what;
        // For build 16404 this is the step from ZKS2 to ZKS3. The other controller rows already
        // run ZKS3 and must keep it. The subsystem row is left out, since this reset is not
        // expected to start its image.
        if (std::string(c.needs) == "controller") {
            EXPECT_EQ(machine->document()["disks"][0]["drive"]["state"]["firmware"], "ZKS3") << c.what;
        }
        CloseHandle(h);
    }
}

}  // namespace inbox_nvme_self_activation_test_file
