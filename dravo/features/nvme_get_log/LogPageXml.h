#pragma once

#include <memory>
#include <string>

namespace dravo::core::xml {
class XmlObject;
}

// The pieces the log pages' renderings share.
namespace dravo::features::nvme_get_log {

// An object whose "name" and "key" are both the title.
std::unique_ptr<core::xml::XmlObject> namedObject(const std::string& title);
// A Property with only "name" and "value"; the value is made printable.
void addValue(core::xml::XmlObject& object, const std::string& name, const std::string& value);

}  // namespace dravo::features::nvme_get_log
