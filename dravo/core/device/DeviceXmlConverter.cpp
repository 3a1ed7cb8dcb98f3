/*
 * Turns a device and its parts into a tree of XML objects, lists and properties. deviceToXml
 * builds the whole report: it hands the device's command sets, command paths and partitions to the
 * list functions and hangs the results below one object, with the device's own attributes as a
 * nested object. Every function returns a newly built node through a unique_ptr, which the caller
 * owns and moves into its parent. The CATEGORY attribute set here tells a reader what kind of node
 * it is looking at.
 */
#include "dravo/core/device/DeviceXmlConverter.h"

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::core::xml::convert {

namespace {

// A Property with only "name" and "value".
void addNamedValue(XmlObject& object, const std::string& name, const std::string& value)
{
    auto property = std::make_unique<XmlProperty>();
    property->attribute(NAME) = name;
    property->attribute(VALUE) = value;
    object.properties.push_back(std::move(property));
}

std::unique_ptr<XmlList> newList(const char* category)
{
    auto list = std::make_unique<XmlList>();
    list->attribute(CATEGORY) = category;
    return list;
}

}  // namespace

std::unique_ptr<XmlObject> commandPathToXml(const CommandPath& path)
{
    DRAVO_FUNCTION_TRACE();
    auto object = std::make_unique<XmlObject>();
    object->attribute(CATEGORY) = COMMAND_PATH;
    addNamedValue(*object, "name", path.getName());
    // The timeout passes through timeoutToSeconds first, so the report holds seconds as decimal
    // text.
    addNamedValue(*object, "timeout", std::to_string(timeoutToSeconds(path.getTimeout())));
    return object;
}

std::unique_ptr<XmlList> commandPathListToXml(const std::map<std::string, std::shared_ptr<CommandPath>>& paths)
{
    DRAVO_FUNCTION_TRACE();
    auto list = newList(COMMAND_PATH_LIST);
    // Items follow the map's key order, but the key is not written: commandPathToXml takes the
    // name from the path object. A null pointer gives no item, so the list can be shorter than the
    // map.
    for (const auto& [name, path] : paths) {
        if (path) {
            list->items.push_back(commandPathToXml(*path));
        }
    }
    return list;
}

std::unique_ptr<XmlList> commandSetListToXml(const std::map<std::string, std::string>& commandSets)
{
    DRAVO_FUNCTION_TRACE();
    auto list = newList(COMMAND_SET_LIST);
    for (const auto& [commandSet, pathName] : commandSets) {
        auto object = std::make_unique<XmlObject>();
        object->attribute(CATEGORY) = COMMAND_SET;
        addNamedValue(*object, "name", commandSet);
        addNamedValue(*object, "commandPathName", pathName);
        list->items.push_back(std::move(object));
    }
    return list;
}

std::unique_ptr<XmlList> partitionListToXml(const std::vector<AttributeCollection>& partitions)
{
    DRAVO_FUNCTION_TRACE();
    auto list = newList(PARTITION_LIST);
    for (const auto& partition : partitions) {
        auto object = attributesToXml(partition);
        // Set after the conversion, so PARTITION stands whatever category attributesToXml gave the
        // object.
        object->attribute(CATEGORY) = PARTITION;
        list->items.push_back(std::move(object));
    }
    return list;
}

std::unique_ptr<XmlObject> deviceToXml(const Device& device)
{
    DRAVO_FUNCTION_TRACE();
    auto object = std::make_unique<XmlObject>();
    object->attribute(CATEGORY) = DEVICE;
    object->lists.push_back(commandSetListToXml(device.getCommandSets()));
    object->lists.push_back(commandPathListToXml(device.getCommandPaths()));
    object->lists.push_back(partitionListToXml(device.getPartitions()));
    object->objects.push_back(attributesToXml(device.getAttributes()));
    return object;
}

}  // namespace dravo::core::xml::convert
