#include "dravo/features/nvme_get_log/LogPageXml.h"

#include "dravo/core/Strings.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::features::nvme_get_log {

std::unique_ptr<core::xml::XmlObject> namedObject(const std::string& title)
{
    auto object = core::xml::createObject();
    object->attribute("name") = title;
    object->attribute("key") = title;
    return object;
}

void addValue(core::xml::XmlObject& object, const std::string& name, const std::string& value)
{
    auto property = std::make_unique<core::xml::XmlProperty>();
    property->attribute("name") = name;
    property->attribute("value") = core::strings::makePrintable(value);
    object.properties.push_back(std::move(property));
}

}  // namespace dravo::features::nvme_get_log
