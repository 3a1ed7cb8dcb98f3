// Which NVMe path the extension chooses for a controller, by the driver behind the port.
#include <gtest/gtest.h>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_nvme/DeviceFinderExtension_NVME.h"
#include "tests/nvme_finder/NvmeFinderMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace selection_test_file {

using namespace nvmefindertest;
namespace attrs = dravo::core::attributes;
using Extension = dravo::device_finder_extensions::nvme::DeviceFinderExtension;

// Each row pairs a simulated controller and disk with the extension's two options. The name in
// chosen and the two flags after it are the expected outcome.
struct SelectionCase {
    const char* name;
    const char* personality;
    const char* stack;
    bool inbox, firmwareOnly;
    const char* chosen;  // "" for none
    bool wdnvme, msftMark;
};

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, ByPersonality)
{
    const SelectionCase& c = GetParam();
    std::vector<nlohmann::json> disks;
    // An empty stack leaves the machine with a controller but no disk. PortAnsweringNothing uses
    // this to get a port that opens and still yields no path.
    if (*c.stack != 0) disks.push_back(nvmeDisk("n", c.stack, 0));
    testsupport::InstalledMachine installed(machine({controller("n", c.personality, 0)}, disks));
    auto connection = std::make_shared<dravo::connections::path::Connection>("\\\\.\\SCSI0:");
    ASSERT_EQ(connection->open().code, 0);
    auto device = foundDisk(0, 0, 0);
    Extension extension;
    extension.inboxDriverPath = c.inbox;
    extension.firmwareOnlyDriverPath = c.firmwareOnly;
    // The capture is created after the open and the disk lookup, so the log checks below concern
    // the selection alone.
    dravo::testsupport::LogCapture log;
    const auto path = extension.getNVMECommandPath(connection, *device);

    // A null path reads as the empty name, so a row with "" asserts that nothing was chosen.
    EXPECT_EQ(path ? path->getName() : std::string(), c.chosen);
    // One flag covers both command sets. Only the row that picks nvme::windows_debug expects them;
    // nvme::vexa must add neither.
    EXPECT_EQ(device->supportsCommandSet(dravo::core::commandset::WDNVME), c.wdnvme);
    EXPECT_EQ(device->supportsCommandSet(dravo::core::commandset::NVME), c.wdnvme);
    EXPECT_EQ(device->getAttributeBoolean(attrs::IsCommandPathNVMeMSFT()), c.msftMark);
    EXPECT_FALSE(device->hasAttribute(attrs::IsCommandPathNVMeQurx()));
    EXPECT_FALSE(device->hasAttribute(attrs::IsCommandPathNVMeQuarnell()));
    // The caller registers the path; only the command-set entries are made here.
    EXPECT_TRUE(device->getCommandPaths().empty());
    const std::string chosen = c.chosen;
    // Choosing windows_debug or vexa ends the search before nvme::msft is tried, even with its
    // option on. An empty choice counts as reached, because the search then ran through to the
    // end.
    const bool inboxReached = chosen != "nvme::windows_debug" && chosen != "nvme::vexa";
    EXPECT_EQ(log.hasMessageContaining("Creating and checking command path: nvme::msft"), c.inbox && inboxReached);
    // nvme::msft_8_1 is a fallback, tried only if its option is on and nvme::msft was not chosen.
    // PortAnsweringNothing has both options on and expects both attempts in the log.
    EXPECT_EQ(log.hasMessageContaining("nvme::msft_8_1"), c.firmwareOnly && inboxReached && chosen != "nvme::msft");
    EXPECT_EQ(log.hasMessageContaining(". has failed to talk NVMe. Moving on."), chosen.empty());
}

// The three inbox-nvme rows use the same machine and differ only in the options: inbox gives
// nvme::msft, firmwareOnly gives nvme::msft_8_1, and neither gives no path.
INSTANTIATE_TEST_SUITE_P(
    Drivers, Selection,
    ::testing::Values(
        SelectionCase{"DebugDriver", "vexa-debug", "vexa-debug", true, false, "nvme::windows_debug", true, false},
        SelectionCase{"MakersDriver", "vexa", "vexa", true, false, "nvme::vexa", false, false},
        SelectionCase{"OtherMakersDriver", "nvmemini", "nvmemini", true, false, "nvme::vexa", false, false},
        SelectionCase{"InboxWithOption", "inbox-nvme", "inbox-nvme", true, false, "nvme::msft", false, true},
        SelectionCase{"InboxWithoutOption", "inbox-nvme", "inbox-nvme", false, false, "", false, false},
        SelectionCase{"InboxFirmwareOnly", "inbox-nvme", "inbox-nvme", false, true, "nvme::msft_8_1", false, true},
        SelectionCase{"PortAnsweringNothing", "inbox", "", true, true, "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The device is default-constructed and never given an address. Both the opening and the failure
// message must then print target, path and LUN as 0, and the call must still return null.
TEST(SelectionLog, AnAbsentAddressShowsAsZeros)
{
    testsupport::InstalledMachine installed(machine({controller("a", "inbox", 0, "storahci")}));
    auto connection = std::make_shared<dravo::connections::path::Connection>("\\\\.\\SCSI0:");
    connection->open();
    dravo::core::Device device;
    dravo::testsupport::LogCapture log;
    EXPECT_EQ(Extension().getNVMECommandPath(connection, device), nullptr);
    EXPECT_TRUE(log.hasMessageContaining("Testing for NVMe support on \\\\.\\SCSI0:. Target: 0. PathId: 0. LUN: 0"));
    EXPECT_TRUE(log.hasMessageContaining(
        "\\\\.\\SCSI0:. Target: 0. PathId: 0. LUN: 0. has failed to talk NVMe. Moving on."));
}

}  // namespace selection_test_file
