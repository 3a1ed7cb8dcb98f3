// The LBA range type feature: the checks of a Set in their order, the table padded to 4 KiB,
// and the entries of a Get rendered as far as the data holds them, whatever dword 0 claims.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_features/NVMeFeature_LBARangeType.h"
#include "tests/features/NvmeControllerRig.h"
#include "tests/nvme_features/FeatureRig.h"

namespace lba_range_type_test_file {

using dravo::core::Payload;
using dravo::core::Status;
namespace nf = dravo::features::nvme_features;
namespace fattrs = dravo::features::nvme_features::attributes;
namespace statuses = dravo::features::statuses;
using featurerig::completionWith;

// Entries whose first byte is their number and whose unique identifier starts with it too.
Payload rangeFile(std::size_t bytes)
{
    Payload file(static_cast<std::uint32_t>(bytes));
    for (std::size_t i = 0; i < bytes; i += 64) {
        file.data()[i] = static_cast<std::uint8_t>(i / 64 + 1);
        if (i + 40 <= bytes) file.data()[i + 32] = static_cast<std::uint8_t>(0xA0 + i / 64);
    }
    return file;
}

std::string propertyOf(const dravo::core::xml::XmlObject& object, const std::string& name)
{
    for (const auto& p : object.properties)
        if (p->getAttributes().at("name") == name) return p->getAttributes().at("value");
    return "<absent>";
}

TEST(LbaRangeTypeSet, ChecksInOrderThenTheWholeTable)
{
    struct Case {
        std::size_t bytes;
        std::string refusal;  // empty: sent
        std::uint32_t dword11;
    } cases[] = {
        {64, "", 0},
        {4096, "", 63},
        {100, " LBA range type file data not aligned.", 0},
        {4100, " LBA range type file data not aligned.", 0},  // alignment before size
        {4160, " LBA range type file data larger than max allowable size.", 0},
        {0, " LBA range type file data specified zero ranges.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        featuretest::NvmeControllerRig rig;
        nf::NVMeFeature_LBARangeType feature(nf::namespaceScoped, rig.device, 0x03, 0);
        feature.attributes.setString(fattrs::InputFile(), "ranges.bin");
        const Payload file = rangeFile(c.bytes);
        feature.setDataBuffer(file);
        featurerig::Reports reports;
        reports.listenTo(feature);
        const Status result = feature.sendSetFeature();
        const auto sets = rig.link->sentWithOpcode(0x09);
        if (!c.refusal.empty()) {
            EXPECT_EQ(result, dravo::core::statuses::invalidArguments());
            EXPECT_EQ(result.getMessage(), "Invalid arguments." + c.refusal);
            EXPECT_TRUE(sets.empty());
            EXPECT_TRUE(reports.seen.empty()) << "the feature's own checks are not recorded";
            continue;
        }
        ASSERT_EQ(result, Status());
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].cdw11(), c.dword11);
        ASSERT_EQ(feature.dataBuffer.size(), 4096u);
        EXPECT_EQ(file.size(), c.bytes) << "the caller's buffer is not grown";
        const std::vector<std::uint8_t> tail(feature.dataBuffer.data() + c.bytes, feature.dataBuffer.data() + 4096);
        EXPECT_EQ(tail, std::vector<std::uint8_t>(4096 - c.bytes, 0));
        EXPECT_EQ(feature.attributes.getUInt32(fattrs::TransferBytes()), 4096u);

        // The drive keeps what was sent: it reads back entry by entry.
        nf::NVMeFeature_LBARangeType reread(nf::namespaceScoped, rig.device, 0x03, 0);
        reread.attributes.setUInt64(fattrs::TransferBytes(), 4096);
        ASSERT_EQ(reread.sendGetFeature(), Status());
        std::unique_ptr<dravo::core::xml::XmlObject> table;
        ASSERT_EQ(reread.toXmlObject(table), Status());
        ASSERT_EQ(table->objects.size(), c.bytes / 64);
        EXPECT_EQ(propertyOf(*table->objects.back(), "Type"), std::to_string(c.bytes / 64));
    }

    featuretest::NvmeControllerRig rig;
    nf::NVMeFeature_LBARangeType withoutFile(nf::namespaceScoped, rig.device, 0x03, 0);
    withoutFile.setDataBuffer(rangeFile(64));
    const Status noFile = withoutFile.sendSetFeature();
    EXPECT_EQ(noFile, dravo::core::statuses::invalidArguments());
    EXPECT_EQ(noFile.getMessage(), "Invalid arguments.");
    EXPECT_TRUE(rig.link->sent.empty());
}

TEST(LbaRangeTypeGet, EntriesAsTheDataHoldsThem)
{
    nf::NVMeFeature_LBARangeType feature(nf::namespaceScoped, featurerig::makersDrive(), 0x03, 0);
    Payload data(4096);
    data.data()[0] = 2;     // type
    data.data()[1] = 1;     // attributes
    data.data()[16] = 0x10; // starting LBA 16
    std::memset(data.data() + 24, 0xFF, 8);  // number of blocks, 0's based, shown unchanged
    data.data()[32] = 0x0A;
    data.data()[47] = 0xFF;
    data.data()[64] = 0x81;
    feature.dataBuffer = data;
    feature.completion = completionWith(1);
    std::unique_ptr<dravo::core::xml::XmlObject> table;
    ASSERT_EQ(feature.toXmlObject(table), Status());
    EXPECT_EQ(table->getAttributes().at("name"), "LBA Range Type");
    ASSERT_EQ(table->objects.size(), 2u);
    const auto& first = *table->objects[0];
    EXPECT_EQ(first.getAttributes().at("name"), "LBA Range Type Entry 1");
    EXPECT_EQ(table->objects[1]->getAttributes().at("name"), "LBA Range Type Entry 2");
    ASSERT_EQ(first.properties.size(), 5u);
    EXPECT_EQ(propertyOf(first, "Type"), "2");
    EXPECT_EQ(propertyOf(first, "Attributes"), "1");
    EXPECT_EQ(propertyOf(first, "Starting LBA"), "16");
    EXPECT_EQ(propertyOf(first, "Number of Logical Blocks"), "18446744073709551615");
    EXPECT_EQ(propertyOf(first, "Unique Identifier"), "0x0A" + std::string(28, '0') + "FF");
    EXPECT_EQ(propertyOf(*table->objects[1], "Type"), "129");

    struct Case {
        const char* name;
        std::uint32_t dword0;
        std::uint32_t completionBytes;
        std::uint32_t dataBytes;
        Status expected;
        std::size_t entries;
    } cases[] = {
        {"three announced, two held", 2, 16, 128, statuses::failedToRetrieveData(), 0},
        {"no dword 0: no entry", 7, 2, 4096, Status(), 0},
        {"a count that wraps 32 bits", 0x04000000, 16, 4096, statuses::failedToRetrieveData(), 0},
        {"a count that wraps itself", 0xFFFFFFFF, 16, 4096, statuses::failedToRetrieveData(), 0},
        {"all 64", 63, 16, 4096, Status(), 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nf::NVMeFeature_LBARangeType hostile(nf::namespaceScoped, featurerig::makersDrive(), 0x03, 0);
        hostile.completion = completionWith(c.dword0, c.completionBytes);
        hostile.dataBuffer = Payload(c.dataBytes);
        std::unique_ptr<dravo::core::xml::XmlObject> out;
        EXPECT_EQ(hostile.toXmlObject(out), c.expected);
        ASSERT_NE(out, nullptr) << "the table is handed back in both cases";
        EXPECT_EQ(out->objects.size(), c.entries);
    }
}

}  // namespace lba_range_type_test_file
