// The two exports that answer with XML: the module's configuration and the drive mapping.
#include <memory>
#include <string>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"
#include "lodmera/FirmwareModule.h"
#include "lodmera/TargetFirmwareMapping.h"

namespace lodmera {

namespace {

namespace update_attributes = dravo::features::firmware_update::attributes;

uint32_t invalidArgumentsCode() { return static_cast<uint32_t>(dravo::core::statuses::invalidArguments().code); }

// The program reads Date from the first value bytes and refuses a module whose ModuleType is
// not 0; the odd widths (one byte of a "uint64", four of a "uint8") are what deployed programs
// have always received, so they stay.
std::unique_ptr<dravo::core::AttributeCollection> configurationAttributes() {
    auto configuration = std::make_unique<dravo::core::AttributeCollection>();
    dravo::core::Attribute date(update_attributes::Date());
    date.setUInt8(1);
    configuration->add(date);
    const dravo::core::Attribute version("Version", "Version", dravo::core::attribute_types::string());
    configuration->add(dravo::core::Attribute(version, "1.0.0"));
    configuration->add(dravo::core::Attribute(update_attributes::Audience(), "ZK"));
    dravo::core::Attribute moduleType(update_attributes::ModuleType());
    moduleType.setUInt32(0);
    configuration->add(moduleType);
    return configuration;
}

uint32_t answerWithAttributes(const dravo::core::AttributeCollection& attributes, uint8_t* buffer, uint32_t* size) {
    auto object = dravo::core::xml::convert::attributesToXml(attributes);
    return static_cast<uint32_t>(CopyXmlToCallerBuffer(dravo::core::xml::convert::toXmlString(*object), buffer, size).code);
}

}  // namespace

}  // namespace lodmera

// Nothing may unwind into the caller, which is not necessarily C++: each export answers 36 for
// an exception, before anything reached the caller's buffer or size.
extern "C" uint32_t GetFirmwareConfigurationAttributes(const uint8_t* /*input*/, uint32_t /*inputLength*/,
                                                       uint8_t* buffer, uint32_t* size) {
    DRAVO_FUNCTION_TRACE();
    if (buffer == nullptr || size == nullptr) return lodmera::invalidArgumentsCode();
    try {
        return lodmera::answerWithAttributes(*lodmera::configurationAttributes(), buffer, size);
    } catch (...) {
        return lodmera::invalidArgumentsCode();
    }
}

extern "C" uint32_t GetTargetFirmwareMappingAttributes(const uint8_t* input, uint32_t inputLength, uint8_t* buffer,
                                                       uint32_t* size) {
    DRAVO_FUNCTION_TRACE();
    if (input == nullptr || buffer == nullptr || size == nullptr) return lodmera::invalidArgumentsCode();
    try {
        // Only the first inputLength bytes are the caller's; the text ends there or at a NUL.
        auto element = dravo::core::xml::convert::toXml(dravo::core::strings::fromBuffer(input, inputLength));
        // Only an attribute-list Object carries drive attributes; any other element (or none)
        // is a request this module cannot answer.
        auto* object = dynamic_cast<dravo::core::xml::XmlObject*>(element.get());
        if (object == nullptr) return lodmera::invalidArgumentsCode();
        auto answer = lodmera::MapTargetFirmware(dravo::core::xml::convert::toAttributeCollection(*object));
        return lodmera::answerWithAttributes(*answer, buffer, size);
    } catch (...) {
        return lodmera::invalidArgumentsCode();
    }
}
