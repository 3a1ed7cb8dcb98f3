#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

// The device report forms. They live beside the device model, not in the core converter,
// so that the core library (and with it the firmware module) never pulls the device in.
namespace dravo::core {
class AttributeCollection;
class CommandPath;
class Device;
}  // namespace dravo::core

namespace dravo::core::xml {
class XmlList;
class XmlObject;
}  // namespace dravo::core::xml

namespace dravo::core::xml::convert {

std::unique_ptr<XmlObject> commandPathToXml(const CommandPath& path);
std::unique_ptr<XmlList> commandPathListToXml(const std::map<std::string, std::shared_ptr<CommandPath>>& paths);
std::unique_ptr<XmlList> commandSetListToXml(const std::map<std::string, std::string>& commandSets);
std::unique_ptr<XmlList> partitionListToXml(const std::vector<AttributeCollection>& partitions);
std::unique_ptr<XmlObject> deviceToXml(const Device& device);

}  // namespace dravo::core::xml::convert
