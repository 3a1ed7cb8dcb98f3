// The latency statistics pages C1h/C2h: which drives may read them, the read as the drive
// takes it, the raw page by version and the decoded one.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_get_log/LogPageRegistry.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_LatencyTracking.h"
#include "tests/nvme_namespaces/NamespaceRig.h"
#include "tests/support/LogCapture.h"

namespace latency_pages_test_file {

using dravo::core::AttributeCollection;
using dravo::core::Payload;
using dravo::core::Status;
using namespace dravo::features::nvme_get_log;
using nlohmann::json;
namespace attrs = dravo::core::attributes;

// A page whose bytes a test sets.
struct HeldPage : NVMeGetLog_LatencyTrackingRead {
    using NVMeGetLog_LatencyTrackingRead::NVMeGetLog_LatencyTrackingRead;
    void hold(const Payload& bytes) { payload = bytes; }
};

Payload page(std::uint16_t major, std::uint16_t minor, std::uint32_t size = 4876)
{
    Payload bytes(size);
    std::memset(bytes.data(), 0, size);
    if (size >= 4) {
        std::memcpy(bytes.data(), &major, 2);
        std::memcpy(bytes.data() + 2, &minor, 2);
    }
    return bytes;
}

void put(Payload& bytes, std::uint32_t offset, std::uint64_t value, std::uint32_t width)
{
    std::memcpy(bytes.data() + offset, &value, width);
}

std::map<std::string, std::string> values(const dravo::core::xml::XmlObject& object)
{
    std::map<std::string, std::string> out;
    for (const auto& p : object.properties) out[p->getAttribute("name")] = p->getAttribute("value");
    return out;
}

const dravo::core::xml::XmlObject* child(const dravo::core::xml::XmlObject& object, const std::string& name)
{
    for (const auto& o : object.objects)
        if (o->getAttribute("name") == name) return o.get();
    return nullptr;
}

bool holdsFailedStatus(const dravo::core::xml::XmlObject& object)
{
    std::string text;
    object.write(text);
    return text.find("Failed to retrieve data from selected device.") != std::string::npos;
}

TEST(LatencyPages, RefusedWithoutUuidsOnSomeDrives)
{
    struct Case {
        const char* name;
        bool uuid, ocp1, smi;
        int code;
    } cases[] = {
        {"UUID support", true, true, true, 0},
        {"OCP 1.0 without UUIDs", false, true, false, 3},
        {"SMI without UUIDs", false, false, true, 3},
        {"neither", false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nstest::InboxRig rig(true, {{"nvme", {{"latency", {{"major", 4}, {"minor", 9}}}}}});
        rig.device->setAttributeBoolean(attrs::UUIDSupported(), c.uuid);
        rig.device->setAttributeBoolean(dravo::core::Attribute("OCP1Point0OrGreater", "OCP 1.0 or Greater", "boolean"),
                                        c.ocp1);
        rig.device->setAttributeBoolean(attrs::SMI(), c.smi);
        NVMeGetLog_LatencyTrackingWrite page(rig.device, AttributeCollection());
        int reported = 0;
        page.callbackContext = reinterpret_cast<std::uint64_t>(&reported);
        page.statusCallback = [](std::uint64_t context, const Status&) { ++*reinterpret_cast<int*>(context); };
        if (c.code != 0) {
            EXPECT_EQ(page.canRun(), Status(10, c.code, ""));
            EXPECT_EQ(reported, 0) << "a refusal of canRun alone is not reported";
            EXPECT_EQ(page.sendCommand(), Status(10, c.code, ""));
            EXPECT_EQ(reported, 1);
            EXPECT_TRUE(rig.sent().empty());
        } else if (!c.uuid) {
            EXPECT_EQ(page.sendCommand(), Status()) << "read under index 0";
            EXPECT_EQ(page.getPayload().size(), 4876u);
        }
    }
}

TEST(LatencyPages, RegisteredUnderTheirNames)
{
    nstest::InboxRig rig(true);
    const struct {
        const char* name;
        std::uint8_t lid;
    } pages[] = {{"LatencyReads", 0xC1}, {"LatencyWrites", 0xC2}};
    for (const auto& p : pages) {
        auto creator = boost::any_cast<LogPageCreator>(getLogPageRegistry().at(p.name));
        auto made = creator(rig.device, AttributeCollection());
        auto* latency = dynamic_cast<NVMeGetLog_LatencyTracking*>(made.get());
        ASSERT_NE(latency, nullptr) << p.name;
        EXPECT_EQ(latency->attributes.getUInt8(attributes::LogId()), p.lid);
        EXPECT_EQ(latency->attributes.getUInt32(attributes::NumDWORDs()), 1218u);
    }
}

TEST(LatencyPagesBinary, CutToTheVersionsLength)
{
    nstest::InboxRig rig(true);
    struct Case {
        std::uint16_t major, minor;
        std::uint32_t size, expected;
    } cases[] = {
        {4, 0, 4876, 392}, {4, 1, 4876, 4876}, {4, 9, 4876, 4876}, {4, 10, 4876, 0}, {1000, 0, 4876, 76},
        {1000, 1, 4876, 0}, {4, 1, 400, 0},  // shorter than its version says: never read past it
        {4, 0, 392, 392},  {4, 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + " of " + std::to_string(c.size));
        HeldPage held(rig.device, AttributeCollection());
        Payload bytes = page(c.major, c.minor, c.size);
        if (c.size > 8) put(bytes, 4, 0xA1B2C3D4, 4);
        held.hold(bytes);
        const Payload binary = held.getBinary();
        ASSERT_EQ(binary.size(), c.expected);
        if (c.expected != 0) {
            EXPECT_EQ(std::memcmp(binary.data(), bytes.data(), c.expected), 0);
            EXPECT_NE(binary.data(), bytes.data()) << "a copy, not the held buffer";
        }
    }
    dravo::testsupport::LogCapture log;
    HeldPage empty(rig.device, AttributeCollection());
    EXPECT_EQ(empty.getBinary().size(), 0u);
    HeldPage unknown(rig.device, AttributeCollection());
    unknown.hold(page(4, 10));
    EXPECT_EQ(unknown.getBinary().size(), 0u);
    const std::string text = log.text();
    EXPECT_NE(text.find("Latency Log version: 4.10"), std::string::npos);
    EXPECT_NE(text.find("Log version does not match any known version numbers."), std::string::npos);
}

TEST(LatencyPagesDecoding, EachVersionsShape)
{
    nstest::InboxRig rig(true);
    struct Case {
        std::uint16_t major, minor;
        bool known;
    } cases[] = {{4, 0, true},     {4, 1, true},     {4, 7, true}, {4, 8, true}, {4, 9, true},
                 {4, 10, false},   {1000, 0, true},  {1000, 1, false}, {5, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        HeldPage held(rig.device, AttributeCollection());
        Payload bytes = page(c.major, c.minor);
        put(bytes, 4, 11, c.major == 1000 ? 8 : 4);     // the first counter
        put(bytes, 380, 12, 4);                         // 4.0 group 4; 4.x bucket 95
        put(bytes, 4868, 13, 8);                        // 4.x average
        put(bytes, 68, 14, 8);                          // 1000.0 average (4.x bucket 17)
        held.hold(bytes);
        auto tree = held.toXmlObject();
        EXPECT_EQ(tree->getAttribute("name"), "Latency Statistics For Read Commands");
        auto v = values(*tree);
        EXPECT_EQ(v.at("Major Version"), std::to_string(c.major));
        EXPECT_EQ(v.at("Minor Version"), std::to_string(c.minor));
        if (!c.known) {
            EXPECT_EQ(v.at("Latency Statistics"), "Has not been implemented yet for this version");
            EXPECT_TRUE(tree->objects.empty());
            continue;
        }
        if (c.major == 4 && c.minor == 0) {
            EXPECT_EQ(v.at("Group 6 Details"), "Range 4s+ (specifically 4096ms+).");
            EXPECT_EQ(v.at("Group 4 Bucket"), "12");
            EXPECT_FALSE(v.contains("Latency Bucket Details"));
            ASSERT_EQ(tree->objects.size(), 3u);
            const std::size_t sizes[] = {32, 31, 31};
            for (std::size_t g = 0; g < 3; ++g) {
                const std::string name = "Group " + std::to_string(g + 1);
                EXPECT_EQ(tree->objects[g]->getAttribute("name"), name);
                EXPECT_EQ(tree->objects[g]->getAttribute("key"), name);
                EXPECT_EQ(tree->objects[g]->properties.size(), sizes[g]);
            }
            EXPECT_EQ(values(*tree->objects[0]).at("Bucket 1"), "11");
        } else if (c.major == 4) {
            const auto* buckets = child(*tree, "Buckets");
            ASSERT_NE(buckets, nullptr);
            EXPECT_EQ(buckets->getAttribute("key"), "");
            const bool average = c.minor >= 8;
            ASSERT_EQ(buckets->properties.size(), 1216u + (average ? 1 : 0));
            EXPECT_EQ(buckets->properties.front()->getAttribute("value"), "11");
            EXPECT_EQ(buckets->properties[94]->getAttribute("value"), "12");
            if (average) {
                EXPECT_EQ(buckets->properties.back()->getAttribute("name"), "Average latency statistics");
                EXPECT_EQ(buckets->properties.back()->getAttribute("value"), "13");
            }
        } else {
            EXPECT_EQ(v.at("Bucket 0"), "11");
            EXPECT_EQ(v.at("Bucket 7"), "0");
            EXPECT_EQ(v.at("Average Latency"), "14");
            EXPECT_TRUE(tree->objects.empty());
        }
    }
}

TEST(LatencyPagesDecoding, GroupTexts)
{
    nstest::InboxRig rig(true);
    const std::pair<std::optional<std::uint8_t>, const char*> cases[] = {
        {std::nullopt, "(Standard Latency Stats)"},      {0, "(Standard Latency Stats)"},
        {1, "(Core Command Latency Stats)"},             {2, "(NAND Work Soft to Hard Latency)"},
        {3, "(NAND Work Read Latency)"},                 {7, "Unknown"}};
    for (const auto& [group, text] : cases) {
        SCOPED_TRACE(text);
        for (std::uint16_t major : {4, 1000}) {
            HeldPage held(rig.device, AttributeCollection());
            if (group) held.setLogSpecificField(*group);
            held.hold(page(major, major == 4 ? 3 : 0));
            EXPECT_EQ(values(*held.toXmlObject()).at("Latency Bucket Details"), text);
        }
    }
}

TEST(LatencyPagesDecoding, ShortPagesCarryTheStatus)
{
    nstest::InboxRig rig(true);
    struct Case {
        std::uint16_t major, minor;
        std::uint32_t size;
        const char* line;
    } cases[] = {
        {4, 1, 4, "Not enough data for version 4.1 - 4.8. Size: 4"},
        {4, 9, 4875, "Not enough data for version 4.1 - 4.8. Size: 4875"},
        {4, 0, 391, "Not enough data for version 4.0. Size: 391"},
        {1000, 0, 75, "Not enough data for version 1000. Size: 75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        dravo::testsupport::LogCapture log;
        HeldPage held(rig.device, AttributeCollection());
        held.hold(page(c.major, c.minor, c.size));
        auto tree = held.toXmlObject();
        EXPECT_EQ(values(*tree).at("Major Version"), std::to_string(c.major));
        EXPECT_TRUE(holdsFailedStatus(*tree));
        EXPECT_NE(log.text().find(c.line), std::string::npos);
    }
    HeldPage none(rig.device, AttributeCollection());
    auto tree = none.toXmlObject();
    EXPECT_TRUE(tree->properties.empty());
    EXPECT_TRUE(holdsFailedStatus(*tree));
    none.hold(page(4, 1, 3));
    EXPECT_TRUE(none.toXmlObject()->properties.empty());
}

TEST(LatencyPagesDecoding, BucketNamesOfTheLogLinearScale)
{
    nstest::InboxRig rig(true);
    const std::pair<std::size_t, const char*> telling[] = {
        {1, "Bucket 1, 0.0000 - 1.0000 us"},         {127, "Bucket 127, 126.0000 - 127.0000 us"},
        {128, "Bucket 128, 127.0000 - 129.0000 us"}, {191, "Bucket 191, 253.0000 - 255.0000 us"},
        {192, "Bucket 192, 255.0000 - 258.0000 us"}, {256, "Bucket 256, 510.0000 - 516.0000 us"},
        {318, "Bucket 318, 1.0040 - 1.0120 ms"},     {955, "Bucket 955, 1.0035 - 1.0117 s"},
        {1215, "Bucket 1215, 16.5806 - 16.7117 s"},  {1216, "Bucket 1216, 16.7117 - 16.9083 s"},
    };
    HeldPage held(rig.device, AttributeCollection());
    held.hold(page(4, 5));
    auto first = held.toXmlObject();
    auto second = held.toXmlObject();
    const auto* buckets = child(*first, "Buckets");
    ASSERT_NE(buckets, nullptr);
    for (const auto& [bucket, name] : telling)
        EXPECT_EQ(buckets->properties.at(bucket - 1)->getAttribute("name"), name);
    std::string a, b;
    first->write(a);
    second->write(b);
    EXPECT_EQ(a, b) << "decoding keeps nothing between calls";
}

}  // namespace latency_pages_test_file
