// Storage Spaces pool members found through the storage management client of the system
// directory, on a machine of one visible disk, the pool's virtual disk and a member that the
// pool hides from the disk class.
#include <gtest/gtest.h>

#include <algorithm>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "tests/disk_finder/FinderMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace storage_spaces_test_file {

using namespace findertest;
namespace attributes = dravo::core::attributes;
using dravo::device_finders::disk_drives::DeviceFinder;
using nlohmann::json;
using Strings = std::vector<std::string>;

const std::string kDrive0 = "\\\\.\\PHYSICALDRIVE0";
const std::string kDrive1 = "\\\\.\\PHYSICALDRIVE1";
const std::string kDrive2 = "\\\\.\\PHYSICALDRIVE2";
const std::string kNoInstance = "MI_Operation_GetInstance failed or no instance was returned. MI_Result = ";

const dravo::core::Attribute& memberFlag()
{
    static const dravo::core::Attribute flag("StorageSpaceMember", "Storage Space Member", "boolean");
    return flag;
}

// PHYSICALDRIVE0: a SATA disk of the disk class; 1: the pool's virtual disk, whose id starts the
// pool pass; 2: a SATA pool member, hidden from both classes. The member's storage descriptor
// reports 4 of the 8 revision characters.
json poolMachine(const json& storageSpaces = nullptr, const std::string& visibleSerial = "QSATA0001",
                 const std::string& memberSerial = "QSATA0002")
{
    json virtualDisk = {{"controller", "sata0"}, {"stack", "block"}, {"idForm", "storage"}, {"address", {{"target", 5}}},
                        {"drive", {{"model", "Storage Space"}, {"serial", ""},
                                   {"storage", {{"busType", 16}, {"vendor", nullptr}, {"product", "Storage Space"},
                                                {"revision", "0001"}, {"serial", nullptr}}}}}};
    json member = ahciDisk(memberSerial, {{"storageSpaces", true}, {"interfaces", json::array()},
                                          {"address", {{"path", 1}}}});
    member["drive"]["storage"] = {{"revision", "QV01"}};
    json doc = machineWith({ahciDisk(visibleSerial), virtualDisk, member});
    if (!storageSpaces.is_null()) doc["storageSpaces"] = storageSpaces;
    return doc;
}

// The provider's view of the hidden member, changed by `overrides`.
json memberEntry(const json& overrides = json::object())
{
    json disk = {{"disk", 2}, {"cannotPoolReason", {2}}};
    disk.update(overrides);
    return disk;
}

json oneSubsystem(const std::vector<json>& disks)
{
    return {{"subsystems", {{{"disks", disks}}}}};
}

// A record's text without the "file(line) function: " that the toolkit puts before it.
std::string withoutSource(const std::string& message)
{
    size_t open = message.find('('), close = message.find(") ");
    if (open == std::string::npos || close == std::string::npos || close < open) return message;
    size_t colon = message.find(": ", close);
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

// What the pool pass logged, without the entry and exit traces of the calls it made.
Strings passMessages(const dravo::testsupport::LogCapture& log)
{
    Strings out;
    bool inside = false;
    for (const auto& record : log.messages()) {
        const std::string m = withoutSource(record);
        auto endsWith = [&record](const std::string& tail) {
            return record.size() >= tail.size() &&
                   record.compare(record.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (endsWith("scanStorageSpaces: Entering")) {
            inside = true;
        } else if (endsWith("scanStorageSpaces: Exiting")) {
            inside = false;
        } else if (inside && !endsWith(": Entering") && !endsWith(": Exiting")) {
            out.push_back(m);
        }
    }
    return out;
}

// The pass's own lines about the client library: those that name an MI call or the library.
Strings clientLines(const dravo::testsupport::LogCapture& log)
{
    Strings out;
    for (const auto& m : passMessages(log))
        if (m.rfind("MI_", 0) == 0 || m.find("Mi.dll") != std::string::npos || m.find("DLL") != std::string::npos)
            out.push_back(m);
    return out;
}

size_t journalCount(const sim::Machine& machine, const std::string& action, const std::string& target = {})
{
    auto entries = machine.journal();
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const sim::JournalEntry& e) {
        return e.action == action && (target.empty() || e.target == target);
    }));
}

// Every library loaded is freed, and every operation that was handed out with a table closed.
void expectEverythingReleased(const sim::Machine& machine)
{
    // A load the loader refused holds no reference to free.
    auto entries = machine.journal();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const sim::JournalEntry& e) {
                                return e.action == "library.load" && e.detail.rfind("module=", 0) == 0;
                            }),
              static_cast<std::ptrdiff_t>(journalCount(machine, "library.free")));
    EXPECT_EQ(journalCount(machine, "mi.enumerate") + journalCount(machine, "mi.associators") -
                  journalCount(machine, "mi.operation.untabled"),
              journalCount(machine, "mi.operation.close"));
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                             [](const sim::JournalEntry& e) { return e.detail == "after the end"; }));
}

const dravo::core::Device* findByPath(const dravo::core::DeviceList& devices, const std::string& path)
{
    for (const auto& d : devices)
        if (d->getAttributeString(attributes::DevicePath()) == path) return d.get();
    return nullptr;
}

TEST(StorageSpaces, HiddenMemberIsListedWithItsTransportButNoInterfacePaths)
{
    // The library is looked for only under the system directory the machine reports.
    for (const std::string systemDirectory : {"C:\\Windows\\system32", "D:\\OS\\Sys"}) {
        SCOPED_TRACE(systemDirectory);
        json doc = poolMachine();
        doc["systemDirectory"] = systemDirectory;
        testsupport::InstalledMachine machine(doc);
        dravo::testsupport::LogCapture log;
        DeviceFinder finder;
        auto devices = scan(finder);

        EXPECT_EQ(devicePaths(devices), (Strings{kDrive0, kDrive1, kDrive2}));
        EXPECT_EQ(journalCount(*machine, "library.load"), 1u);
        EXPECT_EQ(journalCount(*machine, "library.load", systemDirectory + "\\mi.dll"), 1u);
        const auto* member = findByPath(devices, kDrive2);
        ASSERT_NE(member, nullptr);
        std::string upperId = machine->disks()[2].instanceId;
        std::transform(upperId.begin(), upperId.end(), upperId.begin(), [](unsigned char c) { return std::toupper(c); });
        EXPECT_EQ(member->getAttributeString(attributes::PNPString()), upperId);
        EXPECT_EQ(member->getAttributeString(attributes::SerialNumber()), "QSATA0002");
        EXPECT_TRUE(member->getAttributeBoolean(memberFlag()));
        EXPECT_EQ(member->getCommandPaths().count("block::msft"), 0u);
        EXPECT_EQ(member->getCommandPaths().count("ioctl::generic"), 0u);
        ASSERT_EQ(member->getCommandSets().count("ATA"), 1u);
        EXPECT_EQ(member->getCommandSets().at("ATA"), "ata::msft");
        EXPECT_EQ(member->getProtocolIdentifiers().size(), 2u);  // System, then ATA
        for (const auto* other : {findByPath(devices, kDrive0), findByPath(devices, kDrive1)}) {
            ASSERT_NE(other, nullptr);
            EXPECT_FALSE(other->getAttributeBoolean(memberFlag()));
            EXPECT_EQ(other->getCommandPaths().count("block::msft"), 1u);
        }

        // Both result sets end with a call that brings no instance: one line each, then the
        // loops stop; everything is closed in the end.
        Strings client = clientLines(log);
        EXPECT_EQ(client, (Strings{kNoInstance + "0", kNoInstance + "0"}));
        EXPECT_EQ(journalCount(*machine, "mi.session.close"), 1u);
        EXPECT_EQ(journalCount(*machine, "mi.application.close"), 1u);
        expectEverythingReleased(*machine);
    }
}

TEST(StorageSpaces, MemberAlsoInThePoolClassIsListedOnceAsMember)
{
    // The member presents the hidden-pool class, walked after the disk class whose virtual
    // disk started the pass: the physical scan meets it again there and skips it by its path.
    json doc = poolMachine();
    doc["disks"][2].erase("interfaces");
    testsupport::InstalledMachine machine(doc);
    dravo::testsupport::LogCapture log;
    DeviceFinder finder;
    auto devices = scan(finder);
    EXPECT_EQ(devicePaths(devices), (Strings{kDrive0, kDrive1, kDrive2}));
    const auto* member = findByPath(devices, kDrive2);
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->getAttributeBoolean(memberFlag()));
    EXPECT_EQ(member->getCommandPaths().count("block::msft"), 0u);
    EXPECT_TRUE(log.hasMessageContaining("Not adding another drive for " + kDrive2 + " we already seem to have added one."));
    auto messages = log.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("scanStorageSpaces: Entering") != std::string::npos; }),
              1);
}

TEST(StorageSpaces, DiskPropertiesDecideMembership)
{
    struct Case {
        const char* what;
        json disk;      // overrides of the member's provider entry
        bool listed;
        std::string line;  // the one line logged for the disk (a prefix), "" for none
    };
    const Case cases[] = {
        {"in a pool among other reasons", {{"cannotPoolReason", {1, 2}}}, true, ""},
        {"other reasons only", {{"cannotPoolReason", {1, 3}}}, false, ""},
        {"no reason", {{"cannotPoolReason", json::array()}}, false, ""},
        {"reasons NULL", {{"cannotPoolReason", nullptr}}, false, ""},
        {"reasons unreadable", {{"elementResults", {{"CannotPoolReason", 12}}}}, false,
         "MI_Instance_GetElement failed. MI_Result = 12"},
        {"UniqueId NULL", {{"uniqueId", nullptr}}, false, "Found a storage space device that doesn't exist. Ignoring."},
        {"UniqueId unreadable", {{"elementResults", {{"UniqueId", 2}}}}, false,
         "MI_Instance_GetElement failed. MI_Result = 2"},
        {"DeviceId NULL", {{"deviceId", nullptr}}, false, "MI_Instance_GetElement DeviceId returned NULL value."},
        {"DeviceId unreadable", {{"elementResults", {{"DeviceId", 13}}}}, false,
         "MI_Instance_GetElement failed. MI_Result = 13"},
        {"instance without a table", {{"instanceTable", false}}, false, "MI_Instance_GetElement failed. MI_Result = 4"},
        {"GetInstance fails", {{"result", 1}}, false, kNoInstance + "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InstalledMachine machine(poolMachine(oneSubsystem({memberEntry(c.disk)})));
        dravo::testsupport::LogCapture log;
        DeviceFinder finder;
        auto devices = scan(finder);
        EXPECT_EQ(devicePaths(devices), c.listed ? (Strings{kDrive0, kDrive1, kDrive2}) : (Strings{kDrive0, kDrive1}));
        if (c.listed) continue;
        // Nothing else is said about a disk that is passed over; a failed GetInstance ends its
        // set, so no end-of-set line follows it.
        Strings expected;
        if (!c.line.empty()) expected.push_back(c.line);
        if (c.disk.value("result", 0) == 0) expected.push_back(kNoInstance + "0");
        expected.push_back(kNoInstance + "0");
        Strings got = passMessages(log);
        ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]);
        expectEverythingReleased(*machine);
    }
}

TEST(StorageSpaces, DeviceIdThatIsNoDiskNumberSkipsTheDisk)
{
    // U+0132 narrows to "2" when its high byte is dropped: it must not pass as disk 2.
    const Strings ids = {"", "2a", "-2", " 2", "..\\C:", "2.0", std::string("\xC4\xB2")};
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        testsupport::InstalledMachine machine(poolMachine(oneSubsystem({memberEntry({{"deviceId", id}})})));
        dravo::testsupport::LogCapture log;
        DeviceFinder finder;
        auto devices = scan(finder);
        EXPECT_EQ(devicePaths(devices), (Strings{kDrive0, kDrive1}));
        Strings got = passMessages(log);
        ASSERT_EQ(got.size(), 3u) << ::testing::PrintToString(got);
        EXPECT_EQ(got[0].rfind("MI_Instance_GetElement DeviceId is not a disk number", 0), 0u) << got[0];
        auto records = log.records();
        EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const dravo::testsupport::LogRecord& r) {
            return r.severity == "error" && withoutSource(r.message).rfind("MI_Instance_GetElement DeviceId is not", 0) == 0;
        }));
    }
}

TEST(StorageSpaces, UniqueIdGivesThePnpStringAndDeviceIdThePath)
{
    struct Case {
        std::string uniqueId;
        std::string pnpString;
        std::string firmware;  // completed from the PNPString's revision field when it holds one
    };
    const Case cases[] = {
        {"scsi\\disk&ven_&prod_quarnell\\4&1&0&000100:SIMULATED-HOST", "SCSI\\DISK&VEN_&PROD_QUARNELL\\4&1&0&000100", "QV01"},
        {"ide\\diskquarnell_test_ssd_qv01abcd\\5&1&0&1.0.0:host", "IDE\\DISKQUARNELL_TEST_SSD_QV01ABCD\\5&1&0&1.0.0",
         "QV01ABCD"},
        {"storage\\disk\\{a0b1}", "STORAGE\\DISK\\{A0B1}", "QV01"},
        {"a:b:c", "A", "QV01"},
        {":host", "", "QV01"},
        {"  Mixed Case 7  :x", "MIXED CASE 7", "QV01"},
        // Upper-cased before narrowing: U+0161 becomes a lower-case "a"; U+00E9 is no
        // printable byte and goes.
        {"\xC5\xA1x\xC3\xA9y", "aXY", "QV01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uniqueId);
        testsupport::InstalledMachine machine(
            poolMachine(oneSubsystem({memberEntry({{"uniqueId", c.uniqueId}, {"deviceId", "2"}})})));
        DeviceFinder finder;
        auto devices = scan(finder);
        const auto* member = findByPath(devices, kDrive2);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->getAttributeString(attributes::PNPString()), c.pnpString);
        EXPECT_EQ(member->getAttributeString(attributes::Firmware()), c.firmware);
        EXPECT_TRUE(member->getAttributeBoolean(memberFlag()));
    }

    // A disk number the machine has no disk for is still a member: it stays without a transport.
    testsupport::InstalledMachine machine(poolMachine(oneSubsystem({memberEntry({{"deviceId", "17"}})})));
    DeviceFinder finder;
    auto devices = scan(finder);
    const auto* absent = findByPath(devices, "\\\\.\\PHYSICALDRIVE17");
    ASSERT_NE(absent, nullptr);
    EXPECT_TRUE(absent->getAttributeBoolean(memberFlag()));
    EXPECT_TRUE(absent->getCommandSets().empty());
}

TEST(StorageSpaces, MemberAlreadyListedIsRecognisedBySerialOrByPath)
{
    struct Case {
        const char* what;
        std::string visibleSerial, memberSerial;
        const char* deviceId;  // the disk the provider names
        bool added;
    };
    const Case cases[] = {
        {"same serial", "QSATA0001", "QSATA0001", "2", false},
        {"serial differing in case", "QSATA0001", "qsata0001", "2", false},
        {"serial differing in surrounding blanks", "QSATA0001", " QSATA0001  ", "2", false},
        {"serial contained in a listed one", "XQSATA0001", "QSATA0001", "2", true},
        {"listed serial contained in the member's", "QSATA000", "QSATA0001", "2", true},
        {"other serial", "QSATA0001", "QSATA0002", "2", true},
        // The virtual disk has no serial either; only the same path makes it the same drive.
        {"no serial, another path", "QSATA0001", "", "2", true},
        {"no serial, a listed path", "", "QSATA0002", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json doc = poolMachine(oneSubsystem({memberEntry({{"deviceId", c.deviceId}})}), c.visibleSerial, c.memberSerial);
        if (!c.memberSerial.empty()) doc["disks"][2]["drive"]["storage"]["serial"] = c.memberSerial;
        testsupport::InstalledMachine machine(doc);
        dravo::testsupport::LogCapture log;
        DeviceFinder finder;
        auto devices = scan(finder);
        const std::string memberPath = std::string("\\\\.\\PHYSICALDRIVE") + c.deviceId;
        EXPECT_EQ(devicePaths(devices).size(), c.added ? 3u : 2u);
        EXPECT_EQ(log.hasMessageContaining("Drive already exists. Not adding it."), !c.added);
        size_t members = 0;
        for (const auto& d : devices) members += d->getAttributeBoolean(memberFlag()) ? 1 : 0;
        EXPECT_EQ(members, c.added ? 1u : 0u);
        if (c.added) {
            ASSERT_EQ(devices.size(), 3u);
            EXPECT_EQ(devices[2]->getAttributeString(attributes::DevicePath()), memberPath);
        }
    }
}

TEST(StorageSpaces, ClientThatCannotStartLogsOneLineAndTheScanGoesOn)
{
    struct Case {
        const char* what;
        json spaces;             // the machine's storageSpaces section
        json faults;             // the machine's faults
        std::string line;        // "" for none
        bool applicationClosed;  // initialised with a table, so closed again
        // Said as unread: a provider that is there and cannot be asked hides the pool's members
        // (a system without the provider's library has no pool to hide).
        bool unread = false;
    };
    const Case cases[] = {
        {"no library", {{"library", false}}, json::array(), "Failed to load the Mi.dll: 126", false},
        {"no entry point", {{"entryPoint", false}}, json::array(), "failed loading DLL for Storage Space detection", false,
         true},
        {"initialisation fails", {{"initialize", 1}}, json::array(), "MI_Application_InitializeV1 failed. MI_Result = 1",
         false, true},
        {"no session", {{"newSession", 2}}, json::array(), "MI_Application_NewSession failed. MI_Result = 2", true, true},
        {"application without a table", {{"applicationTable", false}}, json::array(),
         "MI_Application_NewSession failed. MI_Result = 4", false, true},
        {"session without a table", {{"sessionTable", false}}, json::array(), kNoInstance + "4", true},
        {"enumeration without a table", {{"enumerationTable", false}}, json::array(), kNoInstance + "4", true},
        {"enumeration refused", {{"enumerate", 3}}, json::array(), kNoInstance + "3", true},
        {"no system directory", json::object(), {{{"operation", "GetSystemDirectory"}, {"error", 5}}},
         "GetSystemDirectory failed: 5", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json doc = poolMachine(c.spaces);
        doc["faults"] = c.faults;
        testsupport::InstalledMachine machine(doc);
        dravo::testsupport::LogCapture log;
        DeviceFinder finder;
        auto devices = scan(finder);
        EXPECT_EQ(devicePaths(devices), (Strings{kDrive0, kDrive1}));
        EXPECT_EQ(passMessages(log), c.line.empty() ? Strings{} : Strings{c.line});
        auto records = log.records();
        if (!c.line.empty()) {
            EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const dravo::testsupport::LogRecord& r) {
                return r.severity == "error" && withoutSource(r.message) == c.line;
            }));
        }
        EXPECT_EQ(journalCount(*machine, "mi.application.close"), c.applicationClosed ? 1u : 0u);
        ASSERT_EQ(finder.unreadDevices.size(), c.unread ? 1u : 0u);
        if (c.unread) {
            EXPECT_EQ(finder.unreadDevices[0].path, "The Storage Spaces pool");
        }
        expectEverythingReleased(*machine);
    }
}

TEST(StorageSpaces, ResultSetsGoOnPastEmptyAnswersAndEndAtAFailure)
{
    json spaces = {{"subsystems",
                    {
                        {{"instance", false}},  // announces more, brings nothing
                        {{"disks", {{{"instance", false}}, memberEntry()}}},
                        {{"associatorsTable", false}},
                        {{"associators", 5}},
                        {{"disks", {memberEntry({{"disk", 0}, {"cannotPoolReason", {1}}})}}, {"endResult", 1}},
                        {{"result", 2}},  // ends the enumeration: the next one is never asked for
                        {{"disks", {memberEntry({{"disk", 0}})}}},
                    }}};
    testsupport::InstalledMachine machine(poolMachine(spaces));
    dravo::testsupport::LogCapture log;
    DeviceFinder finder;
    auto devices = scan(finder);
    EXPECT_EQ(devicePaths(devices), (Strings{kDrive0, kDrive1, kDrive2}));
    EXPECT_EQ(clientLines(log), (Strings{kNoInstance + "0", kNoInstance + "0", kNoInstance + "0", kNoInstance + "4",
                                         kNoInstance + "5", kNoInstance + "1", kNoInstance + "2"}));
    EXPECT_EQ(journalCount(*machine, "mi.associators"), 4u);
    EXPECT_EQ(journalCount(*machine, "mi.session.close"), 1u);
    expectEverythingReleased(*machine);
}

}  // namespace storage_spaces_test_file
