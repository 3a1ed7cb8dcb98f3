// Controllers the chipset RAID driver remaps behind its port: the "OrvikRmp" masks, one device
// per answering address, each made from the port's template as it came.
#include <gtest/gtest.h>

#include <algorithm>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_nvme/DeviceFinderExtension_NVME.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"
#include "platform/sim/qurx/Qurx.h"
#include "tests/nvme_finder/NvmeFinderMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace remap_test_file {

using namespace nvmefindertest;
namespace attrs = dravo::core::attributes;
namespace names = dravo::command_paths::names;
using Extension = dravo::device_finder_extensions::nvme::DeviceFinderExtension;

// The controller is named "raid0" whatever the port, because remapped() ties its disks to that
// name. With `remap` false the driver reports a path mask of 0.
nlohmann::json remapPort(int port, bool remap)
{
    auto c = controller("raid0", "qurx", port, "qurxsvc");
    c["mode"] = "raid";
    c["settings"]["remap"] = remap;
    return c;
}

// The path is set after nvmeDisk() has written 0, so that a test can place a controller behind any
// path bit, such as 31.
nlohmann::json remapped(int path, int target, const std::string& serial)
{
    auto d = nvmeDisk("raid0", "qurx", target, serial);
    d["address"]["path"] = path;
    d["hidden"] = true;
    return d;
}

// The same ports are also asked for their "NvmeRAID" disks, so the record is filtered by signature
// before requests are counted. The order of sending is kept.
std::vector<sim::qurx::Request> remapRequests(const sim::Machine& m)
{
    auto all = sim::qurx::requests(m);
    std::vector<sim::qurx::Request> kept;
    std::copy_if(all.begin(), all.end(), std::back_inserter(kept),
                 [](const auto& r) { return r.signature == "OrvikRmp"; });
    return kept;
}

// Two controllers behind one port must give two separate devices. State left over from the first,
// such as a command path or identifier added to a shared template, would raise the counts checked
// for the second.
TEST(Remap, EachRemappedControllerIsADeviceOfItsOwn)
{
    testsupport::InstalledMachine installed(
        machine({remapPort(2, true)}, {remapped(0, 1, "QN860M000001"), remapped(0, 2, "QN860M000002")}));
    dravo::core::DeviceList devices;
    Extension().scan(devices);
    ASSERT_EQ(devices.size(), 2u);
    const char* paths[] = {"\\\\.\\SCSI2:PATH0:TARGET1:", "\\\\.\\SCSI2:PATH0:TARGET2:"};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& d = *devices[i];
        EXPECT_EQ(d.getAttributeString(attrs::DevicePath()), paths[i]);
        // The controllers are at targets 1 and 2, so the loop index is one less than the target.
        // This also fixes the order of the devices as ascending by target.
        EXPECT_EQ(d.getAttributes().getUInt32(attrs::TargetID()), i + 1);
        EXPECT_EQ(d.getAttributes().getUInt32(attrs::PathID()), 0u);
        EXPECT_EQ(d.getCommandSets().at(dravo::core::commandset::NVME), names::NVME_QURX);
        // Its own paths and identifiers only: System, NVMe, and the one its command set added.
        EXPECT_EQ(d.getCommandPaths().size(), 2u);  // nvme::qurx and the generic IOCTL path
        EXPECT_EQ(d.getProtocolIdentifiers().size(), 3u);
        // The driver service names the family once the controller's information is known.
        EXPECT_TRUE(d.getAttributeBoolean(attrs::IsCommandPathNVMeQurx()) ||
                    !d.hasAttribute(attrs::IsCommandPathNVMeQurx()));
    }
    const auto asked = remapRequests(*installed);
    // One request reads the mask of paths and one reads the mask of targets of path 0. Both
    // targets come out of that single second answer, so two controllers on a path cost no further
    // request.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].controlCode, 0x80000D02u);
    EXPECT_EQ(asked[0].size, 37u);
    EXPECT_EQ(asked[0].timeout, 10u);
    EXPECT_EQ(asked[0].length, 0u);
    EXPECT_EQ(asked[1].controlCode, 0x80000D03u);
    // The return code field carries the question on the way in: the port number plus 256 times the
    // path. Port 2 with path 0 gives 2, and port 2 with path 1 would give 258.
    EXPECT_EQ(asked[1].returnCode, 2u);  // port 2, path 0
}

TEST(Remap, MasksDecideWhatIsAsked)
{
    // `targetRequests` lists the expected questions in order, one for each path bit that was set,
    // and `devices` counts the addresses that really answered. The two differ when a mask names
    // targets where nothing is found.
    struct Case {
        const char* what;
        std::vector<nlohmann::json> controllers;
        std::vector<nlohmann::json> disks;
        std::vector<std::uint32_t> targetRequests;  // their ReturnCodes
        std::size_t devices;
    };
    auto vexa = controller("raid0", "vexa", 2);
    // Path 31 is the top bit of a 32-bit mask, so it checks that the scan reaches the last bit and
    // does not treat the mask as a negative number. Its question is 2 + 31 * 256 = 7938. With mask
    // 0 no target question may be sent.
    const Case cases[] = {
        {"path 31 alone", {remapPort(2, true)}, {remapped(31, 0, "QN860M000003")}, {2u + 31u * 256u}, 1},
        {"no remapping: mask 0", {remapPort(2, false)}, {remapped(0, 1, "QN860M000004")}, {}, 0},
        // A driver that knows no "OrvikRmp" answers its invalid-signature code 3, read as the
        // mask of paths 0 and 1; their targets 0 and 1 are tried and none answers.
        {"another driver's return code", {vexa}, {}, {2u, 2u + 256u}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InstalledMachine installed(machine(c.controllers, c.disks));
        dravo::core::DeviceList devices;
        Extension().scan(devices);
        EXPECT_EQ(devices.size(), c.devices);
        std::vector<std::uint32_t> targets;
        for (const auto& r : remapRequests(*installed))
            if (r.controlCode == 0x80000D03u) targets.push_back(r.returnCode);
        EXPECT_EQ(targets, c.targetRequests);
    }
}

// Calls the remapping step directly, so the test has to prepare what scan() would hand over: an
// open connection, a template device for the port and the list of disks already found.
TEST(Remap, AnAddressOfAFoundDiskIsSkipped)
{
    testsupport::InstalledMachine installed(
        machine({remapPort(2, true)}, {remapped(0, 1, "QN860M000001"), remapped(0, 2, "QN860M000002")}));
    auto connection = std::make_shared<dravo::connections::path::Connection>("\\\\.\\SCSI2:");
    ASSERT_EQ(connection->open().code, 0);
    dravo::core::Device port;
    // The template needs these two identifiers because each made device takes its own from it; the
    // third one seen in the test above comes with the command set.
    port.addProtocolIdentifier(dravo::protocol_identifiers::system::ProtocolIdentifier());
    port.addProtocolIdentifier(dravo::protocol_identifiers::nvme::ProtocolIdentifier());
    port.setAttributeString(attrs::DevicePath(), "\\\\.\\SCSI2:");
    port.setAttributeUInt32(attrs::SCSIPortNumber(), 2);
    // Drive 4 is at port 2, path 0, target 1, the address of the first remapped controller. That
    // drive is already listed, so a second device for it would be a duplicate.
    dravo::core::DeviceList found{foundDisk(4, 2, 1)}, added;
    dravo::testsupport::LogCapture log;
    // Starts as true so that the false expected below proves that the call wrote the flag.
    bool registerLevelAnswered = true;
    Extension().addRemappedQurxControllers(connection, port, added, found, registerLevelAnswered);
    EXPECT_FALSE(registerLevelAnswered);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->getAttributeString(attrs::DevicePath()), "\\\\.\\SCSI2:PATH0:TARGET2:");
    EXPECT_TRUE(log.hasMessageContaining("This Qurx Remapped device: \\\\.\\SCSI2: appears to be the same as: "
                                         "\\\\.\\PHYSICALDRIVE4 skipping Qurx Remapped path scanning."));
    // The template is left as it came.
    EXPECT_EQ(port.getAttributeString(attrs::DevicePath()), "\\\\.\\SCSI2:");
    // A command path added to the template would be carried into the devices made after it.
    EXPECT_TRUE(port.getCommandPaths().empty());
}

}  // namespace remap_test_file
