// Byte fixtures for the Identify decoders and readers of the trees they build.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/xml/XmlElement.h"

namespace identifyfixture {

// A 4096-byte Identify answer, zero unless set.
struct Page {
    dravo::core::Payload data{4096};

    Page& le(std::uint32_t offset, std::uint64_t value, std::uint32_t width)
    {
        for (std::uint32_t i = 0; i < width; ++i) data.data()[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return *this;
    }
    Page& bytes(std::uint32_t offset, std::initializer_list<std::uint8_t> values)
    {
        for (std::uint8_t v : values) data.data()[offset++] = v;
        return *this;
    }
    Page& text(std::uint32_t offset, const std::string& value)
    {
        for (char c : value) data.data()[offset++] = static_cast<std::uint8_t>(c);
        return *this;
    }
};

// Device attributes reporting the given NVMe revisions (11, 12, 13, 14).
inline dravo::core::AttributeCollection revisions(std::initializer_list<int> which)
{
    namespace attrs = dravo::core::attributes;
    dravo::core::AttributeCollection attributes;
    for (int r : which) {
        switch (r) {
            case 11: attributes.setBoolean(attrs::NVMe1Point1OrGreater(), true); break;
            case 12: attributes.setBoolean(attrs::NVMe1Point2OrGreater(), true); break;
            case 13: attributes.setBoolean(attrs::NVMe1Point3OrGreater(), true); break;
            case 14: attributes.setBoolean(attrs::NVMe1Point4OrGreater(), true); break;
            default: break;
        }
    }
    return attributes;
}

inline std::string attr(const dravo::core::xml::XmlElement& e, const char* key) { return e.getAttribute(key); }

// The names of an object's child objects, in order.
inline std::vector<std::string> objectNames(const dravo::core::xml::XmlObject& object)
{
    std::vector<std::string> names;
    for (const auto& child : object.objects) names.push_back(child->getAttribute("name"));
    return names;
}

// (name, value) of an object's properties, in order.
inline std::vector<std::pair<std::string, std::string>> properties(const dravo::core::xml::XmlObject& object)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : object.properties) out.emplace_back(p->getAttribute("name"), p->getAttribute("value"));
    return out;
}

inline std::vector<std::string> propertyNames(const dravo::core::xml::XmlObject& object)
{
    std::vector<std::string> out;
    for (const auto& p : object.properties) out.push_back(p->getAttribute("name"));
    return out;
}

// The first child object with that name and, when given, that description; null when none.
inline const dravo::core::xml::XmlObject* child(const dravo::core::xml::XmlObject& object, const std::string& name,
                                               const std::string& description = "")
{
    for (const auto& c : object.objects)
        if (c->getAttribute("name") == name && (description.empty() || c->getAttribute("description") == description))
            return c.get();
    return nullptr;
}

// The value of the property with that name (the first one); "<none>" when absent.
inline std::string property(const dravo::core::xml::XmlObject& object, const std::string& name)
{
    for (const auto& p : object.properties)
        if (p->getAttribute("name") == name) return p->getAttribute("value");
    return "<none>";
}

inline std::string text(const dravo::core::xml::XmlElement& e)
{
    std::string out;
    e.write(out);
    return out;
}

}  // namespace identifyfixture
