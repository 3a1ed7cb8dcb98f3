#include "tests/app/AppFixture.h"

#include "dravo/core/Attribute.h"
#include "dravo/core/xml/XmlConverter.h"

namespace apptest {

namespace xml = dravo::core::xml;

cli::framework::ParsedCommand parsed(std::map<std::string, std::string> options,
                                     std::map<std::string, std::string> targets,
                                     std::map<std::string, std::string> properties)
{
    cli::framework::ParsedCommand command;
    command.options = std::move(options);
    command.targets = std::move(targets);
    command.properties = std::move(properties);
    return command;
}

std::unique_ptr<XmlObject> object(const std::string& category, std::vector<std::pair<std::string, std::string>> properties,
                                  const std::string& name, const std::string& key)
{
    auto result = std::make_unique<XmlObject>();
    if (!category.empty()) result->attribute(xml::CATEGORY) = category;
    if (!name.empty()) result->attribute(xml::NAME) = name;
    if (!key.empty()) result->attribute(xml::KEY) = key;
    for (const auto& [propertyName, value] : properties) {
        auto property = std::make_unique<xml::XmlProperty>();
        property->attribute(xml::NAME) = propertyName;
        property->attribute(xml::VALUE) = value;
        result->properties.push_back(std::move(property));
    }
    return result;
}

std::unique_ptr<XmlObject> statusObject(const std::string& category, const std::string& code, const std::string& message)
{
    return object("status", {{"Category", category}, {"Code", code}, {"Message", message}});
}

std::unique_ptr<XmlObject> listedDrive(const std::string& key, std::vector<std::pair<std::string, std::string>> values)
{
    auto drive = std::make_unique<XmlObject>();
    drive->attribute(xml::CATEGORY) = xml::ATTRIBUTE_LIST;
    drive->attribute(xml::KEY) = key;
    for (const auto& [name, text] : values) {
        const auto bar = text.find('|');
        dravo::core::Attribute attribute(name, name, "string");
        attribute.setString(text.substr(0, bar));
        if (bar != std::string::npos) attribute.setDescription(text.substr(bar + 1));
        drive->properties.push_back(xml::convert::attributeToXml(attribute));
    }
    return drive;
}

std::unique_ptr<XmlObject> wrapper(const XmlObject& drive)
{
    auto result = std::make_unique<XmlObject>();
    result->objects.emplace_back(static_cast<XmlObject*>(drive.clone().release()));
    return result;
}

std::vector<std::string> journalOf(const sim::Machine& machine, const std::string& action)
{
    std::vector<std::string> lines;
    for (const auto& entry : machine.journal()) {
        if (entry.action == action) lines.push_back(entry.target + " " + entry.detail);
    }
    return lines;
}

}  // namespace apptest
