// The update road on the simulated built-in machine, through the updater's scan: the real
// module from the build's FirmwareModules folder, and the PPID on the drives themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "dravo/features/ppid/PPID.h"
#include "dravo/features/read_log/ATAReadLog.h"
#include "lodmera/ImageCatalogue.h"
#include "tests/firmware_update/FirmwareUpdateRig.h"
#include "tests/firmware_update/ModuleRig.h"
#include "tests/support/SimMachine.h"

namespace firmware_update_end_to_end_test_file {

using dravo::core::Status;
using dravo::features::firmware_update::FirmwareUpdate;
using nlohmann::json;
namespace core_attributes = dravo::core::attributes;
namespace fw_attributes = dravo::features::firmware_update::attributes;
using dravo::testsupport::fwu::scanFor;

// Both scanFor and builtInWith compare whole strings, so these must match the built-in document
// exactly; a mismatch gives a null device or an unpatched document.
constexpr const char* kAtaSerial = "QN545A000001";
constexpr const char* kNvmeSerial = "QN760B000002";
constexpr const char* kBootLoaderNvmeSerial = "QN860C000003";

// Finds the image by its exact name. An unknown name gives 0, which a caller has to tell apart
// from a real size.
std::uint32_t catalogueSize(const std::string& name)
{
    for (const auto& entry : lodmera::kImageCatalogue) {
        if (entry.name == name) return entry.size;
    }
    return 0;
}

// The built-in machine with the changes a case needs on the drive of that serial.
json builtInWith(const std::string& serial, const json& patch)
{
    // Parses a fresh copy, so one case's patch cannot leak into another. merge_patch joins nested
    // objects key by key but replaces a list as a whole, so a patched "faults" list displaces one
    // already there. A serial that matches no disk leaves the document as it was.
    json document = json::parse(sim::Machine::builtInDocument());
    for (auto& disk : document["disks"]) {
        if (disk["drive"]["serial"] == serial) disk["drive"].merge_patch(patch);
    }
    return document;
}

TEST(FirmwareUpdateEndToEnd, TheBuiltModuleIsKeptAndItsPackageArrivesInOrder)
{
    ::testsupport::InstalledMachine machine(json::parse(sim::Machine::builtInDocument()));
    for (const char* serial : {kAtaSerial, kBootLoaderNvmeSerial}) {
        SCOPED_TRACE(serial);
        auto device = scanFor(serial);
        ASSERT_NE(device, nullptr);
        FirmwareUpdate update(device, {});
        EXPECT_EQ(update.mode, FirmwareUpdate::Modules);
        EXPECT_EQ(update.getUpdateStatus().code, 65);
        EXPECT_EQ(update.mappingAttributes->getString(fw_attributes::Destination()), "ZKS3");
        const auto package = update.mappingAttributes->getVectorOfStrings(fw_attributes::Package());
        ASSERT_FALSE(package.empty());
        ASSERT_EQ(update.binaries.size(), package.size());
        // Sizes stand in for contents: binaries[i] must be as long as the catalogue says for
        // package[i], so a swapped pair shows up where the two sizes differ.
        for (std::size_t i = 0; i < package.size(); ++i) {
            EXPECT_EQ(update.binaries[i].size(), catalogueSize(package[i])) << package[i];
            // Without this, an unlisted name and an empty binary would agree at 0.
            EXPECT_NE(catalogueSize(package[i]), 0u) << package[i];
        }
        // update is still alive at this point, so its binaries have to be held apart from the
        // module's library, which must be unmapped already.
        EXPECT_FALSE(dravo::testsupport::fwu::anyLibraryMappedBelow("FirmwareModules/liblodmera"));
    }
}

TEST(PpidOnSimulatedDrives, AtaPageWrittenAndReadBack)
{
    struct Case {
        std::string text;
        int code;
        std::string readBack;  // "" when the write is refused
    };
    // The field holds 24 characters: 24 fit, 23 gain one blank, 25 are refused with 169, and an
    // empty text blanks the whole field. A brace comes back as a blank, so "a{b" reads "a b" plus
    // 21 blanks.
    const std::vector<Case> cases = {
        {"ABCDEFGHIJKLMNOPQRSTUVWX", 0, "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"ABCDEFGHIJKLMNOPQRSTUVW", 0, "ABCDEFGHIJKLMNOPQRSTUVW "},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", 169, ""},
        {"", 0, std::string(24, ' ')},
        {"a{b", 0, "a b" + std::string(21, ' ')},
    };
    // A new machine for each case keeps an earlier case's text from being read back as this one's.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ::testsupport::InstalledMachine machine(json::parse(sim::Machine::builtInDocument()));
        auto device = scanFor(kAtaSerial);
        ASSERT_NE(device, nullptr);
        dravo::features::ppid::PPID ppid(device);
        ppid.setPPIDObject();
        EXPECT_EQ(ppid.setPPID(c.text).code, c.code);
        if (c.code != 0) continue;
        std::string read = "unchanged";
        ASSERT_EQ(ppid.getPPID(read), dravo::core::statuses::success());
        EXPECT_EQ(read, c.readBack);
        if (c.text.size() == 23) {
            // The odd last character shares its word with the zero that follows it.
            dravo::features::read_log::ATAReadLog log(device);
            log.setLogAddress(0x9A);
            log.setSectorCount(1);
            ASSERT_EQ(log.sendCommand(), dravo::core::statuses::success());
            // Character 22 of the text is 'W' and 23 is the padding blank, yet the raw page holds
            // them the other way round. The two bytes of this word are stored swapped, and getPPID
            // has to swap them back.
            EXPECT_EQ(*log.payload.at(22), 0x20);
            EXPECT_EQ(*log.payload.at(23), 'W');
        }
    }
}

TEST(PpidOnSimulatedDrives, AtaWithoutSectorSizeAndAShortRead)
{
    {
        ::testsupport::InstalledMachine machine(json::parse(sim::Machine::builtInDocument()));
        auto device = scanFor(kAtaSerial);
        ASSERT_NE(device, nullptr);
        device->setAttributeUInt32(core_attributes::SectorSize(), 0);
        dravo::features::ppid::PPID ppid(device);
        ppid.setPPIDObject();
        ASSERT_EQ(ppid.setPPID("AB"), dravo::core::statuses::success());
        std::string read;
        ASSERT_EQ(ppid.getPPID(read), dravo::core::statuses::success());
        EXPECT_EQ(read, "AB" + std::string(22, ' '));
    }
    // Both lengths end before the 24 characters are complete. The read must then fail with 33 and
    // leave the caller's string alone, with no partial text in it. "faults" is a list of one
    // object, hence the extra pair of braces in the patch.
    for (unsigned bytes : {0u, 16u}) {
        SCOPED_TRACE(bytes);
        ::testsupport::InstalledMachine machine(
            builtInWith(kAtaSerial, {{"faults", {{{"opcode", 0x2F}, {"action", "short"}, {"bytes", bytes}}}}}));
        auto device = scanFor(kAtaSerial);
        ASSERT_NE(device, nullptr);
        dravo::features::ppid::PPID ppid(device);
        ppid.setPPIDObject();
        std::string read = "unchanged";
        const Status answer = ppid.getPPID(read);
        EXPECT_EQ(answer.code, 33);
        EXPECT_EQ(answer.category, 10);
        EXPECT_EQ(read, "unchanged");
    }
}

TEST(PpidOnSimulatedDrives, NvmeCharactersReachTheVendorAreaAndAReidentifyShowsThem)
{
    ::testsupport::InstalledMachine machine(
        builtInWith(kNvmeSerial, {{"nvme", {{"ppidHighByteFirst", true}, {"commandEffects", {{"0xC0", "0x00000001"}}}}}}));
    auto device = scanFor(kNvmeSerial);
    ASSERT_NE(device, nullptr);
    dravo::features::ppid::PPID ppid(device);
    ppid.setPPIDObject();
    EXPECT_EQ(ppid.setPPID("ABCD").code, 169);
    // Four characters are refused above, yet these five pass: the blanks around the text do not
    // count, which leaves three.
    ASSERT_EQ(ppid.setPPID(" A01 "), dravo::core::statuses::success());
    device->identify();
    std::string read;
    ASSERT_EQ(ppid.getPPID(read), dravo::core::statuses::success());
    // The literal is in two pieces because a \x escape takes in the hex digits that follow it, so
    // "\x03A01" would be read as one character code.
    EXPECT_EQ(read, std::string("\x03" "A01"));

    // The same PPID object that has just succeeded must now answer 1, so it has to go by the
    // device's attributes at the time of the call.
    device->setAttributeString(core_attributes::Product(), "");
    device->removeAttribute(core_attributes::Quarnell());
    EXPECT_EQ(ppid.getPPID(read).code, 1);
}

}  // namespace firmware_update_end_to_end_test_file
