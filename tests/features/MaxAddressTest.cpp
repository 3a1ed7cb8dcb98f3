// The max-address family: the facade's ladder on in-code devices, the ATA commands against the
// simulated SATA drive (which enforces the READ NATIVE ordering rule) and the vendor features
// against the simulated NVMe controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/commands/ata/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/max_address/MaxAddress.h"
#include "dravo/features/max_address/MaxAddress_ATA.h"
#include "dravo/features/max_address/MaxAddress_NVMe.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "tests/features/AtaRig.h"
#include "tests/features/NvmeRig.h"
#include "tests/support/DeviceDoubles.h"

namespace max_address_test_file {

using dravo::core::AttributeCollection;
using dravo::core::Device;
using dravo::core::Status;
using namespace dravo::features::max_address;
using featuretest::AtaRig;
using featuretest::NvmeRig;
using nlohmann::json;
namespace attrs = dravo::core::attributes;
namespace statuses = dravo::features::statuses;
namespace products = dravo::features::product_identifiers::products;

// The status of getProperties is dropped. When no native maximum is known the attribute is missing
// and the result is 0, which no successful read in these tests gives.
std::uint64_t nativeOf(MaxAddressInterface& feature)
{
    AttributeCollection properties;
    feature.getProperties(properties);
    return properties.getUInt64(attributes::NativeMaxLBA());
}

// The capacity IDENTIFY DEVICE reports (words 100-103, or 60-61 on a drive without 48-bit
// addressing).
std::uint64_t identifiedSectors(Device& device)
{
    dravo::commands::ata::IdentifyDevice identify;
    // IDENTIFY DEVICE returns one block of 512 bytes, so both the register and the transfer length
    // are 1.
    identify.currentTaskFile.sectorCount = 1;
    identify.transferBlocks = 1;
    auto answer = device.sendCommand(identify);
    const auto* d = answer.getOutputPayload().data();
    std::uint64_t sectors = 0;
    // Word 100 starts at byte 200 and the lowest byte comes first, so the loop begins with byte
    // 207 and shifts its way down to byte 200.
    for (int i = 7; i >= 0; --i) sectors = (sectors << 8) | d[200 + i];
    if (sectors == 0) {
        // The total is still 0 here, so the same shifting works for the four bytes of words 60 and
        // 61, bytes 120 to 123.
        for (int i = 3; i >= 0; --i) sectors = (sectors << 8) | d[120 + i];
    }
    return sectors;
}

TEST(MaxAddressFacade, LadderAndWhatGetsThrough)
{
    struct Case {
        const char* name;
        std::vector<std::string> sets;
        bool quarnell;
        const char* error;
        bool raid, member, partitioned;
        Status check;
        // Differs from the check in two rows: a RAID member and a partitioned drive refuse a set,
        // but their native maximum may still be read.
        bool readReaches;
    } cases[] = {
        {"no protocol", {}, true, "", false, false, false, dravo::core::statuses::commandSetNotSupported(), false},
        {"another maker", {"ATA"}, false, "", false, false, false, statuses::notQuarnellSsd(), false},
        {"logical state", {"ATA"}, true, "Locked", false, false, false, statuses::disabledLogicalState(), false},
        {"RAID volume", {"ATA"}, true, "", true, false, false, statuses::raidVolumeNotAllowed(), false},
        {"RAID member", {"ATA"}, true, "", false, true, false, statuses::raidMemberNotAllowed(), true},
        {"partitioned", {"NVME"}, true, "", false, false, true, statuses::driveHasPartition(), true},
        {"usable", {"ATA", "NVME"}, true, "", false, false, false, Status(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<dravo::testsupport::PathScript>();
        // An answer that no check gives. Getting 44 back therefore proves that a command reached
        // the path, even though the command itself fails.
        script->defaultStatus = Status(44, "Not answered.");
        auto device = std::make_shared<Device>();
        device->addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("path", nullptr, script));
        for (const auto& set : c.sets) device->setCommandSet(set, "path");
        device->setAttributeBoolean(attrs::Quarnell(), c.quarnell);
        // Set in each row, since the NVMe read has its own check of this flag and would otherwise
        // refuse in the partitioned row.
        device->setAttributeBoolean(attrs::QuarnellNVMe(), true);
        device->setAttributeString(attrs::ErrorString(), c.error);
        device->setAttributeBoolean(attrs::RAID(), c.raid);
        device->setAttributeBoolean(attrs::RAIDMember(), c.member);
        // An empty entry is enough, because what counts is that the device has a partition at all.
        if (c.partitioned) device->getPartitions().push_back(AttributeCollection());
        MaxAddress facade(device);
        if (!c.sets.empty()) {
            ASSERT_NE(facade.implementation(), nullptr);
            EXPECT_EQ(c.sets[0] == "ATA", dynamic_cast<MaxAddress_ATA*>(facade.implementation()) != nullptr);
        }
        EXPECT_EQ(facade.canRun(), c.check);
        // When the ladder agrees the scripted 44 comes back, otherwise the ladder's own refusal.
        // The expected status has an empty message, so the comparison rests on the code and not on
        // the text.
        EXPECT_EQ(facade.setMaxAddress(100), c.check == Status() ? Status(44, "") : c.check);
        const std::size_t afterSet = script->sentCount();
        EXPECT_EQ(afterSet > 0, c.check == Status()) << "a refused set sends nothing";
        facade.readNativeMaxLBA();
        // Compared with the count after the set, because in the usable row the set has already
        // sent commands of its own.
        EXPECT_EQ(script->sentCount() > afterSet, c.readReaches);
        AttributeCollection untouched;
        untouched.setUInt8(attrs::Lun(), 1);
        // No read has succeeded in any row, so there is no native maximum to report. The
        // collection keeps the one attribute it came with and gains nothing.
        EXPECT_EQ(facade.getProperties(untouched), statuses::failedToRetrieveData());
        EXPECT_EQ(untouched.size(), 1u);
    }
}

TEST(MaxAddressAta, FortyEightBitReadAndSetUnderTheOrderingRule)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("machine.json");
    // Large enough for an LBA whose bytes are 90h 78h 56h 34h 12h 00h.
    testsupport::writeFile(file, featuretest::ataMachine(featuretest::ataDrive(0x20'0000'0000ull)).dump());
    {
        AtaRig rig(sim::Machine::fromFile(file));
        MaxAddress facade(rig.device);
        ASSERT_EQ(facade.readNativeMaxLBA(), Status());
        // The highest address is one less than the number of sectors: 20'0000'0000h sectors end at
        // 1F'FFFF'FFFFh.
        EXPECT_EQ(nativeOf(facade), 0x1F'FFFF'FFFFull);
        // Clears the record of the first read, so the two commands checked below belong to the set
        // alone.
        rig.forget();
        const std::uint64_t lba = 0x0012'3456'7890ull;
        ASSERT_EQ(facade.setMaxAddress(lba), Status());
        const auto sent = rig.sent();
        ASSERT_EQ(sent.size(), 2u);
        // The set issues its own READ NATIVE MAX EXT although the facade has just read the value,
        // because the drive accepts SET MAX only directly after such a read.
        EXPECT_EQ(sent[0].command, 0x27) << "READ NATIVE MAX EXT right before";
        EXPECT_EQ(sent[1].command, 0x37);
        EXPECT_EQ(sent[1].count & 1, 1) << "kept across power cycles";
        // The three current registers carry bits 0 to 23 of the address, lowest byte first. Bits
        // 24 to 47 go into the previous content of the same registers, checked next.
        EXPECT_EQ(std::vector<int>({sent[1].lbaLow, sent[1].lbaMid, sent[1].lbaHigh}), std::vector<int>({0x90, 0x78, 0x56}));
        EXPECT_EQ(std::vector<int>({sent[1].previous[2], sent[1].previous[3], sent[1].previous[4]}),
                  std::vector<int>({0x34, 0x12, 0x00}));
        // SET MAX takes the last usable address, while IDENTIFY reports a number of sectors, hence
        // one more.
        EXPECT_EQ(identifiedSectors(*rig.device), lba + 1);
        // The native maximum stays where it was.
        MaxAddress again(rig.device);
        // A fresh facade has no value kept from earlier, so this one must come from the drive
        // after its capacity was reduced.
        ASSERT_EQ(again.readNativeMaxLBA(), Status());
        EXPECT_EQ(nativeOf(again), 0x1F'FFFF'FFFFull);
    }
    AtaRig reloaded(sim::Machine::fromFile(file));
    // The first rig is gone by now, so the reduced capacity can come only from the file.
    EXPECT_EQ(identifiedSectors(*reloaded.device), 0x0012'3456'7891ull) << "written back to the machine file";
}

TEST(MaxAddressAta, TwentyEightBitFallback)
{
    // 200000000 sectors: native max 0BEBC1FFh, bits 24..27 in the device register.
    AtaRig rig(featuretest::ataMachine(featuretest::ataDrive(200000000, {{"features", {{"lba48", false}}}})));
    // Used without the facade, so the facade's ladder plays no part in the result.
    MaxAddress_ATA ata(rig.device);
    ASSERT_EQ(ata.readNativeMaxLBA(), Status());
    EXPECT_EQ(nativeOf(ata), 199999999u);
    rig.forget();
    ASSERT_EQ(ata.setMaxAddress(0x0ABCDEF1), Status());
    const auto sent = rig.sent();
    ASSERT_EQ(sent.back().command, 0xF9);
    // The ordering rule holds for the 28-bit commands too: F8h, the read, comes directly before
    // F9h, the set.
    EXPECT_EQ(sent[sent.size() - 2].command, 0xF8);
    // 0ABCDEF1h splits into F1h, DEh and BCh for the three address registers. The remaining Ah
    // goes into the low half of the device register, next to the 40h that selects LBA addressing,
    // giving 4Ah.
    EXPECT_EQ(std::vector<int>({sent.back().lbaLow, sent.back().lbaMid, sent.back().lbaHigh, sent.back().device}),
              std::vector<int>({0xF1, 0xDE, 0xBC, 0x4A}));
    EXPECT_EQ(identifiedSectors(*rig.device), 0x0ABCDEF2u);

    rig.forget();
    // 10000000h is 2^28, the first address that no longer fits. It is refused before the preceding
    // read goes out, so the drive sees no command at all.
    EXPECT_EQ(ata.setMaxAddress(0x10000000), dravo::core::statuses::invalidArguments()) << "beyond 28 bits";
    EXPECT_TRUE(rig.sent().empty());
}

TEST(MaxAddressAta, AccessibleMaxAddressCommands)
{
    AtaRig rig(featuretest::ataMachine(featuretest::ataDrive(1000215216, {{"features", {{"accessibleMaxAddress", true}}}})));
    // The feature goes by this device flag, not by the drive itself, so it has to match the
    // simulated drive's setting above.
    rig.device->setAttributeBoolean(attrs::AccessibleMaxAddressSupported(), true);
    MaxAddress facade(rig.device);
    ASSERT_EQ(facade.readNativeMaxLBA(), Status());
    EXPECT_EQ(nativeOf(facade), 1000215215u);
    ASSERT_EQ(facade.setMaxAddress(500000000), Status());
    std::vector<std::pair<int, int>> commands;
    for (const auto& r : rig.sent()) commands.emplace_back(r.command, r.features);
    // The first entry is the read from above, as the record is not cleared here. The set then
    // sends its own read, features 0, followed by the actual set, features 1, both under the same
    // command code 78h.
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{0x78, 0}, {0x78, 0}, {0x78, 1}}));
    EXPECT_EQ(identifiedSectors(*rig.device), 500000001u);
}

TEST(MaxAddressAta, PartitionedDriveIsReadNotResized)
{
    AtaRig rig;
    rig.device->getPartitions().push_back(AttributeCollection());
    MaxAddress facade(rig.device);
    EXPECT_EQ(facade.readNativeMaxLBA(), Status());
    EXPECT_EQ(nativeOf(facade), 1000215215u);
    rig.forget();
    // The partition stops the set before the first command, though the read just before went
    // through on the same facade.
    EXPECT_EQ(facade.setMaxAddress(1000), statuses::driveHasPartition());
    EXPECT_TRUE(rig.sent().empty());
}

// ---- NVMe ----------------------------------------------------------------------------------

TEST(MaxAddressNvme, NativeMaxFromTheVendorFeature)
{
    struct Case {
        const char* name;
        std::uint64_t blocks;
        std::uint32_t sector;
        // Settings for the vendor part of the simulated drive, such as a native maximum of 0; an
        // empty object keeps the defaults.
        json vendor;
        bool quarnellNvme;
        Status read;
        std::uint64_t native;  // 0: getProperties answers 33
    } cases[] = {
        {"512-byte sectors", 1953525168, 512, json::object(), true, Status(), 1953525167},
        {"4096-byte sectors", 244190646, 4096, json::object(), true, Status(), 244190645},
        {"no sector size given", 1953525168, 0, json::object(), true, Status(), 1953525167},
        {"the family flag absent", 1953525168, 512, json::object(), false, statuses::featureNotSupportedByDrive(), 0},
        {"zero answered", 1953525168, 512, {{"nativeMaxLba", 0}}, true, Status(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Where no sector size is given the drive still uses 512 bytes, and just the device
        // attribute is left out. The expected value shows that the feature then counts in 512-byte
        // sectors.
        NvmeRig rig(featuretest::nvmeMachine(featuretest::nvmeDrive(c.blocks, c.sector ? c.sector : 512, c.vendor)));
        if (c.sector) rig.device->setAttributeUInt32(attrs::SectorDataSize(), c.sector);
        rig.device->setAttributeBoolean(attrs::QuarnellNVMe(), c.quarnellNvme);
        MaxAddress facade(rig.device);
        ASSERT_NE(dynamic_cast<MaxAddress_NVMe*>(facade.implementation()), nullptr);
        EXPECT_EQ(facade.readNativeMaxLBA(), c.read);
        AttributeCollection properties;
        // A read that answers 0 succeeds, yet the properties treat it as no value and fail. The
        // two states have to be checked separately.
        EXPECT_EQ(facade.getProperties(properties), c.native ? Status() : statuses::failedToRetrieveData());
        EXPECT_EQ(properties.getUInt64(attributes::NativeMaxLBA()), c.native);
    }
    // A controller without the maker's features answers Invalid Field (an I/O error by the driver).
    NvmeRig plain(featuretest::nvmeMachine(featuretest::nvmeDrive(1953525168, 512, false)));
    MaxAddress facade(plain.device);
    // Here the controller was asked and refused, which the driver reports as Windows error 1117.
    // In the row without the family flag the feature refuses by itself.
    EXPECT_EQ(facade.readNativeMaxLBA(), Status(1, 1117, ""));
    AttributeCollection none;
    EXPECT_EQ(facade.getProperties(none), statuses::failedToRetrieveData());
}

TEST(MaxAddressNvme, RefusedFamiliesSendNothing)
{
    // The lower-case entry shows that the comparison of product names ignores case. The last entry
    // comes with the OCP flag set, the others without.
    for (auto [product, ocp] : std::vector<std::pair<std::string, bool>>{
             {products::TovrinPlusDP, false}, {"tovrin plus", false}, {products::Mordane, true}}) {
        SCOPED_TRACE(product);
        NvmeRig rig;
        rig.device->setAttributeString(attrs::Product(), product);
        rig.device->setAttributeBoolean(attrs::OCPSupported(), ocp);
        // Built directly, so the refusal is the implementation's own and does not depend on the
        // facade's ladder.
        MaxAddress_NVMe nvme(rig.device);
        EXPECT_EQ(nvme.readNativeMaxLBA(), statuses::maxAddressNotSupported());
        EXPECT_EQ(nvme.setMaxAddress(100), statuses::maxAddressNotSupported());
        EXPECT_TRUE(rig.sent().empty());
    }
}

// Records the timeout each command was sent under.
class TimeoutPath : public dravo::testsupport::ScriptedCommandPath {
public:
    using ScriptedCommandPath::ScriptedCommandPath;
    std::unique_ptr<dravo::core::CommandPath> clone() const override
    {
        // The copy must share the script and the list of timeouts with its source. Otherwise
        // commands sent through a copy would not show up in the objects the test looks at.
        auto copy = std::make_unique<TimeoutPath>(getName(), connection, script);
        copy->copyFrom(*this);
        copy->seconds = seconds;
        return copy;
    }
    dravo::core::CommandResult sendCommand(const dravo::core::Command& command, const dravo::core::Payload& payload,
                                           const AttributeCollection& attributes) override
    {
        // Taken at the moment of sending, because the feature changes the timeout just for its own
        // command and puts the old one back afterwards.
        seconds->push_back(dravo::core::timeoutToSeconds(getTimeout()));
        return ScriptedCommandPath::sendCommand(command, payload, attributes);
    }
    std::shared_ptr<std::vector<std::uint64_t>> seconds = std::make_shared<std::vector<std::uint64_t>>();
};

TEST(MaxAddressNvme, SetScalesToFiveHundredTwelveByteUnitsUnderItsTimeout)
{
    struct Case {
        const char* name;
        std::uint32_t sector;
        std::string product;
        std::uint64_t lba;
        Status expected;
        std::uint64_t sent;  // in 512-byte units
        // In seconds. The refused rows have 0 because nothing is sent for them.
        std::uint64_t timeout;
    } cases[] = {
        {"512-byte sectors", 512, "Tovrin", 1000, Status(), 1000, 30},
        {"4096-byte sectors: n sends 8n", 4096, "Tovrin", 0x2000'0000'1ull, Status(), 0x1'0000'0000'8ull, 30},
        {"the slow family", 4096, products::MordaneRefreshQLC, 10, Status(), 80, 600},
        {"a sector below 512", 256, "Tovrin", 1000, dravo::core::statuses::invalidArguments(), 0, 0},
        {"a product beyond 64 bits", 4096, "Tovrin", 0x2000'0000'0000'0000ull, dravo::core::statuses::invalidArguments(),
         0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<dravo::testsupport::PathScript>();
        auto path = std::make_shared<TimeoutPath>("path", nullptr, script);
        auto device = std::make_shared<Device>();
        device->addCommandPath(path);
        device->setCommandSet("NVME", "path");
        device->setAttributeBoolean(attrs::Quarnell(), true);
        device->setAttributeUInt32(attrs::SectorDataSize(), c.sector);
        device->setAttributeString(attrs::Product(), c.product);
        // Differs from the timeouts in the table, so the check after the call shows that the
        // earlier value was restored.
        device->setTimeout(5);
        MaxAddress_NVMe nvme(device);
        // The address is multiplied by the sector size divided by 512. For 4096 bytes that is 8,
        // so 10 becomes 80. With 256 bytes the factor would be 0, and 2000'0000'0000'0000h times 8
        // is 2^64, one more than 64 bits hold; both are refused as invalid arguments.
        EXPECT_EQ(nvme.setMaxAddress(c.lba), c.expected);
        EXPECT_EQ(device->getTimeout(), 5);
        if (c.expected != Status()) {
            // The arguments are checked before sending, so a refused address leaves the drive's
            // setting as it was.
            EXPECT_EQ(script->sentCount(), 0u);
            continue;
        }
        ASSERT_EQ(script->sentCount(), 1u);
        const auto& entry = dynamic_cast<const dravo::commands::nvme::Command&>(*script->sent[0].command).submissionEntry;
        EXPECT_EQ(entry.cdw10 & 0xFF, 0xC1u);
        // The value is spread over two 32-bit fields, the lower half in CDW11. In the second row
        // 10'0000'0008h gives 8 there and 10h in CDW12, so a loss of the upper half would show.
        EXPECT_EQ(entry.cdw11 | (static_cast<std::uint64_t>(entry.cdw12) << 32), c.sent);
        EXPECT_EQ(path->seconds->at(0), c.timeout);
    }
}

TEST(MaxAddressNvme, SetThroughTheDriverAndItsNativeLimit)
{
    NvmeRig rig;
    rig.device->setAttributeUInt32(attrs::SectorDataSize(), 512);
    MaxAddress facade(rig.device);
    EXPECT_EQ(facade.setMaxAddress(1000000), Status());
    // The highest allowed address is 1953525167, so this is the first one too many. The feature
    // passes it on, and it is the controller that refuses.
    EXPECT_EQ(facade.setMaxAddress(1953525168), Status(1, 1117, "")) << "beyond native max";
    const auto sets = rig.sent(featuretest::NVME_SET_PROPERTY);
    // Both sets reached the driver, the refused one included.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0]["SubValue"], 1000000u);
    // The machine document stores the number of usable sectors, one more than the address. It
    // still holds the first set's value, so the refused one changed nothing.
    EXPECT_EQ(rig.machine->document()["disks"][0]["drive"]["state"]["maxAddress"], 1000001) << "persisted";
}

}  // namespace max_address_test_file
