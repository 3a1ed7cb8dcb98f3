/*
 * Turns XML text into a tree of elements, and toolkit values (attributes, statuses, payloads) into
 * elements that can be written as text again. Reading runs in a fixed order: the scan checks the
 * text, Boost parses it into a property tree, and readElement walks that tree, choosing the
 * element class by tag and recursing through the two child readers. The attribute functions then
 * translate between Properties and typed Attribute objects, with the "category" value deciding
 * which Properties count as attributes. No state is kept between calls; results are handed to the
 * caller as unique pointers.
 */
#include "dravo/core/xml/XmlConverter.h"

#include <exception>
#include <stdexcept>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/xml/DocumentScan.h"

namespace dravo::core::xml::convert {

namespace {

using Tree = boost::property_tree::ptree;

const char DECLARATION[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// Boost's property tree files an element's attributes and any comments as child nodes under these
// reserved keys. A real tag cannot begin with '<', so the keys cannot clash with an element of the
// document.
const char XML_ATTRIBUTES[] = "<xmlattr>";
const char XML_COMMENT[] = "<xmlcomment>";

// ---- Tree to elements

std::unique_ptr<XmlElement> readElement(const std::string& tag, const Tree& node);

// Boost creates the attribute node only for an element that has attributes, so its absence is a
// normal case and leaves the element's map empty.
void readXmlAttributes(const Tree& node, XmlElement& element) {
    auto attributes = node.find(XML_ATTRIBUTES);
    if (attributes == node.not_found()) {
        return;
    }
    for (const auto& [key, value] : attributes->second) {
        element.attribute(key) = value.data();
    }
}

// Sorts children into the container's three vectors by tag. Order within one kind is kept, order
// between kinds is not: an Object followed by a Property is later written with the Property first.
template <typename Container>
void readObjectChildren(const Tree& node, Container& container) {
    for (const auto& [tag, child] : node) {
        auto element = readElement(tag, child);
        // Null comes back for Boost's attribute and comment nodes as well as for unknown tags; all
        // of them are passed over without failing the parse. A nested Message is built but matches
        // no branch below, so it is destroyed at the end of the iteration.
        if (!element) {
            continue;
        }
        if (tag == LIST) {
            // The downcasts in these branches hold because readElement picks the class from the
            // same tag that is tested here. A new tag has to be added in both places.
            container.lists.emplace_back(static_cast<XmlList*>(element.release()));
        } else if (tag == OBJECT) {
            container.objects.emplace_back(static_cast<XmlObject*>(element.release()));
        } else if (tag == PROPERTY) {
            container.properties.emplace_back(static_cast<XmlProperty*>(element.release()));
        }
    }
}

void readListChildren(const Tree& node, XmlList& list) {
    for (const auto& [tag, child] : node) {
        // Filtering before the read means readElement cannot return null here, so the list
        // receives no null item.
        if (tag != OBJECT) {
            continue;
        }
        auto element = readElement(tag, child);
        list.items.emplace_back(static_cast<XmlObject*>(element.release()));
    }
}

// Recursion goes one level deeper per nested element and is bounded by the depth check toXml makes
// before parsing. Character data that Boost stored in a node is not copied.
std::unique_ptr<XmlElement> readElement(const std::string& tag, const Tree& node) {
    if (tag == MESSAGE) {
        auto message = std::make_unique<XmlMessage>();
        readXmlAttributes(node, *message);
        readObjectChildren(node, *message);
        return message;
    }
    if (tag == LIST) {
        auto list = std::make_unique<XmlList>();
        readXmlAttributes(node, *list);
        readListChildren(node, *list);
        return list;
    }
    if (tag == OBJECT) {
        auto object = std::make_unique<XmlObject>();
        readXmlAttributes(node, *object);
        readObjectChildren(node, *object);
        return object;
    }
    if (tag == PROPERTY) {
        auto property = std::make_unique<XmlProperty>();
        readXmlAttributes(node, *property);
        return property;
    }
    return nullptr;
}

// Works on ASCII letters alone and independently of the locale: "TRUE" becomes "true", while bytes
// of multi-byte characters stay as they are.
std::string lowerAscii(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

void setFromHex(Attribute& attribute, const std::string& text) {
    Payload bytes = strings::hexToPayload(text, "");
    attribute.setBytes(bytes.data(), bytes.size());
}

}  // namespace

std::unique_ptr<XmlElement> toXml(const std::string& text) {
    DRAVO_FUNCTION_TRACE();
    try {
        // The reader, and everything that walks the tree after it, recurses once per level of
        // nesting, and it takes texts that are not well formed; both are refused before it runs.
        if (auto reason = scan::refusal(text, MAX_NESTING_DEPTH)) {
            // Thrown rather than returned, so that a refused text and a Boost parse error take the
            // same path: the reason logged at debug level, then null.
            throw std::invalid_argument("XML text with " + *reason);
        }
        std::istringstream stream(text);
        Tree tree;
        boost::property_tree::read_xml(stream, tree);
        // Comments may stand before the root as well as after it; the scan let one root through.
        for (const auto& [tag, node] : tree) {
            // The first node that is no comment is the root. If its tag is unknown, readElement
            // gives null and nothing is logged, unlike the failures caught below.
            if (tag != XML_COMMENT) {
                return readElement(tag, node);
            }
        }
        return nullptr;
    } catch (const std::exception& failure) {
        DRAVO_LOG(debug) << failure.what();
        DRAVO_LOG(error) << "Unable to convert the given xml string to an XmlElement";
        DRAVO_LOG(error) << text;
    }
    return nullptr;
}

// Takes a non-const object because reading a Property inserts its missing keys. Properties that
// yield no attribute are skipped, so the collection may hold fewer entries than the object has
// Properties.
std::unique_ptr<AttributeCollection> toAttributeCollection(XmlObject& object) {
    DRAVO_FUNCTION_TRACE();
    auto collection = std::make_unique<AttributeCollection>();
    for (auto& property : object.properties) {
        if (auto attribute = propertyToAttribute(*property)) {
            collection->add(*attribute);
        }
    }
    return collection;
}

// A null object gives an empty collection, not null, so callers can iterate the result without a
// check.
std::unique_ptr<AttributeCollection> toAttributeCollection(const std::unique_ptr<XmlObject>& object) {
    if (!object) {
        return std::make_unique<AttributeCollection>();
    }
    return toAttributeCollection(*object);
}

// The keys are read through attribute(), which inserts an empty value for a missing one. This
// happens before the category test, so even a rejected Property holds all seven keys afterwards.
std::unique_ptr<Attribute> propertyToAttribute(XmlProperty& property) {
    DRAVO_FUNCTION_TRACE();
    const std::string name = property.attribute(NAME);
    const std::string description = property.attribute(DESCRIPTION);
    const std::string displayName = property.attribute(DISPLAY_NAME);
    const std::string type = property.attribute(TYPE);
    // The result is dropped on purpose of the insertion: the call leaves a "size" key behind. The
    // value's own text, not this size, determines what is stored.
    property.attribute(SIZE);
    const std::string value = property.attribute(VALUE);
    const std::string category = property.attribute(CATEGORY);
    if (category != ATTRIBUTE) {
        return nullptr;
    }

    auto attribute = std::make_unique<Attribute>(name, displayName, type);
    if (type == "boolean") {
        // Anything other than "true" in some mix of case is false, including "1" and an empty
        // value.
        attribute->setBoolean(lowerAscii(value) == "true");
    } else if (type == "uint8") {
        attribute->setUInt8(static_cast<uint8_t>(strings::toInt<int64_t>(value)));
    } else if (type == "sint16" || type == "uint16") {
        // Signed types share the unsigned setter and keep their two's complement bits: a value
        // read as -2 is stored as 65534 (0xFFFE). The wider signed types below work the same way.
        attribute->setUInt16(static_cast<uint16_t>(strings::toInt<int64_t>(value)));
    } else if (type == "sint32" || type == "uint32") {
        attribute->setUInt32(static_cast<uint32_t>(strings::toInt<int64_t>(value)));
    } else if (type == "sint64") {
        attribute->setUInt64(static_cast<uint64_t>(strings::toInt<int64_t>(value)));
    } else if (type == "uint64") {
        // The writer prints uint64 values in full; a signed read would clamp the upper half.
        attribute->setUInt64(strings::toInt<uint64_t>(value));
    } else if (type == "string" || type == "vectorOfStrings") {
        attribute->setString(value);
    } else if (type == "bytepointer" || type == "list_uint64") {
        setFromHex(*attribute, value);
    } else if (type == "hexValue") {
        std::string digits = value;
        strings::replaceAll(digits, "0x", "");
        if (strings::toInt<int64_t>(digits) == 0) {
            attribute->setUInt8(0);
        } else {
            setFromHex(*attribute, digits);
        }
    } else {
        // A type name outside the branches above drops the half-built attribute, and the caller
        // sees null just as for a foreign category.
        return nullptr;
    }
    attribute->setDescription(description);
    return attribute;
}

std::unique_ptr<Attribute> propertyToAttribute(const std::unique_ptr<XmlProperty>& property) {
    return property ? propertyToAttribute(*property) : nullptr;
}

// Counterpart of propertyToAttribute. The assignment order has no effect on the text, since the
// element keeps its keys sorted and "category" comes out first, "value" last.
std::unique_ptr<XmlProperty> attributeToXml(const Attribute& attribute) {
    DRAVO_FUNCTION_TRACE();
    auto property = std::make_unique<XmlProperty>();
    property->attribute(CATEGORY) = ATTRIBUTE;
    property->attribute(TYPE) = attribute.getType();
    // An empty description is left out; the reader turns a missing key into an empty string, so
    // nothing is lost.
    if (!attribute.getDescription().empty()) {
        property->attribute(DESCRIPTION) = attribute.getDescription();
    }
    property->attribute(DISPLAY_NAME) = attribute.getDisplayName();
    property->attribute(NAME) = attribute.getName();
    property->attribute(VALUE) = attribute.toString();
    property->attribute(SIZE) = strings::toString(attribute.getSize());
    return property;
}

// The Object's own category marks it as an attribute list, but toAttributeCollection looks only at
// the categories of the Properties inside.
std::unique_ptr<XmlObject> attributesToXml(const AttributeCollection& attributes) {
    DRAVO_FUNCTION_TRACE();
    auto object = std::make_unique<XmlObject>();
    object->attribute(CATEGORY) = ATTRIBUTE_LIST;
    for (const auto& entry : attributes) {
        object->properties.push_back(attributeToXml(entry.second));
    }
    return object;
}

// These Properties carry just a name and a value. Having no "attribute" category, they are ignored
// by toAttributeCollection and must be looked up by name.
std::unique_ptr<XmlObject> statusToXml(const Status& status) {
    DRAVO_FUNCTION_TRACE();
    auto object = std::make_unique<XmlObject>();
    object->attribute(CATEGORY) = STATUS;
    auto add = [&object](const std::string& name, const std::string& value) {
        auto property = std::make_unique<XmlProperty>();
        property->attribute(NAME) = name;
        property->attribute(VALUE) = value;
        object->properties.push_back(std::move(property));
    };
    add("Category", strings::toString(status.category));
    add("Code", strings::toString(status.code));
    add("Message", status.message);
    return object;
}

// The "payload" category keeps propertyToAttribute from reading this as an attribute although its
// type is "bytepointer".
std::unique_ptr<XmlProperty> payloadToXml(const void* bytes, uint32_t count) {
    DRAVO_FUNCTION_TRACE();
    auto property = std::make_unique<XmlProperty>();
    property->attribute(CATEGORY) = PAYLOAD;
    property->attribute(DISPLAY_NAME) = PAYLOAD;
    property->attribute(NAME) = PAYLOAD;
    property->attribute(SIZE) = strings::toString(count);
    property->attribute(TYPE) = "bytepointer";
    // The null test keeps bytesToHex from being handed a null buffer. The size is still the given
    // count: null with 512 yields size "512" and an empty value.
    property->attribute(VALUE) = bytes == nullptr ? std::string() : strings::bytesToHex(bytes, count);
    return property;
}

std::unique_ptr<XmlProperty> payloadToXml(const Payload& payload) { return payloadToXml(payload.data(), payload.size()); }

// The element appends directly behind the declaration, with no line break between them. The
// declared UTF-8 matches what the escaping of values lets through.
std::string toXmlString(const XmlElement& element) {
    DRAVO_FUNCTION_TRACE();
    std::string text = DECLARATION;
    element.write(text);
    return text;
}

}  // namespace dravo::core::xml::convert
