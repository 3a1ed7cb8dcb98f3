// The LSI finder extension over the simulated adapter: which devices a scan makes, in which
// order, with which path and identity, and what each failing request leaves out.
#include <gtest/gtest.h>

#include <filesystem>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_lsi/DeviceFinderExtension_LSI_Win.h"
#include "tests/lsi/LsiRig.h"
#include "tests/support/LogCapture.h"
#include "platform/win/kernel.h"
#include "tests/support/SimMachine.h"

namespace lsi_extension_test_file {

using namespace lsitest;
namespace attributes = dravo::core::attributes;
namespace names = dravo::command_paths::names;

// Scans with a clone of the configured extension, so a test that expects devices also depends on
// clone() carrying lsiLibraryPath over. The list is taken by value and returned, so the caller's
// own list stays as it was and the result holds its devices followed by those found.
dravo::core::DeviceList scan(const std::string& library = LSI_TEST_LIBRARY, dravo::core::DeviceList devices = {})
{
    dravo::device_finder_extensions::lsi::DeviceFinderExtension extension;
    extension.lsiLibraryPath = {library};
    auto copy = extension.clone();
    copy->scan(devices);
    return devices;
}

// Keeps the list's order, so comparing the result checks the order of the devices as well as their
// paths.
std::vector<std::string> pathsOf(const dravo::core::DeviceList& devices)
{
    std::vector<std::string> paths;
    for (const auto& d : devices) paths.push_back(d->getAttributeString(attributes::DevicePath()));
    return paths;
}

// A set the device does not have gives an empty string, so a comparison with a path name fails
// cleanly instead of reading past the end of the map.
std::string commandSetPath(const dravo::core::Device& device, const std::string& set)
{
    auto it = device.getCommandSets().find(set);
    return it == device.getCommandSets().end() ? std::string() : it->second;
}

TEST(LsiExtension, NamedLsiWinAndEmptyByDefault)
{
    // The machine does have an adapter with drives, so an unchanged list can only come from the
    // extension having no library path by default.
    testsupport::InstalledMachine machine{lsiMachine()};
    dravo::device_finder_extensions::lsi::DeviceFinderExtension extension;
    EXPECT_EQ(extension.getName(), "LSI::Win");
    EXPECT_EQ(extension.getPriority(), 100);
    dravo::core::DeviceList devices{std::make_shared<dravo::core::Device>()};
    extension.scan(devices);
    EXPECT_EQ(devices.size(), 1u);
    // The unchanged list alone could also mean a library that was loaded and gave nothing; the
    // journal shows that none was loaded.
    EXPECT_EQ(libraryLoads(*machine), 0u);
}

TEST(LsiExtension, OneDevicePerDiskRecordWithTheFirstPathThatAnswers)
{
    testsupport::InstalledMachine machine{lsiMachine()};
    dravo::testsupport::LogCapture log;
    // A device already in the list has to stay first and untouched, with the scan's own devices
    // after it.
    auto before = std::make_shared<dravo::core::Device>();
    before->setAttributeString(attributes::DevicePath(), "\\\\.\\PHYSICALDRIVE0");
    const auto devices = scan(LSI_TEST_LIBRARY, {before});
    // Device 13 is the record of type 5: it is logged and skipped, so the paths go from LSI12
    // straight to LSI14.
    EXPECT_EQ(pathsOf(devices), (std::vector<std::string>{"\\\\.\\PHYSICALDRIVE0", "LSI12", "LSI14", "LSI15"}));
    EXPECT_TRUE(log.hasMessageContaining("Found a device that is not a hard disk: 5"));

    struct Expected {
        const char* path;
        const std::string& set;
        const std::string& pathName;
        const char* model;
        const char* serial;
    };
    const Expected expected[] = {
        {"LSI12", dravo::core::commandset::ATA, names::ATA_LSI, "ORVIK SLDZK512G", "QN545L000012"},
        {"LSI14", dravo::core::commandset::NVME, names::NVME_LSI, "ORVIK SLDZK1T0", "QN760L000014"},
        {"LSI15", dravo::core::commandset::SCSI, names::SCSI_LSI, "", "QS100L0000150000SAS1"},
    };
    // The device put in beforehand holds index 0, so expected[0] belongs to devices[1].
    for (size_t i = 0; i < 3; ++i) {
        const auto& d = *devices[i + 1];
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(d.getAttributeUInt32(attributes::LSIControllerId()), 3u);
        // Several paths may be tried on a drive, but only the one that answered may stay on it.
        EXPECT_EQ(d.getCommandPaths().size(), 1u);
        EXPECT_EQ(commandSetPath(d, expected[i].set), expected[i].pathName);
        EXPECT_EQ(d.getProtocolIdentifiers().size(), 1u);
        // An empty model in the table means that the model is not compared, not that it must be
        // empty.
        if (expected[i].model[0] != 0) {
            EXPECT_EQ(d.getAttributeString(attributes::ModelNumber()), expected[i].model);
        }
        EXPECT_EQ(d.getAttributeString(attributes::SerialNumber()), expected[i].serial);
        // Version and description come from the controller's driver entry in lsiMachine(), so the
        // three drives share them.
        EXPECT_EQ(d.getAttributeString(attributes::DriverVersion()), "7.705.16.00");
        EXPECT_EQ(d.getAttributeString(attributes::DriverDescription()), "orvsas3");
    }
    // The NVMe drive's resets go to the adapter too.
    EXPECT_EQ(commandSetPath(*devices[2], dravo::core::commandset::GENERIC_IOCTL), names::NVME_LSI);
}

// The controllers are listed as 2 and then 1, so a scan that sorted them by id would fail here.
// Both hold a device 7, which gives the path LSI7 twice: the path alone does not tell the drives
// apart, and the controller id has to go with it.
TEST(LsiExtension, ControllersInOrderAndOneDeviceIdOnTwoControllers)
{
    nlohmann::json doc = {{"lsiAdapter",
                           {{"controllers",
                             {{{"id", 2}, {"physical", {{{"deviceId", 7}, {"drive", ataDrive("QN545L000201")}}}}},
                              {{"id", 1}, {"physical", {{{"deviceId", 7}, {"drive", ataDrive("QN545L000101")}}}}}}}}}};
    testsupport::InstalledMachine machine{doc};
    const auto devices = scan();
    // Stops the test on a mismatch, because the lines below index the list without checking its
    // size.
    ASSERT_EQ(pathsOf(devices), (std::vector<std::string>{"LSI7", "LSI7"}));
    EXPECT_EQ(devices[0]->getAttributeUInt32(attributes::LSIControllerId()), 2u);
    EXPECT_EQ(devices[0]->getAttributeString(attributes::SerialNumber()), "QN545L000201");
    EXPECT_EQ(devices[1]->getAttributeUInt32(attributes::LSIControllerId()), 1u);
    EXPECT_EQ(devices[1]->getAttributeString(attributes::SerialNumber()), "QN545L000101");
}

// Each case breaks one kind of request on a machine that otherwise answers. Losing the controller
// list or the physical list costs the drives, while losing the driver version costs only that
// attribute.
TEST(LsiExtension, FailingRequests)
{
    struct Case {
        const char* what;
        // Type and command select the request; returnCode or count then changes what the library
        // answers to it.
        nlohmann::json fault;
        std::vector<std::string> paths;
        // Whether the devices found carry a driver version. It has no effect in rows without
        // paths, where the loop that checks it runs zero times.
        bool driverVersion;
        // Null where no message is required: a count of 0 controllers is a valid answer and not a
        // failure.
        const char* logged;
    };
    // The return code -1 is expected in the log as 4294967295, because it is printed as an
    // unsigned 32-bit number (2^32 - 1).
    const Case cases[] = {
        {"no controllers", {{"type", 0}, {"command", 3}, {"count", 0}}, {}, false, nullptr},
        {"controller list", {{"type", 0}, {"command", 3}, {"returnCode", -1}}, {}, false,
         "SL_GET_CTRL_LIST command failed: 4294967295"},
        {"physical list", {{"type", 1}, {"command", 4}, {"returnCode", 7}}, {}, false,
         "Not enough data return for physical list. It must have failed"},
        {"driver version", {{"type", 1}, {"command", 0x13}, {"returnCode", 7}}, {"LSI12", "LSI14", "LSI15"}, false,
         "Failed to get driver version for LSI controller 3"},
        // A count its answer cannot hold is refused, not cut: no drive is read from it.
        {"controller count beyond its buffer", {{"type", 0}, {"command", 3}, {"count", 1000}}, {}, false,
         "but its answer holds 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new machine for each case, so that a fault cannot carry over into the next one.
        testsupport::InstalledMachine machine{withFaults(lsiMachine(), nlohmann::json::array({c.fault}))};
        dravo::testsupport::LogCapture log;
        const auto devices = scan();
        EXPECT_EQ(pathsOf(devices), c.paths);
        for (const auto& d : devices) EXPECT_EQ(d->hasAttribute(attributes::DriverVersion()), c.driverVersion);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.hasMessageContaining(c.logged));
        }
    }
}

// The path is chosen on one command per candidate: a drive whose test failed the first time is
// asked again and keeps its own path; one that fails every time is left without one.
TEST(LsiExtension, ADriveWhoseTestFailsOnceIsAskedAgain)
{
    // The number of times the drive fails the command. With 1 the second round of asking succeeds;
    // 1000 is meant to outlast the attempts of a scan, so no path is attached.
    const struct Case {
        int failures;
        bool attached;
    } cases[] = {{1, true}, {1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.failures) + " failed Identify");
        auto doc = lsiMachine();
        // Index 2 is the third physical record, device 14. The fault sits on the drive and matches
        // an NVMe opcode, unlike those of withFaults(), which sit on the adapter and match library
        // requests.
        doc["lsiAdapter"]["controllers"][0]["physical"][2]["drive"]["faults"] = {
            {{"opcode", "0x06"}, {"times", c.failures}}};
        testsupport::InstalledMachine machine{doc};
        dravo::testsupport::LogCapture log;
        const auto devices = scan();
        // The drive keeps its place in the list even when no path answers; it only lacks a path
        // and what would be read through it.
        ASSERT_EQ(pathsOf(devices), (std::vector<std::string>{"LSI12", "LSI14", "LSI15"}));
        const auto& d = *devices[1];
        EXPECT_EQ(commandSetPath(d, dravo::core::commandset::NVME), c.attached ? names::NVME_LSI : "");
        EXPECT_EQ(d.getCommandPaths().size(), c.attached ? 1u : 0u);
        // Expected in both cases, since the first attempt fails in both and only the later ones
        // differ.
        EXPECT_TRUE(log.hasMessageContaining("No command path answered for LSI14; asking again"));
        EXPECT_EQ(d.getAttributeString(attributes::SerialNumber()), c.attached ? "QN760L000014" : "");
    }
}

TEST(LsiExtension, LibraryThatCannotBeUsedFindsNothing)
{
    // The adapter has drives to find, so an empty result is due to the library and not to the
    // machine.
    testsupport::InstalledMachine machine{lsiMachine()};
    dravo::testsupport::LogCapture log;
    EXPECT_TRUE(scan(LSI_TEST_LIBRARY_NOENTRY).empty());
    EXPECT_TRUE(scan("/nonexistent/LSI.AdapterAPI.4.02.dll").empty());
    // One capture spans both scans, so this asks for the message at least once and does not tell
    // which library caused it.
    EXPECT_TRUE(log.hasMessageContaining("Failed to open the connection: "));
}

TEST(LsiExtension, ALibraryNamedByARelativePathIsNeverLoaded)
{
    testsupport::InstalledMachine machine{lsiMachine()};
    const std::filesystem::path library = LSI_TEST_LIBRARY;
    // The library is reachable both through the library search directory and from the working
    // directory, the two places a relative name would be looked for.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The working directory and the DLL directory belong to the whole process, so both are put
    // back below for the tests that run later.
    std::filesystem::current_path(library.parent_path());
    ASSERT_TRUE(SetDllDirectoryA((library.parent_path().string() + "/").c_str()));
    // The three spellings name the same existing file when seen from the working directory, so an
    // attempt to load one of them would find it.
    for (const std::string& name : {library.filename().string(), "./" + library.filename().string(),
                                    "../" + library.parent_path().filename().string() + "/" + library.filename().string()}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(scan(name).empty());
    }
    // Null brings back the default library search order.
    SetDllDirectoryA(nullptr);
    std::filesystem::current_path(cwd);
    // An empty scan could also follow from a library that was loaded and then turned down; a count
    // of 0 shows that it was never loaded.
    EXPECT_EQ(libraryLoads(*machine), 0u);
}

}  // namespace lsi_extension_test_file
