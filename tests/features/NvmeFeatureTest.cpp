// The NVMe feature base: commands built from the attributes, the statuses a send answers with,
// the renderings; and the maker's vendor features against the simulated controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/commands/nvme/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_features/NVMeFeature.h"
#include "dravo/features/nvme_features/NVMeFeature_Vendor.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "tests/features/NvmeRig.h"
#include "tests/support/DeviceDoubles.h"

namespace nvme_feature_test_file {

using dravo::core::Attribute;
using dravo::core::AttributeCollection;
using dravo::core::Device;
using dravo::core::Payload;
using dravo::core::Status;
using namespace dravo::features::nvme_features;
using featuretest::NvmeRig;
using nlohmann::json;
namespace attrs = dravo::core::attributes;
namespace fattrs = dravo::features::nvme_features::attributes;
namespace statuses = dravo::features::statuses;
namespace products = dravo::features::product_identifiers::products;
namespace oems = dravo::features::product_identifiers::oems;

// Both maker flags are set and "NVME" is mapped to a path called "path", but no such path is
// registered. That is enough for building commands; a test that sends must add a path under
// exactly that name.
std::shared_ptr<Device> makersNvmeDrive()
{
    auto device = std::make_shared<Device>();
    device->setAttributeBoolean(attrs::Quarnell(), true);
    device->setAttributeBoolean(attrs::QuarnellNVMe(), true);
    device->setCommandSet("NVME", "path");
    return device;
}

TEST(NvmeFeatureCommands, GetFeaturesFromTheAttributes)
{
    auto device = makersNvmeDrive();
    device->setAttributeUInt32(attrs::NamespaceId(), 3);
    NVMeFeature plain(device, 0x04, 0x1234);
    // 9 is 1001b, so three bits keep 1. It lands at bit 8 beside the feature id: 1 << 8 | 0x04
    // gives the 0x104 expected in CDW10.
    plain.attributes.setUInt8(fattrs::Select(), 9);
    // 0x80 has only bit 7 set, just outside the seven-bit index, so nothing of it may reach CDW14.
    plain.attributes.setUInt8(fattrs::UUIDIndex(), 0x80);
    plain.attributes.setUInt32(fattrs::TransferBytes(), 512);
    Status refusal;
    auto get = plain.buildGetFeatures(refusal);
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->getName(), "GetFeatures");
    EXPECT_EQ(get->submissionEntry.cdw0 & 0xFF, 0x0Au);
    EXPECT_EQ(get->submissionEntry.cdw10, 0x104u) << "SEL keeps only bits 2:0 of 9";
    EXPECT_EQ(get->submissionEntry.cdw11, 0x1234u);
    EXPECT_EQ(get->submissionEntry.cdw14, 0u) << "UUID index keeps bits 6:0 of 80h";
    // The device does have namespace 3, yet a feature built without the namespaceScoped tag must
    // send 0; the tagged one below picks up the 3.
    EXPECT_EQ(get->submissionEntry.nsid, 0u);
    EXPECT_EQ(get->transferBytes, 512u);

    NVMeFeature scoped(namespaceScoped, device, 0x04, 0);
    EXPECT_EQ(scoped.buildGetFeatures(refusal)->submissionEntry.nsid, 3u);
}

// One feature object goes through three states, and its attributes persist between them, so each
// step builds on the values set before it.
TEST(NvmeFeatureCommands, SetFeaturesAndTheLengthItAnnounces)
{
    auto device = makersNvmeDrive();
    NVMeFeature feature(device, 0x0B, 7);
    feature.attributes.setUInt32(fattrs::DWORD12(), 0xAABBCCDD);
    feature.attributes.setUInt32(fattrs::DWORD13(), 0x11);
    Status refusal;
    Payload data;
    auto set = feature.buildSetFeatures(refusal, data);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getName(), "SetFeatures");
    EXPECT_EQ(set->submissionEntry.cdw10, 0x0Bu) << "no Save, no SV";
    EXPECT_EQ(set->submissionEntry.cdw11, 7u);
    EXPECT_EQ(set->submissionEntry.cdw12, 0xAABBCCDDu);
    EXPECT_EQ(set->submissionEntry.cdw13, 0x11u);
    // With neither a buffer nor TransferBytes set, the command announces no data and the payload
    // comes back empty.
    EXPECT_EQ(set->transferBytes, 0u);
    EXPECT_EQ(data.size(), 0u);

    feature.attributes.setBoolean(fattrs::Save(), true);
    const unsigned char bytes[] = {1, 2, 3};
    feature.setDataBuffer(Payload(bytes, 3));
    feature.attributes.setUInt32(fattrs::TransferBytes(), 8);  // announced beyond the buffer
    set = feature.buildSetFeatures(refusal, data);
    ASSERT_NE(set, nullptr);
    // Save turns on bit 31 and leaves the feature id alone: 0x80000000 | 0x0B.
    EXPECT_EQ(set->submissionEntry.cdw10, 0x8000000Bu);
    EXPECT_EQ(set->transferBytes, 8u);
    // The three bytes are followed by five zeros, so the payload handed to the path is as long as
    // the transfer the command announces.
    ASSERT_EQ(data.size(), 8u) << "exactly the announced length";
    EXPECT_EQ(std::vector<unsigned char>(data.data(), data.data() + 8), (std::vector<unsigned char>{1, 2, 3, 0, 0, 0, 0, 0}));

    // 65536 is one more than 16 bits can hold. The builder answers with a null command and puts
    // the reason in refusal, so callers must check the pointer before using it.
    feature.attributes.setUInt32(fattrs::TransferBytes(), 65536);
    EXPECT_EQ(feature.buildSetFeatures(refusal, data), nullptr);
    EXPECT_EQ(refusal, dravo::core::statuses::invalidArguments());
    EXPECT_EQ(feature.sendSetFeature(), dravo::core::statuses::invalidArguments()) << "and nothing sent";
}

TEST(NvmeFeatureCommands, VendorAdminOnlyWhenAllThreeHold)
{
    // The first two rows satisfy all three conditions and each later row breaks one: the path
    // flag, the product, then the feature id. The lower-case product in the second row shows that
    // the product's case does not matter.
    struct Case {
        std::uint8_t featureId;
        bool msft;
        std::string product;
        bool vendor;
    } cases[] = {
        {0xEE, true, products::MordaneRefreshM2, true},   {0xED, true, "mordanerefresh", true},
        {0xEE, false, products::MordaneRefresh, false},   {0xEE, true, products::Mordane, false},
        {0xEF, true, products::MordaneRefresh, false},
    };
    for (const auto& c : cases) {
        auto device = makersNvmeDrive();
        device->setAttributeBoolean(attrs::IsCommandPathNVMeMSFT(), c.msft);
        device->setAttributeString(attrs::Product(), c.product);
        NVMeFeature feature(device, c.featureId, 5);
        Status refusal;
        Payload data;
        auto get = feature.buildGetFeatures(refusal);
        auto set = feature.buildSetFeatures(refusal, data);
        // Each id replaces one direction only. 0xEE turns the read into an admin command while the
        // write stays SetFeatures, and 0xED does the reverse.
        const bool getVendor = c.vendor && c.featureId == 0xEE;
        const bool setVendor = c.vendor && c.featureId == 0xED;
        EXPECT_EQ(get->getName(), getVendor ? "AdminCommand" : "GetFeatures") << c.product;
        EXPECT_EQ(set->getName(), setVendor ? "AdminCommand" : "SetFeatures") << c.product;
        if (getVendor) {
            EXPECT_EQ(get->submissionEntry.cdw0 & 0xFF, 0xEEu);
            // In the vendor form the feature id itself is the opcode, so CDW10 has no id to carry
            // and stays 0, while the constructor's value 5 still goes to CDW11.
            EXPECT_EQ(get->submissionEntry.cdw10, 0u);
            EXPECT_EQ(get->submissionEntry.cdw11, 5u);
            EXPECT_TRUE(get->dataIn);
            // No TransferBytes was set in this test, so the 4096 comes from the vendor form
            // itself.
            EXPECT_EQ(get->transferBytes, 4096u);
        }
        if (setVendor) {
            EXPECT_EQ(set->submissionEntry.cdw0 & 0xFF, 0xEDu);
            EXPECT_TRUE(set->dataOut);
            EXPECT_EQ(set->transferBytes, 4096u);
            // The payload is filled out to the full transfer even though the feature was given no
            // data buffer.
            EXPECT_EQ(data.size(), 4096u);
        }
    }
}

TEST(NvmeFeatureNames, ByIdentifierAlone)
{
    // No path and no product are set, because the name must follow from the id alone. Ids without
    // a name of their own, such as 0x0E, 0xC0 and 0xD5 here, get the general "NVMe Features".
    auto device = makersNvmeDrive();
    for (auto [id, name] : std::vector<std::pair<std::uint8_t, std::string>>{
             {0x01, "Arbitration"}, {0x0B, "Event Configuration"}, {0xC1, "Max LBA"}, {0xC6, "Power Governor"},
             {0xE2, "Latency Tracking"}, {0x0E, "NVMe Features"}, {0xC0, "NVMe Features"}, {0xD5, "NVMe Features"}})
        EXPECT_EQ(NVMeFeature(device, id, 0).getFeatureName(), name);
}

// Collects the statuses a feature reports. The callback is a plain function with a 64-bit context,
// so the object's address travels as an integer and is cast back in record; the object must
// therefore outlive the calls that report to it.
struct Reports {
    std::vector<Status> seen;
    static void record(std::uint64_t context, const Status& s) { reinterpret_cast<Reports*>(context)->seen.push_back(s); }
};

TEST(NvmeFeatureSend, RefusalsAndTheCallback)
{
    struct Case {
        const char* name;
        bool quarnell;
        bool nvme;
        Status expected;
    } cases[] = {
        {"another maker's drive", false, true, statuses::notQuarnellSsd()},
        {"no NVME command set", true, false, dravo::core::statuses::commandSetNotSupported()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<Device>();
        device->setAttributeBoolean(attrs::Quarnell(), c.quarnell);
        // The path "none" is never registered. The maker refusal is expected first, so no path has
        // to be found.
        if (c.nvme) device->setCommandSet("NVME", "none");
        for (bool get : {true, false}) {
            NVMeFeature feature(device, 0x01, 0);
            // Created anew for each direction, so the statuses of the get do not mix with those of
            // the set.
            Reports reports;
            feature.callbackContext = reinterpret_cast<std::uint64_t>(&reports);
            feature.statusCallback = &Reports::record;
            EXPECT_EQ(get ? feature.sendGetFeature() : feature.sendSetFeature(), c.expected);
            // A refused send reports its status twice, in both directions. The comparison is on
            // the whole list, so one report fewer or more fails the test.
            EXPECT_EQ(reports.seen, (std::vector<Status>{c.expected, c.expected}));
        }
    }
}

TEST(NvmeFeatureSend, NoProtocolResultIs48)
{
    auto script = std::make_shared<dravo::testsupport::PathScript>();
    auto device = makersNvmeDrive();
    device->addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("path", nullptr, script));
    dravo::core::CommandResult answer;
    // The scripted answer has data and an untouched status but no protocol result, so the send has
    // no completion to judge success by.
    answer.outputPayload = Payload(4);
    script->results = {answer};
    NVMeFeature feature(device, 0x01, 0);
    EXPECT_EQ(feature.sendGetFeature().code, 48);
    EXPECT_EQ(feature.dataBuffer.size(), 4u) << "the data is kept";
}

// Three sends in a row on one feature: two fail in the drive and bring a completion, the last
// fails in the transport and brings none.
TEST(NvmeFeatureSend, DriveStatusReplacesTheRoadsCode25)
{
    auto script = std::make_shared<dravo::testsupport::PathScript>();
    auto device = makersNvmeDrive();
    device->addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("path", nullptr, script));
    dravo::protocol_results::nvme::ProtocolResult completion;
    completion.completion = Payload(16);
    // Bytes 14 and 15 of a completion hold the status, with the phase tag in bit 0, so status code
    // 2 is stored as 0x04.
    completion.completion.data()[14] = 0x02 << 1;  // generic status, Invalid Field in Command
    dravo::core::CommandResult failed;
    failed.setStatus(dravo::core::statuses::nvmeCommandProblem());
    failed.setProtocolResult(completion);
    dravo::core::CommandResult transport;
    transport.setStatus(Status(1, 1117, "I/O device error"));
    // One answer for each send below, in the order get, set, get.
    script->results = {failed, failed, transport};
    NVMeFeature feature(device, 0x7E, 0);
    EXPECT_EQ(feature.sendGetFeature(), dravo::protocol_results::nvme::invalidFieldStatus());
    EXPECT_EQ(feature.sendSetFeature(), dravo::protocol_results::nvme::invalidFieldStatus());
    // The scripted status has a message and this one has none, so equality of statuses does not
    // depend on the text.
    EXPECT_EQ(feature.sendGetFeature(), Status(1, 1117, "")) << "a transport failure passes unchanged";
    // The two earlier sends had completions. An empty one here shows that an old completion does
    // not survive a later send that brought none.
    EXPECT_EQ(feature.completion.size(), 0u);
}

TEST(NvmeFeatureProperties, Dword0AndDataBufferTexts)
{
    auto device = makersNvmeDrive();
    NVMeFeature feature(device, 0x01, 0);
    AttributeCollection none;
    // Data is announced but nothing has been sent, so both buffers are empty. The data text is
    // then a bare "0x", while DWORD0 is left out altogether and the call reports failure.
    feature.attributes.setUInt32(fattrs::TransferBytes(), 16);
    EXPECT_EQ(feature.getProperties(none), statuses::failedToRetrieveData());
    EXPECT_EQ(none.getString(fattrs::DataBuffer()), "0x");
    EXPECT_FALSE(none.contains(fattrs::DWORD0()));
    std::unique_ptr<dravo::core::xml::XmlObject> out;
    EXPECT_EQ(feature.toXmlObject(out), statuses::failedToRetrieveData());
    EXPECT_EQ(out, nullptr) << "untouched";

    for (auto [dword0, text] : std::vector<std::pair<std::uint32_t, std::string>>{{0, "0x0"}, {0x1234ABCD, "0x1234ABCD"}}) {
        feature.completion = Payload(16);
        // Completion dword 0 is the first four bytes. It is printed as a number, in upper-case hex
        // without leading zeros, so 0 becomes "0x0".
        std::memcpy(feature.completion.data(), &dword0, 4);
        const unsigned char bytes[] = {0xAB, 0x01};
        feature.dataBuffer = Payload(bytes, 2);
        AttributeCollection properties;
        EXPECT_EQ(feature.getProperties(properties), Status());
        EXPECT_EQ(properties.getString(fattrs::DWORD0()), text);
        // Data is printed byte by byte in memory order with two digits each, so AB 01 keeps its
        // leading zero and is not swapped as a little-endian number would be.
        EXPECT_EQ(properties.getString(fattrs::DataBuffer()), "0xAB01");
    }
    ASSERT_EQ(feature.toXmlObject(out), Status());
    EXPECT_EQ(out->attribute("name"), "Arbitration");

    // The buffer still holds two bytes at this point. The property disappears because
    // TransferBytes is 0, so the attribute decides and not the buffer.
    feature.attributes.setUInt32(fattrs::TransferBytes(), 0);
    AttributeCollection withoutData;
    feature.getProperties(withoutData);
    EXPECT_FALSE(withoutData.contains(fattrs::DataBuffer()));
}

// ---- Vendor features against the simulated controller ----------------------------------------

std::uint64_t nativeMaxOf(NVMeFeature_NativeMaxLBA& feature, Status* status = nullptr)
{
    AttributeCollection properties;
    Status s = feature.getProperties(properties);
    if (status) *status = s;
    // Read even when getProperties failed. The row expecting 0 relies on a missing attribute
    // reading as 0.
    return properties.getUInt64(fattrs::NativeMaxLBA());
}

TEST(VendorFeatures, NativeMaxLbaInTheDrivesSectors)
{
    // Both sector sizes describe the same capacity: 244190646 sectors of 4096 bytes are 1953525168
    // of 512. The last 512-byte index, 1953525167, divided by 8 and rounded down gives 244190645.
    struct Case {
        const char* name;
        std::uint32_t sector;
        json vendor;
        bool quarnellNvme;
        std::uint64_t expected;  // 0: status 33
    } cases[] = {
        {"512-byte sectors, in the data", 512, json::object(), true, 1953525167},
        {"4096-byte sectors scale by 512/4096", 4096, json::object(), true, 244190645},
        // The inbox driver hands back completion dword 0 alone.
        {"in completion dword 0", 512, {{"nativeMaxIn", "completion"}, {"nativeMaxLba", "0x12345678"}}, true,
         0x12345678},
        {"zero data falls back to the completion, then 33", 512, {{"nativeMaxLba", 0}}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NvmeRig rig(featuretest::nvmeMachine(featuretest::nvmeDrive(c.sector == 512 ? 1953525168 : 244190646, c.sector, c.vendor)));
        // The scaling works from this device attribute, so it has to agree with the sector size
        // given to the simulated drive above.
        rig.device->setAttributeUInt32(attrs::SectorDataSize(), c.sector);
        NVMeFeature_NativeMaxLBA feature(rig.device);
        // The send succeeds in every row, including the one without a usable value; that failure
        // only shows when the properties are read.
        ASSERT_EQ(feature.sendGetFeature(), Status());
        Status status;
        EXPECT_EQ(nativeMaxOf(feature, &status), c.expected);
        EXPECT_EQ(status, c.expected ? Status() : statuses::failedToRetrieveData());
    }
    NvmeRig rig;
    // With the flag cleared the feature must refuse before sending, which the empty log confirms.
    rig.device->setAttributeBoolean(attrs::QuarnellNVMe(), false);
    NVMeFeature_NativeMaxLBA refused(rig.device);
    EXPECT_EQ(refused.sendGetFeature(), statuses::featureNotSupportedByDrive());
    EXPECT_TRUE(rig.sent().empty());
}

// No command is sent here. The bytes are placed straight into the data buffer, so only the
// decoding and its arithmetic are tested.
TEST(VendorFeatures, NativeMaxLbaScalingRules)
{
    auto device = makersNvmeDrive();
    NVMeFeature_NativeMaxLBA feature(device);
    feature.dataBuffer = Payload(8);
    feature.dataBuffer.data()[1] = 0x10;  // 1000h
    // 1000h * 512 / 4096 is 200h. A sector size of 0 must leave the value as it is, since it
    // cannot be a divisor, and so must a cleared QuarnellNVMe flag.
    for (auto [sector, quarnellNvme, expected] : std::vector<std::tuple<std::uint32_t, bool, std::uint64_t>>{
             {4096, true, 0x200}, {512, true, 0x1000}, {0, true, 0x1000}, {4096, false, 0x1000}}) {
        device->setAttributeUInt32(attrs::SectorDataSize(), sector);
        device->setAttributeBoolean(attrs::QuarnellNVMe(), quarnellNvme);
        EXPECT_EQ(nativeMaxOf(feature), expected) << sector << " " << quarnellNvme;
    }
    // Near 2^64 the product with 512 needs 128 bits; the quotient still fits.
    device->setAttributeUInt32(attrs::SectorDataSize(), 4096);
    device->setAttributeBoolean(attrs::QuarnellNVMe(), true);
    // The value is now 2^64 - 1. A product cut to 64 bits would wrap and give 2^52 - 1 instead of
    // the expected 2^61 - 1. All ones also counts as an ordinary value, not as a missing one.
    std::memset(feature.dataBuffer.data(), 0xFF, 8);
    EXPECT_EQ(nativeMaxOf(feature), UINT64_MAX / 8);
}

TEST(VendorFeatures, MaxLbaSetUnderItsTimeoutAndCheckedByTheDrive)
{
    // The same outcome is expected for each of the three products.
    for (const std::string& product : {std::string("Tovrin"), products::Mordane, products::MordaneRefresh}) {
        SCOPED_TRACE(product);
        NvmeRig rig;
        rig.device->setAttributeString(attrs::Product(), product);
        // 9 serves as a marker. It is checked after the refused set, so the device's own timeout
        // must be back in place on the failure path as well.
        rig.device->setTimeout(9);
        NVMeFeature_MaxLBA maxLba(rig.device, 0xC1, 0);
        // Well above the drive's last block, and its halves differ (high 1, low 5), so exchanging
        // the two dwords would be noticed.
        const std::uint64_t lba = 0x1'0000'0005ull;
        // Above native max: Invalid Field, which the inbox driver turns into an I/O device error.
        EXPECT_EQ(maxLba.setMaxLBA(lba), Status(1, 1117, ""));
        EXPECT_EQ(rig.device->getTimeout(), 9);
        const auto sets = rig.sent(featuretest::NVME_SET_PROPERTY);
        // One set only: a refused command is not tried again.
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0]["SubValue"], 5u) << "CDW11, low dword";
        EXPECT_EQ(sets[0]["SubValue2"], 1u) << "CDW12, high dword";
        // Within the drive's capacity, so it is accepted, and the earlier refusal leaves nothing
        // behind that blocks it.
        EXPECT_EQ(maxLba.setMaxLBA(1000000).code, 0);
        AttributeCollection none;
        // This feature offers no properties to read, even straight after a successful set.
        EXPECT_EQ(maxLba.getProperties(none), statuses::featureNotSupported());
    }
}

TEST(VendorFeatures, SmBusAddress)
{
    NvmeRig rig(featuretest::nvmeMachine(featuretest::nvmeDrive(1953525168, 512, {{"smbusAddress", 0x6A}})));
    NVMeFeature_SMBus smbus(rig.device, 0xC8, 0);
    ASSERT_EQ(smbus.sendGetFeature(), Status());
    AttributeCollection properties;
    ASSERT_EQ(smbus.getProperties(properties), Status());
    EXPECT_EQ(properties.getUInt32(fattrs::SMBusAddress()), 0x6Au);

    for (auto [address, ok] : std::vector<std::pair<std::uint16_t, bool>>{{0, false}, {256, false}, {1, true}, {255, true}}) {
        // A fresh object for each address, because the address is ORed into the CDW11 value given
        // here. Address 1 makes 0x401 into 0x403 and 255 makes it 0x5FF, so the bits already set
        // survive. A refused address must leave 0x401 untouched.
        NVMeFeature_SMBus encode(rig.device, 0xC8, 0x401);
        const Status result = encode.setSMBusAddress(address);
        EXPECT_EQ(result == Status(), ok) << address;
        if (!ok) {
            EXPECT_EQ(result.getMessage(), "Invalid SM Bus address.");
        }
        EXPECT_EQ(encode.attributes.getUInt32(fattrs::DWORD11()), ok ? (0x401u | (address << 1)) : 0x401u) << address;
    }
    Attribute property = fattrs::SMBusAddress();
    // Cutting to 16 bits happens before the range check; otherwise 0x10001 would be refused as
    // above 255.
    property.setUInt32(0x10001);  // the low 16 bits: address 1
    EXPECT_EQ(smbus.setProperty(property), Status());
    // A new object with its own get, so the address comes from the drive and not from what smbus
    // kept after its set.
    NVMeFeature_SMBus reread(rig.device, 0xC8, 0);
    reread.sendGetFeature();
    AttributeCollection after;
    reread.getProperties(after);
    EXPECT_EQ(after.getUInt32(fattrs::SMBusAddress()), 1u);
    // A feature accepts only properties it knows; one belonging to another feature is answered
    // with invalidProperty.
    EXPECT_EQ(smbus.setProperty(fattrs::ResetCRCError()), statuses::invalidProperty());

    NVMeFeature_SMBus decode(rig.device, 0xC8, 0);
    // The address is dword 0 shifted right by one: 0x1FF loses its low bit and gives 255. The
    // second pair shows that the result is neither cut to a byte nor sign-extended.
    for (auto [dword0, address] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x1FF, 255}, {0x80000000, 0x40000000}}) {
        decode.completion = Payload(16);
        std::memcpy(decode.completion.data(), &dword0, 4);
        AttributeCollection p;
        decode.getProperties(p);
        EXPECT_EQ(p.getUInt32(fattrs::SMBusAddress()), address);
    }
}

TEST(VendorFeatures, DynamicMmioAndThermalThrottle)
{
    NvmeRig rig;
    // The product and the OEM are the gates for the two features below, so both must be set before
    // anything is sent.
    rig.device->setAttributeString(attrs::Product(), products::Buvrane);
    rig.device->setAttributeString(attrs::OEM(), oems::Vaskerin);
    NVMeFeature_DynamicMMIO mmio(namespaceScoped, rig.device, 0xCB, 0);
    Attribute on = fattrs::DynamicMMIOEnabled();
    on.setBoolean(true);
    ASSERT_EQ(mmio.setProperty(on), Status());
    // The set is followed by a get on the same object, so the decoded flag comes from the drive's
    // answer to the get.
    ASSERT_EQ(mmio.sendGetFeature(), Status());
    AttributeCollection p;
    mmio.getProperties(p);
    EXPECT_TRUE(p.getBoolean(fattrs::DynamicMMIOEnabled()));

    NVMeFeature_DisableThermalThrottle throttle(rig.device, 0xD9, 0);
    Attribute disable = fattrs::DisableThermalThrottle();
    disable.setBoolean(true);
    ASSERT_EQ(throttle.setProperty(disable), Status());
    ASSERT_EQ(throttle.sendGetFeature(), Status());
    AttributeCollection t;
    throttle.getProperties(t);
    EXPECT_TRUE(t.getBoolean(fattrs::DisableThermalThrottle()));

    // Decoding: MMIO only for exactly 1, throttling for any odd value.
    for (std::uint32_t dword0 : {1u, 3u}) {
        mmio.completion = Payload(16);
        throttle.completion = Payload(16);
        std::memcpy(mmio.completion.data(), &dword0, 4);
        std::memcpy(throttle.completion.data(), &dword0, 4);
        AttributeCollection a, b;
        mmio.getProperties(a);
        throttle.getProperties(b);
        // 3 has bit 0 set but is not 1, so it tells the two decodings apart.
        EXPECT_EQ(a.getBoolean(fattrs::DynamicMMIOEnabled()), dword0 == 1);
        EXPECT_TRUE(b.getBoolean(fattrs::DisableThermalThrottle()));
    }

    // Gates: another product fails before the maker check; an OEM differing in case only fails.
    auto foreign = std::make_shared<Device>();
    // This device also lacks the Quarnell flag. Getting featureNotSupportedByDrive and not
    // notQuarnellSsd is what proves the product is looked at first. The product must match as a
    // whole, so the added " X" is enough to fail it.
    foreign->setAttributeString(attrs::Product(), "Buvrane X");
    Reports reports;
    NVMeFeature_DynamicMMIO other(foreign, 0xCB, 0);
    other.callbackContext = reinterpret_cast<std::uint64_t>(&reports);
    other.statusCallback = &Reports::record;
    EXPECT_EQ(other.canRun(), statuses::featureNotSupportedByDrive());
    // A refusal by canRun alone is reported once, whereas the refused sends earlier in these tests
    // report twice.
    EXPECT_EQ(reports.seen.size(), 1u);
    // The product still matches, so the refusal can only come from the OEM, whose comparison,
    // unlike the product's, respects case.
    rig.device->setAttributeString(attrs::OEM(), "VASKERIN");
    EXPECT_EQ(NVMeFeature_DisableThermalThrottle(rig.device, 0xD9, 0).canRun(), statuses::featureNotSupportedByDrive());
}

TEST(VendorFeatures, ResetCrcErrorClearsTheCount)
{
    NvmeRig rig(featuretest::nvmeMachine(featuretest::nvmeDrive(1953525168, 512, {{"crcErrors", 17}})));
    rig.device->setAttributeString(attrs::Product(), "TOVRIN PLUS RR");
    // The plain feature class with the same id reads the counter, so the check before and after
    // does not depend on the class that resets it. 17 errors read as "0x11".
    NVMeFeature countBefore(rig.device, 0xD5, 0);
    ASSERT_EQ(countBefore.sendGetFeature(), Status());
    AttributeCollection before;
    countBefore.getProperties(before);
    EXPECT_EQ(before.getString(fattrs::DWORD0()), "0x11");

    NVMeFeature_ResetCRCError reset(rig.device, 0xD5, 2);
    Attribute no = fattrs::ResetCRCError();
    no.setBoolean(false);
    // The property is a trigger and not a setting: only true has a meaning, and false is refused
    // before any command goes out.
    EXPECT_EQ(reset.setProperty(no), statuses::invalidProperty());
    EXPECT_TRUE(rig.sent(featuretest::NVME_SET_PROPERTY).empty()) << "a false value sends nothing";
    Attribute yes = fattrs::ResetCRCError();
    yes.setBoolean(true);
    ASSERT_EQ(reset.setProperty(yes), Status());
    // Another new object, so the zero is the drive's present count and not a value left from the
    // first read.
    NVMeFeature countAfter(rig.device, 0xD5, 0);
    countAfter.sendGetFeature();
    AttributeCollection after;
    countAfter.getProperties(after);
    EXPECT_EQ(after.getString(fattrs::DWORD0()), "0x0");

    // Names are matched whole and without regard to case: "pasquor" is accepted, while "Pasquor
    // X8" is refused for its extra word. canRun alone is asked, so these rows send nothing.
    for (auto [product, offered] : std::vector<std::pair<std::string, bool>>{
             {"pasquor", true}, {"Wistrane", true}, {"MordaneRefresh M2", true}, {"Pasquor X8", false}, {"Dorvaine", false}}) {
        rig.device->setAttributeString(attrs::Product(), product);
        EXPECT_EQ(NVMeFeature_ResetCRCError(rig.device, 0xD5, 2).canRun() == Status(), offered) << product;
    }
}

TEST(VendorFeatures, VendorAdminPairRoundTrip)
{
    NvmeRig rig;
    rig.device->setAttributeString(attrs::Product(), products::MordaneRefresh);
    // The two ids are halves of one exchange: what 0xED writes, 0xEE reads back. The write fills
    // its three bytes out with zeros, so a zero follows them in the data read.
    NVMeFeature set(rig.device, 0xED, 0x55);
    const unsigned char bytes[] = {9, 8, 7};
    set.setDataBuffer(Payload(bytes, 3));
    ASSERT_EQ(set.sendSetFeature(), Status());
    NVMeFeature get(rig.device, 0xEE, 0);
    ASSERT_EQ(get.sendGetFeature(), Status());
    ASSERT_GE(get.dataBuffer.size(), 3u);
    EXPECT_EQ(std::vector<unsigned char>(get.dataBuffer.data(), get.dataBuffer.data() + 4),
              (std::vector<unsigned char>{9, 8, 7, 0}));
    // Both commands must appear here with their feature ids as opcodes, the write first, which
    // shows they went out as admin commands of their own.
    const auto commands = rig.sent(featuretest::NVME_PROTOCOL);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0]["Opcode"], 0xEDu);
    EXPECT_EQ(commands[1]["Opcode"], 0xEEu);
}

}  // namespace nvme_feature_test_file
