// The NVMe extension's scan of the SCSI ports of the device map.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_nvme/DeviceFinderExtension_NVME.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"
#include "dravo/protocol_identifiers/protocol_identifier_unanswered/ProtocolIdentifier_Unanswered.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"
#include "tests/nvme_finder/NvmeFinderMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace nvme_finder_scan_test_file {

using namespace nvmefindertest;
namespace attrs = dravo::core::attributes;
using Extension = dravo::device_finder_extensions::nvme::DeviceFinderExtension;

bool logged(const dravo::testsupport::LogCapture& log, const std::string& text)
{
    return log.hasMessageContaining(text);
}

// Compares the complete list of messages, so one extra line of any kind fails the test. The disk
// given to the scan must stay in the list.
TEST(Scan, WithoutTheDeviceMapNothingChangesAndOneLineIsLogged)
{
    testsupport::InstalledMachine installed(machine({}));
    dravo::core::DeviceList devices{foundDisk(0, 0, 0)};
    dravo::testsupport::LogCapture log;
    Extension extension;
    extension.scan(devices);
    EXPECT_EQ(devices.size(), 1u);
    EXPECT_EQ(messages(log.messages()),
              std::vector<std::string>{"No SCSI port devices listed at HARDWARE\\DEVICEMAP\\Scsi"});
}

TEST(Scan, EveryPortKeyInOrderThenTheEndOfTheList)
{
    // Four ports with the in-box driver and no disks. None of them can become a device, which
    // leaves the walk over the keys as the thing under test.
    testsupport::InstalledMachine installed(machine({controller("a", "inbox", 0, "storahci"),
                                                     controller("b", "inbox", 1, "storahci"),
                                                     controller("c", "inbox", 2, "storahci"),
                                                     controller("d", "inbox", 3, "storahci")}));
    dravo::core::DeviceList devices;
    dravo::testsupport::LogCapture log;
    Extension().scan(devices);
    std::vector<std::string> opened;
    for (const auto& m : messages(log.messages())) {
        // rfind with position 0 succeeds only at the start of the message. The text is 22
        // characters long, so the cut leaves just the device path.
        if (m.rfind("Opening connection to ", 0) == 0) opened.push_back(m.substr(22));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"\\\\.\\SCSI0:", "\\\\.\\SCSI1:", "\\\\.\\SCSI2:", "\\\\.\\SCSI3:"}));
    // Keys 0 to 3 exist, so the first index that fails is 4.
    EXPECT_TRUE(logged(log, "Failed to get next portkey at portIndex 4, exiting assuming we are at the end of the "
                            "scsi key list"));
    EXPECT_TRUE(devices.empty());
}

// A malformed key must neither end the walk nor be turned into a path. "Scsi Port 1 2" begins with
// a valid number and is still refused, so the whole rest of the name has to be a number.
TEST(Scan, OnlyPortKeysWithANumberMakeADevicePath)
{
    auto doc = machine({controller("a", "vexa", 0)});
    doc["registry"] = {{"HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port X", {{"Driver", "vexanvme"}}},
                       {"HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 1 2", {{"Driver", "vexanvme"}}}};
    testsupport::InstalledMachine installed(doc);
    dravo::core::DeviceList devices;
    dravo::testsupport::LogCapture log;
    Extension().scan(devices);
    EXPECT_TRUE(logged(log, "Skipping Scsi Port X: not a SCSI port key"));
    EXPECT_TRUE(logged(log, "Skipping Scsi Port 1 2: not a SCSI port key"));
    EXPECT_FALSE(logged(log, "SCSIX"));
    // The machine has three keys, one for its controller and the two bad ones. The walk ends at
    // index 3, which shows that skipped keys still use up an index.
    EXPECT_TRUE(logged(log, "Failed to get next portkey at portIndex 3"));
}

TEST(Scan, DisksOfOnePortShareTheirPathAndTheChoiceRunsOnce)
{
    // Ports 0 and 2 have different drivers, and the two NVMe disks share port 2. The third found
    // disk is on port 0 and serves as the one that must not be touched.
    testsupport::InstalledMachine installed(machine({controller("a", "inbox", 0, "storahci"), controller("n", "vexa", 2)},
                                                    {nvmeDisk("n", "vexa", 0), nvmeDisk("n", "vexa", 1, "QN860C000004")}));
    auto first = foundDisk(0, 2, 0);
    auto second = foundDisk(1, 2, 1);
    auto other = foundDisk(2, 0, 0);
    dravo::core::DeviceList devices{first, second, other};
    // Taken from the first disk and used for both, since foundDisk() builds them alike. Comparing
    // with a starting count keeps the test independent of how many identifiers a new device has.
    const auto identifiersBefore = first->getProtocolIdentifiers().size();
    dravo::testsupport::LogCapture log;
    Extension().scan(devices);

    // The list does not grow: once a disk has taken the port's path, the controller is not added
    // as a device as well.
    EXPECT_EQ(devices.size(), 3u);
    const auto path = first->getCommandPath(dravo::command_paths::names::NVME_VEXA);
    ASSERT_NE(path, nullptr);
    // The pointers must be equal, so both disks hold the same path object. Two equal but separate
    // paths would fail here.
    EXPECT_EQ(second->getCommandPath(dravo::command_paths::names::NVME_VEXA), path);
    EXPECT_EQ(first->getCommandSets().at(dravo::core::commandset::NVME), "nvme::vexa");
    EXPECT_EQ(second->getCommandSets().at(dravo::core::commandset::NVME), "nvme::vexa");
    EXPECT_EQ(first->getProtocolIdentifiers().size(), identifiersBefore + 1);
    EXPECT_EQ(second->getProtocolIdentifiers().size(), identifiersBefore + 1);
    EXPECT_NE(first->getCommandPath(dravo::command_paths::names::GENERIC_IOCTL), nullptr);
    EXPECT_FALSE(other->supportsCommandSet(dravo::core::commandset::NVME));
    const auto lines = messages(log.messages());
    // Counts the tests of the port, not of the disks. Two disks on port 2 must still give one
    // line, because the chosen path is reused for the second.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& m) { return m.rfind("Testing for NVMe support on \\\\.\\SCSI2:", 0) == 0; }),
              1);
}

TEST(Scan, ADiskThatSpeaksNvmeAlreadyIsLeftAndTheControllerBecomesADevice)
{
    testsupport::InstalledMachine installed(machine({controller("a", "inbox", 0, "storahci"),
                                                     controller("b", "inbox", 1, "storahci"),
                                                     controller("n", "vexa", 2)},
                                                    {nvmeDisk("n", "vexa", 0)}));
    auto disk = foundDisk(0, 2, 0);
    // The command set is present before the scan, so the disk has its way to the drive and the
    // extension may not replace it. With no disk left to take the port's path, the controller is
    // added as a device.
    disk->setCommandSet(dravo::core::commandset::NVME, "nvme::msft");
    dravo::core::DeviceList devices{disk};
    Extension().scan(devices);
    EXPECT_EQ(disk->getCommandSets().at(dravo::core::commandset::NVME), "nvme::msft");
    ASSERT_EQ(devices.size(), 2u);
    const auto& controllerDevice = *devices[1];
    EXPECT_EQ(controllerDevice.getAttributeString(attrs::DevicePath()), "\\\\.\\SCSI2:");
    EXPECT_EQ(controllerDevice.getAttributeInt32(attrs::SCSIPortNumber()), 2);
    EXPECT_EQ(controllerDevice.getCommandSets().at(dravo::core::commandset::NVME), "nvme::vexa");
    const auto& identifiers = controllerDevice.getProtocolIdentifiers();
    // The order counts as well as the number: the System identifier comes first and the general
    // NVMe one second, and the third, added along with the command set, also is or derives from
    // the NVMe identifier.
    ASSERT_EQ(identifiers.size(), 3u);
    EXPECT_NE(dynamic_cast<dravo::protocol_identifiers::system::ProtocolIdentifier*>(identifiers[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<dravo::protocol_identifiers::nvme::ProtocolIdentifier*>(identifiers[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<dravo::protocol_identifiers::nvme::ProtocolIdentifier*>(identifiers[2].get()), nullptr);
}

// The choice of a disk's NVMe path rests on one Identify per candidate. When that fails once,
// the controller answers the same test a moment later: the disk is asked again and takes the
// path, and the controller does not become a second device of the same drive. When the drive
// does not answer at all, a disk that the storage stack calls NVMe is marked as not identified.
TEST(Scan, ADiskWhosePathTestFailsIsAskedAgainBeforeItsControllerBecomesADevice)
{
    // `times` is how often the Identify command fails. One failure is used up by the first test of
    // the path, and 1000 outlasts the repeats. `marked` is expected only when the path is missing
    // and the bus is NVMe.
    struct Case {
        const char* what;
        int times;
        bool nvmeBus;
        bool pathFound;
        bool marked;
    } cases[] = {
        {"the test fails once", 1, true, true, false},
        {"every test fails, on an NVMe bus", 1000, true, false, true},
        {"every test fails, on a bus of another kind", 1000, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto disk = nvmeDisk("n", "inbox-nvme", 0);
        // Opcode 06h is the NVMe admin command Identify, on which the choice of the path depends.
        disk["drive"]["faults"] = {{{"opcode", "0x06"}, {"subcode", 1}, {"after", 0}, {"times", c.times}}};
        testsupport::InstalledMachine installed(machine({controller("n", "inbox-nvme", 2, "stornvme")}, {disk}));
        auto found = foundDisk(0, 2, 0);
        // 17 is the value of NVMe in the Windows storage bus types. Without it the disk has no bus
        // type, and an unanswered test leaves it unmarked.
        if (c.nvmeBus) found->setAttributeUInt32(attrs::BusType(), 17);
        dravo::core::DeviceList devices{found};
        Extension extension;
        // The option is off by default, and these ports use the in-box driver, so its path has to
        // be switched on before the scan.
        extension.inboxDriverPath = true;
        extension.scan(devices);

        EXPECT_EQ(devices.size(), 1u) << "no second device for the same drive";
        EXPECT_EQ(found->supportsCommandSet(dravo::core::commandset::NVME), c.pathFound);
        const auto& identifiers = found->getProtocolIdentifiers();
        // The emptiness check comes first because back() on an empty list is undefined. The mark
        // is looked for at the end of the list, where the scan appends it.
        const bool marked =
            !identifiers.empty() &&
            dynamic_cast<dravo::protocol_identifiers::unanswered::ProtocolIdentifier*>(identifiers.back().get()) != nullptr;
        EXPECT_EQ(marked, c.marked);
        if (c.pathFound) {
            // The single failure has been used up by now, so a full identification through the
            // chosen path must succeed and fill in the firmware.
            found->identify();
            EXPECT_EQ(found->getIdentificationStatus(), dravo::core::statuses::success());
            EXPECT_EQ(found->getAttributeString(attrs::Firmware()), "QN30");
        }
    }
}

// A disk whose address could not be read may belong to any port; when no port's drive answers,
// each of them finds it without an NVMe path, and it is marked once, not once per port.
TEST(Scan, ADiskWithoutAnAddressIsMarkedNotIdentifiedOnceWhateverTheNumberOfPorts)
{
    auto first = nvmeDisk("n", "inbox-nvme", 0);
    auto second = nvmeDisk("m", "inbox-nvme", 0, "QN860B000002");
    // The loop goes over pointers so that the faults are written into the two disks themselves and
    // not into copies.
    for (auto* disk : {&first, &second}) {
        (*disk)["drive"]["faults"] = {{{"opcode", "0x06"}, {"subcode", 1}, {"after", 0}, {"times", 1000}}};
    }
    testsupport::InstalledMachine installed(
        machine({controller("n", "inbox-nvme", 2, "stornvme"), controller("m", "inbox-nvme", 3, "stornvme")},
                {first, second}));
    // Port -1 equals neither port 2 nor port 3, so the disk cannot be assigned by address and both
    // ports have to consider it.
    auto unaddressed = foundDisk(0, -1, 0);
    unaddressed->setAttributeUInt32(attrs::BusType(), 17);
    dravo::core::DeviceList devices{unaddressed};
    Extension extension;
    extension.inboxDriverPath = true;
    extension.scan(devices);

    std::size_t marks = 0;
    for (const auto& identifier : unaddressed->getProtocolIdentifiers()) {
        // Adds 1 for each matching identifier. The whole list is counted, because a look at the
        // last one could not tell one mark from two.
        marks += dynamic_cast<dravo::protocol_identifiers::unanswered::ProtocolIdentifier*>(identifier.get()) != nullptr;
    }
    EXPECT_EQ(marks, 1u);
}

// A disk whose address could not be read is the port's own drive only when the controller's
// Identify Controller names that disk alone, by the serial number and the model the storage
// stack reported for it; then the drive is one device, the disk reached through the port.
// Otherwise the controller is a device, and the disk, without a path, stays only where its
// serial number or model shows it to be another drive: where both name the controller's drive it
// leaves the list (the port's entry lists the drive), and where nothing tells them apart it is
// an unread device, never a second entry of the drive.
TEST(Scan, ADiskWithoutAnAddressIsTheControllersDriveOnlyWhenItsIdentityNamesItAlone)
{
    const std::string serial = "QN860C000003";
    const std::string model = "ORVIK QN860 NVMe 2TB";
    // Claimed means that the disk takes the port's path and stays the one entry. Kept means that
    // it stays without a path beside the controller. Merged and Unread both remove it from the
    // list and differ in whether the drive is known to be listed elsewhere.
    enum class Outcome { Claimed, Kept, Merged, Unread };
    struct Case {
        const char* what;
        std::string serial;
        std::string model;
        bool secondDisk;  // another disk of the list that reports the same serial number
        Outcome outcome;
    } cases[] = {
        {"serial number and model are the drive's", serial, model, false, Outcome::Claimed},
        {"a second disk reports the same serial number", serial, model, true, Outcome::Merged},
        {"the serial number differs", "QN860C000004", model, false, Outcome::Kept},
        {"the serial number differs in case only", "qn860c000003", model, false, Outcome::Kept},
        {"the model differs", serial, "ORVIK QN860 NVMe 1TB", false, Outcome::Kept},
        {"the storage stack gave no serial number", "", model, false, Outcome::Unread},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InstalledMachine installed(machine({controller("n", "inbox-nvme", 2, "stornvme")},
                                                        {nvmeDisk("n", "inbox-nvme", 0, serial)}));
        auto unaddressed = foundDisk(0, -1, 0);
        // Here the attribute is removed altogether, so the later check can tell whether the scan
        // filled it in. It must do so only for a claimed disk.
        unaddressed->removeAttribute(attrs::SCSIPortNumber());
        unaddressed->setAttributeUInt32(attrs::BusType(), 17);
        // With an empty serial number the attribute is not set at all, which is how a disk looks
        // when the storage stack reported none.
        if (!c.serial.empty()) unaddressed->setAttributeString(attrs::SerialNumber(), c.serial);
        unaddressed->setAttributeString(attrs::ModelNumber(), c.model);
        dravo::core::DeviceList devices{unaddressed};
        if (c.secondDisk) {
            // This disk has an address on port 0 and another model, but it reports the same serial
            // number. That alone is enough to stop the serial number from naming one disk, so the
            // claim is refused.
            auto other = foundDisk(1, 0, 0);
            other->setAttributeString(attrs::SerialNumber(), serial);
            other->setAttributeString(attrs::ModelNumber(), "ANOTHER DISK");
            devices.push_back(other);
        }
        const std::size_t disks = devices.size();
        Extension extension;
        extension.inboxDriverPath = true;
        extension.scan(devices);

        // Compares pointers, so it finds this very object and not another device with the same
        // attributes.
        const bool listed = std::find(devices.begin(), devices.end(), unaddressed) != devices.end();
        EXPECT_EQ(listed, c.outcome == Outcome::Claimed || c.outcome == Outcome::Kept);
        EXPECT_EQ(unaddressed->supportsCommandSet(dravo::core::commandset::NVME), c.outcome == Outcome::Claimed);
        // A disk merged into the port's entry is handed on as that entry's road; an unread one as
        // a device nothing listed.
        const bool handedOn = c.outcome == Outcome::Unread || c.outcome == Outcome::Merged;
        ASSERT_EQ(extension.unreadDevices.size(), handedOn ? 1u : 0u);
        if (handedOn) {
            EXPECT_EQ(extension.unreadDevices.front().path, unaddressed->getAttributeString(attrs::DevicePath()));
            // `listedAs` is filled for a merged disk, whose drive has an entry under the port, and
            // empty for an unread one.
            EXPECT_EQ(extension.unreadDevices.front().listedAs.empty(), c.outcome == Outcome::Unread);
        }
        if (c.outcome == Outcome::Claimed) {
            // A claimed disk adds no controller device, so the count stays as it was before the
            // scan.
            ASSERT_EQ(devices.size(), disks);
            EXPECT_EQ(unaddressed->getAttributeInt32(attrs::SCSIPortNumber()), 2);
            unaddressed->identify();
            EXPECT_EQ(unaddressed->getIdentificationStatus(), dravo::core::statuses::success());
            EXPECT_EQ(unaddressed->getAttributeString(attrs::SerialNumber()), serial);
            EXPECT_EQ(unaddressed->getAttributeString(attrs::Firmware()), "QN30");
        } else {
            // The controller adds one entry, and a disk that left the list takes one away. A kept
            // disk gives 1 + 1 = 2, an unread one 1 - 1 + 1 = 1, and a merged one, with the second
            // disk present, 2 - 1 + 1 = 2.
            ASSERT_EQ(devices.size(), disks + (listed ? 1u : 0u));
            EXPECT_FALSE(unaddressed->hasAttribute(attrs::SCSIPortNumber()));
            EXPECT_EQ(devices.back()->getAttributeString(attrs::DevicePath()), "\\\\.\\SCSI2:");
        }
    }
}

// A driver stack that throws out of its request handling.
class ThrowingPort : public sim::DeviceObject {
public:
    sim::IoResult deviceIoControl(DWORD, std::span<const BYTE>, std::span<BYTE>) override
    {
        throw std::runtime_error("driver fell over");
    }
};

TEST(Scan, APortThatFailsToOpenOrThrowsIsSkipped)
{
    auto doc = machine({controller("a", "vexa", 0), controller("b", "vexa", 1), controller("c", "vexa", 2)});
    // Port 1 fails before a connection exists, and port 0 fails in the middle of its first
    // request. They stand before a working port, so the test shows that neither failure ends the
    // scan.
    doc["faults"] = {{{"operation", "open"}, {"path", "\\\\.\\SCSI1:"}, {"error", 5}}};
    doc["registry"] = {{"HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0", {{"Driver", "vexanvme"}}}};
    testsupport::InstalledMachine installed(doc);
    // Added after the machine is installed and under the path of controller "a", so requests to
    // port 0 reach the throwing object.
    installed->addDevice("\\\\.\\SCSI0:", std::make_shared<ThrowingPort>());
    dravo::core::DeviceList devices;
    dravo::testsupport::LogCapture log;
    Extension().scan(devices);
    EXPECT_TRUE(logged(log, "\\\\.\\SCSI1: handle failed to open, could not continue to check for NVMe drives"));
    // The chipset RAID disk count is the port's first request: the whole port is given up.
    EXPECT_TRUE(logged(log, "Scanning \\\\.\\SCSI0: failed: driver fell over"));
    // Port 2 comes after both failures, so its being opened proves that the exception was caught
    // for one port and not around the whole loop.
    EXPECT_TRUE(logged(log, "Opening connection to \\\\.\\SCSI2:"));
    // Port 2's controller has no disk: it answers nothing either, so no device is made.
    EXPECT_TRUE(devices.empty());
}

// The found list is empty, so each of the two controllers becomes a device. Both use the same
// driver, so an id given to the wrong port would show as a swap between devices[0] and devices[1].
TEST(PortControllers, InstanceIdsByDriverInOrder)
{
    testsupport::InstalledMachine installed(machine({controller("n0", "vexa", 0), controller("n1", "vexa", 1)},
                                                    {nvmeDisk("n0", "vexa", 0), nvmeDisk("n1", "vexa", 0, "QN860C000009")}));
    dravo::core::DeviceList devices;
    Extension().scan(devices);
    ASSERT_EQ(devices.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        std::string id = installed->controllers()[i].instanceId;
        // The expected id is the instance id in upper case. The characters are taken as unsigned
        // because toupper is undefined for negative values.
        std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        EXPECT_EQ(devices[i]->getAttributeString(attrs::ControllerID()), id);
        EXPECT_EQ(devices[i]->getAttributeString(attrs::PNPString()), id);
        // The disk-drive finder's controller step found the controller by that id.
        EXPECT_EQ(devices[i]->getAttributeString(attrs::ControllerService()), "vexanvme");
        EXPECT_EQ(devices[i]->getAttributeString(attrs::DriverManufacturer()), "Orvik Corporation");
    }
}

TEST(PortControllers, WithoutADriverValueNoIdAndNoControllerStep)
{
    auto doc = machine({controller("n0", "vexa", 0)}, {nvmeDisk("n0", "vexa", 0)});
    // Reading the Driver value fails with error 2, the Windows code for something not found. The
    // id is looked up by driver name, so without the name there is nothing to search with, but the
    // device must still be made.
    doc["faults"] = {{{"operation", "RegQueryValueEx"}, {"path", "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0\\Driver"},
                      {"error", 2}}};
    testsupport::InstalledMachine installed(doc);
    dravo::core::DeviceList devices;
    dravo::testsupport::LogCapture log;
    Extension().scan(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_FALSE(devices[0]->hasAttribute(attrs::ControllerID()));
    EXPECT_FALSE(devices[0]->hasAttribute(attrs::PNPString()));
    // The controller step needs the id, so it must not be started without one; its name would
    // appear in the log if it were.
    EXPECT_FALSE(logged(log, "scanControllers"));
}

TEST(PortControllers, APortAbove127ReadsItsOwnKey)
{
    // Port 200 does not fit a signed byte, where it would read as -56. A number narrowed that way
    // would lead to a registry key that does not exist, and the id checked below would be missing.
    testsupport::InstalledMachine installed(machine({controller("n0", "vexa", 200)}, {nvmeDisk("n0", "vexa", 0)}));
    dravo::core::DeviceList devices;
    Extension().scan(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->getAttributeString(attrs::DevicePath()), "\\\\.\\SCSI200:");
    EXPECT_FALSE(devices[0]->getAttributeString(attrs::ControllerID()).empty());
}

TEST(Extension, CloneCopiesTheOptionsNotTheState)
{
    Extension extension;
    EXPECT_EQ(extension.getName(), "NVME");
    EXPECT_EQ(extension.getPriority(), 100);
    EXPECT_TRUE(extension.mmioFallback);
    EXPECT_FALSE(extension.inboxDriverPath);
    EXPECT_FALSE(extension.firmwareOnlyDriverPath);
    // Each option is set to the opposite of the default checked above, so a clone that was merely
    // newly constructed would fail on all three.
    extension.inboxDriverPath = true;
    extension.firmwareOnlyDriverPath = true;
    extension.mmioFallback = false;
    // kovaldPorts is what one scan learned about the ports of its machine. It is filled here so
    // that the empty set expected in the copy means something.
    extension.kovaldPorts.insert("\\\\.\\SCSI0:");
    auto copy = extension.clone();
    auto* nvme = dynamic_cast<Extension*>(copy.get());
    ASSERT_NE(nvme, nullptr);
    EXPECT_TRUE(nvme->inboxDriverPath);
    EXPECT_TRUE(nvme->firmwareOnlyDriverPath);
    EXPECT_FALSE(nvme->mmioFallback);
    EXPECT_TRUE(nvme->kovaldPorts.empty());
}

}  // namespace nvme_finder_scan_test_file
