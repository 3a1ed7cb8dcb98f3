#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/xml/XmlElement.h"

// Text to elements and toolkit values to elements: the exchange formats of job requests and
// reports and of the texts that cross to and from firmware modules. Both deliverables compile
// this converter, so what one side writes the other reads.
namespace dravo::core::xml::convert {

// Texts nested deeper than this are refused before they are parsed.
inline constexpr int MAX_NESTING_DEPTH = 256;

// The root element of the text, or null (no element, an unknown tag, or a text that does not
// parse or is not well formed, which is logged).
std::unique_ptr<XmlElement> toXml(const std::string& text);

// The attributes of the object's attribute Properties; reading adds the missing keys to them.
std::unique_ptr<AttributeCollection> toAttributeCollection(XmlObject& object);
std::unique_ptr<AttributeCollection> toAttributeCollection(const std::unique_ptr<XmlObject>& object);
// The attribute of an attribute Property, or null when it carries none of a readable type.
std::unique_ptr<Attribute> propertyToAttribute(XmlProperty& property);
std::unique_ptr<Attribute> propertyToAttribute(const std::unique_ptr<XmlProperty>& property);

std::unique_ptr<XmlProperty> attributeToXml(const Attribute& attribute);
std::unique_ptr<XmlObject> attributesToXml(const AttributeCollection& attributes);
std::unique_ptr<XmlObject> statusToXml(const Status& status);
std::unique_ptr<XmlProperty> payloadToXml(const void* bytes, uint32_t count);
std::unique_ptr<XmlProperty> payloadToXml(const Payload& payload);

// The XML declaration followed by the element's text.
std::string toXmlString(const XmlElement& element);

}  // namespace dravo::core::xml::convert
