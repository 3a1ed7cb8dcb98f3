// Which module a discovery run keeps, from test modules whose answers each case writes, and how
// images come out of the kept module.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravo/connections/win/connection_dll_win/Connection_DLL_Win.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "tests/firmware_update/FirmwareUpdateRig.h"
#include "tests/firmware_update/ModuleRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace module_discovery_test_file {

using dravo::core::AttributeCollection;
using dravo::features::firmware_update::FirmwareUpdate;
namespace core_attributes = dravo::core::attributes;
namespace fw_attributes = dravo::features::firmware_update::attributes;
namespace rig = dravo::testsupport::fwu;

// A module's answers: a name that its mapping carries as Destination, so the kept one shows.
std::string module(const std::string& name, const std::string& audience, const std::string& date,
                   const std::string& status, const std::string& more = "")
{
    // The text is one key=value line per answer. Status is what the module's mapping will report,
    // so 65 offers an update and 64 says the drive is current.
    std::string text = "ModuleType=0\nAudience=" + audience + "\nStatus=" + status + "\nDestination=" + name + "\n";
    if (!date.empty()) {
        // An empty date leaves the line out altogether, which is how a case gets a module without
        // a build date.
        text += "Date=" + date + "\n";
    }
    // Extra lines go last and must bring their own line ends, as in "faults=configRetry\n".
    return text + more;
}

// One module to put on disk. A case that gives only the answers gets a full library named
// module.so.
struct Placed {
    std::string answers;
    rig::ModuleBuild build = rig::ModuleBuild::Full;
    std::string fileName = "module.so";
};

// One discovery run and its outcome. The status is checked even when nothing is kept, and it tells
// two failures apart: 64 when a module answered but none was taken, 71 when no file could serve as
// a module at all.
struct Case {
    const char* name;
    std::vector<Placed> modules;  // one directory each, visited in this order
    std::string driveOem;
    std::string targetAudience;
    std::string keptDestination;  // "" when none is kept
    std::uint64_t mappingStatus;
};

TEST(FirmwareModuleDiscovery, WhichModuleIsKept)
{
    // In the first case A is taken with date 9, B replaces it in spite of date 3 because its
    // audience matches the drive's OEM, and C cannot take over with date 20. In the 32-bit case
    // 4294967301 is 2^32 + 5, so A counts as date 5 and loses to B with 6. Equal dates keep the
    // first, so the order of the modules is part of a case.
    const std::vector<Case> cases = {
        {"OEM over a newer non-OEM, no later non-OEM take-over",
         {{module("A", "RETAIL", "9", "65")}, {module("B", "ZK", "3", "65")}, {module("C", "RETAIL", "20", "65")}},
         "ZK", "", "B", 65},
        {"OEM mapping to 68 with an older date does not replace",
         {{module("A", "RETAIL", "9", "65")}, {module("B", "ZK", "3", "68")}}, "ZK", "", "A", 65},
        {"equal dates keep the first", {{module("A", "", "5", "65")}, {module("B", "", "5", "65")}}, "", "", "A", 65},
        {"a module mapping to current is never taken", {{module("A", "", "9", "64")}}, "", "", "", 64},
        {"a module without a date is never taken", {{module("A", "", "", "65")}}, "", "", "", 64},
        {"audience compared exactly", {{module("A", "ZK", "4", "65")}}, "", "zk", "", 64},
        {"audience matching exactly", {{module("A", "ZK", "4", "65")}}, "", "ZK", "A", 65},
        {"OEM found as a substring in any case",
         {{module("A", "Orvik-Zk-Retail", "4", "65")}, {module("B", "RETAIL", "8", "65")}}, "zk", "", "A", 65},
        {"only the low 32 bits of a date count",
         {{module("A", "", "4294967301", "65")}, {module("B", "", "6", "65")}}, "", "", "B", 65},
        {"a file that is not a library", {{"not a library", rig::ModuleBuild::Text, "notes.txt"}}, "", "", "", 71},
        {"a library without the mapping export",
         {{module("A", "", "9", "65"), rig::ModuleBuild::NoMapping}}, "", "", "", 71},
        {"a configuration that needs the second call",
         {{module("A", "", "9", "65", "faults=configRetry\n")}}, "", "", "A", 65},
        {"a configuration that is not XML", {{module("A", "", "9", "65", "faults=configNotXml\n")}}, "", "", "", 64},
        {"a module of another type", {{"ModuleType=1\nDate=9\nStatus=65\nDestination=A\n"}}, "", "", "", 64},
        {"a failing mapping is skipped",
         {{module("A", "", "5", "65")}, {module("B", "", "9", "65", "faults=mappingFails\n")}}, "", "", "A", 65},
        {"a mapping that is not XML is skipped",
         {{module("A", "", "5", "65")}, {module("B", "", "9", "65", "faults=mappingNotXml\n")}}, "", "", "A", 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case, so the mapping check at the end can only see this case's
        // libraries.
        dravo::testsupport::TempDir root;
        std::vector<std::string> directories;
        for (std::size_t i = 0; i < c.modules.size(); ++i) {
            // The index keeps the directories apart although most modules share one file name, and
            // pushing them in order fixes the order of the visits.
            directories.push_back(rig::placeModule(root, "dir" + std::to_string(i), c.modules[i].answers,
                                                   c.modules[i].fileName, c.modules[i].build));
        }
        rig::SenderInjection injection;
        auto drive = rig::makerDrive();
        // An empty value in the case leaves the attribute unset here instead of setting it to an
        // empty string; the target audience below is handled the same way.
        if (!c.driveOem.empty()) {
            drive->setAttributeString(core_attributes::OEM(), c.driveOem);
        }
        AttributeCollection input = rig::payloadInput({});
        if (!c.targetAudience.empty()) {
            input.setString(fw_attributes::TargetModuleAudience(), c.targetAudience);
        }
        FirmwareUpdate update(drive, input);
        // The directories go straight into the call, not through the input, so the run sees
        // exactly the ones placed above.
        auto kept = update.setAttributesFromModule(directories);

        // The mapping of the kept module ends up in mappingAttributes, and its Destination is the
        // name given to module(), which identifies the winner.
        EXPECT_EQ(update.mappingAttributes->getUInt64(fw_attributes::Status()), c.mappingStatus);
        EXPECT_EQ(update.mappingAttributes->getString(fw_attributes::Destination()), c.keptDestination);
        // The expected name doubles as a flag: a module must come back exactly when the name is
        // not empty.
        EXPECT_EQ(kept != nullptr, !c.keptDestination.empty());
        // The kept module has to come back open, since images are fetched through that connection
        // afterwards.
        if (kept) {
            EXPECT_TRUE(kept->isOpen());
        }
        // The test's own reference must go first, or the kept library would rightly still be
        // mapped. The update is still alive here, so the check also covers the modules that lost
        // and any reference the update might hold.
        kept.reset();
        EXPECT_FALSE(rig::anyLibraryMappedBelow(root.path().string()));
    }
}

TEST(FirmwareModuleDiscovery, MissingDirectoryAndADirectoryNamedTwice)
{
    dravo::testsupport::TempDir root;
    rig::SenderInjection injection;
    FirmwareUpdate update(rig::makerDrive(), rig::payloadInput({}));
    // A directory that does not exist ends like one without a usable module: nothing returned and
    // status 71.
    EXPECT_EQ(update.setAttributesFromModule({root.file("absent")}), nullptr);
    EXPECT_EQ(update.mappingAttributes->getUInt64(fw_attributes::Status()), 71u);

    const std::string dir = rig::placeModule(root, "twice", module("A", "", "7", "65"));
    // Created after the first run, so the counts below belong to the second run alone.
    dravo::testsupport::LogCapture log;
    // The same update object runs again, and the earlier failure must not stick. The second visit
    // meets date 7 against the kept 7, which is not newer, so the module is visited twice but
    // taken once.
    auto kept = update.setAttributesFromModule({dir, dir});
    ASSERT_NE(kept, nullptr);
    int visits = 0;
    int taken = 0;
    for (const auto& message : log.messages()) {
        // The colon keeps the two searches apart: "Found module: " does not occur in the message
        // about the build date.
        visits += message.find("Found module: ") != std::string::npos ? 1 : 0;
        taken += message.find("Found module with build date: 7") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(taken, 1);
}

TEST(FirmwareModuleDiscovery, ModulesModeFetchesThePackageAndUnloadsEveryModule)
{
    dravo::testsupport::TempDir root;
    // The date 4000000000 fits in 32 unsigned bits but would be negative as a signed 32-bit
    // number. The package names three images, and the last has no image line, so its fetch fails.
    const std::string dir = rig::placeModule(
        root, "modules",
        module("A", "", "4000000000", "65", "Package=big~small~unknown\nimage.big=5000\nimage.small=700\nPPID=XY\n"));
    rig::SenderInjection injection;
    AttributeCollection input;
    dravo::core::Attribute dirs(fw_attributes::AdditionalModuleDirs());
    dirs.setString(dir);
    input.add(dirs);
    dravo::testsupport::LogCapture log;
    // Without payloads in the input the constructor itself runs the discovery and fetches the
    // package, so the checks below need no further call.
    FirmwareUpdate update(rig::makerDrive(), input);

    EXPECT_EQ(update.mode, FirmwareUpdate::Modules);
    EXPECT_EQ(update.mappingAttributes->getString(fw_attributes::Destination()), "A");
    // A failed image keeps its place as an empty payload, so the list still matches the package's
    // order.
    ASSERT_EQ(update.binaries.size(), 3u);
    EXPECT_EQ(update.binaries[0].size(), 5000u);
    // Each expected byte is its index plus the length of the image's name, cut to 8 bits: (4999 +
    // 3) & 0xFF is 138 for "big", and byte 0 of "small" is 5. This shows that the right image
    // arrived in each place.
    EXPECT_EQ(*update.binaries[0].at(4999), static_cast<std::uint8_t>((4999 + 3) & 0xFF));
    EXPECT_EQ(update.binaries[1].size(), 700u);
    EXPECT_EQ(*update.binaries[1].at(0), 5);
    EXPECT_EQ(update.binaries[2].size(), 0u);
    EXPECT_TRUE(log.hasMessageContaining("FW Binary size = 0"));
    // The update still holds its images here, so they must not depend on a loaded module.
    EXPECT_FALSE(rig::anyLibraryMappedBelow(root.path().string()));
    // An image that failed to arrive stops the update before anything is sent.
    EXPECT_EQ(update.canRun().code, 52);
}

TEST(FirmwareModuleDiscovery, PayloadsWinOverAFileAndNoModuleIsLooked)
{
    rig::SenderInjection injection;
    AttributeCollection input = rig::payloadInput(rig::images({12}));
    // The path leads nowhere, so an attempt to load it could not supply the 12 bytes expected
    // below.
    input.setString(fw_attributes::FirmwareFile(), "/nonexistent/image.bin");
    dravo::testsupport::LogCapture log;
    FirmwareUpdate update(rig::makerDrive(), input);
    EXPECT_EQ(update.mode, FirmwareUpdate::FirmwareBinaryPayloads);
    ASSERT_EQ(update.binaries.size(), 1u);
    EXPECT_EQ(update.binaries[0].size(), 12u);
    // 71 is also the status when no discovery has run.
    EXPECT_EQ(update.mappingAttributes->getUInt64(fw_attributes::Status()), 71u);
    // The result alone would not show a needless attempt, so the log must be free of both the file
    // and the directory search.
    EXPECT_FALSE(log.hasMessageContaining("Loading firmware binary from file"));
    EXPECT_FALSE(log.hasMessageContaining("Module Directory = "));
}

TEST(FirmwareImageFetch, SizesAndFaults)
{
    struct Case {
        const char* name;
        std::string faults;
        std::string image;
        std::uint32_t expected;
    };
    // The sizes lie on and around 1024 bytes. The fault in the second call also empties a 64-byte
    // image, so small images depend on that call too.
    const std::vector<Case> cases = {
        {"more than 1024 bytes", "", "image.x=4096\n", 4096},
        {"exactly 1024 bytes", "", "image.x=1024\n", 1024},
        {"a small image", "", "image.x=1\n", 1},
        {"an unknown name", "", "image.other=64\n", 0},
        {"a failing second call", "faults=imageSecondCallFails\n", "image.x=4096\n", 0},
        {"a failing second call for a small image", "faults=imageSecondCallFails\n", "image.x=64\n", 0},
        {"a size beyond the buffer", "faults=imageSizeAboveBuffer\n", "image.x=4096\n", 0},
        {"a huge size is not allocated", "faults=imageHugeSize\n", "image.x=4096\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dravo::testsupport::TempDir root;
        // No mapping answers are needed, because the image is fetched directly without a discovery
        // run.
        const std::string dir = rig::placeModule(root, "m", c.faults + c.image);
        auto connection = std::make_shared<dravo::connections::dll::Connection>(dir + "/module.so");
        // The test opens the connection itself, as no discovery has done it here.
        ASSERT_EQ(connection->open(), dravo::core::statuses::success());
        const dravo::core::Payload image = FirmwareUpdate::getTargetFirmwareFromModules("x", connection);
        EXPECT_EQ(image.size(), c.expected);
        // With an expected size of 0 the index would wrap around to 4294967295.
        if (c.expected != 0) {
            EXPECT_EQ(*image.at(c.expected - 1), static_cast<std::uint8_t>((c.expected - 1 + 1) & 0xFF));
        }
    }
    // A null connection gives an empty payload, the same answer as a failed fetch.
    EXPECT_EQ(FirmwareUpdate::getTargetFirmwareFromModules("x", nullptr).size(), 0u);
}

}  // namespace module_discovery_test_file
