// The NVMe identifier's reading of Identify Controller and Identify Namespace, over a fake drive.
#include <gtest/gtest.h>

#include "dravo/commands/mmio/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"
#include "tests/id_nvme/NvmeFixture.h"
#include "tests/support/LogCapture.h"

namespace controller_identify_test_file {

using namespace idnvme;
namespace attrs = dravo::core::attributes;
using dravo::core::Attribute;
using dravo::core::Device;
using dravo::protocol_identifiers::nvme::ProtocolIdentifier;

// Bundles what one run leaves behind. The fake drive is kept next to the device so that its
// answers can be set up before identification, and the attributes and the returned status are
// examined afterwards.
struct Identified {
    std::shared_ptr<FakeDrive> drive;
    std::unique_ptr<Device> device;
    dravo::core::Status status;

    // Gives the stored width of an attribute in bytes. Tests check it apart from the value,
    // because getAttributeUInt64 reads narrower values too and would not reveal a changed width.
    std::uint32_t size(const Attribute& a) const { return device->getAttributes().getSize(a); }
    bool has(const Attribute& a) const { return device->hasAttribute(a); }
};

// Runs one identification over a drive that answers with the given controller data. When `ns` is
// given it becomes namespace 1; without it the drive has no namespace data at all. The answers
// must be in place before identify() runs, and the results outlive the local identifier because
// they are stored as attributes of the device.
Identified identifyWith(const Bytes& controller, std::optional<Bytes> ns = std::nullopt)
{
    Identified r{std::make_shared<FakeDrive>(), nullptr, {}};
    r.drive->controller = controller;
    if (ns) r.drive->namespaces[1] = *ns;
    r.device = makeDevice(r.drive, false);
    ProtocolIdentifier identifier;
    r.status = identifier.identify(*r.device);
    return r;
}

TEST(NvmeControllerIdentify, DecodesTheControllerTableAtItsWidths)
{
    // The model carries two spaces on each side, and the expectation below has none, so both
    // leading and trailing padding must be removed.
    Bytes c = controllerData("  Maker Model 9  ", "SER-42", "REV1.2");
    // This vendor id does not mark the drive as Orvik by itself, and the model does not contain
    // the word, so the Orvik attribute must be absent below.
    putLe(c, 0, 0xF2B0, 2);
    c[77] = 7;                    // MDTS
    putLe(c, 78, 0x0102, 2);      // CNTLID
    putLe(c, 96, 1u << 9, 4);     // CTRATT: UUID list
    // 0x39 sets bits 0, 3, 4 and 5. Bit 1, Format NVM, stays clear, which is why
    // FormatNVMSupported is expected as 0 while its neighbours are 1.
    putLe(c, 256, 0x0039, 2);     // OACS: security, ns management, self-test, directives
    c[261] = 0x3A;                // LPA: effects, telemetry, persistent event, effects enhancements
    // ELPE is a zero-based count in the standard, yet the attribute keeps the raw 63 and not 64.
    // The one-byte field is also widened to two bytes.
    c[262] = 63;                  // ELPE
    // Four different bytes make a wrong byte order or a truncated read show up in the value.
    putLe(c, 352, 0x11223344, 4); // PELS
    putLe(c, 516, 1, 4);          // NN
    // 0xA5 is 1010 0101 in binary. The set and clear bits alternate between neighbouring features,
    // so a flag read from the bit next to its own is likely to give the wrong value in the rows
    // below.
    putLe(c, 520, 0x00A5, 2);     // ONCS bits 0, 2, 5, 7
    c[524] = 0x04;                // FNA: crypto erase
    // Fills the last 1024 bytes of the 4096-byte structure with a counter that wraps every 256.
    // The first byte is 0 and the last is 1023 mod 256 = 0xFF, so a payload copied one byte early
    // or late fails at its ends.
    for (int i = 0; i < 1024; ++i) c[3072 + i] = static_cast<std::uint8_t>(i);
    auto r = identifyWith(c);

    EXPECT_EQ(r.status, dravo::core::statuses::success());
    EXPECT_EQ(r.device->getAttributeString(attrs::ModelNumber()), "Maker Model 9");
    EXPECT_EQ(r.device->getAttributeString(attrs::SerialNumber()), "SER-42");
    EXPECT_EQ(r.device->getAttributeString(attrs::Firmware()), "REV1.2");
    EXPECT_FALSE(r.has(attrs::Orvik()));

    const Attribute vendor = r.device->getAttribute(attrs::VendorUniqueIdentifyPayload());
    // Must stop the test on a wrong size, because the next lines index bytes 0 and 1023 of the
    // payload directly.
    ASSERT_EQ(vendor.getSize(), 1024u);
    EXPECT_EQ(vendor.getValue().data()[0], 0);
    EXPECT_EQ(vendor.getValue().data()[1023], 0xFF);

    // One expected attribute: its key, its value and the number of bytes it is stored in. Flags
    // taken from OACS, LPA and FNA are one byte wide, those taken from ONCS two.
    struct Row {
        Attribute key;
        std::uint64_t value;
        std::uint32_t width;
    };
    const Row rows[] = {
        {attrs::MaximumDataTransferSize(), 7, 1},
        {attrs::NVMeControllerID(), 0x0102, 2},
        {attrs::NumErrorLogPageEntries(), 63, 2},
        {attrs::UUIDSupported(), 1, 1},
        {attrs::SupportCommandEffectsLog(), 1, 1},
        {attrs::SupportPersistentEventLog(), 1, 1},
        {attrs::PELLogSizeMax(), 0x11223344, 4},
        {attrs::SupportCommandEffectsLogEnhancements(), 1, 1},
        {attrs::TelemetryLogSupported(), 1, 1},
        {attrs::TCGSupported(), 1, 1},
        {attrs::FormatNVMSupported(), 0, 1},
        {attrs::NamespaceManagementSupported(), 1, 1},
        {attrs::SelfTestSupported(), 1, 1},
        {attrs::DirectivesSupported(), 1, 1},
        {attrs::TrimSupported(), 1, 1},
        {attrs::FormatNVMCryptoEraseSupported(), 1, 1},
        {attrs::FormatNVMSecureEraseApplyToAllNS(), 0, 1},
        {attrs::NumberOfNamespacesSupported(), 1, 4},
        {attrs::OptionalNVMCompareSupported(), 1, 2},
        {attrs::OptionalNVMWriteUncorrectableSupported(), 0, 2},
        {attrs::OptionalNVMDatasetMgmtSupported(), 1, 2},
        {attrs::OptionalNVMWriteZeroesSupported(), 0, 2},
        {attrs::OptionalNVMSaveFieldSupported(), 0, 2},
        {attrs::OptionalNVMReservationsSupported(), 1, 2},
        {attrs::OptionalNVMTimestampSupported(), 0, 2},
        {attrs::OptionalNVMVerifySupported(), 1, 2},
    };
    // A missing attribute ends the whole test at that row, and the trace names the attribute
    // concerned; a wrong value or width is reported and the loop goes on.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key.getName());
        ASSERT_TRUE(r.has(row.key));
        EXPECT_EQ(r.device->getAttributeUInt64(row.key), row.value);
        EXPECT_EQ(r.size(row.key), row.width);
    }
}

// Builds its Identified by hand instead of through identifyWith, since the failing case has to
// leave the drive's controller data unset.
TEST(NvmeControllerIdentify, ShortOrFailedIdentifyWritesNoControllerAttribute)
{
    struct Case {
        std::size_t bytes;
        bool fails;
        dravo::core::Status expected;
    };
    const Case cases[] = {
        {4096, false, dravo::core::statuses::success()},
        // The drive keeps the storage stack's identity then, and the caller must be told.
        {4095, false, dravo::core::statuses::shortIoData()},
        {0, true, FakeDrive().failure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // A new capture for each case keeps a message logged by one case from satisfying the check
        // of another.
        dravo::testsupport::LogCapture log;
        auto r = Identified{std::make_shared<FakeDrive>(), nullptr, {}};
        Bytes data = controllerData();
        data.resize(c.bytes);
        // With no controller data set, the fake drive answers Identify Controller with its
        // `failure` status, and identify() has to pass that status on unchanged.
        if (!c.fails) r.drive->controller = data;
        r.device = makeDevice(r.drive, false);
        r.status = ProtocolIdentifier().identify(*r.device);
        EXPECT_EQ(r.status, c.expected);
        // The model stands for the whole controller table here: 4095 of 4096 bytes must be as good
        // as nothing, even though the model field itself lies well inside the data received.
        EXPECT_EQ(r.has(attrs::ModelNumber()), c.bytes == 4096);
        if (c.bytes == 4095) {
            EXPECT_TRUE(log.hasMessageContaining("Not parsing controller identify data. Not enough bytes: 4095"));
        }
        // The namespace step still runs: NN reads 0 without controller data, so no namespace.
        if (c.bytes != 4096) {
            EXPECT_EQ(r.device->getAttributeUInt32(attrs::NamespaceId()), 0xFFFFFFFFu);
        }
    }
}

TEST(NvmeControllerIdentify, OrvikByVendorIdOrByModel)
{
    // Either of two vendor ids is enough whatever the model says. With another vendor id the model
    // decides, and the lower-case "orvik" shows that the match does not depend on the capital
    // letter.
    struct Case {
        std::uint16_t vid;
        std::string model;
        bool orvik;
    };
    const Case cases[] = {
        {0x2B1B, "Anything 512GB", true},
        {0x2B1A, "Anything 512GB", true},
        {0xF2B0, "orvik ssd 9", true},
        {0xF2B0, "Other SSD", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        Bytes data = controllerData(c.model);
        putLe(data, 0, c.vid, 2);
        auto r = identifyWith(data);
        // For other drives the attribute is absent rather than stored as false, so callers can
        // test for its presence.
        EXPECT_EQ(r.has(attrs::Orvik()), c.orvik);
        if (c.orvik) {
            EXPECT_TRUE(r.device->getAttributeBoolean(attrs::Orvik()));
        }
    }
}

TEST(NvmeControllerIdentify, VersionDecidesFlagsSanitizeAndGranularity)
{
    // The version register holds the major number in its upper 16 bits and the minor in bits 15:8,
    // so 0x00010300 is 1.3. A zero register is reported as 1.0, with the major stored in four
    // bytes instead of two. The four flags are cumulative: 2.0 sets all of them although its minor
    // number is 0.
    struct Case {
        std::uint32_t ver;
        std::uint64_t major;
        std::uint32_t majorWidth;
        std::uint64_t minor;
        bool v11, v12, v13, v14;
    };
    const Case cases[] = {
        {0x00000000, 1, 4, 0, false, false, false, false},
        {0x00010300, 1, 2, 3, true, true, true, false},
        {0x00010400, 1, 2, 4, true, true, true, true},
        {0x00020000, 2, 2, 0, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ver);
        Bytes data = controllerData();
        putLe(data, 80, c.ver, 4);
        // Sanitize bits 0 (crypto) and 1 (block erase) are set and bit 2 (overwrite) is clear.
        // They are set for every version, so a missing SanitizeSupported can come from the version
        // check alone.
        putLe(data, 328, 0x00000003, 4);
        // The granularity counts units of 4096 bytes: 2 * 4096 = 8192, as expected below from
        // version 1.3 on.
        data[319] = 2;
        auto r = identifyWith(data);
        EXPECT_EQ(r.device->getAttributeUInt64(attrs::NVMeMajorVersion()), c.major);
        EXPECT_EQ(r.size(attrs::NVMeMajorVersion()), c.majorWidth);
        EXPECT_EQ(r.device->getAttributeUInt64(attrs::NVMeMinorVersion()), c.minor);
        EXPECT_EQ(r.size(attrs::NVMeMinorVersion()), 1u);
        EXPECT_EQ(r.has(attrs::NVMe1Point1OrGreater()), c.v11);
        EXPECT_EQ(r.has(attrs::NVMe1Point2OrGreater()), c.v12);
        EXPECT_EQ(r.has(attrs::NVMe1Point3OrGreater()), c.v13);
        EXPECT_EQ(r.has(attrs::NVMe1Point4OrGreater()), c.v14);
        EXPECT_EQ(r.has(attrs::SanitizeSupported()), c.v13);
        EXPECT_EQ(r.has(attrs::FirmwareUpdateGranularityRequirements()), c.v13);
        if (c.v13) {
            EXPECT_TRUE(r.device->getAttributeBoolean(attrs::SanitizeBlockEraseSupported()));
            EXPECT_TRUE(r.device->getAttributeBoolean(attrs::SanitizeCryptoScrambleSupported()));
            EXPECT_FALSE(r.device->getAttributeBoolean(attrs::SanitizeOverwriteSupported()));
            EXPECT_EQ(r.device->getAttributeUInt64(attrs::FirmwareUpdateGranularityRequirements()), 8192u);
        }
    }
}

TEST(NvmeControllerIdentify, GranularityOfFwug)
{
    // 0x10 gives 16 * 4096 = 0x10000 bytes. The standard's two special values, 0x00 for no
    // information and 0xFF for no restriction, both end as 0; multiplied like the rest, 0xFF would
    // claim 1044480 bytes.
    const std::pair<std::uint8_t, std::uint64_t> cases[] = {{0x00, 0}, {0xFF, 0}, {0x10, 0x10000}};
    for (const auto& [fwug, bytes] : cases) {
        SCOPED_TRACE(unsigned{fwug});
        Bytes data = controllerData();
        data[319] = fwug;
        auto r = identifyWith(data);
        ASSERT_TRUE(r.has(attrs::FirmwareUpdateGranularityRequirements()));
        EXPECT_EQ(r.device->getAttributeUInt64(attrs::FirmwareUpdateGranularityRequirements()), bytes);
        // Four bytes are needed although the field has one, since the product outgrows 16 bits
        // from 0x10 upwards.
        EXPECT_EQ(r.size(attrs::FirmwareUpdateGranularityRequirements()), 4u);
    }
}

// The low three bits of the field count the RPMB units and the top byte is the access size. A
// count of zero means there is no RPMB, so the access size must then be ignored and neither
// attribute written.
TEST(NvmeControllerIdentify, RpmbOnlyWithUnits)
{
    Bytes without = controllerData();
    putLe(without, 312, 0xFF000000u, 4);  // an access size but no units
    auto none = identifyWith(without);
    EXPECT_FALSE(none.has(attrs::RPMBSupported()));
    EXPECT_FALSE(none.has(attrs::RPMBAccessSize()));

    Bytes with = controllerData();
    // One unit and an access size of 0x20. The attribute keeps that raw number and does not
    // convert it to bytes.
    putLe(with, 312, 0x20000001u, 4);
    auto some = identifyWith(with);
    EXPECT_TRUE(some.device->getAttributeBoolean(attrs::RPMBSupported()));
    EXPECT_EQ(some.device->getAttributeUInt64(attrs::RPMBAccessSize()), 0x20u);
    EXPECT_EQ(some.size(attrs::RPMBAccessSize()), 4u);
}

TEST(NvmeNamespaceIdentify, FormatsAndSizes)
{
    // An empty optional means that the attribute must be absent, not zero. The capacity and the
    // two sector sizes have their own optionals because each can be unusable while the other is
    // still written.
    struct Case {
        const char* name;
        std::uint64_t nsze;
        std::uint8_t flbas;
        std::uint32_t lbaf2;  // LBA format 2: MS in 15:0, LBADS in 23:16
        std::optional<std::uint64_t> maxLba;
        std::optional<std::uint32_t> sectorSize;
        std::optional<std::uint32_t> dataSize;
        std::uint64_t metadataSetting;
    };
    // LBADS is a power of two: 12 gives 4096 data bytes. With 8 metadata bytes at the end of the
    // block the sector is 4104, while separate metadata leaves it at 4096. Shifts of 0, 8 and 32
    // yield no sector size, being below 512 bytes or too large for 32 bits. MaximumLBA is NSZE -
    // 1, so NSZE 0 has none; subtracting would wrap around.
    const Case cases[] = {
        {"metadata at the end", 1000, 0x12, (12u << 16) | 8u, 999, 4104, 4096, 1},
        {"separate metadata", 1000, 0x02, (12u << 16) | 8u, 999, 4096, 4096, 0},
        {"LBADS above 31", 1000, 0x02, (32u << 16), 999, std::nullopt, std::nullopt, 0},
        {"NSZE 0", 0, 0x02, (9u << 16), std::nullopt, 512, 512, 0},
        {"LBADS 0", 1000, 0x02, 8u, 999, std::nullopt, std::nullopt, 0},
        {"LBADS below 512 bytes", 1000, 0x12, (8u << 16) | 8u, 999, std::nullopt, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes ns = namespaceData(c.nsze);
        ns[25] = 3;
        // The low four bits select the format, 2 in every case, and bit 4 says that metadata
        // follows the data in the same buffer. So 0x12 gives MetadataSetting 1 and 0x02 gives 0.
        ns[26] = c.flbas;
        ns[28] = 0x1F;
        // 0x09 packs two attributes: bits 2:0 hold the protection type, 1, and bit 3 the location,
        // 1.
        ns[29] = 0x09;
        // The endurance group is filled in although it must not be reported, so its absence below
        // is due to the controller's version and not to a zero field.
        putLe(ns, 102, 7, 2);
        // Format descriptors start at byte 128 and take four bytes each, which puts format 2 at
        // 136.
        putLe(ns, 128 + 8, c.lbaf2, 4);
        auto r = identifyWith(controllerData(), ns);
        EXPECT_EQ(r.device->getAttributeUInt32(attrs::NamespaceId()), 1u);
        EXPECT_EQ(r.has(attrs::MaximumLBA()), c.maxLba.has_value());
        if (c.maxLba) {
            EXPECT_EQ(r.device->getAttributeUInt64(attrs::MaximumLBA()), *c.maxLba);
        }
        EXPECT_EQ(r.has(attrs::SectorSize()), c.sectorSize.has_value());
        if (c.sectorSize) {
            EXPECT_EQ(r.device->getAttributeUInt32(attrs::SectorSize()), *c.sectorSize);
        }
        EXPECT_EQ(r.has(attrs::SectorDataSize()), c.dataSize.has_value());
        if (c.dataSize) {
            EXPECT_EQ(r.device->getAttributeUInt32(attrs::SectorDataSize()), *c.dataSize);
        }
        // From here on the expectations hold for every case: an unusable capacity or sector size
        // must not keep the remaining namespace fields from being written.
        EXPECT_EQ(r.device->getAttributeUInt64(attrs::LBAFormat()), 2u);
        EXPECT_EQ(r.device->getAttributeUInt64(attrs::MetadataSize()), c.lbaf2 & 0xFFFF);
        EXPECT_EQ(r.device->getAttributeUInt64(attrs::MetadataSetting()), c.metadataSetting);
        // The zero-based count is stored as it stands: 3 stands for four formats.
        EXPECT_EQ(r.device->getAttributeUInt64(attrs::NumLBAFormats()), 3u);
        EXPECT_EQ(r.device->getAttributeUInt64(attrs::EndToEndDataProtCapabilities()), 0x1Fu);
        EXPECT_EQ(r.device->getAttributeUInt64(attrs::ProtectionInformation()), 1u);
        EXPECT_EQ(r.device->getAttributeUInt64(attrs::ProtectionInformationLocation()), 1u);
        EXPECT_EQ(r.size(attrs::EndToEndDataProtCapabilities()), 1u);
        EXPECT_EQ(r.size(attrs::LBAFormat()), 2u);
        // A 1.3 controller has no endurance groups to report.
        EXPECT_FALSE(r.has(attrs::EnduranceGroupIdentifier()));
    }
}

TEST(NvmeNamespaceIdentify, InactiveNamespaceLeavesCapacityAndSectorUnset)
{
    // NN 1 names namespace 1, but the drive has no namespace: Identify Namespace answers zeros.
    dravo::testsupport::LogCapture log;
    auto r = identifyWith(controllerData());
    EXPECT_EQ(r.device->getAttributeUInt32(attrs::NamespaceId()), 1u);
    EXPECT_FALSE(r.has(attrs::MaximumLBA()));
    EXPECT_FALSE(r.has(attrs::SectorSize()));
    EXPECT_FALSE(r.has(attrs::SectorDataSize()));
    // In an all-zero answer LBADS is 0, a sector of one byte. The log must say why the size is
    // missing, as the status does not show it.
    EXPECT_TRUE(log.hasMessageContaining("is below 512 bytes; no sector size written"));
}

TEST(NvmeNamespaceIdentify, EnduranceGroupWithVersion14)
{
    Bytes c = controllerData();
    // Version 1.4 is what separates this test from the format cases above, where the same group
    // number 7 goes unreported.
    putLe(c, 80, 0x00010400, 4);
    Bytes ns = namespaceData(100);
    putLe(ns, 102, 7, 2);
    auto r = identifyWith(c, ns);
    EXPECT_EQ(r.device->getAttributeUInt64(attrs::EnduranceGroupIdentifier()), 7u);
    EXPECT_EQ(r.device->getAttributeUInt64(attrs::MaximumLBA()), 99u);
}

TEST(NvmeControllerIdentify, CommandSetsDecideTheBranch)
{
    dravo::testsupport::LogCapture log;
    // Neither set.
    Device bare;
    // With no command set the result is notRun and nothing is sent, yet the namespace parser is
    // still reached and logs that it got 0 bytes.
    EXPECT_EQ(ProtocolIdentifier().identify(bare), dravo::core::statuses::notRun());
    EXPECT_TRUE(log.hasMessageContaining("Not parsing namespace identify data. Not enough bytes: 0"));
    EXPECT_EQ(bare.getCommandHistory().size(), 0u);

    // MMIO only: success even though the register read failed, and no namespace step.
    log.clear();
    // The first device is used just as a source of command paths. They are shared with a second
    // device that has MMIO as its one command set, so whatever that device sends is recorded by
    // `drive`.
    auto drive = std::make_shared<FakeDrive>();
    auto device = makeDevice(drive, false);
    Device mmio;
    for (const auto& [name, path] : device->getCommandPaths()) mmio.addCommandPath(path);
    mmio.setCommandSet(dravo::core::commandset::MMIO, "nvme::msft");
    // Guards the next check: if the drive's failure status were equal to success, a success from
    // identify() would prove nothing.
    ASSERT_NE(drive->failure, dravo::core::statuses::success());
    EXPECT_EQ(ProtocolIdentifier().identify(mmio), dravo::core::statuses::success());
    ASSERT_EQ(drive->sent.size(), 1u);
    EXPECT_EQ(drive->sent[0].commandSet, dravo::core::commandset::MMIO);
    EXPECT_FALSE(mmio.hasAttribute(attrs::NamespaceId()));
    // The same text was logged by the first half of the test, so this check depends on the log
    // having been cleared in between.
    EXPECT_TRUE(log.hasMessageContaining("Not parsing namespace identify data. Not enough bytes: 0"));
}

TEST(NvmeControllerIdentify, CloneIsAnNvmeIdentifier)
{
    ProtocolIdentifier identifier;
    auto copy = identifier.clone();
    // The copy is returned through a base pointer; the cast shows that its dynamic type was kept
    // and not sliced to the base class.
    EXPECT_NE(dynamic_cast<ProtocolIdentifier*>(copy.get()), nullptr);
}

}  // namespace controller_identify_test_file
