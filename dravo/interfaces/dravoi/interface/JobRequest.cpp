/*
 * Builds the XML requests that submitJob takes. createJobRequest lays down the name, the type, a
 * scan flag and, if a drive is given, a device list with one selector whose kind is worked out
 * from the drive's text. The two property helpers then extend the request, one on its top level
 * for the options of a method, the other inside the nested object from which a job reads the
 * properties to get or set.
 */
#include "dravo/interfaces/dravoi/interface/JobRequest.h"

#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/xml/XmlConverter.h"

namespace dravo::interfaces::dravoi {

namespace xml = core::xml;
namespace strings = core::strings;

namespace {

// May rewrite the id it is given. A number is tested for first, so "0" is an index; text that fits
// no other kind counts as a serial number.
std::string selectorNameFor(std::string& id)
{
    if (strings::isNumber(id)) return SELECT_INDEX;
    if (strings::equals(id, "bootdrive", true)) return SELECT_BOOT_DRIVE;
    if (strings::contains(id, "PHYSICALDRIVE", true) || strings::contains(id, "LSI", true)) {
        // The updater's users name a disk as Windows lists it, without the device prefix.
        if (strings::startsWith(id, "PHYSICALDRIVE", true)) id = "\\\\.\\" + id;
        return SELECT_PATH;
    }
    return SELECT_SERIAL_NUMBER;
}

}  // namespace

core::Attribute Scan()
{
    return core::Attribute("Scan", "Scan", core::attribute_types::boolean());
}

void createJobRequest(std::unique_ptr<xml::XmlObject>& request, std::string name, std::string type, std::string id)
{
    DRAVO_FUNCTION_TRACE();
    request = xml::createObject();
    request->attribute(xml::NAME) = std::move(name);
    request->attribute(xml::TYPE) = std::move(type);

    auto scan = xml::convert::attributeToXml(Scan());
    // Requests built here ask for a rescan, so drive indexes and paths are resolved against a
    // fresh device list.
    scan->attribute(xml::VALUE) = "true";
    request->properties.push_back(std::move(scan));

    // Without an id no device list is written, which executeJob takes to mean all drives.
    if (id.empty()) return;

    auto selector = std::make_unique<xml::XmlProperty>();
    // Has to run before the value is copied on the next line, because "PHYSICALDRIVE1" is turned
    // into "\\.\PHYSICALDRIVE1" by this call.
    selector->attribute(xml::NAME) = selectorNameFor(id);
    selector->attribute(xml::VALUE) = id;
    selector->attribute(xml::CATEGORY) = xml::ATTRIBUTE;
    selector->attribute(xml::TYPE) = core::attribute_types::string();

    auto device = xml::createObject();
    device->attribute(xml::NAME) = DEVICE;
    // The item carries this one property and nothing else, since executeJob skips items that do
    // not have exactly one attribute.
    device->properties.push_back(std::move(selector));
    auto list = std::make_unique<xml::XmlList>();
    list->attribute(xml::NAME) = DEVICES;
    list->items.push_back(std::move(device));
    request->lists.push_back(std::move(list));
}

// Writes to the request itself, where getRequestAttributes reads. It appends, so a second call
// with the same attribute leaves two entries.
void setRequestProperty(xml::XmlObject& request, const core::Attribute& attribute, const std::string& value)
{
    auto property = xml::convert::attributeToXml(attribute);
    property->attribute(xml::VALUE) = value;
    request.properties.push_back(std::move(property));
}

void addRequestProperty(xml::XmlObject& request, const core::Attribute& attribute)
{
    auto property = xml::convert::attributeToXml(attribute);
    // Reuses an existing object, because getRequestedProperties stops at the first one of this
    // name and would miss properties put into a second.
    for (auto& child : request.objects) {
        if (child->getAttribute(xml::NAME) == PROPERTIES) {
            child->properties.push_back(std::move(property));
            return;
        }
    }
    auto properties = xml::createObject();
    properties->attribute(xml::NAME) = PROPERTIES;
    properties->properties.push_back(std::move(property));
    request.objects.push_back(std::move(properties));
}

}  // namespace dravo::interfaces::dravoi
