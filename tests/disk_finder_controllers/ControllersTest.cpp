// The controller step of the disk-drive finder: which controller record and installed driver each
// disk ends up with, how a port without a PCI class code borrows its parent's key, what a broken
// node or key costs, and the chipset RAID driver's port number from LocationInformation.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "tests/disk_finder/FinderMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace controllers_test_file {

using namespace findertest;
namespace attributes = dravo::core::attributes;
using dravo::core::Device;
using dravo::core::DeviceList;
using dravo::device_finders::disk_drives::DeviceFinder;
using dravo::testsupport::LogCapture;
using Json = nlohmann::json;

// Root of the per-device registry keys. An instance id is appended to name a key, both in registry
// overrides and as the path of RegOpenKey faults.
const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum\\";
const std::string kNoRecord = "No driver information was successfully read";

// CONFIGRET values the configuration manager gives.
constexpr unsigned kCrFailure = 0x13;
// The log prints these codes in decimal, so 0x0D appears as "failed: 13" and kCrFailure, 0x13, as
// "failed: 19" in the expected texts below.
constexpr unsigned kCrNoSuchDevnode = 0x0D;

std::string physicalDrive(size_t n) { return "\\\\.\\PHYSICALDRIVE" + std::to_string(n); }

// Finds a device by drive number, so a test need not rely on the order of the scan. The pointer
// belongs to the list and is valid only while the list holds the device; nullptr means no such
// drive.
const Device* byDisk(const DeviceList& devices, size_t n)
{
    for (const auto& d : devices)
        if (d->getAttributeString(attributes::DevicePath()) == physicalDrive(n)) return d.get();
    return nullptr;
}

// A storahci port with the inbox personality. Entries of extra replace whole top-level keys, so an
// override of "pci" has to give both vendor and device.
Json port(const std::string& name, int number, const Json& extra = Json::object())
{
    Json c = {{"name", name}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}}, {"service", "storahci"},
              {"personality", "inbox"}, {"port", number}};
    c.update(extra);
    return c;
}

// The provider is fixed; the tests tell drivers apart by version, manufacturer and description.
Json driver(const std::string& version, const std::string& manufacturer = "Standard SATA AHCI Controller",
            const std::string& description = "Standard SATA AHCI Controller")
{
    return {{"version", version}, {"provider", "Microsoft"}, {"manufacturer", manufacturer}, {"description", description}};
}

Json diskOn(const std::string& controller, const std::string& serial, const Json& extra = Json::object())
{
    Json d = ahciDisk(serial, extra);
    // Set after extra has been merged, so the controller argument wins over both ahciDisk's
    // "sata0" and anything in extra.
    d["controller"] = controller;
    return d;
}

// Unlike machineWith, this takes the controllers and registry overrides from the caller, which the
// controller tests need to vary.
Json machine(const Json& controllers, const Json& disks, const Json& registry = Json::object(),
             const Json& faults = Json::array())
{
    return {{"controllers", controllers}, {"disks", disks}, {"registry", registry}, {"faults", faults}};
}

// What path must hold depends on the operation: an instance id for the configuration manager and
// SetupDi calls used here, a full key path for RegOpenKey.
Json fault(const std::string& operation, const std::string& path, unsigned error)
{
    return {{"operation", operation}, {"path", path}, {"error", error}};
}

// ---- Where each port's record comes from --------------------------------------------------------

// pci0 is a PCI function with a class code; vport is a port its driver creates below it, whose
// own key names none; orphan hangs below vport, so neither its key nor its parent's is valid.
Json portTree()
{
    // A parent has to be listed before its child, so the order of these three entries matters. The
    // three driver versions differ so that a result shows whose driver was read.
    return Json::array({port("pci0", 0, {{"driver", driver("10.0.22000.1")}, {"description", "SATA AHCI"}}),
                        port("vport", 1, {{"parent", "pci0"}, {"service", "vraid"},
                                          {"driver", driver("2.5.0.7", "Orvik Corporation", "Orvik virtual port")}}),
                        port("orphan", 2, {{"parent", "vport"}, {"service", "vraid"}, {"driver", driver("1.0.0.0")}})});
}

// One disk hangs on each of the three ports. Each row breaks one call and states, per disk, where
// the controller record came from and which driver version was read, since the two come from
// separate lookups and can fail separately.
TEST(ControllerRecords, PortWithoutClassCodeFallsBackToItsParentOrGetsNoRecord)
{
    // Instance ids the machine generates, to name fault targets and expected ControllerID.
    const testsupport::InstalledMachine probe(machine(portTree(), Json::array()));
    const std::string pci0 = probe->controller("pci0")->instanceId;
    const std::string vport = probe->controller("vport")->instanceId;
    // Guards the premise of the table: pci0 must be a PCI device and vport must not, or the
    // fallback to the parent would not be exercised.
    ASSERT_NE(pci0.rfind("PCI\\", 0), std::string::npos);
    ASSERT_EQ(vport.rfind("PCI\\", 0), std::string::npos);

    // What one disk carries: the controller whose key gave the record ("" for none) and the
    // installed driver's version ("" for none).
    struct Expect {
        // Holds a controller's name in the machine, not its instance id; the loop below translates
        // it.
        const char* controllerId;
        const char* driverVersion;
    };
    struct Case {
        const char* what;
        Json faults;
        Expect disks[3];
        const char* logged;
        // Warnings expected for the whole scan: one per port that ended without a record, so it
        // equals the number of empty controllerId entries in the row, except where a port's step
        // stopped before a key was tried.
        size_t noRecordWarnings;
    };
    // The fallback looks at the parent and no further, so orphan gets nothing even when the tree
    // is healthy. An unreadable key of pci0 costs all three disks, because vport needs that same
    // key. An unreadable instance id in the SetupDi call costs pci0 alone: vport reaches its
    // parent's id through the configuration manager. In the last two rows the controller record
    // survives and just the driver version is lost, on the port that was hit.
    const Case cases[] = {
        {"own key, parent's key, neither", Json::array(),
         {{"pci0", "10.0.22000.1"}, {"pci0", "2.5.0.7"}, {"", ""}}, "Checking for parent's controller info: ", 1},
        {"parent not reachable", Json::array({fault("CM_Get_Parent", vport, kCrNoSuchDevnode)}),
         {{"pci0", "10.0.22000.1"}, {"", ""}, {"", ""}}, "CM_Get_Parent failed: 13", 2},
        {"parent's id unreadable", Json::array({fault("CM_Get_Device_ID_ExA", pci0, kCrFailure)}),
         {{"pci0", "10.0.22000.1"}, {"", ""}, {"", ""}}, "CM_Get_Device_ID_Ex failed: 19", 2},
        {"port's own instance id unreadable", Json::array({fault("SetupDiGetDeviceInstanceIdA", pci0, 13)}),
         {{"", ""}, {"pci0", "2.5.0.7"}, {"", ""}}, "SetupDiGetDeviceInstanceId failed: 13", 1},
        {"port's key unreadable", Json::array({fault("RegOpenKey", kEnum + pci0, 5)}),
         {{"", ""}, {"", ""}, {"", ""}}, "RegOpenKey failed: 5", 3},
        {"install parameters refused", Json::array({fault("SetupDiSetDeviceInstallParamsA", pci0, 5)}),
         {{"pci0", ""}, {"pci0", "2.5.0.7"}, {"", ""}}, "SetupDiSetDeviceInstallParams failed: 5", 1},
        {"driver list not built", Json::array({fault("SetupDiBuildDriverInfoList", vport, 2)}),
         {{"pci0", "10.0.22000.1"}, {"pci0", ""}, {"", ""}}, "Done enumerating the list", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The ids taken from the probe serve as fault paths here, so the table relies on the same
        // port tree giving the same instance ids in both machines.
        testsupport::InstalledMachine m(machine(
            portTree(), Json::array({diskOn("pci0", "S0"), diskOn("vport", "S1"), diskOn("orphan", "S2")}), Json::object(),
            c.faults));
        LogCapture log;
        DeviceFinder finder;
        DeviceList devices = scan(finder);
        // Checked first because the controller step must not drop a disk, whatever it fails to
        // read.
        ASSERT_EQ(devices.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE("disk " + std::to_string(i));
            const Device& d = *byDisk(devices, i);
            const std::string want = c.disks[i].controllerId;
            EXPECT_EQ(d.getAttributeString(attributes::ControllerID()), want.empty() ? "" : m->controller(want)->instanceId);
            // Tests presence, not text: a disk without a record must lack the attribute altogether
            // rather than carry an empty one.
            EXPECT_EQ(d.hasAttribute(attributes::ControllerService()), !want.empty());
            EXPECT_EQ(d.getAttributeString(attributes::DriverVersion()), c.disks[i].driverVersion);
            // The first character of the version is the terminator when no driver is expected;
            // manufacturer and version must come or be missing together.
            EXPECT_EQ(d.hasAttribute(attributes::DriverManufacturer()), *c.disks[i].driverVersion != 0);
            EXPECT_FALSE(d.hasAttribute(attributes::PortNumber()));
        }
        EXPECT_TRUE(log.hasMessageContaining(c.logged));
        // Counted over the messages by adding the bool of each comparison, because the number of
        // warnings matters and not just their presence.
        size_t warnings = 0;
        for (const auto& message : log.messages()) warnings += message.find(kNoRecord) != std::string::npos;
        EXPECT_EQ(warnings, c.noRecordWarnings);
    }
}

TEST(ControllerRecords, FallbackRecordIsTheParentsKeyWithThePortsOwnDriver)
{
    // Only vport has a disk, so whatever the single device carries came through the fallback.
    testsupport::InstalledMachine m(machine(portTree(), Json::array({diskOn("vport", "S1")})));
    DeviceFinder finder;
    DeviceList devices = scan(finder);
    ASSERT_EQ(devices.size(), 1u);
    const Device& d = *devices[0];
    // The controller attributes come from pci0's key, including its service, even though vport
    // names vraid. The driver texts further down come from vport's own installed driver, so one
    // record mixes two devices on purpose.
    EXPECT_EQ(d.getAttributeString(attributes::ControllerID()), m->controller("pci0")->instanceId);
    EXPECT_EQ(d.getAttributeString(attributes::ControllerService()), "storahci");
    EXPECT_EQ(d.getAttributeString(attributes::ControllerDescription()), "SATA AHCI");
    EXPECT_EQ(d.getAttributeString(attributes::DriverDescription()), "Orvik virtual port");
    EXPECT_EQ(d.getAttributeString(attributes::DriverManufacturer()), "Orvik Corporation");
    // The port's own service is vraid, so the chipset RAID port number is not looked for.
    EXPECT_FALSE(d.hasAttribute(attributes::PortNumber()));
}

// ---- Every attribute of a record ------------------------------------------------------------

TEST(ControllerRecords, DriverTextsAndVersionFields)
{
    struct Case {
        const char* version;
        int major;
        int minor;
    };
    const Case cases[] = {{"10.0.22000.1", 10, 0}, {"65535.65534.3.4", 65535, 65534}, {"1.2.0.0", 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Texts with control characters and blanks at both ends, as INF strings come.
        Json drv = {{"version", c.version}, {"provider", "  Microsoft\t"}, {"manufacturer", "\tStandard SATA AHCI "},
                    {"description", " Standard SATA AHCI Controller"}};
        testsupport::InstalledMachine m(machine(
            Json::array({port("sata0", 0, {{"driver", drv}, {"manufacturer", "Standard controllers"},
                                           {"description", "SATA AHCI Controller"}, {"classCode", "010601"}})}),
            Json::array({diskOn("sata0", "S0")})));
        DeviceFinder finder;
        DeviceList devices = scan(finder);
        ASSERT_EQ(devices.size(), 1u);
        const auto& a = devices[0]->getAttributes();
        // The version is compared as text and as numbers, since the record holds both forms.
        EXPECT_EQ(a.getString(attributes::DriverVersion()), c.version);
        EXPECT_EQ(a.getInt32(attributes::DriverMajorVersion()), c.major);
        EXPECT_EQ(a.getInt32(attributes::DriverMinorVersion()), c.minor);
        // Blanks and tabs are removed from the ends, while those between words stay: "\tStandard
        // SATA AHCI " becomes "Standard SATA AHCI".
        EXPECT_EQ(a.getString(attributes::DriverProvider()), "Microsoft");
        EXPECT_EQ(a.getString(attributes::DriverManufacturer()), "Standard SATA AHCI");
        EXPECT_EQ(a.getString(attributes::DriverDescription()), "Standard SATA AHCI Controller");
        EXPECT_EQ(a.getString(attributes::ControllerID()), m->controller("sata0")->instanceId);
        EXPECT_EQ(a.getString(attributes::ControllerService()), "storahci");
        EXPECT_EQ(a.getString(attributes::ControllerManufacturer()), "Standard controllers");
        EXPECT_EQ(a.getString(attributes::ControllerDescription()), "SATA AHCI Controller");
        EXPECT_FALSE(a.getBoolean(attributes::ControllerIDEMode()));
        // Tells a stored false from an attribute that is not there, which the value alone might
        // not show.
        EXPECT_TRUE(a.contains(attributes::ControllerIDEMode()));
        // The compatible ids run together, the last two being the class code and its first 4 digits.
        const std::string ids = a.getString(attributes::ControllerCompatibleIDs());
        // No separator stands between the ids, so the search text spans three of them and also
        // fixes their order.
        EXPECT_NE(ids.find("PCI\\VEN_F1A0PCI\\CC_010601PCI\\CC_0106"), std::string::npos) << ids;
        // The registry holds the ids as a list of terminated strings; none of the terminators may
        // remain in the attribute.
        EXPECT_EQ(ids.find('\0'), std::string::npos);
    }
}

// The mode is decided by a text search in the joined compatible ids. The rows cover what counts as
// an IDE id, what merely counts as a class code, and what leaves the port without a record.
TEST(ControllerRecords, IdeModeFromTheCompatibleIdText)
{
    struct Case {
        const char* what;
        Json controller;                // overrides of the port
        std::optional<Json> compatible;  // the Enum key's CompatibleIDs, when overridden
        std::optional<bool> ideMode;     // nullopt: no record at all
    };
    // "PCI\CC_0101" marks IDE, and a longer id that starts with it, such as PCI\CC_010185, is
    // enough. "PCI\VEN_F1A0&CC_010185" does not contain the text "PCI\CC_", so it yields no record
    // at all instead of IDE mode. The AHCI row has both forms; its second id makes the record
    // valid, and 0106 is not IDE. The row without an override relies on the ids that the machine
    // itself writes for an IDE controller.
    const Case cases[] = {
        {"RAID class code", Json::object(), Json::array({"PCI\\CC_010400", "PCI\\CC_0104"}), false},
        {"IDE programming interface 8A", Json::object(), Json::array({"PCI\\CC_01018A", "PCI\\CC_0101"}), true},
        {"lower case", Json::object(), Json::array({"pci\\cc_01018a", "pci\\cc_0101"}), true},
        {"IDE id inside a longer one", Json::object(), Json::array({"PCI\\CC_010185"}), true},
        {"class code only after a vendor", Json::object(), Json::array({"PCI\\VEN_F1A0&CC_010185"}), std::nullopt},
        {"AHCI", Json::object(), Json::array({"PCI\\VEN_F1A0&CC_010601", "PCI\\CC_010601"}), false},
        {"generated for an IDE controller", {{"mode", "ide"}}, std::nullopt, true},
        {"no class code anywhere", Json::object(), Json::array({"PCI\\VEN_F1A0", "SCSIAdapter"}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json controller = port("c0", 0, c.controller);
        Json registry = Json::object();
        // The registry key contains the generated instance id, so a first machine without disks is
        // built to learn it. Both machines use the same controller description and must give the
        // same id.
        if (c.compatible) {
            const testsupport::InstalledMachine probe(machine(Json::array({controller}), Json::array()));
            registry[kEnum + probe->controller("c0")->instanceId] = {{"CompatibleIDs", *c.compatible}};
        }
        testsupport::InstalledMachine m(machine(Json::array({controller}), Json::array({diskOn("c0", "S0")}), registry));
        LogCapture log;
        DeviceFinder finder;
        DeviceList devices = scan(finder);
        ASSERT_EQ(devices.size(), 1u);
        const auto& a = devices[0]->getAttributes();
        // A port without a class code leaves no controller attributes, so mode and id must be
        // present or missing together.
        EXPECT_EQ(a.contains(attributes::ControllerIDEMode()), c.ideMode.has_value());
        EXPECT_EQ(a.contains(attributes::ControllerID()), c.ideMode.has_value());
        if (c.ideMode) {
            EXPECT_EQ(a.getBoolean(attributes::ControllerIDEMode()), *c.ideMode);
            EXPECT_TRUE(log.hasMessageContaining(*c.ideMode ? "Controller is in IDE mode"
                                                            : "Controller is not in IDE mode"));
        }
        // Rows with two ids show the joining: PCI\CC_010400 and PCI\CC_0104 become
        // "PCI\CC_010400PCI\CC_0104". Where no record is expected the attribute must read as
        // empty, even though the key does hold ids.
        if (c.compatible && c.compatible->size() == 2) {
            std::string joined = (*c.compatible)[0].get<std::string>() + (*c.compatible)[1].get<std::string>();
            EXPECT_EQ(a.getString(attributes::ControllerCompatibleIDs()), c.ideMode ? joined : "");
        }
    }
}

// ---- Children and siblings ----------------------------------------------------------------------

TEST(ControllerChildren, EveryChildOfThePortSharesItsRecordUnlessTheWalkBreaks)
{
    // Four disks on one port form a chain: the port's first child is disk 0, and each further one
    // is reached through the sibling link of the disk before it.
    std::vector<Json> disks;
    for (int i = 0; i < 4; ++i) disks.push_back(diskOn("sata0", "S" + std::to_string(i)));
    const Json controllers = Json::array({port("sata0", 0, {{"driver", driver("10.0.22000.1")}})});
    // Built without faults, to learn the instance ids that the faults below must name.
    const testsupport::InstalledMachine probe(machine(controllers, Json(disks)));
    auto disk = [&](size_t n) { return probe->disks()[n].instanceId; };
    const std::string portId = probe->controller("sata0")->instanceId;

    struct Case {
        const char* what;
        Json faults;
        std::vector<bool> recorded;  // per disk
        const char* logged;
        std::size_t unread;  // the port said as not read: once, whichever of its children failed
    };
    // A bad id and a bad link cost different things. If the id of disk 1 cannot be read, the walk
    // steps over it and disks 2 and 3 keep their records. If the sibling link of disk 1 is broken,
    // disk 1 keeps its record but 2 and 3 are not reached. An unreadable first child ends the
    // walk, so its siblings go without too. Two bad ids in a row still give one unread entry,
    // because it is the port that is reported. A missing child or a broken link counts as an end
    // and reports none.
    const Case cases[] = {
        {"whole walk", Json::array(), {true, true, true, true}, "Done finding siblings", 0},
        {"unreadable sibling skipped",
         Json::array({fault("CM_Get_Device_ID_ExA", disk(1), kCrFailure)}), {true, false, true, true},
         "CM_Get_Device_ID_Ex failed: 19", 1},
        {"two unreadable siblings in a row",
         Json::array({fault("CM_Get_Device_ID_ExA", disk(1), kCrFailure),
                      fault("CM_Get_Device_ID_ExA", disk(2), kCrFailure)}),
         {true, false, false, true}, "CM_Get_Device_ID_Ex failed: 19", 1},
        {"unreadable first child ends the port",
         Json::array({fault("CM_Get_Device_ID_ExA", disk(0), kCrFailure)}), {false, false, false, false},
         "CM_Get_Device_ID_Ex failed: 19", 1},
        {"no child", Json::array({fault("CM_Get_Child", portId, kCrNoSuchDevnode)}), {false, false, false, false},
         "CM_Get_Child failed: 13", 0},
        {"sibling link broken after the second",
         Json::array({fault("CM_Get_Sibling", disk(1), kCrNoSuchDevnode)}), {true, true, false, false},
         "Done finding siblings", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InstalledMachine m(machine(controllers, Json(disks), Json::object(), c.faults));
        LogCapture log;
        DeviceFinder finder;
        DeviceList devices = scan(finder);
        // The disks themselves were found by the disk scan, so all four are listed even when the
        // walk reached none of them.
        ASSERT_EQ(devices.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE("disk " + std::to_string(i));
            const Device& d = *byDisk(devices, i);
            EXPECT_EQ(d.getAttributeString(attributes::ControllerID()), c.recorded[i] ? portId : "");
            EXPECT_EQ(d.getAttributeString(attributes::DriverVersion()), c.recorded[i] ? "10.0.22000.1" : "");
        }
        EXPECT_TRUE(log.hasMessageContaining(c.logged));
        ASSERT_EQ(finder.unreadDevices.size(), c.unread);
        // The entry names the port and not the child whose id failed. Rows that expect none skip
        // this, as front() needs a non-empty list.
        if (c.unread != 0) {
            EXPECT_EQ(finder.unreadDevices.front().path, portId);
        }
    }
}

TEST(ControllerChildren, MapHoldsThePortAndItsChildrenOnly)
{
    // "lone" has no valid record, so neither it nor its disk is a key. The virtual port is reached
    // twice: as a child of sata0, then as a port of its own, whose record is merged over sata0's.
    const Json controllers =
        Json::array({port("sata0", 0, {{"driver", driver("10.0.22000.1")}}),
                     port("vport", 1, {{"parent", "sata0"}, {"instanceId", "ROOT\\VPORT\\0000"},
                                       {"driver", driver("2.5.0.7", "Orvik Corporation", "Orvik virtual port")}}),
                     port("lone", 2, {{"instanceId", "ROOT\\LONE\\0000"}})});
    // The third disk hangs on "lone" to show that a port without a record keeps its children out
    // of the map as well.
    const Json disks = Json::array({diskOn("sata0", "S0"), diskOn("sata0", "S1"), diskOn("lone", "S2")});
    // Replaces the compatible ids of "lone" with one that has no class code, so its own key cannot
    // give a record.
    const Json registry = {{kEnum + "ROOT\\LONE\\0000", {{"CompatibleIDs", Json::array({"ROOT\\LONE"})}}}};

    struct Case {
        const char* what;
        Json faults;
        const char* vportDriver;  // DriverVersion of the virtual port's entry
    };
    // sata0 is handled first and enters 10.0.22000.1 for vport as one of its children. vport's own
    // turn then merges its record over that entry, giving 2.5.0.7. In the second row vport's
    // driver cannot be read, its record has no driver version, and the merge leaves 10.0.22000.1
    // standing.
    const Case cases[] = {
        {"later port's driver replaces", Json::array(), "2.5.0.7"},
        // A merge adds, so what the later record lacks stays as the earlier port left it.
        {"later port without driver keeps the earlier one's",
         Json::array({fault("SetupDiSetDeviceInstallParamsA", "ROOT\\VPORT\\0000", 5)}), "10.0.22000.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InstalledMachine m(machine(controllers, disks, registry, c.faults));
        DeviceFinder finder;
        // Called directly, without a scan, so the map is seen before it is matched against disks.
        // Its keys are instance ids of ports and of children alike.
        const auto map = finder.findControllers();
        std::vector<std::string> keys;
        for (const auto& [id, record] : map) keys.push_back(id);
        std::vector<std::string> expected = {m->controller("sata0")->instanceId, m->disks()[0].instanceId,
                                             m->disks()[1].instanceId, "ROOT\\VPORT\\0000"};
        // The keys are compared in order, so the generated ids have to be sorted first;
        // "ROOT\LONE\0000" and its disk must not be among them.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected);
        const auto& vport = map.at("ROOT\\VPORT\\0000");
        // vport has no class code of its own, so the controller part is sata0's whichever port
        // wrote the entry last.
        EXPECT_EQ(vport.getString(attributes::ControllerID()), m->controller("sata0")->instanceId);
        EXPECT_EQ(vport.getString(attributes::DriverVersion()), c.vportDriver);
        // The merge for vport touches its own entry alone; a disk of sata0 keeps the driver of
        // sata0.
        EXPECT_EQ(map.at(m->disks()[0].instanceId).getString(attributes::DriverVersion()), "10.0.22000.1");
    }
}

// ---- Matching -----------------------------------------------------------------------------------

TEST(ControllerMatching, OnlyAnExactInstanceIdMatches)
{
    DeviceFinder::ControllerMap map;
    // An entry under the empty key is a trap: a device with a missing or empty instance id would
    // pick up "EMPTY" if the lookup did not rule that case out.
    map[""].setString(attributes::ControllerID(), "EMPTY");
    map["SCSI\\DISK&VEN_A\\1"].setString(attributes::ControllerID(), "PORT");
    DeviceList devices;
    // nullopt leaves PNPString unset, which is a different case from setting it to an empty text.
    auto add = [&devices](std::optional<std::string> pnp) {
        devices.push_back(std::make_unique<Device>());
        if (pnp) devices.back()->setAttributeString(attributes::PNPString(), *pnp);
    };
    add(std::nullopt);
    add(std::string());
    // Differs from the map key in case only. Unlike the enumerator prefixes of the scan, the
    // whole-id match is case-sensitive.
    add(std::string("scsi\\disk&ven_a\\1"));
    add(std::string("SCSI\\DISK&VEN_A\\1"));
    // The map and the list are passed in, so a default finder that has not scanned is enough.
    DeviceFinder().matchControllers(map, devices);
    EXPECT_FALSE(devices[0]->hasAttribute(attributes::ControllerID()));
    EXPECT_FALSE(devices[1]->hasAttribute(attributes::ControllerID()));
    EXPECT_FALSE(devices[2]->hasAttribute(attributes::ControllerID()));
    EXPECT_EQ(devices[3]->getAttributeString(attributes::ControllerID()), "PORT");
}

// ---- The chipset RAID driver's port number ------------------------------------------------------

const char* const kScsiDiskId = "SCSI\\DISK&VEN_ORVIK&PROD_RAID_VOLUME\\4&1A2B3C4D&0&000000";
// The second id form goes with the rows whose location is a bare number or a channel text; the
// SCSI form goes with the "Bus Number" rows.
const char* const kIdeDiskId = "IDE\\DISKORVIK_RAID_VOLUME\\5&1A2B3C4D&0&0.0.0";

// The chipset RAID driver's port: its service and installed driver are what qualify its disks.
Json raidPort(const Json& extra = Json::object())
{
    // The defaults satisfy both conditions for the port number lookup, so a test can spoil one of
    // them through extra and leave the other intact.
    Json overrides = {{"service", "qurxsvcA"}, {"mode", "raid"},
                      {"driver", driver("17.11.0.1000", "Orvik Corporation", "Orvik RST")}};
    overrides.update(extra);
    return port("rst", 0, overrides);
}

// LocationInformation of the disk's key comes in two forms: an address text whose first part names
// the bus, and a bare number. The rows test both and the limits at which no port number is set.
TEST(RaidPortNumber, BothLocationInformationForms)
{
    struct Case {
        const char* what;
        const char* instanceId;
        std::optional<std::string> location;  // nullopt: what the port driver wrote
        std::optional<int> portNumber;
        const char* logged;  // "" for nothing in particular
    };
    // In the address text the number is one hexadecimal digit in the first comma-separated part:
    // "B" gives 11, "12" has two digits and gives nothing, and a bus number in the second part is
    // not looked at. The bare number is read into 8 bytes including the terminator: "1234567"
    // needs exactly 8 and fits, while "12345678" needs 9 and makes the query fail.
    const Case cases[] = {
        {"address text", kScsiDiskId, "Bus Number 3, Target Id 0, LUN 0", 3,
         "Setting DevicePath=\\\\.\\PHYSICALDRIVE0 to port number 3"},
        {"address text as the port driver writes it", kScsiDiskId, std::nullopt, 0, "to port number 0"},
        {"words in another case, one part", kScsiDiskId, "bus number 7", 7, ""},
        {"hexadecimal digit", kScsiDiskId, "Bus Number B, Target Id 0", 11, ""},
        {"two-digit port", kScsiDiskId, "Bus Number 12, Target Id 0, LUN 0", std::nullopt, ""},
        {"words not in the first part", kScsiDiskId, "Target Id 0, Bus Number 3", std::nullopt, ""},
        {"bare number", kIdeDiskId, "2", 2, "Assuming it is an older Qurx driver (pre-11.5)"},
        {"seven characters fit with the terminator", kIdeDiskId, "1234567", 1234567, ""},
        {"channel text", kIdeDiskId, "Channel 0", std::nullopt, ""},
        {"eight characters overflow the buffer", kIdeDiskId, "12345678", std::nullopt, "RegQueryValueEx failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json registry = Json::object();
        // Without an override the key keeps the text that the simulated port driver wrote, which
        // for port 0 must give 0. This checks the parser against the simulator's own format.
        if (c.location) registry[kEnum + c.instanceId] = {{"LocationInformation", *c.location}};
        testsupport::InstalledMachine m(
            machine(Json::array({raidPort()}), Json::array({diskOn("rst", "S0", {{"instanceId", c.instanceId}})}), registry));
        LogCapture log;
        DeviceFinder finder;
        DeviceList devices = scan(finder);
        ASSERT_EQ(devices.size(), 1u);
        const Device& d = *devices[0];
        // Confirms that the driver was read, since without it the port would not qualify and the
        // rows expecting no number would pass for the wrong reason.
        ASSERT_EQ(d.getAttributeString(attributes::DriverManufacturer()), "Orvik Corporation");
        EXPECT_EQ(d.hasAttribute(attributes::PortNumber()), c.portNumber.has_value());
        if (c.portNumber) {
            EXPECT_EQ(d.getAttributeInt32(attributes::PortNumber()), *c.portNumber);
            // The attribute must be stored as a 32-bit integer, four bytes, whatever the number of
            // digits in the text.
            EXPECT_EQ(d.getAttribute(attributes::PortNumber()).getValue().size(), 4u);
        }
        // The log line speaks of setting DevicePath, yet the path itself must stay as the scan
        // found it; the number goes into its own attribute.
        EXPECT_EQ(d.getAttributeString(attributes::DevicePath()), physicalDrive(0));
        if (*c.logged) {
            EXPECT_TRUE(log.hasMessageContaining(c.logged));
        }
        // A number that was refused must not be announced in the log either.
        if (!c.portNumber) {
            EXPECT_FALSE(log.hasMessageContaining("Setting DevicePath="));
        }
    }
}

// Two things must hold together: the installed driver's manufacturer is Orvik and the port's
// service is qurxsvc. The location text is valid in every row, so a missing port number can only
// come from the port not qualifying.
TEST(RaidPortNumber, OnlyTheChipsetRaidDriverQualifies)
{
    struct Case {
        const char* what;
        Json controller;
        bool qualifies;
    };
    // Both texts are matched loosely. "qurxsvcA" and "QURXSVC" both pass, as do "Orvik
    // Corporation" and "ORVIK CORP.", so case is ignored and the rest of the text may differ. The
    // next two rows break one condition each. In the last row an empty driver object replaces the
    // default one, so there is no manufacturer to compare.
    const Case cases[] = {
        {"Orvik driver, qurxsvc service", Json::object(), true},
        {"either text in another case",
         {{"service", "QURXSVC"}, {"driver", driver("17.11.0.1000", "ORVIK CORP.", "RST")}}, true},
        {"Orvik driver, other service", {{"service", "storahci"}}, false},
        {"other driver, qurxsvc service", {{"driver", driver("17.11.0.1000", "Other Inc.", "RST")}}, false},
        {"no installed driver", {{"driver", Json::object()}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InstalledMachine m(
            machine(Json::array({raidPort(c.controller)}), Json::array({diskOn("rst", "S0", {{"instanceId", kScsiDiskId}})})));
        LogCapture log;
        DeviceFinder finder;
        DeviceList devices = scan(finder);
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0]->hasAttribute(attributes::PortNumber()), c.qualifies);
        // A port that does not qualify is turned away before the registry is touched, so its
        // disk's key is not even opened.
        EXPECT_EQ(log.hasMessageContaining("Opening key: "), c.qualifies);
    }
}

TEST(RaidPortNumber, UnopenableDiskKeyLeavesNoPortNumber)
{
    // The fault is on the disk's key, not the controller's, so the record is read as usual and the
    // failure comes in the later port number step.
    testsupport::InstalledMachine m(machine(Json::array({raidPort()}),
                                            Json::array({diskOn("rst", "S0", {{"instanceId", kScsiDiskId}})}),
                                            Json::object(),
                                            Json::array({fault("RegOpenKey", kEnum + kScsiDiskId, 5)})));
    LogCapture log;
    DeviceFinder finder;
    DeviceList devices = scan(finder);
    ASSERT_EQ(devices.size(), 1u);
    // Shows that the loss is limited to the port number: what the controller step had already
    // stored stays on the device.
    EXPECT_EQ(devices[0]->getAttributeString(attributes::ControllerService()), "qurxsvcA");
    EXPECT_FALSE(devices[0]->hasAttribute(attributes::PortNumber()));
    EXPECT_TRUE(log.hasMessageContaining("RegOpenKey failed: "));
}

}  // namespace controllers_test_file

namespace controllers_test_file {

// ---- The machine file's child ports ------------------------------------------------------------

TEST(ChildPortMachine, ParentMustNameAnEarlierController)
{
    struct Case {
        const char* what;
        Json controllers;
    };
    // A parent is looked up among the controllers read so far. That rules out a name listed later
    // and also a controller naming itself, since it is not yet in the list when its own parent is
    // resolved.
    const Case cases[] = {
        {"unknown name", Json::array({port("a", 0), port("b", 1, {{"parent", "nope"}})})},
        {"listed later", Json::array({port("b", 1, {{"parent", "a"}}), port("a", 0)})},
        {"itself", Json::array({port("a", 0, {{"parent", "a"}})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The result is dropped because the error is thrown while the document is read;
            // nothing has to be installed or scanned.
            sim::Machine::fromJson(machine(c.controllers, Json::array()), "test");
            ADD_FAILURE() << "accepted";
        } catch (const sim::MachineError& e) {
            // MachineError could stem from another field, so the message must name ".parent" to
            // show that this rule refused the document.
            EXPECT_NE(std::string(e.what()).find(".parent"), std::string::npos) << e.what();
        }
    }
}

}  // namespace controllers_test_file
