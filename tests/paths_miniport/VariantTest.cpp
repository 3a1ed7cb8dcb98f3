// The debug-driver and chipset-RAID variants of the miniport path.
#include <gtest/gtest.h>

#include "dravo/command_paths/win/nvme/command_path_nvme_qurxe_raid/CommandPath_NVME_Qurxe_RAID.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_windows_debug/CommandPath_NVME_Windows_Debug.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "tests/paths_miniport/MiniportRig.h"
#include "tests/support/LogCapture.h"

namespace variant_test_file {

using namespace miniporttest;
namespace attrs = dravo::core::attributes;
namespace debug = dravo::command_paths::nvme::windows_debug;
namespace raid = dravo::command_paths::nvme::qurxe_raid;

// The flags sends and passes are separate because test() can fail in two ways: without asking the
// driver at all, or after the driver refused the identification request.
struct ManufacturerCase {
    const char* name;
    const char* manufacturer;  // null: no attribute
    const char* personality;
    bool sends, passes;
};

class DebugTest : public ::testing::TestWithParam<ManufacturerCase> {};

// test() first compares the manufacturer attribute and then, if that does not rule the driver out,
// sends one identification request.
TEST_P(DebugTest, IdentificationByManufacturer)
{
    const ManufacturerCase& c = GetParam();
    Rig rig(miniportMachine(c.personality));
    if (c.manufacturer != nullptr) rig.attributes.setString(attrs::DriverManufacturer(), c.manufacturer);
    debug::CommandPath path(rig.port);
    EXPECT_EQ(path.getName(), "nvme::windows_debug");
    EXPECT_EQ(path.getTimeout(), 60000000000ULL);
    EXPECT_EQ(path.test(rig.attributes), c.passes);
    const auto sent = rig.sent();
    // Must be an ASSERT, since the checks below index sent[0].
    ASSERT_EQ(sent.size(), c.sends ? 1u : 0u);
    if (c.sends) {
        // 153 is the 28-byte header plus the 125 bytes given by Length.
        EXPECT_EQ(sent[0].size, 153u);
        EXPECT_EQ(sent[0].length, 125u);
        EXPECT_EQ(sent[0].signature, "NvmeMini");
        EXPECT_EQ(sent[0].controlCode, 0xE0002030u);
        EXPECT_EQ(sent[0].returnCode, 0u);
        // The header counts in seconds, while getTimeout() above gives the same 60 seconds in
        // nanoseconds.
        EXPECT_EQ(sent[0].timeout, 60u);
    }
}

// Letter case and surrounding spaces do not matter, and a missing attribute does not rule the
// driver out. Another maker's name stops the test before anything is sent. The maker's release
// driver has an acceptable name, so it is asked, but it refuses the request.
INSTANTIATE_TEST_SUITE_P(
    Manufacturers, DebugTest,
    ::testing::Values(ManufacturerCase{"MakerInCapitals", " ORVIK Inc ", "vexa-debug", true, true},
                      ManufacturerCase{"NoAttribute", nullptr, "vexa-debug", true, true},
                      ManufacturerCase{"AnotherMaker", "Kestrel Storage", "vexa-debug", false, false},
                      ManufacturerCase{"MakersReleaseDriver", "Orvik Corporation", "vexa", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The release driver answers the identification code with ReturnCode 2. No manufacturer is set, so
// the request does go out, and the log must show both the driver's reason and the verdict.
TEST(DebugDetail, RefusedIdentificationIsLogged)
{
    Rig rig(miniportMachine("vexa"));
    debug::CommandPath path(rig.port);
    dravo::testsupport::LogCapture log;
    EXPECT_FALSE(path.test(rig.attributes));
    EXPECT_TRUE(log.hasMessageContaining("IOCTL failed via Driver Return Code: 2 = IOCTL error. Invalid IOCTL code."));
    EXPECT_TRUE(log.hasMessageContaining("Windows Debug NVMe test result: False"));
}

TEST(DebugDetail, CommandsGoAsThroughTheMiniportPath)
{
    const Address address{0, 1, 0};
    Rig rig(miniportMachine("vexa-debug", {}, address), address);
    debug::CommandPath path(rig.port);
    dravo::commands::nvme::Identify identify;
    identify.setCNS(1);
    EXPECT_EQ(path.sendCommand(identify, dravo::core::Payload(), rig.attributes).status.code, 0);
    const auto request = rig.only();
    EXPECT_EQ(request.signature, "NvmeMini");
    // Target 1 appears as 0x100: for NVMe commands this field carries the address to the driver,
    // with the target in its second byte.
    EXPECT_EQ(request.returnCode, 0x100u);
}

// The RAID variant puts the disk id in ReturnCode, where the miniport path puts the address, and
// uses its own signature. The id in the machine document and the one in the attributes must agree
// for the driver to find the disk.
TEST(Raid, DiskIdInReturnCodeUnderTheRaidSignature)
{
    auto doc = miniportMachine("nvmeraid");
    doc["disks"][0]["drive"]["nvmeRaid"] = {{"diskId", 5}};
    Rig rig(doc);
    rig.attributes.setUInt32(attrs::QurxeDiskId(), 5);
    raid::CommandPath path(rig.port);
    EXPECT_EQ(path.getName(), "nvme::qurxe_raid");
    dravo::testsupport::LogCapture log;
    EXPECT_TRUE(path.test(rig.attributes));
    const auto request = rig.only();
    EXPECT_EQ(request.signature, "NvmeRAID");
    EXPECT_EQ(request.returnCode, 5u);
    EXPECT_EQ(request.controlCode, 0xE0002000u);
    EXPECT_TRUE(log.hasMessageContaining("Set ReturnCode to the QurxeDiskId: 5"));
}

// A missing id does not stop the request. It goes out with ReturnCode 0, and it is the driver's
// answer that makes test() fail.
TEST(Raid, WithoutADiskIdTheDriverFindsNoDisk)
{
    Rig rig(miniportMachine("nvmeraid"));
    raid::CommandPath path(rig.port);
    EXPECT_FALSE(path.test(rig.attributes));
    EXPECT_EQ(rig.only().returnCode, 0u);
}

// A clone that was cut down to its base class would send the base signature, so the cast, the name
// and a real request are all checked.
TEST(Clones, KeepTheirClass)
{
    Rig rig;
    rig.attributes.setUInt32(attrs::QurxeDiskId(), 7);
    debug::CommandPath debugPath(rig.port);
    raid::CommandPath raidPath(rig.port);
    auto debugClone = debugPath.clone();
    auto raidClone = raidPath.clone();
    EXPECT_NE(dynamic_cast<debug::CommandPath*>(debugClone.get()), nullptr);
    EXPECT_EQ(debugClone->getName(), "nvme::windows_debug");
    ASSERT_NE(dynamic_cast<raid::CommandPath*>(raidClone.get()), nullptr);
    // The clone shares the open connection of the original and does not open one of its own.
    EXPECT_EQ(raidClone->getConnection(), rig.port);
    dravo::commands::nvme::Identify identify;
    // The status is left unchecked, because only the signature and the disk id in the recorded
    // request matter here.
    raidClone->sendCommand(identify, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(rig.only().signature, "NvmeRAID");
    EXPECT_EQ(rig.only().returnCode, 7u);
}

}  // namespace variant_test_file
