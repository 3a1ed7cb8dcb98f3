// The rendering of IDENTIFY DEVICE data: the coverage of the word and bit tables, the value
// rules on hand-built images, one golden text of a realistic drive, and well-formed output
// whatever the device attributes hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/ATAIdentify.h"
#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/DriveProfile.h"

namespace ata_identify_rendering_test_file {

namespace attrs = dravo::core::attributes;
using dravo::core::xml::XmlObject;

// The ATA identify feature holding the given bytes, as after its identify.
class Loaded : public dravo::features::identify::ata::Identify {
public:
    Loaded(std::shared_ptr<dravo::core::Device> device, const std::vector<std::uint8_t>& bytes)
        : Identify(std::move(device))
    {
        identifyData = dravo::core::Payload(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
};

std::shared_ptr<dravo::core::Device> driveWithIdentity()
{
    auto device = std::make_shared<dravo::core::Device>();
    device->setAttributeString(attrs::SerialNumber(), "QN545T000001");
    device->setAttributeString(attrs::Firmware(), "QN10");
    device->setAttributeString(attrs::ModelNumber(), "ORVIK QN545 SATA 512GB");
    return device;
}

std::unique_ptr<XmlObject> render(const std::vector<std::uint8_t>& bytes,
                                  std::shared_ptr<dravo::core::Device> device = driveWithIdentity())
{
    return Loaded(std::move(device), bytes).toXmlObject();
}

void setWord(std::vector<std::uint8_t>& image, unsigned word, std::uint16_t value)
{
    image[2 * word] = static_cast<std::uint8_t>(value);
    image[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
}

const XmlObject* wordObject(const XmlObject& top, const std::string& name)
{
    for (const auto& object : top.objects)
        if (object->getAttribute("name") == name) return object.get();
    return nullptr;
}

std::string propertyValue(const XmlObject& word, const std::string& name)
{
    for (const auto& property : word.properties)
        if (property->getAttribute("name") == name) return property->getAttribute("value");
    return "(absent)";
}

// "Word 10-19" -> {10, 19}; "Bit 14:8" -> {14, 8}.
std::pair<unsigned, unsigned> range(const std::string& name, char separator)
{
    const std::string numbers = name.substr(name.find(' ') + 1);
    const auto at = numbers.find(separator);
    const unsigned first = static_cast<unsigned>(std::stoul(numbers.substr(0, at)));
    return {first, at == std::string::npos ? first : static_cast<unsigned>(std::stoul(numbers.substr(at + 1)))};
}

TEST(AtaIdentifyRendering, TablesCoverEveryWordAndBitOnce)
{
    const auto top = render(std::vector<std::uint8_t>(512, 0));
    EXPECT_EQ(top->getName(), "Object");
    EXPECT_EQ(top->getAttribute("name"), "ATA Identify Device");
    EXPECT_EQ(top->getAttribute("key"), "ATA Identify Device");
    EXPECT_TRUE(top->properties.empty() && top->lists.empty());
    ASSERT_EQ(top->objects.size(), 98u);
    unsigned nextWord = 0, properties = 0, withBits = 0;
    for (const auto& word : top->objects) {
        const std::string name = word->getAttribute("name");
        SCOPED_TRACE(name);
        const auto [first, last] = range(name, '-');
        EXPECT_EQ(first, nextWord);
        EXPECT_GE(last, first);
        nextWord = last + 1;
        EXPECT_TRUE(word->objects.empty() && word->lists.empty());
        if (word->properties.empty()) continue;
        ++withBits;
        EXPECT_EQ(first, last) << "bit fields only under a single word";
        int nextBit = 15;
        for (const auto& property : word->properties) {
            const auto [high, low] = range(property->getAttribute("name"), ':');
            EXPECT_EQ(static_cast<int>(high), nextBit) << property->getAttribute("name");
            EXPECT_LE(low, high);
            nextBit = static_cast<int>(low) - 1;
            ++properties;
        }
        EXPECT_EQ(nextBit, -1);
    }
    EXPECT_EQ(nextWord, 256u);
    EXPECT_EQ(withBits, 36u);
    EXPECT_EQ(properties, 308u);
}

TEST(AtaIdentifyRendering, ValueRules)
{
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned, std::uint16_t>> words;
        const char* object;
        std::string value;
        const char* property = nullptr;
        const char* propertyValue = nullptr;
    };
    const std::string zeros(100, '0');
    const Case cases[] = {
        {"zero word", {}, "Word 0", "0000", "Bit 14:8", "00"},
        {"13-bit field padded to 4", {}, "Word 50", "0000", "Bit 13:2", "0000"},
        {"4-bit field padded to 2", {}, "Word 206", "0000", "Bit 11:8", "00"},
        {"zero 64-bit number", {}, "Word 100-103", zeros.substr(0, 16)},
        {"zero bytes", {}, "Word 129-159", zeros + zeros.substr(0, 24)},
        {"zero bytes to 254", {}, "Word 236-254", zeros.substr(0, 76)},
        {"word 0 = 0040h", {{0, 0x0040}}, "Word 0", "0040", "Bit 7:6", "1"},
        {"word 0 = 0040h, bit 15", {{0, 0x0040}}, "Word 0", "0040", "Bit 15", "0"},
        {"word 0 = 0038h", {{0, 0x0038}}, "Word 0", "0038", "Bit 5:3", "7"},
        {"word 0 = 0038h, bit 7:6", {{0, 0x0038}}, "Word 0", "0038", "Bit 7:6", "0"},
        {"listed words ascending", {{7, 0x0001}, {8, 0x0002}}, "Word 7-8", "00010002"},
        {"max sectors", {{47, 0x8010}}, "Word 47", "8010", "Bit 7:0", "10"},
        {"words 60-61 high word first", {{60, 0x5000}, {61, 0x1DE9}}, "Word 60-61", "1DE95000"},
        {"bytes in buffer order", {{70, 0x1234}}, "Word 70-74", "3412" + zeros.substr(0, 16)},
        {"48-bit LBA as a number", {{100, 0x5000}, {101, 0x1DE9}}, "Word 100-103", "000000001DE95000"},
        {"sector size field", {{106, 0x6003}}, "Word 106", "6003", "Bit 3:0", "3"},
        {"world wide name in word order", {{108, 0x5001}, {109, 0x1B44}, {110, 0xABCD}, {111, 0x1234}},
         "Word 108-111", "50011B44ABCD1234"},
        {"logical sector size as a 32-bit number", {{117, 0x0200}}, "Word 117-118", "00000200"},
        {"SCT bits", {{206, 0x003D}}, "Word 206", "003D", "Bit 5", "1"},
        {"SCT bit 1 clear", {{206, 0x003D}}, "Word 206", "003D", "Bit 1", "0"},
        {"transport type", {{222, 0x10FF}}, "Word 222", "10FF", "Bit 15:12", "1"},
        {"must-be-one clear shown as read", {{83, 0x0000}}, "Word 83", "0000", "Bit 14", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> image(512, 0);
        for (const auto& [word, value] : c.words) setWord(image, word, value);
        const auto top = render(image);
        const XmlObject* word = wordObject(*top, c.object);
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(word->getAttribute("value"), c.value);
        if (c.property) {
            EXPECT_EQ(propertyValue(*word, c.property), c.propertyValue);
        }
    }
}

TEST(AtaIdentifyRendering, LengthAndDeviceAttributes)
{
    std::vector<std::uint8_t> image(600, 0x5A);
    for (unsigned w = 10; w < 47; ++w) setWord(image, w, 0x4142);  // text in the identity words
    for (const std::size_t size : {0u, 511u}) {
        const auto empty = render(std::vector<std::uint8_t>(image.begin(), image.begin() + size));
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->getAttributes().empty()) << size;
        EXPECT_TRUE(empty->objects.empty() && empty->properties.empty()) << size;
    }
    std::string whole, first512;
    render(image)->write(whole);
    render(std::vector<std::uint8_t>(image.begin(), image.begin() + 512))->write(first512);
    EXPECT_EQ(whole, first512) << "bytes past 512 are not read";

    const auto withIdentity = render(image);
    EXPECT_EQ(wordObject(*withIdentity, "Word 10-19")->getAttribute("value"), "QN545T000001");
    EXPECT_EQ(wordObject(*withIdentity, "Word 23-26")->getAttribute("value"), "QN10");
    EXPECT_EQ(wordObject(*withIdentity, "Word 27-46")->getAttribute("value"), "ORVIK QN545 SATA 512GB");
    auto bare = std::make_shared<dravo::core::Device>();
    const auto withoutSerial = render(image, bare);
    const XmlObject* serial = wordObject(*withoutSerial, "Word 10-19");
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->getAttribute("value"), "") << "the identify words are not read";
}

TEST(AtaIdentifyRendering, HostileModelNumberStillWritesWellFormedXml)
{
    auto device = driveWithIdentity();
    const std::string model = std::string("ORVIK <QN545> & \"x\"") + '\x01' + "end";
    device->setAttributeString(attrs::ModelNumber(), model);
    const auto top = render(std::vector<std::uint8_t>(512, 0), device);
    EXPECT_EQ(wordObject(*top, "Word 27-46")->getAttribute("value"), model) << "the tree keeps the text unfiltered";
    const std::string text = dravo::core::xml::convert::toXmlString(*top);
    const auto parsed = dravo::core::xml::convert::toXml(text);
    ASSERT_NE(parsed, nullptr) << text.substr(0, 400);
    const auto* object = dynamic_cast<const XmlObject*>(parsed.get());
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->objects.size(), 98u);
    const std::string readBack = wordObject(*object, "Word 27-46")->getAttribute("value");
    EXPECT_EQ(readBack.rfind("ORVIK <QN545> & \"x\"", 0), 0u) << readBack;
    EXPECT_EQ(readBack.find('\x01'), std::string::npos) << "no control byte in the written text";
    EXPECT_EQ(readBack.substr(readBack.size() - 3), "end");
}

// A drive as the simulator builds it, rendered and written: compared with the checked-in text.
TEST(AtaIdentifyRendering, GoldenTextOfARealisticDrive)
{
    sim::drives::DriveProfile profile;
    profile.model = "ORVIK QN545 SATA 512GB";
    profile.serial = "QN545T000001";
    profile.firmware = "QN10";
    profile.wwn = 0x5002B1A000C0FFEEull;
    profile.capacityBlocks = 1000215216;
    profile.physicalSectorSize = 4096;
    profile.security = true;
    const auto bytes = sim::drives::AtaDrive(profile).identifyDevice();
    std::string text;
    render(bytes)->write(text);
    const std::string path = std::string(VANTREL_SOURCE_DIR) + "/tests/features/golden/ata_identify_device.xml";
    std::ifstream golden(path);
    ASSERT_TRUE(golden.good()) << path;
    std::stringstream expected;
    expected << golden.rdbuf();
    std::string want = expected.str();
    while (!want.empty() && want.back() == '\n') want.pop_back();
    if (text != want) std::ofstream(path + ".actual") << text << '\n';
    EXPECT_EQ(text, want) << "the rendering written to " << path << ".actual";
}

}  // namespace ata_identify_rendering_test_file
