#include "dravo/interfaces/dravoi/jobs/PropertyAnswers.h"

#include "dravo/core/xml/XmlConverter.h"

namespace dravo::interfaces::dravoi {

core::Attribute messageProperty(const core::Attribute& descriptor, const core::Status& status)
{
    return core::Attribute(
        core::Attribute(descriptor.getName(), descriptor.getDisplayName(), core::attribute_types::string()),
        status.message);
}

void appendProperties(core::xml::XmlObject& output, const core::AttributeCollection& answers)
{
    auto converted = core::xml::convert::attributesToXml(answers);
    for (auto& property : converted->properties) output.properties.push_back(std::move(property));
}

bool switchedOn(const core::Attribute& property)
{
    const core::Payload& value = property.getValue();
    return value.size() >= 1 && value.data()[0] == 1;
}

}  // namespace dravo::interfaces::dravoi
