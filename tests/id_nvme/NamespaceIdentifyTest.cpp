// Which namespace a disk stands for: VPD page 83h designators, the NN rules, the chipset RAID
// paths and the search by identifiers, over a fake drive.
#include <gtest/gtest.h>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"
#include "tests/id_nvme/NvmeFixture.h"
#include "tests/support/LogCapture.h"

namespace namespace_identify_test_file {

using namespace idnvme;
namespace attrs = dravo::core::attributes;
namespace nvme = dravo::protocol_identifiers::nvme;
using dravo::core::Device;

// Stored in wire order, first byte first. No two neighbouring bytes are equal, so a reversed or
// shifted read gives a different value.
const Bytes EUI = {0xF2, 0xB0, 0xE2, 0x5A, 0x91, 0xB0, 0x12, 0x34};
const Bytes NGUID = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                     0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
const std::uint64_t EUI_VALUE = 0x3412B0915AE2B0F2ull;  // the identifier bytes, least significant first

// The parts are 4 + 40 + 4 + 20 = 68 characters, which puts the namespace id at characters 44 to
// 47. nsidHex must be four characters long: a shorter one leaves the string under 68, and a longer
// one pushes the serial past the cut.
Bytes nameString68(const std::string& nsidHex)
{
    std::string s = "F2B0" + std::string("Model Forty Characters Long Is Padded   ").substr(0, 40) + nsidHex +
                    "SERIAL_TWENTY_CHARS_";
    return textBytes(s.substr(0, 68));
}

// Valid Identify Namespace data with the identifiers written over it: NGUID at bytes 104 to 119,
// EUI-64 at 120 to 127. An empty argument leaves its field zero. Lengths are not checked, so pass
// 16 and 8 bytes or nothing.
Bytes namespaceWith(std::uint64_t blocks, const Bytes& eui, const Bytes& nguid)
{
    Bytes ns = namespaceData(blocks);
    std::copy(nguid.begin(), nguid.end(), ns.begin() + 104);
    std::copy(eui.begin(), eui.end(), ns.begin() + 120);
    return ns;
}

struct Fixture {
    // Declared before device because members are initialised in this order and the constructor
    // hands drive to makeDevice. Tests fill it in after construction, since the paths read it at
    // each command.
    std::shared_ptr<FakeDrive> drive = std::make_shared<FakeDrive>();
    std::unique_ptr<Device> device;

    explicit Fixture(bool scsi = true) : device(makeDevice(drive, scsi)) {}

    // The NSIDs asked for with CNS 0, in order and with repeats, so a test can check the search
    // path as well as its result. Only the NVME set is searched, because a recorded SCSI command
    // also has cns 0.
    std::vector<std::uint32_t> identifyNamespaceNsids() const
    {
        std::vector<std::uint32_t> out;
        for (const auto& s : drive->sentOf("NVME"))
            if (s.cns == 0) out.push_back(s.nsid);
        return out;
    }
};

TEST(NvmeNamespaceDesignators, TableOfDesignators)
{
    // An empty optional means that the attribute must be absent, which is a different result from
    // 0xFFFFFFFF, the recorded value for no namespace.
    struct Case {
        const char* name;
        std::vector<Designator> descriptors;
        std::optional<std::uint32_t> namespaceId;
        std::optional<std::uint64_t> eui64;
        std::optional<dravo::core::uint128> nguid;
    };
    // Byte 0 of NGUID is the least significant, so bytes 8 to 15 form the upper half. The cast
    // comes before the shift because shifting a 64-bit value by 64 is undefined.
    const dravo::core::uint128 nguidValue =
        (static_cast<dravo::core::uint128>(0x100F0E0D0C0B0A09ull) << 64) | 0x0807060504030201ull;
    // The name string rows differ by length: 68 characters carry a namespace id, "eui." with 16
    // digits an EUI-64, and with 32 digits an NGUID. The row of unknown types ends with a good
    // EUI-64, so it also shows that skipped descriptors do not stop the walk.
    const Case cases[] = {
        {"name string 68", {{8, nameString68("0002")}}, 2, std::nullopt, std::nullopt},
        {"name string 68, not hexadecimal", {{8, nameString68("00G2")}}, 0xFFFFFFFFu, std::nullopt, std::nullopt},
        {"EUI-64 name string", {{8, textBytes("eui.F2B0E25A91B01234")}}, std::nullopt, EUI_VALUE, std::nullopt},
        {"NGUID name string",
         {{8, textBytes("eui.0102030405060708090A0B0C0D0E0F10")}}, std::nullopt, std::nullopt, nguidValue},
        {"EUI-64 designator", {{2, EUI}}, std::nullopt, EUI_VALUE, std::nullopt},
        {"NGUID designator", {{2, NGUID}}, std::nullopt, std::nullopt, nguidValue},
        {"unknown types and lengths", {{3, EUI}, {2, Bytes(12, 0xAA)}, {8, textBytes("eui.00")}, {2, EUI}},
         std::nullopt, EUI_VALUE, std::nullopt},
        {"a later descriptor wins", {{2, Bytes(8, 0x11)}, {2, EUI}}, std::nullopt, EUI_VALUE, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each row, otherwise an attribute set by one row would satisfy or break
        // the absence checks of the next.
        Fixture f;
        f.drive->vpd83 = vpd83Page(c.descriptors);
        nvme::addAttributesFromInquiry83H(*f.device);
        EXPECT_EQ(f.device->hasAttribute(attrs::NamespaceId()), c.namespaceId.has_value());
        if (c.namespaceId) {
            EXPECT_EQ(f.device->getAttributeUInt32(attrs::NamespaceId()), *c.namespaceId);
        }
        EXPECT_EQ(f.device->hasAttribute(attrs::EUI64()), c.eui64.has_value());
        if (c.eui64) {
            EXPECT_EQ(f.device->getAttributeUInt64(attrs::EUI64()), *c.eui64);
            // The size is checked too, since a value widened to more bytes would still read back
            // equal as a number.
            EXPECT_EQ(f.device->getAttributes().getSize(attrs::EUI64()), 8u);
        }
        EXPECT_EQ(f.device->hasAttribute(attrs::NGUID()), c.nguid.has_value());
        if (c.nguid) {
            const auto& a = f.device->getAttributes();
            ASSERT_EQ(a.getSize(attrs::NGUID()), 16u);
            dravo::core::uint128 stored = 0;
            // Goes from byte 15 down to 0, so the byte shifted in last, byte 0, ends up lowest, as
            // in nguidValue.
            for (int i = 15; i >= 0; --i) stored = (stored << 8) | a.getBytePointer(attrs::NGUID())[i];
            EXPECT_TRUE(stored == *c.nguid);
        }
    }
}

// A descriptor that runs past the returned bytes is dropped whole and logged, and what was read
// before it stays.
TEST(NvmeNamespaceDesignators, TruncatedLastDescriptorKeepsTheEarlierOnes)
{
    dravo::testsupport::LogCapture log;
    Fixture f;
    Bytes page = vpd83Page({{2, EUI}, {2, NGUID}});
    // The page shrinks from 36 to 33 bytes, so the last designator announces 16 bytes and only 13
    // are there.
    page.resize(page.size() - 3);  // the NGUID designator lost its last bytes
    f.drive->vpd83 = page;
    nvme::addAttributesFromInquiry83H(*f.device);
    EXPECT_EQ(f.device->getAttributeUInt64(attrs::EUI64()), EUI_VALUE);
    EXPECT_FALSE(f.device->hasAttribute(attrs::NGUID()));
    EXPECT_TRUE(log.hasMessageContaining("Skipping final descriptor, not enough output data to parse"));

    // A header cut short is the same case.
    Fixture g;
    Bytes header = vpd83Page({{2, EUI}});
    // Two bytes are less than the four of a descriptor header. The page length field still says
    // 12, so they are noticed only if the walk goes by the bytes returned.
    header.insert(header.end(), {0x01, 0x02});
    g.drive->vpd83 = header;
    // Without this the message from the first half would satisfy the last check.
    log.clear();
    nvme::addAttributesFromInquiry83H(*g.device);
    EXPECT_EQ(g.device->getAttributeUInt64(attrs::EUI64()), EUI_VALUE);
    EXPECT_TRUE(log.hasMessageContaining("Skipping final descriptor, not enough output data to parse"));
}

TEST(NvmeNamespaceDesignators, FailedOrTinyPageMeansNoNamespace)
{
    // vpd83 is not set, so the fake answers INQUIRY with its failure status.
    Fixture failed;
    nvme::addAttributesFromInquiry83H(*failed.device);
    EXPECT_EQ(failed.device->getAttributeUInt32(attrs::NamespaceId()), 0xFFFFFFFFu);

    Fixture tiny;
    // A header alone, with page length 0: the command succeeds but there is no descriptor to read.
    tiny.drive->vpd83 = Bytes{0x00, 0x83, 0x00, 0x00};
    nvme::addAttributesFromInquiry83H(*tiny.device);
    EXPECT_EQ(tiny.device->getAttributeUInt32(attrs::NamespaceId()), 0xFFFFFFFFu);

    // With no SCSI command set there is nothing to ask, so the attribute stays absent instead of
    // becoming 0xFFFFFFFF.
    Fixture noScsi(false);
    nvme::addAttributesFromInquiry83H(*noScsi.device);
    EXPECT_FALSE(noScsi.device->hasAttribute(attrs::NamespaceId()));
    EXPECT_TRUE(noScsi.drive->sent.empty());
}

// The first INQUIRY asks for 511 bytes. The page length in its answer, plus the 4 header bytes,
// tells whether the page was cut and a second, larger request must follow.
TEST(NvmeNamespaceDesignators, PageLengthDecidesASecondInquiry)
{
    struct Case {
        std::size_t pageLength;
        std::vector<std::size_t> allocations;
    };
    // 507 + 4 = 511 just fits, 508 + 4 = 512 needs a second request of 512, and 0xFFFF + 4 does
    // not fit the 16-bit allocation length, so the request is held at 0xFFFF.
    const Case cases[] = {{507, {511}}, {508, {511, 512}}, {0xFFFF, {511, 0xFFFF}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageLength);
        Fixture f;
        // EUI-64 first, then a vendor-specific filler to the page length.
        Bytes page = vpd83Page({{2, EUI}, {0, Bytes(c.pageLength - 12 - 4, 0x5A)}});
        // A designator's length is one byte, so a filler over 255 bytes cannot be one descriptor.
        // The page is then built from the EUI-64 alone and stretched, and its length bytes, which
        // still say 12, are rewritten: 508 gives 0x01 and 0xFC.
        if (c.pageLength - 16 > 255) {
            page = vpd83Page({{2, EUI}});
            page.resize(c.pageLength + 4, 0);  // zero descriptors fill the rest
            page[2] = static_cast<std::uint8_t>(c.pageLength >> 8);
            page[3] = static_cast<std::uint8_t>(c.pageLength);
        }
        f.drive->vpd83 = page;
        dravo::core::CommandResult result = nvme::getInquiry83HCommandResult(*f.device);
        const auto sent = f.drive->sentOf("SCSI");
        // Must stop the test on a mismatch, because the loop indexes allocations by the number of
        // commands sent.
        ASSERT_EQ(sent.size(), c.allocations.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ((Bytes{0x12, 0x01, 0x83}), Bytes(sent[i].cdb.begin(), sent[i].cdb.begin() + 3));
            // The length in the CDB and the transfer size of the request are separate fields and
            // must agree.
            EXPECT_EQ(static_cast<std::size_t>((sent[i].cdb[3] << 8) | sent[i].cdb[4]), c.allocations[i]);
            EXPECT_EQ(sent[i].transferBytes, c.allocations[i]);
        }
        // For 0xFFFF the page has 65539 bytes and the result 65535, so its last four bytes are not
        // returned.
        EXPECT_EQ(result.getOutputPayload().size(), std::min<std::size_t>(c.allocations.back(), page.size()));
    }
}

// Neither an identifier nor a Lun is given, which leaves the decision to the chipset path names,
// namespace management and NN.
TEST(NvmeNamespaceRules, WithoutAnIdentifierFromThePage)
{
    struct Case {
        const char* name;
        const std::string* stubPath;
        std::uint32_t nn;
        bool management;
        std::optional<std::uint32_t> namespaceId;
        const char* log;
    };
    // The rows point at these two strings, so they must be declared before the table and outlive
    // it.
    const std::string qurx = dravo::command_paths::names::NVME_QURX;
    const std::string qurxe = dravo::command_paths::names::NVME_QURXE_RAID;
    // The first row has management set and still gives namespace 1, so the chipset rule is applied
    // before the management rule. NN 0 gives 0xFFFFFFFF on a chipset path as well. In the last row
    // several namespaces are possible and nothing chooses between them, so no id is recorded.
    const Case cases[] = {
        {"chipset RAID, NN 4", &qurx, 4, true, 1u, "QURX and (QURXe RAID) only supports one namespace"},
        {"chipset RAID disk, NN 2", &qurxe, 2, false, 1u, "QURX and (QURXe RAID) only supports one namespace"},
        {"chipset RAID, NN 0", &qurx, 0, false, 0xFFFFFFFFu, "IC.NN was 0."},
        {"namespace management, NN 2", nullptr, 2, true, 0xFFFFFFFFu, "Setting namespace id to 0xFFFFFFFF"},
        {"NN 1", nullptr, 1, false, 1u, "IC.NN == 1. The NSID must be 1."},
        {"NN 0", nullptr, 0, false, 0xFFFFFFFFu, "ID.NN == 0... no namespace available."},
        {"NN 3 without management", nullptr, 3, false, std::nullopt, "without a NSID or LUN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dravo::testsupport::LogCapture log;
        Fixture f(false);
        if (c.stubPath) addStubPath(*f.device, *c.stubPath);
        f.device->setAttributeUInt32(attrs::NumberOfNamespacesSupported(), c.nn);
        f.device->setAttributeBoolean(attrs::NamespaceManagementSupported(), c.management);
        // Only namespace 1 has data. Any other NSID would be answered with zeros and could not be
        // taken for usable.
        f.drive->namespaces[1] = namespaceData(10);
        const dravo::core::Payload data = nvme::ProtocolIdentifier().setupNamespaceId(*f.device);
        EXPECT_EQ(f.device->hasAttribute(attrs::NamespaceId()), c.namespaceId.has_value());
        if (c.namespaceId) {
            EXPECT_EQ(f.device->getAttributeUInt32(attrs::NamespaceId()), *c.namespaceId);
        }
        EXPECT_TRUE(log.hasMessageContaining(c.log));
        // Only a usable namespace is asked for.
        const bool usable = c.namespaceId && *c.namespaceId != 0xFFFFFFFFu;
        EXPECT_EQ(f.identifyNamespaceNsids(), usable ? std::vector<std::uint32_t>{*c.namespaceId}
                                                     : std::vector<std::uint32_t>{});
        EXPECT_EQ(data.size(), usable ? 4096u : 0u);
    }
}

// The first guess is NSID Lun + 1. When that fails, the active list is walked from position Lun,
// so namespace 1 at position 0 is not asked even though it would answer.
TEST(NvmeNamespaceSearch, FromLunPlusOneThenByPosition)
{
    // Namespace 2 answers zeros (inactive); the list is {1, 2, 3}; Lun 1 tries 2, then 2, 3.
    Fixture f(false);
    f.device->setAttributeUInt32(attrs::NumberOfNamespacesSupported(), 3);
    f.device->setAttributeUInt32(attrs::Lun(), 1);
    f.drive->activeList = Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    f.drive->namespaces[1] = namespaceData(100);
    f.drive->namespaces[3] = namespaceData(300);
    const dravo::core::Payload data = nvme::ProtocolIdentifier().setupNamespaceId(*f.device);
    // NSID 2 appears twice: once as Lun + 1 and once as the list entry at position 1.
    EXPECT_EQ(f.identifyNamespaceNsids(), (std::vector<std::uint32_t>{2, 2, 3}));
    ASSERT_EQ(data.size(), 4096u);
    // 300 is 0x12C, so the first byte is 0x2C; data of namespace 1 would begin with 0x64.
    EXPECT_EQ(data.data()[0], 300 & 0xFF);
    EXPECT_EQ(f.device->getAttributeUInt32(attrs::NamespaceId()), 3u);
}

// A full identification: the page supplies the EUI-64, the controller data NN, and the search
// compares the two namespaces with that EUI-64.
TEST(NvmeNamespaceSearch, IdentifiersFromThePageChooseTheNamespace)
{
    Fixture f;
    f.drive->vpd83 = vpd83Page({{2, EUI}});
    f.drive->controller = controllerData();
    // Replaces the NN of 1 from controllerData, with which there would be nothing to search.
    putLe(*f.drive->controller, 516, 2, 4);
    f.device->setAttributeUInt32(attrs::Lun(), 0);
    f.drive->activeList = Bytes{1, 0, 0, 0, 2, 0, 0, 0};
    // Lun 0 leads to namespace 1 first. It is active and valid, so only its different EUI-64 can
    // rule it out.
    f.drive->namespaces[1] = namespaceWith(100, Bytes(8, 0x77), {});
    f.drive->namespaces[2] = namespaceWith(200, EUI, {});
    nvme::ProtocolIdentifier identifier;
    EXPECT_EQ(identifier.identify(*f.device), dravo::core::statuses::success());
    EXPECT_EQ(f.device->getAttributeUInt32(attrs::NamespaceId()), 2u);
    // 200 blocks, so the last address is 199; namespace 1 would give 99.
    EXPECT_EQ(f.device->getAttributeUInt64(attrs::MaximumLBA()), 199u);

    // A second identification goes straight to the recorded namespace.
    f.drive->sent.clear();
    EXPECT_EQ(identifier.identify(*f.device), dravo::core::statuses::success());
    EXPECT_TRUE(f.drive->sentOf("SCSI").empty());
    EXPECT_EQ(f.identifyNamespaceNsids(), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(f.device->getAttributeUInt64(attrs::MaximumLBA()), 199u);
}

// Each row ends with no data and no recorded id, and the list of NSIDs tried shows how far the
// search went.
TEST(NvmeNamespaceSearch, NoCandidateMatches)
{
    struct Case {
        const char* name;
        std::optional<Bytes> activeList;
        std::vector<std::uint32_t> tried;
        const char* log;
    };
    // Lun is 0, so each row begins with NSID 1. The full list is then walked from position 0,
    // which repeats 1, while a list of zero entries adds no candidate.
    const Case cases[] = {
        {"an identifier no namespace reports", Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}, {1, 1, 2, 3},
         "without a NSID or LUN"},
        {"an empty list", Bytes(16, 0), {1}, "No attached namespaces?"},
        // The inbox driver refuses CNS 2; the one candidate left is "all namespaces".
        {"CNS 2 refused", std::nullopt, {1, 0xFFFFFFFFu}, "assuming default NSID of all F."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dravo::testsupport::LogCapture log;
        Fixture f(false);
        f.device->setAttributeUInt32(attrs::NumberOfNamespacesSupported(), 3);
        f.device->setAttributeUInt32(attrs::Lun(), 0);
        // Set directly because this device has no SCSI path to read it from. It differs from the
        // EUI-64 that all three namespaces report.
        f.device->setAttributeUInt64(attrs::EUI64(), 0x1122334455667788ull);
        f.drive->activeList = c.activeList;
        for (std::uint32_t id = 1; id <= 3; ++id) f.drive->namespaces[id] = namespaceWith(id * 100, EUI, {});
        const dravo::core::Payload data = nvme::ProtocolIdentifier().setupNamespaceId(*f.device);
        EXPECT_EQ(data.size(), 0u);
        EXPECT_EQ(f.identifyNamespaceNsids(), c.tried);
        EXPECT_FALSE(f.device->hasAttribute(attrs::NamespaceId()));
        EXPECT_TRUE(log.hasMessageContaining(c.log));
    }
}

// An identifier is compared only if the device has it, and each one it has must agree. With
// neither there is nothing to contradict, so a valid answer matches.
TEST(NvmeNamespaceSearch, MatchComparesNguidAndEui64)
{
    struct Case {
        const char* name;
        bool setNguid;
        bool setEui;
        Bytes nsEui;
        Bytes nsNguid;
        bool matches;
    };
    const Case cases[] = {
        {"neither attribute", false, false, EUI, NGUID, true},
        {"both agree", true, true, EUI, NGUID, true},
        {"EUI-64 differs", true, true, Bytes(8, 1), NGUID, false},
        {"NGUID differs", true, false, EUI, Bytes(16, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(false);
        f.device->setAttributeUInt32(attrs::NumberOfNamespacesSupported(), 4);
        f.drive->vpd83 = vpd83Page({{2, NGUID}, {2, EUI}});
        if (c.setNguid || c.setEui) {
            // The attributes are taken from a second device that decoded a page, so the comparison
            // runs on values in the form the decoder stores, not one made up here.
            Fixture source;
            source.drive->vpd83 = vpd83Page({{2, NGUID}, {2, EUI}});
            nvme::addAttributesFromInquiry83H(*source.device);
            if (c.setNguid) f.device->getAttributes().add(source.device->getAttribute(attrs::NGUID()));
            if (c.setEui) f.device->getAttributes().add(source.device->getAttribute(attrs::EUI64()));
        }
        f.drive->namespaces[3] = namespaceWith(5, c.nsEui, c.nsNguid);
        dravo::core::Payload data;
        EXPECT_EQ(nvme::doesDeviceMatchThisNamespaceId(*f.device, 3, data), c.matches);
        // The data is handed over whenever the answer is valid.
        EXPECT_EQ(data.size(), 4096u);
    }

    // An all-zero answer matches nothing and hands nothing over, even for the only namespace.
    Fixture zero(false);
    // No namespace is filled in, so the fake answers NSID 1 with 4096 zeros.
    zero.device->setAttributeUInt32(attrs::NumberOfNamespacesSupported(), 1);
    dravo::core::Payload untouched;
    EXPECT_FALSE(nvme::doesDeviceMatchThisNamespaceId(*zero.device, 1, untouched));
    EXPECT_EQ(untouched.size(), 0u);
}

// A recorded 0xFFFFFFFF is final. The device has a SCSI path and NN 1, either of which could
// otherwise lead to a command or to namespace 1.
TEST(NvmeNamespaceIds, PresetNoNamespaceSendsNothing)
{
    Fixture f;
    f.device->setAttributeUInt32(attrs::NamespaceId(), 0xFFFFFFFFu);
    f.device->setAttributeUInt32(attrs::NumberOfNamespacesSupported(), 1);
    EXPECT_EQ(nvme::ProtocolIdentifier().setupNamespaceId(*f.device).size(), 0u);
    EXPECT_TRUE(f.drive->sent.empty());
}

// With NN absent the list is empty and with NN 1 it is {1}, both without a command. Only a larger
// NN makes the driver's list worth asking for.
TEST(NvmeNamespaceIds, AttachedListsByNn)
{
    Fixture f(false);
    EXPECT_TRUE(nvme::getAllAttachedNamespaceIds(*f.device).empty());
    f.device->setAttributeUInt32(attrs::NumberOfNamespacesSupported(), 1);
    EXPECT_EQ(nvme::getAllAttachedNamespaceIds(*f.device), (std::vector<std::uint32_t>{1}));
    EXPECT_TRUE(f.drive->sent.empty());

    f.device->setAttributeUInt32(attrs::NumberOfNamespacesSupported(), 8);
    // Eleven bytes hold two whole entries and three bytes over. Entries are little-endian, so 09
    // 00 00 01 is 0x01000009.
    f.drive->activeList = Bytes{5, 0, 0, 0, 9, 0, 0, 0x01, 7, 0, 0};  // a partial last entry is not read
    EXPECT_EQ(nvme::getAllAttachedNamespaceIds(*f.device), (std::vector<std::uint32_t>{5, 0x01000009}));
    ASSERT_EQ(f.drive->sent.size(), 1u);
    EXPECT_EQ(f.drive->sent[0].cns, 2);
    EXPECT_EQ(f.drive->sent[0].nsid, 0u);
    // The keys are positions in the list counted from 0, the same counting the search uses for
    // Lun.
    const auto byIndex = nvme::getAttachedNamespaceIdsByIndex(*f.device);
    EXPECT_EQ(byIndex, (std::map<std::uint32_t, std::uint32_t>{{0, 5}, {1, 0x01000009}}));
}

// The first four characters are skipped and each pair of digits after them becomes one byte, the
// first pair being the least significant.
TEST(NvmeNamespaceIds, NameStringToValue)
{
    auto value = [](const std::string& text) {
        return nvme::euiNameStringToUInt128(dravo::core::Payload(text.data(), static_cast<std::uint32_t>(text.size())));
    };
    EXPECT_TRUE(value("eui.F2B0E25A91B01234") == EUI_VALUE);
    // The prefix is not examined; an invalid pair reads FFh.
    EXPECT_TRUE(value("xyz:01zz") == 0xFF01u);
    EXPECT_TRUE(value("eui.") == 0u);
    // More than sixteen bytes of text do not spill past the value.
    EXPECT_TRUE(value("eui." + std::string(40, 'F')) == ~dravo::core::uint128{0});
}

}  // namespace namespace_identify_test_file
