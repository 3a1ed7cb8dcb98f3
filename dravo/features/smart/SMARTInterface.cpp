/*
 * Holds the protocol-independent half of SMART access: filtering records by attribute name and
 * finding one by ID. Both start from getSmartAttributes, which the derived class supplies, so a
 * successful readSmart has to come first for there to be records. They edit or empty that fresh
 * list and pass ownership to the caller.
 */
#include "dravo/features/smart/SMARTInterface.h"

#include <vector>

#include "dravo/core/Logging.h"
#include "dravo/core/PropertyText.h"
#include "dravo/core/attributes/FeatureAttributes.h"

namespace dravo::features::smart {

SMARTInterface::SMARTInterface(std::shared_ptr<core::Device> device) : Feature(std::move(device)) {}

SMARTInterface::~SMARTInterface() = default;

void SMARTInterface::setIncludeNVMeSmartHealthLog(bool on)
{
    attributes.setBoolean(attributes::IncludeNVMeSmartHealthLog(), on);
}

SmartAttributeList SMARTInterface::getFilteredSmartAttributes(const core::AttributeCollection& filter)
{
    DRAVO_FUNCTION_TRACE();
    SmartAttributeList list = getSmartAttributes();
    // An empty filter means no restriction; without this return the loop below would strip every
    // record bare.
    if (filter.empty()) {
        return list;
    }
    for (auto& record : list) {
        // Names are gathered first and removed afterwards, because removing during the range loop
        // could invalidate its iterator.
        std::vector<std::string> unwanted;
        for (const auto& [key, value] : record->attributes) {
            if (filter.find(value.getName()) == filter.end()) {
                unwanted.push_back(value.getName());
            }
        }
        for (const std::string& name : unwanted) {
            record->attributes.remove(name);
        }
        for (const auto& [key, wanted] : filter) {
            if (!record->attributes.contains(wanted.getName())) {
                record->setValue(
                    core::Attribute(wanted.getName(), wanted.getDisplayName(), core::attribute_types::string()),
                    core::texts::propertyNotFound());
            }
        }
    }
    return list;
}

std::unique_ptr<SmartAttributeRecord> SMARTInterface::getSmartAttribute(const std::string& id)
{
    DRAVO_FUNCTION_TRACE();
    SmartAttributeList list = getSmartAttributes();
    return takeFirstWithId(list, id);
}

std::unique_ptr<SmartAttributeRecord> SMARTInterface::takeFirstWithId(SmartAttributeList& list, const std::string& id)
{
    for (auto& record : list) {
        if (record->attributes.getString(attributes::ID()) == id) {
            // The explicit move is needed because the pointer still belongs to the list. It leaves
            // a null slot behind, so callers must not dereference that entry afterwards.
            return std::move(record);
        }
    }
    return nullptr;
}

}  // namespace dravo::features::smart
