// The registry: typed values as the machine file gives them, the size query and short buffers,
// subkey enumeration, access checks, and writes that reach the journal and the machine file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/win/windows.h"
#include "tests/support/SimMachine.h"

namespace registry_test_file {

using nlohmann::json;
using Bytes = std::vector<BYTE>;

// The cases call the Win32 registry functions on a simulated machine and compare status codes,
// types and raw bytes with the JSON document it was built from. registryMachine() makes that
// document, Key holds an open handle, and readValue() and subkeys() wrap the query and enumeration
// calls. The read cases install the document from memory, while the write cases go through a file,
// so that a second run can load what the first one wrote. A machine is installed before keys are
// opened on it and, declared first, outlives them.
constexpr const char* kKey = "SOFTWARE\\Vantrel\\Values";

// The registry stores strings as bytes with their terminator, so it is added by default. For a
// list this extra zero is the one that ends the list: the 13 bytes of "first\0second\0" become 14.
Bytes bytesOf(const std::string& text, bool terminated = true) {
    Bytes b(text.begin(), text.end());
    if (terminated) b.push_back(0);
    return b;
}

// Lowest byte first, so (7, 4) gives 07 00 00 00. The size may be at most 8, as a larger shift of
// a 64-bit value is undefined.
Bytes littleEndian(ULONGLONG value, size_t size) {
    Bytes b;
    for (size_t i = 0; i < size; ++i) b.push_back(static_cast<BYTE>(value >> (8 * i)));
    return b;
}

json registryMachine() {
    json doc = testsupport::oneDiskMachine();
    // Plain JSON values imply their type: a string is REG_SZ, a number REG_DWORD, an array
    // REG_MULTI_SZ. Other types are spelled out, with binary data as hex digits. The empty name is
    // the key's default value.
    doc["registry"][kKey] = {
        {"Name", "Vantrel"},
        {"Count", 7},
        {"List", json::array({"first", "second"})},
        {"Empty", json::array()},
        {"Blob", {{"type", "REG_BINARY"}, {"data", "00ff10"}}},
        {"Big", {{"type", "REG_QWORD"}, {"data", 0x0102030405060708ull}}},
        {"Path", {{"type", "REG_EXPAND_SZ"}, {"data", "%SystemRoot%\\x"}}},
        {"", "default value"},
    };
    // Subkeys enumerate in name order whatever their case and the file's order.
    doc["registry"]["SOFTWARE\\Vantrel\\Order\\charlie"] = json::object();
    // Plain byte order would put the capitals first, Bravo before alpha, so the mixed case shows
    // whether the enumeration ignores it.
    doc["registry"]["SOFTWARE\\Vantrel\\Order\\Bravo"] = json::object();
    doc["registry"]["SOFTWARE\\Vantrel\\Order\\alpha"] = json::object();
    // Exactly 16 characters, so the name misses a 16-byte buffer by its terminator alone.
    doc["registry"]["SOFTWARE\\Vantrel\\Order\\Sixteen chars ok"] = json::object();
    return doc;
}

// An open key, closed at the end of the scope.
class Key {
public:
    // A failed open does not throw. Its code is kept in opened for the test to check, since some
    // cases go on without a usable key.
    Key(HKEY parent, const std::string& path, REGSAM access) {
        opened = RegOpenKeyExA(parent, path.c_str(), 0, access, &key);
    }
    ~Key() {
        if (key != nullptr) RegCloseKey(key);
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY key = nullptr;
    LSTATUS opened;
};

// Reads a value the way callers must: ask for the size, then read into a buffer of that size.
struct Read {
    LSTATUS status;
    // A type that no case expects, so a call that leaves it unset is noticed.
    DWORD type = 0xDEAD;
    Bytes data;
};

// Returns the first call's code with empty data if the size query fails. The type is asked for in
// both calls.
Read readValue(HKEY key, const char* name) {
    Read r;
    DWORD size = 0;
    r.status = RegQueryValueExA(key, name, nullptr, &r.type, nullptr, &size);
    if (r.status != ERROR_SUCCESS) return r;
    r.data.resize(size);
    // A separate variable, because the call overwrites it and the result is compared with the size
    // query's answer.
    DWORD got = size;
    r.status = RegQueryValueExA(key, name, nullptr, &r.type, r.data.data(), &got);
    if (got != size) throw std::logic_error("the read reported another size than the size query");
    return r;
}

// Collects names from index 0 until the registry says there are no more. The room is the buffer
// size offered for each name, which lets a test provoke names that do not fit.
std::vector<std::string> subkeys(HKEY key, DWORD room = 256) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        // Filled with a character other than zero, so the terminator found below must have been
        // written by the call.
        std::vector<char> name(room, 'x');
        // Goes in as the buffer's size and comes back as the name's length without its terminator,
        // so it has to be set again for each index.
        DWORD length = room;
        LSTATUS s = RegEnumKeyExA(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (s == ERROR_NO_MORE_ITEMS) break;
        if (s != ERROR_SUCCESS) {
            // A failed index leaves its code in the list, as "<234>" for ERROR_MORE_DATA, so the
            // result shows at which position it failed.
            names.push_back("<" + std::to_string(s) + ">");
            continue;
        }
        if (name[length] != 0) throw std::logic_error("name not terminated at the length reported");
        names.emplace_back(name.data(), length);
    }
    return names;
}

TEST(RegistryRead, TypedValuesReadBackAsTheMachineFileGivesThem) {
    testsupport::InstalledMachine machine(registryMachine());
    Key key(HKEY_LOCAL_MACHINE, kKey, KEY_READ);
    ASSERT_EQ(key.opened, ERROR_SUCCESS);
    // The expected data is the raw content with terminators: eight bytes for "Vantrel", and a
    // single zero for the empty list.
    struct Case {
        const char* name;
        DWORD type;
        Bytes data;
    } cases[] = {
        {"Name", REG_SZ, bytesOf("Vantrel")},
        {"name", REG_SZ, bytesOf("Vantrel")},  // value names ignore case
        {"Count", REG_DWORD, littleEndian(7, 4)},
        {"List", REG_MULTI_SZ, bytesOf(std::string("first\0second\0", 13))},
        {"Empty", REG_MULTI_SZ, Bytes{0}},
        {"Blob", REG_BINARY, Bytes{0x00, 0xff, 0x10}},
        {"Big", REG_QWORD, littleEndian(0x0102030405060708ull, 8)},
        {"Path", REG_EXPAND_SZ, bytesOf("%SystemRoot%\\x")},
        {"", REG_SZ, bytesOf("default value")},
    };
    for (const auto& c : cases) {
        Read r = readValue(key.key, c.name);
        // Stops at the first failed read, since its type and data would mean nothing.
        ASSERT_EQ(r.status, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(r.type, c.type) << c.name;
        EXPECT_EQ(r.data, c.data) << c.name;
    }
    // A null name is the default value too.
    EXPECT_EQ(readValue(key.key, nullptr).data, bytesOf("default value"));
}

TEST(RegistryRead, ShortBuffersAndBadArgumentsGiveTheirCodes) {
    testsupport::InstalledMachine machine(registryMachine());
    Key key(HKEY_LOCAL_MACHINE, kKey, KEY_READ);
    ASSERT_EQ(key.opened, ERROR_SUCCESS);
    const DWORD needed = 8;  // "Vantrel" and its terminator

    BYTE buffer[16];
    // Seven bytes would hold the letters but not the terminator.
    DWORD type = 0, size = needed - 1;
    EXPECT_EQ(RegQueryValueExA(key.key, "Name", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, needed);  // the size that would have been enough
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

    size = needed;
    // The type pointer may be null when the caller does not want it.
    EXPECT_EQ(RegQueryValueExA(key.key, "Name", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "Vantrel");

    // A buffer without its size is refused; with neither, the call only says whether the value exists.
    EXPECT_EQ(RegQueryValueExA(key.key, "Name", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key.key, "Name", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    // Set again because the calls above changed it. With ample room, only the missing name can
    // make the next call fail.
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(key.key, "Missing", nullptr, &type, buffer, &size), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryOpen, PathsIgnoreCaseAndOpenRelativeToAnOpenKey) {
    testsupport::InstalledMachine machine(registryMachine());
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "software\\VANTREL", &opened), ERROR_SUCCESS);
    {
        // KEY_QUERY_VALUE is enough for reading. The inner scope closes this key before its parent
        // is closed.
        Key values(opened, "values", KEY_QUERY_VALUE);
        ASSERT_EQ(values.opened, ERROR_SUCCESS);
        EXPECT_EQ(readValue(values.key, "Name").data, bytesOf("Vantrel"));
    }
    // The variable keeps its old value after this, and the table below uses it as the closed key.
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);

    struct Case {
        const char* what;
        HKEY parent;
        const char* path;
        LSTATUS expected;
    } cases[] = {
        {"missing key", HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrel\\Nothing", ERROR_FILE_NOT_FOUND},
        {"a value is not a key", HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrel\\Values\\Name", ERROR_FILE_NOT_FOUND},
        {"another hive", HKEY_CURRENT_USER, "SOFTWARE", ERROR_FILE_NOT_FOUND},
        {"closed key", opened, "values", ERROR_INVALID_HANDLE},
        {"not a key at all", reinterpret_cast<HKEY>(0x7777), "values", ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        // Starts as something other than null, so the check below proves that a failed open clears
        // the result.
        HKEY result = reinterpret_cast<HKEY>(0x1);
        EXPECT_EQ(RegOpenKeyExA(c.parent, c.path, 0, KEY_READ, &result), c.expected) << c.what;
        EXPECT_EQ(result, nullptr) << c.what;
        result = reinterpret_cast<HKEY>(0x1);
        EXPECT_EQ(RegOpenKeyA(c.parent, c.path, &result), c.expected) << c.what;
    }
    // A second close of the same handle is reported, not ignored.
    EXPECT_EQ(RegCloseKey(opened), ERROR_INVALID_HANDLE);
}

TEST(RegistryOpen, ClosingAnotherKindOfHandleFailsAndLeavesItOpen) {
    testsupport::InstalledMachine machine(registryMachine());
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(event)), ERROR_INVALID_HANDLE);
    // The refused close must not have touched the event, so it can still be set and then closed
    // the proper way.
    EXPECT_TRUE(SetEvent(event));
    EXPECT_TRUE(CloseHandle(event));
}

TEST(RegistryEnum, SubkeysComeInNameOrderThenNoMoreItems) {
    testsupport::InstalledMachine machine(registryMachine());
    Key order(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrel\\Order", KEY_READ);
    ASSERT_EQ(order.opened, ERROR_SUCCESS);
    EXPECT_EQ(subkeys(order.key), (std::vector<std::string>{"alpha", "Bravo", "charlie", "Sixteen chars ok"}));
    // A name that does not fit with its terminator is ERROR_MORE_DATA, and the next index goes on.
    EXPECT_EQ(subkeys(order.key, 16), (std::vector<std::string>{"alpha", "Bravo", "charlie", "<234>"}));
    // One byte more than above, 16 characters and the terminator, is just enough.
    EXPECT_EQ(subkeys(order.key, 17).back(), "Sixteen chars ok");

    char name[32];
    DWORD length = sizeof name;
    // Four subkeys have the indexes 0 to 3, so 4 is the first past the end.
    EXPECT_EQ(RegEnumKeyExA(order.key, 4, name, &length, nullptr, nullptr, nullptr, nullptr),
              static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(RegEnumKeyExA(order.key, 0, nullptr, &length, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(RegistryEnum, TheScsiDeviceMapListsEveryPortOfTheMachine) {
    json doc = testsupport::oneDiskMachine();
    // Only the controller list gets a new entry here, so port 12 can reach the device map only
    // from that list.
    doc["controllers"].push_back({{"name", "raid0"}, {"pci", {{"vendor", "F1A0"}, {"device", "2822"}}},
                                  {"service", "qurxsvc"}, {"mode", "raid"}, {"port", 12}});
    testsupport::InstalledMachine machine(doc);
    Key map(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\Scsi", KEY_READ);
    ASSERT_EQ(map.opened, ERROR_SUCCESS);
    EXPECT_EQ(subkeys(map.key, 16), (std::vector<std::string>{"Scsi Port 0", "Scsi Port 12"}));
    Key port(map.key, "Scsi Port 12", KEY_READ);
    // The driver value is the service name given for the controller.
    EXPECT_EQ(readValue(port.key, "Driver").data, bytesOf("qurxsvc"));
}

TEST(RegistryAccess, EachCallNeedsItsRightOnTheHandle) {
    testsupport::InstalledMachine machine(registryMachine());
    // Three handles that each lack one right: the first may not read values, the second may not
    // write them and the third may not enumerate subkeys.
    Key setOnly(HKEY_LOCAL_MACHINE, kKey, KEY_SET_VALUE);
    Key readOnly(HKEY_LOCAL_MACHINE, kKey, KEY_READ);
    Key queryOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrel", KEY_QUERY_VALUE);
    DWORD size = 0, one = 1;
    char name[32];
    DWORD length = sizeof name;
    EXPECT_EQ(RegQueryValueExA(setOnly.key, "Name", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegEnumKeyExA(queryOnly.key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExA(readOnly.key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_ACCESS_DENIED);
    // The hive's root holds no values of its own to write.
    EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_ACCESS_DENIED);
    // A denied write must leave no journal entry, and the value read back below must still be 7.
    EXPECT_TRUE(machine->journal().empty());
    EXPECT_EQ(readValue(readOnly.key, "Count").data, littleEndian(7, 4));
}

TEST(RegistryCalls, ReturnTheirCodeAndLeaveTheLastErrorAlone) {
    testsupport::InstalledMachine machine(registryMachine());
    // An arbitrary value that must survive all the calls below, successes and failures alike. It
    // is compared once at the end, so the calls between must be registry calls only.
    const DWORD marker = 0x1234;
    SetLastError(marker);
    HKEY key = nullptr, missing = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | KEY_SET_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", &missing), ERROR_FILE_NOT_FOUND);
    BYTE small[2];
    DWORD size = sizeof small, one = 1;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    char name[4];
    DWORD length = sizeof name;
    // The key has values but no subkeys, so index 0 is already past the end and the four-byte
    // buffer does not matter.
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetLastError(), marker);
}

// ---- Writes ------------------------------------------------------------------------------------

class RegistryWrite : public ::testing::Test {
protected:
    // Each case starts from its own freshly written file, so writes do not carry over to the next
    // one.
    void SetUp() override {
        path = dir.file("machine.json");
        testsupport::writeFile(path, registryMachine().dump(2));
    }
    // Removes the hook that a case may have set, so that its failure does not reach the cases
    // after it.
    void TearDown() override { sim::setWriteBackHook(nullptr); }

    // Installs the file's machine as a fresh run would.
    std::unique_ptr<testsupport::InstalledMachine> run() {
        // Reads the file again on each call. The caller owns the result, and its scope decides
        // when that run ends.
        return std::make_unique<testsupport::InstalledMachine>(sim::Machine::fromFile(path));
    }

    testsupport::TempDir dir;
    std::string path;
};

TEST_F(RegistryWrite, EveryTypeIsJournalledAndReadBackUnchangedByTheNextRun) {
    // Besides ordinary values, the table has a string without terminator, a REG_DWORD of one byte
    // and an empty value. Each must be kept byte for byte, not completed or rejected.
    struct Case {
        const char* name;
        DWORD type;
        Bytes data;
    } cases[] = {
        {"Dword", REG_DWORD, littleEndian(0x11223344, 4)},
        {"Text", REG_SZ, bytesOf("written")},
        {"Unterminated", REG_SZ, bytesOf("no end", false)},
        {"Multi", REG_MULTI_SZ, bytesOf(std::string("a\0bc\0", 5))},
        {"Binary", REG_BINARY, Bytes{1, 2, 0, 255}},
        {"None", REG_NONE, Bytes{9, 8}},
        {"Qword", REG_QWORD, littleEndian(0x8877665544332211ull, 8)},
        {"BigEndian", REG_DWORD_BIG_ENDIAN, Bytes{0, 0, 1, 2}},
        {"Expand", REG_EXPAND_SZ, bytesOf("%TEMP%")},
        {"ShortDword", REG_DWORD, Bytes{5}},
        {"Nothing", REG_BINARY, Bytes{}},
    };
    {
        // The block ends this run before the file is loaded again, so the second half sees only
        // what reached the file.
        auto machine = run();
        Key key(HKEY_LOCAL_MACHINE, kKey, KEY_SET_VALUE | KEY_QUERY_VALUE);
        ASSERT_EQ(key.opened, ERROR_SUCCESS);
        for (const auto& c : cases) {
            ASSERT_EQ(RegSetValueExA(key.key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                      ERROR_SUCCESS)
                << c.name;
            // Read back at once through the same handle, to check the running machine as well as
            // the file.
            Read now = readValue(key.key, c.name);
            EXPECT_EQ(now.type, c.type) << c.name;
            EXPECT_EQ(now.data, c.data) << c.name;
        }
        auto journal = (*machine)->journal();
        // One entry for each write, in the order written. The reads in between add none.
        ASSERT_EQ(journal.size(), std::size(cases));
        for (size_t i = 0; i < journal.size(); ++i) {
            EXPECT_EQ(journal[i].action, "registry.set");
            EXPECT_EQ(journal[i].target, std::string("HKEY_LOCAL_MACHINE\\") + kKey + "\\" + cases[i].name);
        }
        // The detail holds the number in decimal, so 0x11223344 appears as 287454020 and not as
        // its bytes.
        EXPECT_EQ(journal[0].detail, std::to_string(0x11223344));
    }
    auto again = run();
    Key key(HKEY_LOCAL_MACHINE, kKey, KEY_READ);
    for (const auto& c : cases) {
        Read r = readValue(key.key, c.name);
        ASSERT_EQ(r.status, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(r.type, c.type) << c.name;
        EXPECT_EQ(r.data, c.data) << c.name;
    }
}

TEST_F(RegistryWrite, ReplacingAValueSpelledOtherwiseKeepsOneValue) {
    {
        auto machine = run();
        // Both the key's path and the value's name below are spelled unlike the file.
        Key key(HKEY_LOCAL_MACHINE, "software\\vantrel\\VALUES", KEY_SET_VALUE);
        DWORD three = 3;
        ASSERT_EQ(RegSetValueExA(key.key, "COUNT", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), 4), ERROR_SUCCESS);
    }
    // The file is examined as plain JSON, because the registry calls ignore case and would hide a
    // second spelling.
    json written = json::parse(testsupport::readFile(path));
    ASSERT_TRUE(written["registry"].contains(kKey));
    // The same number of keys as before means that the other spelling of the path did not add one.
    EXPECT_EQ(written["registry"].size(), registryMachine()["registry"].size());
    // The new data goes under the spelling that was there first.
    EXPECT_EQ(written["registry"][kKey]["Count"], 3);
    EXPECT_FALSE(written["registry"][kKey].contains("COUNT"));

    auto again = run();
    Key key(HKEY_LOCAL_MACHINE, kKey, KEY_READ);
    EXPECT_EQ(readValue(key.key, "count").data, littleEndian(3, 4));
}

TEST_F(RegistryWrite, AWriteThatCannotReachTheFileChangesNothing) {
    auto machine = run();
    std::string before = testsupport::readFile(path);
    // Makes the write-back fail by throwing. The exception must not leave the API call, which
    // reports ERROR_CANTWRITE instead.
    sim::setWriteBackHook([](const std::string&) { throw std::runtime_error("disk full"); });
    Key key(HKEY_LOCAL_MACHINE, kKey, KEY_SET_VALUE | KEY_QUERY_VALUE);
    DWORD nine = 9;
    LSTATUS status = RegSetValueExA(key.key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nine), 4);
    EXPECT_EQ(status, ERROR_CANTWRITE);
    // The machine in memory must still agree with the file, so the old 7 is expected here and not
    // the refused 9.
    EXPECT_EQ(readValue(key.key, "Count").data, littleEndian(7, 4));
    EXPECT_TRUE((*machine)->journal().empty());
    EXPECT_EQ(testsupport::readFile(path), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "machine.json");  // no temporary file left behind
}

TEST_F(RegistryWrite, BadArgumentsAreRefusedBeforeAnythingIsWritten) {
    auto machine = run();
    std::string before = testsupport::readFile(path);
    Key key(HKEY_LOCAL_MACHINE, kKey, KEY_SET_VALUE);
    // Four bytes are announced but no data is given, so the call fails before it touches the
    // value.
    EXPECT_EQ(RegSetValueExA(key.key, "Count", 0, REG_DWORD, nullptr, 4), ERROR_NOACCESS);
    // No data is announced here, so the null pointer is no obstacle and the bad handle decides the
    // result.
    EXPECT_EQ(RegSetValueExA(reinterpret_cast<HKEY>(0x7777), "Count", 0, REG_DWORD, nullptr, 0), ERROR_INVALID_HANDLE);
    EXPECT_TRUE((*machine)->journal().empty());
    EXPECT_EQ(testsupport::readFile(path), before);
}

}  // namespace registry_test_file
