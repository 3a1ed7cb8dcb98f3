// A firmware module for the tests: every answer comes from a sidecar file beside the library
// ("<library>.answers", found through dladdr), so that one build serves every case and a test
// states what the module says next to where it puts it. Lines are key=value:
//   ModuleType, Audience, Date (decimal, up to 64 bits): the configuration; a key that is
//     absent is not answered;
//   Status, Package (names joined by '~'), PPID, CustomMessage, Destination: the mapping;
//   image.<name>=<bytes>: an image of that size, byte i being (i + length of name) & 0xFF;
//   faults, comma-separated: configRetry (the first configuration call answers 37),
//     configNotXml, mappingFails, mappingNotXml, imageSecondCallFails, imageSizeAboveBuffer
//     (the last image call answers 0 with a size beyond the buffer), imageHugeSize (the first
//     image call announces 4 GiB less 16 bytes).
// Without TEST_MODULE_NO_MAPPING the mapping export exists; the variant without it is a file
// that looks like a module but is not one.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"

#define TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace fw = dravo::features::firmware_update::attributes;
using Answers = std::map<std::string, std::string>;

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kInvalid = 36;
constexpr std::uint32_t kTooSmall = 37;

Answers readAnswers()
{
    Answers answers;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&readAnswers), &info) == 0 || info.dli_fname == nullptr) {
        return answers;
    }
    std::ifstream file(std::string(info.dli_fname) + ".answers");
    std::string line;
    while (std::getline(file, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            answers[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return answers;
}

bool hasFault(const Answers& answers, const std::string& fault)
{
    auto it = answers.find("faults");
    if (it == answers.end()) {
        return false;
    }
    std::stringstream list(it->second);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (item == fault) {
            return true;
        }
    }
    return false;
}

std::uint32_t handOver(const std::string& bytes, std::uint8_t* buffer, std::uint32_t* size, bool withNul)
{
    if (size == nullptr) {
        return kInvalid;
    }
    const auto needed = static_cast<std::uint32_t>(bytes.size() + (withNul ? 1 : 0));
    const std::uint32_t capacity = *size;
    *size = needed;
    if (capacity < needed) {
        return kTooSmall;
    }
    if (buffer == nullptr) {
        return kInvalid;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    if (withNul) {
        buffer[bytes.size()] = 0;
    }
    return kSuccess;
}

std::string asXml(const dravo::core::AttributeCollection& attributes)
{
    return dravo::core::xml::convert::toXmlString(*dravo::core::xml::convert::attributesToXml(attributes));
}

void addString(dravo::core::AttributeCollection& to, const Answers& answers, const dravo::core::Attribute& key)
{
    auto it = answers.find(key.getName());
    if (it != answers.end()) {
        dravo::core::Attribute attribute(key);
        attribute.setString(it->second);
        to.add(attribute);
    }
}

void addNumber(dravo::core::AttributeCollection& to, const Answers& answers, const dravo::core::Attribute& key)
{
    auto it = answers.find(key.getName());
    if (it != answers.end()) {
        dravo::core::Attribute attribute(key);
        attribute.setUInt64(std::stoull(it->second));
        to.add(attribute);
    }
}

}  // namespace

TEST_MODULE_EXPORT std::uint32_t GetFirmwareConfigurationAttributes(const std::uint8_t*, std::uint32_t,
                                                                    std::uint8_t* buffer, std::uint32_t* size)
{
    const Answers answers = readAnswers();
    if (hasFault(answers, "configNotXml")) {
        return handOver("this is not a configuration", buffer, size, true);
    }
    dravo::core::AttributeCollection configuration;
    addString(configuration, answers, fw::Audience());
    addNumber(configuration, answers, fw::Date());
    auto type = answers.find("ModuleType");
    if (type != answers.end()) {
        dravo::core::Attribute moduleType(fw::ModuleType());
        moduleType.setUInt8(static_cast<std::uint8_t>(std::stoul(type->second)));
        configuration.add(moduleType);
    }
    if (hasFault(answers, "configRetry")) {
        // Padding that makes the answer outgrow the first buffer, as a large configuration does.
        dravo::core::Attribute padding("Padding", "Padding", "string");
        padding.setString(std::string(1500, 'p'));
        configuration.add(padding);
    }
    const std::string text = asXml(configuration);
    return handOver(text, buffer, size, true);
}

#ifndef TEST_MODULE_NO_MAPPING
TEST_MODULE_EXPORT std::uint32_t GetTargetFirmwareMappingAttributes(const std::uint8_t* input, std::uint32_t inputLength,
                                                                    std::uint8_t* buffer, std::uint32_t* size)
{
    const Answers answers = readAnswers();
    if (input == nullptr || inputLength == 0 || hasFault(answers, "mappingFails")) {
        return kInvalid;
    }
    if (hasFault(answers, "mappingNotXml")) {
        return handOver("<<mapping", buffer, size, true);
    }
    dravo::core::AttributeCollection mapping;
    addNumber(mapping, answers, fw::Status());
    addString(mapping, answers, fw::Package());
    addString(mapping, answers, fw::PPID());
    addString(mapping, answers, fw::CustomMessage());
    addString(mapping, answers, fw::Destination());
    return handOver(asXml(mapping), buffer, size, true);
}
#endif

TEST_MODULE_EXPORT std::uint32_t GetTargetFirmwareBinary(const std::uint8_t* input, std::uint32_t inputLength,
                                                         std::uint8_t* buffer, std::uint32_t* size)
{
    const Answers answers = readAnswers();
    if (input == nullptr || size == nullptr) {
        return kInvalid;
    }
    const std::string name(reinterpret_cast<const char*>(input), inputLength);
    auto it = answers.find("image." + name);
    if (it == answers.end()) {
        return kInvalid;
    }
    if (hasFault(answers, "imageHugeSize")) {
        *size = 0xFFFFFFF0u;
        return kTooSmall;
    }
    if (buffer != nullptr && hasFault(answers, "imageSecondCallFails")) {
        return kInvalid;
    }
    const std::uint32_t capacity = *size;
    std::string image(std::stoul(it->second), '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>((i + name.size()) & 0xFF);
    }
    const std::uint32_t status = handOver(image, buffer, size, false);
    if (status == kSuccess && hasFault(answers, "imageSizeAboveBuffer")) {
        *size = capacity + 1;
    }
    return status;
}
