/*
 * Builds requests that carry only a command set and a name. Reset describes itself by that name,
 * as one line of text or as an XML object.
 */
#include "dravo/commands/vexa_nvme_driver/Command.h"

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::commands::vexa_nvme_driver {

// Fixes the command set, so a derived request supplies only its name.
Command::Command(const std::string& name) : core::Command(core::commandset::VEXA_NVME_DRIVER, name) {}

Reset::Reset() : CloneableCommand("Reset") {}

std::string Reset::toString() const {
    DRAVO_FUNCTION_TRACE();
    return name + "\n";
}

std::unique_ptr<core::xml::XmlObject> Reset::toXmlObject() const {
    DRAVO_FUNCTION_TRACE();
    auto object = detail::commandObject(name, commandSet);
    detail::addText(*object, "commandName", name);
    return object;
}

}  // namespace dravo::commands::vexa_nvme_driver
