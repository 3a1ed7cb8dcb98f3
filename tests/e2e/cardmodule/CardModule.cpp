// A second firmware module, staged beside lodmera for the tests that need a multi-component card
// with an update: lodmera offers the card's components nothing (their configuration is not one it
// updates), so without this module no component of a card is ever asked about. It serves only
// the card's model, with a build date above lodmera's and the card's OEM as its audience, and
// answers every other drive as current, which the program never takes from a module.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"

namespace {

namespace update_attributes = dravo::features::firmware_update::attributes;

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kInvalidArguments = 36;
constexpr std::uint32_t kBufferTooSmall = 37;
constexpr char kCardModel[] = "ORVIK SLD02MC1T0";
constexpr char kImage[] = "ZKS3_QVL050b2PB_512";

std::uint32_t handOver(const void* data, std::uint32_t bytes, std::uint8_t* buffer, std::uint32_t* size)
{
    const std::uint32_t room = *size;
    *size = bytes;
    if (room < bytes) return kBufferTooSmall;
    if (buffer == nullptr) return kInvalidArguments;
    std::memcpy(buffer, data, bytes);
    return kSuccess;
}

std::uint32_t answer(const dravo::core::AttributeCollection& attributes, std::uint8_t* buffer, std::uint32_t* size)
{
    const std::string text =
        dravo::core::xml::convert::toXmlString(*dravo::core::xml::convert::attributesToXml(attributes));
    return handOver(text.c_str(), static_cast<std::uint32_t>(text.size() + 1), buffer, size);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t GetFirmwareConfigurationAttributes(
    const std::uint8_t*, std::uint32_t, std::uint8_t* buffer, std::uint32_t* size)
{
    if (buffer == nullptr || size == nullptr) return kInvalidArguments;
    dravo::core::AttributeCollection configuration;
    dravo::core::Attribute date(update_attributes::Date());
    date.setUInt8(2);
    configuration.add(date);
    configuration.add(dravo::core::Attribute(update_attributes::Audience(), "Generic"));
    dravo::core::Attribute moduleType(update_attributes::ModuleType());
    moduleType.setUInt32(0);
    configuration.add(moduleType);
    return answer(configuration, buffer, size);
}

extern "C" __attribute__((visibility("default"))) std::uint32_t GetTargetFirmwareMappingAttributes(
    const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* buffer, std::uint32_t* size)
{
    if (input == nullptr || buffer == nullptr || size == nullptr) return kInvalidArguments;
    auto element = dravo::core::xml::convert::toXml(std::string(reinterpret_cast<const char*>(input), inputLength));
    auto* object = dynamic_cast<dravo::core::xml::XmlObject*>(element.get());
    if (object == nullptr) return kInvalidArguments;
    const auto drive = dravo::core::xml::convert::toAttributeCollection(*object);
    const bool card = drive->getString(dravo::core::attributes::ModelNumber()) == kCardModel;
    dravo::core::AttributeCollection mapping;
    dravo::core::Attribute status(update_attributes::Status());
    status.setUInt64(card ? 65 : 64);
    mapping.add(status);
    if (card) {
        mapping.add(dravo::core::Attribute(update_attributes::Destination(), "ZKS3"));
        mapping.add(dravo::core::Attribute(update_attributes::Package(), kImage));
    }
    return answer(mapping, buffer, size);
}

extern "C" __attribute__((visibility("default"))) std::uint32_t GetTargetFirmwareBinary(
    const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* buffer, std::uint32_t* size)
{
    if (input == nullptr || size == nullptr) return kInvalidArguments;
    if (std::string(reinterpret_cast<const char*>(input), inputLength) != kImage) {
        *size = 0;
        return kInvalidArguments;
    }
    std::ifstream file(std::string(VANTREL_FWIMAGE_DIR) + "/" + kImage, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (image.empty()) return kInvalidArguments;
    return handOver(image.data(), static_cast<std::uint32_t>(image.size()), buffer, size);
}
