// Controller resets: the precondition ladder on in-code devices, the bus reset against the
// simulated inbox NVMe driver (which resets the controllers on the path it is given), the vendor
// request's bytes, and the device-node restart on the simulated device tree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dravo/command_paths/win/generic_ioctl/command_path_generic_ioctl/CommandPath_Generic_IOCTL.h"
#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/System.win.h"
#include "dravo/features/reset/Reset.h"
#include "platform/win/miniport.h"
#include "tests/features/NvmeRig.h"
#include "tests/support/DeviceDoubles.h"

namespace reset_test_file {

using dravo::core::AttributeCollection;
using dravo::core::Device;
using dravo::core::Status;
using dravo::features::reset::Reset;
using nlohmann::json;
namespace attrs = dravo::core::attributes;
namespace statuses = dravo::features::statuses;

// Lets a test choose the operating system name that Reset sees and count its rescans. The rescan
// itself still runs in System, so the returned status is the real one.
class TestSystem : public dravo::core::System {
public:
    explicit TestSystem(std::string os = "Windows") : os(std::move(os)) {}
    std::string getOSType() override { return os; }
    Status rescan() override
    {
        // Counted before the base call, so a rescan that fails is counted too.
        ++rescans;
        return System::rescan();
    }
    std::string os;
    int rescans = 0;
};

// Builds a device that passes the whole precondition ladder. NVME and GenericIOCTL both lead to
// the one scripted path, and the caller keeps the script, so whatever Reset sends can be read from
// it afterwards.
std::shared_ptr<Device> scriptedDevice(const std::shared_ptr<dravo::testsupport::PathScript>& script)
{
    auto device = std::make_shared<Device>();
    device->addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("generic", nullptr, script));
    device->setCommandSet("NVME", "generic");
    device->setCommandSet("GenericIOCTL", "generic");
    device->setAttributeBoolean(attrs::Quarnell(), true);
    return device;
}

// Each refusing row breaks exactly one condition, so the expected status names the rung that
// stopped it. canRun returns that specific reason, while nvmeReset replaces every one of them with
// noResetSystemLimitations and sends nothing. The SUSE and suse rows show that the system name is
// matched without regard to case.
TEST(ResetCheck, LadderAndRefusalsSendNothing)
{
    struct Case {
        const char* name;
        bool nvme, quarnell, dualPort, generic;
        std::string os;
        Status expected;
    } cases[] = {
        {"no NVME", false, true, false, true, "Windows", dravo::core::statuses::commandSetNotSupported()},
        {"another maker", true, false, false, true, "Windows", statuses::notQuarnellSsd()},
        {"dual port", true, true, true, true, "Windows", statuses::featureNotSupportedByDrive()},
        {"SUSE", true, true, false, true, "SUSE", Status(10, 107, "")},
        {"suse", true, true, false, true, "suse", Status(10, 107, "")},
        {"no generic IOCTL", true, true, false, false, "Windows", dravo::core::statuses::commandSetNotSupported()},
        {"Windows", true, true, false, true, "Windows", Status()},
        {"WindowsPE", true, true, false, true, "WindowsPE", Status()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<dravo::testsupport::PathScript>();
        auto device = std::make_shared<Device>();
        device->addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("generic", nullptr, script));
        // The path itself is added in every row; only the mapping from command set to path is left
        // out, and that alone is enough for a refusal.
        if (c.nvme) device->setCommandSet("NVME", "generic");
        if (c.generic) device->setCommandSet("GenericIOCTL", "generic");
        device->setAttributeBoolean(attrs::Quarnell(), c.quarnell);
        device->setAttributeBoolean(attrs::IsDualPort(), c.dualPort);
        Reset reset(device, AttributeCollection(), std::make_shared<TestSystem>(c.os));
        EXPECT_EQ(reset.canRun(), c.expected);
        const Status result = reset.nvmeReset();
        if (c.expected == Status()) {
            EXPECT_EQ(result, Status());
            // Exactly one command: a reset that is allowed to run is neither repeated nor preceded
            // by a query on this path.
            EXPECT_EQ(script->sentCount(), 1u);
        } else {
            EXPECT_EQ(result, statuses::noResetSystemLimitations());
            EXPECT_EQ(script->sentCount(), 0u);
        }
        // Holds for the refused rows as well, so a caller has to use the returned status;
        // getStatus does not tell a refusal from a success here.
        EXPECT_EQ(reset.getStatus(), Status()) << "nothing stored";
    }
}

TEST(ResetRequests, BusResetByteAndVendorRequestBytes)
{
    auto script = std::make_shared<dravo::testsupport::PathScript>();
    auto device = scriptedDevice(script);
    // 261 is 0x105, which does not fit the one-byte request. A path number below 256 would not
    // show that only the low byte, 5, is sent.
    device->setAttributeUInt32(attrs::PathID(), 261);
    Reset reset(device, AttributeCollection(), std::make_shared<TestSystem>());
    ASSERT_EQ(reset.nvmeReset(), Status());
    // at(0) throws if nothing was sent, and the reference cast throws if the command is of another
    // type, so a wrong kind of request fails the test here. The reference points into the script's
    // record, which must stay alive while it is used.
    const auto& bus = dynamic_cast<const dravo::commands::generic_ioctl::Command&>(*script->sent.at(0).command);
    EXPECT_EQ(bus.controlCode, 0x2D5000u);
    ASSERT_EQ(bus.inputBufferSize, 1u);
    EXPECT_EQ(*bus.inputBuffer.data(), 5) << "the low byte of 261";

    // Runs with and without a disk id, because a missing id must still give a complete request,
    // with 0 in the id's place.
    for (bool withId : {true, false}) {
        auto vendorScript = std::make_shared<dravo::testsupport::PathScript>();
        auto raid = scriptedDevice(vendorScript);
        // This attribute alone switches nvmeReset from the bus reset to the vendor request; the
        // device is otherwise built like the one above.
        raid->setAttributeBoolean(attrs::IsCommandPathNVMeQurxe(), true);
        if (withId) raid->setAttributeUInt32(attrs::QurxeDiskId(), 0x01020304);
        Reset vendor(raid, AttributeCollection(), std::make_shared<TestSystem>());
        ASSERT_EQ(vendor.nvmeReset(), Status());
        const auto& request = dynamic_cast<const dravo::commands::generic_ioctl::Command&>(*vendorScript->sent.at(0).command);
        EXPECT_EQ(request.controlCode, 0x4D008u);
        // A 28-byte header followed by 9 bytes of payload. The header states its own size at
        // offset 0 and the payload's size at offset 24, so the three numbers must change together.
        ASSERT_EQ(request.inputBufferSize, 37u);
        const std::uint8_t* b = request.inputBuffer.data();
        // Copies four bytes out of the buffer without relying on alignment. The value comes out in
        // host order, which is little-endian on the machines Windows runs on.
        auto le = [b](int at) { std::uint32_t v; std::memcpy(&v, b + at, 4); return v; };
        EXPECT_EQ(le(0), 28u);
        // The name fills its eight bytes completely and has no terminator, so the length has to be
        // given explicitly.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 4), 8), "NvmeMini");
        EXPECT_EQ(le(16), 0xE0002010u);
        EXPECT_EQ(le(20), withId ? 0x01020304u : 0u) << "the disk travels in ReturnCode";
        EXPECT_EQ(le(24), 9u);
        // The payload starts here: four zero bytes, the four-byte marker at 32 and one zero byte
        // at 36, which makes the 9 declared at offset 24.
        EXPECT_EQ(le(28), 0u);
        EXPECT_EQ(le(32), static_cast<std::uint32_t>(NVME_MINIPORT_RESET_MARKER));
        EXPECT_EQ(b[36], 0);
    }
}

// Two drives of the maker behind one inbox NVMe controller, on paths 0 and 5, each with an image
// committed for the next controller reset.
json twoPathMachine()
{
    // The drive runs QN20 from slot 1 while slot 2 holds QN21 as the next image. A change of the
    // running firmware to QN21 is therefore the visible proof that its controller was reset.
    json state = {{"firmware", "QN20"}, {"slots", {"QN20", "QN21"}}, {"activeSlot", 1}, {"nextSlot", 2},
                  {"nextSlotNeeds", "controller"}};
    json drive = featuretest::nvmeDrive(1953525168, 512, json::object(), {{"frmw", {{"slots", 2}}}});
    drive["state"] = state;
    json doc = featuretest::nvmeMachine(drive);
    // A deep copy taken after the state was set, so both drives start with the same slots and
    // differ only in address and serial number. Changing the copy leaves disk 0 as it was.
    json other = doc["disks"][0];
    other["address"] = {{"path", 5}, {"target", 0}, {"lun", 0}};
    other["drive"]["serial"] = "QN760T000005";
    doc["disks"].push_back(other);
    return doc;
}

// Both paths share the port SCSI0, so only the PathID attribute decides which controller the
// request reaches. The port is opened in here, which is why the tests install their simulated
// machine before calling this.
std::shared_ptr<Device> portDevice(int pathId)
{
    auto device = std::make_shared<Device>();
    device->setAttributeBoolean(attrs::Quarnell(), true);
    device->setAttributeUInt32(attrs::PathID(), static_cast<std::uint32_t>(pathId));
    // The ladder asks for an NVME command set, but no path named "none" is added: the reset
    // travels over the port connection added below.
    device->setCommandSet("NVME", "none");
    auto port = std::make_shared<dravo::connections::path::Connection>("\\\\.\\SCSI0:");
    port->open();
    dravo::command_paths::generic_ioctl::CommandPath::addConnection(
        *device, dravo::command_paths::generic_ioctl::HandleType::Scsi, port);
    return device;
}

// The index is the position in the machine's disk list, not the path number: in twoPathMachine, 0
// is the drive on path 0 and 1 the drive on path 5. A state without firmware gives an empty
// string, which equals neither image.
std::string runningFirmware(const sim::Machine& machine, int disk)
{
    return machine.document()["disks"][disk]["drive"]["state"].value("firmware", "");
}

TEST(ResetOnTheDriver, BusResetRunsTheCommittedImageOnItsPathOnly)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("machine.json");
    // The machine is loaded from a file so that the end of the test can check what the reset left
    // on disk, not just in memory.
    testsupport::writeFile(file, twoPathMachine().dump());
    {
        testsupport::InstalledMachine machine(sim::Machine::fromFile(file));
        auto system = std::make_shared<TestSystem>();
        Reset reset(portDevice(5), AttributeCollection(), system);
        ASSERT_EQ(reset.nvmeReset(), Status());
        EXPECT_EQ(runningFirmware(*machine, 1), "QN21");
        EXPECT_EQ(runningFirmware(*machine, 0), "QN20") << "path 0 was not reset";
        EXPECT_EQ(system->rescan(), Status());
    }
    // The first machine went out of scope with the block above, so this one knows only what was
    // written to the file.
    testsupport::InstalledMachine reloaded(sim::Machine::fromFile(file));
    EXPECT_EQ(runningFirmware(*reloaded, 1), "QN21");
}

TEST(ResetOnTheDriver, FailingRequestIs176)
{
    json doc = twoPathMachine();
    // The fault matches one control code on one port, so opening the port still works and only the
    // reset request fails.
    doc["faults"] = {{{"operation", "ioctl"}, {"path", "\\\\.\\SCSI0:"}, {"ioctl", 0x2D5000}, {"error", 1117}}};
    testsupport::InstalledMachine machine(doc);
    Reset reset(portDevice(0), AttributeCollection(), std::make_shared<TestSystem>());
    // Once the ladder is passed, a failing request has its own status, distinct from the
    // noResetSystemLimitations of a refusal.
    EXPECT_EQ(reset.nvmeReset(), statuses::nvmeResetFailed());
    EXPECT_EQ(runningFirmware(*machine, 0), "QN20");
}

// ---- driverReset ---------------------------------------------------------------------------

const std::string kControllerId = "PCI\\VEN_2B1A&DEV_5011&SUBSYS_50112B1A&REV_01\\4&2A1B3C4D&0&00E8";

json treeMachine(bool enableFails = false, bool needsReboot = false)
{
    json doc = featuretest::nvmeMachine();
    doc["controllers"][0]["instanceId"] = kControllerId;
    doc["controllers"][0]["enableFails"] = enableFails;
    doc["controllers"][0]["needsReboot"] = needsReboot;
    return doc;
}

// Reduces the journal to device state changes and reboot prompts, each as action and target.
// Journal order is kept, so comparing the whole list also checks that the disable comes before the
// enable.
std::vector<std::string> stateChanges(const sim::Machine& machine)
{
    std::vector<std::string> out;
    for (const auto& e : machine.journal())
        if (e.action.rfind("device.", 0) == 0 || e.action == "reboot-prompt") out.push_back(e.action + " " + e.target);
    return out;
}

// The controller id must match a node exactly, including case; without a match nothing is
// disabled, closed or rescanned. A refused enable fails the reset after one rescan instead of two
// and still ends in a reboot prompt, whereas a node that merely wants a reboot counts as a
// success.
TEST(DriverReset, RestartsTheMatchingNode)
{
    struct Case {
        const char* name;
        std::string controllerId;
        bool enableFails, needsReboot;
        Status expected;
        std::vector<std::string> changes;
        int rescans;
    } cases[] = {
        {"match", kControllerId, false, false, Status(),
         {"device.disable " + kControllerId, "device.enable " + kControllerId}, 2},
        {"restart flagged: one prompt", kControllerId, false, true, Status(),
         {"device.disable " + kControllerId, "device.enable " + kControllerId, "reboot-prompt system"}, 2},
        {"case differs: no match", "pci\\ven_2b1a&dev_5011&subsys_50112b1a&rev_01\\4&2a1b3c4d&0&00e8", false, false,
         statuses::nvmeResetFailed(), {}, 0},
        {"enable fails", kControllerId, true, false, statuses::nvmeResetFailed(),
         {"device.disable " + kControllerId, "device.state-change-refused " + kControllerId, "reboot-prompt system"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::InstalledMachine machine(treeMachine(c.enableFails, c.needsReboot));
        auto connection = std::make_shared<dravo::testsupport::ConnectionState>();
        auto script = std::make_shared<dravo::testsupport::PathScript>();
        // This device has no command sets and no maker attribute, so canRun would refuse it.
        // driverReset succeeds all the same, working from the controller id.
        auto device = std::make_shared<Device>();
        device->addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>(
            "nvme", std::make_shared<dravo::testsupport::FakeConnection>(connection), script));
        device->setAttributeString(attrs::ControllerID(), c.controllerId);
        auto system = std::make_shared<TestSystem>();
        Reset reset(device, AttributeCollection(), system);
        // Drops what was logged during setup, so the list compared below holds only what
        // driverReset did.
        machine->clearJournal();
        EXPECT_EQ(reset.driverReset(), c.expected);
        EXPECT_EQ(stateChanges(*machine), c.changes);
        EXPECT_EQ(system->rescans, c.rescans);
        EXPECT_EQ(script->closes, c.changes.empty() ? 0 : 1) << "connections closed before the disable";
        if (c.enableFails) {
            EXPECT_FALSE(machine->present("\\\\.\\PHYSICALDRIVE0")) << "stays disabled";
        }
    }
}

}  // namespace reset_test_file
