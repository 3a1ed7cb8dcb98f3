// GetFirmwareConfigurationAttributes: whom the module serves, as the program reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"
#include "tests/lodmera/ModuleLibrary.h"

namespace lodmera_test {
namespace configuration_export_test_file {

// Checks the export with which the module describes itself: the text it returns, that its input
// has no influence on it, and how it answers a short buffer or null pointers. The answer helper
// makes the ordinary call and hands back the text, which the first two tests examine; the last two
// call the export directly, because they need their own buffer and size. The size argument runs
// both ways: capacity going in, and the text length with its terminator coming out.
constexpr uint8_t kFill = 0xEE;

class ConfigurationExport : public ModuleTest<&ModuleLibrary::configuration> {
protected:
    // The answer of a call with room to spare; fails the test on anything but 0.
    std::string answer(const uint8_t* input = nullptr, uint32_t inputLength = 0) {
        // The non-zero fill gives the terminator check below its force: a 0 at size - 1 can only
        // come from the call.
        std::vector<uint8_t> buffer(1024, kFill);
        uint32_t size = static_cast<uint32_t>(buffer.size());
        EXPECT_EQ(module->configuration(input, inputLength, buffer.data(), &size), 0u);
        EXPECT_GT(size, 0u);
        EXPECT_EQ(buffer[size - 1], 0);
        return std::string(reinterpret_cast<const char*>(buffer.data()), size - 1);
    }
};

TEST_F(ConfigurationExport, AnswersTheFourAttributesWithTheirWireWidths) {
    const std::string text = answer();
    EXPECT_EQ(text.size(), 495u);
    // With position 0, rfind tries the prefix at the very start only, so a result of 0 means the
    // text begins with it.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><Object category=\"attributeList\">", 0), 0u);

    auto element = dravo::core::xml::convert::toXml(text);
    // The pointer leads into the tree that element owns, so element has to outlive every use of
    // object.
    auto* object = dynamic_cast<dravo::core::xml::XmlObject*>(element.get());
    ASSERT_NE(object, nullptr);
    struct Expected {
        std::string displayName, type, value, size;
    };
    // Date carries one byte although typed "uint64", ModuleType four although typed "uint8":
    // deployed programs read exactly these widths.
    const std::map<std::string, Expected> expected = {
        {"Date", {"Date", "uint64", "1", "1"}},
        {"Version", {"Version", "string", "1.0.0", "6"}},
        {"Audience", {"Audience", "string", "ZK", "3"}},
        {"ModuleType", {"Module Type", "uint8", "0", "4"}},
    };
    ASSERT_EQ(object->properties.size(), expected.size());
    EXPECT_TRUE(object->objects.empty());
    EXPECT_TRUE(object->lists.empty());
    for (const auto& property : object->properties) {
        const std::string name = property->getAttribute("name");
        SCOPED_TRACE(name);
        auto row = expected.find(name);
        ASSERT_NE(row, expected.end());
        // The whole map is compared, so a missing or additional XML attribute fails as well. A
        // string's size counts its terminator: 1.0.0 has 5 characters and size 6.
        const std::map<std::string, std::string> attributes = {
            {"category", "attribute"},      {"displayName", row->second.displayName}, {"name", name},
            {"size", row->second.size},     {"type", row->second.type},               {"value", row->second.value}};
        EXPECT_EQ(property->getAttributes(), attributes);
    }
}

TEST_F(ConfigurationExport, AnswersTheSameTextForAnyInput) {
    const std::string reference = answer();
    const std::string junk = "<Object><Property name=\"x\"/></Object>";
    EXPECT_EQ(answer(bytesOf(junk), static_cast<uint32_t>(junk.size())), reference);
    // Three bytes cut the junk inside its first tag, so even malformed XML must not change the
    // answer.
    EXPECT_EQ(answer(bytesOf(junk), 3), reference);
}

TEST_F(ConfigurationExport, BufferOfTheTextLengthIsOneByteShort) {
    std::vector<uint8_t> shortBuffer(495, kFill);
    uint32_t size = 495;
    // The 495 characters need a 496th byte for the terminator; the call reports that and writes no
    // part of the text.
    EXPECT_EQ(module->configuration(nullptr, 0, shortBuffer.data(), &size), 37u);
    EXPECT_EQ(size, 496u);
    EXPECT_EQ(std::count(shortBuffer.begin(), shortBuffer.end(), kFill), 495);

    std::vector<uint8_t> exact(496, kFill);
    // size still holds the 496 reported by the failed call and now serves as the capacity.
    EXPECT_EQ(module->configuration(nullptr, 0, exact.data(), &size), 0u);
    EXPECT_EQ(size, 496u);
    EXPECT_EQ(exact.back(), 0);
}

TEST_F(ConfigurationExport, NullBufferOrSizeFailsWithoutWritingTheSize) {
    uint32_t size = 1024;
    EXPECT_EQ(module->configuration(nullptr, 0, nullptr, &size), 36u);
    EXPECT_EQ(size, 1024u);
    std::vector<uint8_t> buffer(1024, kFill);
    EXPECT_EQ(module->configuration(nullptr, 0, buffer.data(), nullptr), 36u);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), kFill), 1024);
}

}  // namespace configuration_export_test_file
}  // namespace lodmera_test
