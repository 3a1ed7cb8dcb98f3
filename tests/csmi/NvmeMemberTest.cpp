// Members that do not answer ATA through the driver: an NVMe drive behind the chipset RAID
// driver is reached at its SCSI address on the driver's own NVMe interface and marked with the
// driver family its volume's controller service names; a drive that answers neither is listed as
// a drive that could not be identified.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "platform/sim/qurx/Qurx.h"
#include "tests/csmi/CsmiMachine.h"
#include "tests/support/BuiltInProfiles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace nvme_member_test_file {

namespace attrs = dravo::core::attributes;
namespace names = dravo::command_paths::names;
namespace commandset = dravo::core::commandset;

constexpr const char* NVME_MEMBER_SERIAL = "QN760R000001";

TEST(CsmiNvmeMember, IsReachedOnTheDriversNvmeInterfaceAtItsAddress)
{
    struct Case {
        const char* service;
        bool qurx, quarnell;
    };
    for (const Case& c : {Case{"qurxsvc", true, false}, Case{"quarnvm", false, true}}) {
        SCOPED_TRACE(c.service);
        testsupport::InstalledMachine machine(csmitest::chipsetRaidMachine(
            testsupport::builtInDriveProfile(testsupport::BUILT_IN_NVME_SERIAL, NVME_MEMBER_SERIAL), c.service));
        const auto devices = csmitest::scanLikeUpdater();
        const auto member = csmitest::byPath(devices, "CSMI_C2R0P0P0");
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->getCommandSets().count(commandset::ATA), 0u);
        ASSERT_EQ(member->getCommandSets().count(commandset::NVME), 1u);
        EXPECT_EQ(member->getCommandSets().at(commandset::NVME), names::NVME_QURX);
        EXPECT_NE(member->getCommandPath(names::GENERIC_IOCTL), nullptr);
        // The drive's own identity, read through the driver.
        EXPECT_EQ(member->getAttributeString(attrs::SerialNumber()), NVME_MEMBER_SERIAL);
        EXPECT_EQ(member->getAttributeString(attrs::ModelNumber()), "ORVIK SLDZK1T0");
        EXPECT_EQ(member->getAttributeString(attrs::Firmware()), "ZKS1");
        EXPECT_TRUE(member->getAttributeBoolean(attrs::Quarnell()));
        EXPECT_TRUE(member->getAttributeBoolean(attrs::RAIDMember()));
        EXPECT_EQ(member->getAttributeBoolean(attrs::IsCommandPathNVMeQurx()), c.qurx);
        EXPECT_EQ(member->getAttributeBoolean(attrs::IsCommandPathNVMeQuarnell()), c.quarnell);
        EXPECT_EQ(member->getAttributeString(attrs::ControllerService()), c.service);

        const auto volume = csmitest::byPath(devices, "\\\\.\\PHYSICALDRIVE2");
        ASSERT_NE(volume, nullptr);
        EXPECT_TRUE(volume->getAttributeBoolean(attrs::RAID()));
        EXPECT_EQ(volume->getMemberDevices().size(), 1u);

        // The STP test went first; the NVMe test then named the member's address from its SAS
        // address (path, target, LUN).
        bool stp = false;
        for (const auto& r : csmitest::csmiRequests()) stp = stp || (r.signature == "CSMISAS" && r.controlCode == 25);
        EXPECT_TRUE(stp);
        const auto requests = sim::qurx::requests(*machine);
        const auto identify = std::find_if(requests.begin(), requests.end(), [](const sim::qurx::Request& r) {
            return r.signature == "OrvikNvm" && r.target == "port2" && r.command.size() == 64 && r.command[0] == 0x06;
        });
        ASSERT_NE(identify, requests.end());
        EXPECT_EQ(identify->pathId, 0);
        EXPECT_EQ(identify->targetId, csmitest::QURX_MEMBER_TARGET);
        EXPECT_EQ(identify->lun, 0);
    }
}

TEST(CsmiNvmeMember, AMemberNoVolumeTakesGetsNoDriverFamilyMark)
{
    // A set the volume disk does not name, under a name that is not the volume's serial, on a
    // driver whose volumes carry no port number: neither rule ties the member to the volume.
    auto doc = csmitest::chipsetRaidMachine(
        testsupport::builtInDriveProfile(testsupport::BUILT_IN_NVME_SERIAL, NVME_MEMBER_SERIAL), "quarnvm");
    doc["controllers"][1]["settings"] = {
        {"csmi", {{"sets", {{{"name", "Elsewhere"}, {"drives", {{{"disk", csmitest::QURX_MEMBER}}}}}}}}}};
    testsupport::InstalledMachine machine(doc);
    const auto devices = csmitest::scanLikeUpdater();
    const auto member = csmitest::byPath(devices, "CSMI_C2R0P0P0");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->getCommandSets().at(commandset::NVME), names::NVME_QURX);
    const auto volume = csmitest::byPath(devices, "\\\\.\\PHYSICALDRIVE2");
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(volume->getMemberDevices().empty());
    EXPECT_FALSE(member->getAttributeBoolean(attrs::IsCommandPathNVMeQurx()));
    EXPECT_FALSE(member->getAttributeBoolean(attrs::IsCommandPathNVMeQuarnell()));
}

TEST(CsmiNvmeMember, ADriveThatAnswersNeitherAtaNorNvmeIsListedAsNotIdentified)
{
    auto doc = nlohmann::json::parse(sim::Machine::builtInDocument());
    doc["controllers"][3]["settings"] = {
        {"csmi", {{"faults", {{{"signature", "CSMISAS"}, {"controlCode", 25}, {"returnCode", 1}}}}}}};
    testsupport::InstalledMachine machine(doc);
    dravo::testsupport::LogCapture log;
    const auto devices = csmitest::scanLikeUpdater();
    const auto member = std::find_if(devices.begin(), devices.end(), [](const auto& d) {
        return d->getAttributeString(attrs::SerialNumber()) == "QN545D000004";
    });
    ASSERT_NE(member, devices.end());
    EXPECT_EQ((*member)->getAttributeString(attrs::DevicePath()), "CSMI_C3R0P0P0");
    EXPECT_EQ((*member)->getIdentificationStatus(), dravo::core::statuses::driveNotIdentified());
    EXPECT_FALSE((*member)->supportsCommandSet(commandset::ATA));
    EXPECT_FALSE((*member)->supportsCommandSet(commandset::NVME));
    EXPECT_TRUE(log.hasMessageContaining("The drive CSMI_C3R0P0P0 answers neither ATA nor NVMe through the driver"));
    const auto requests = sim::qurx::requests(*machine);
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const sim::qurx::Request& r) {
        return r.signature == "OrvikNvm" && r.target == "port3" && r.targetId == 0;
    }));
}

}  // namespace nvme_member_test_file
