// The check both SMART decoders' lookups answer to: one identifier looked up gives, field for
// field, the record that the whole list holds first under that identifier, or nothing when the
// list has none.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/smart/SMARTInterface.h"

namespace smart_lookup {

inline void expectLookupsMatchTheList(dravo::features::smart::SMARTInterface& smart,
                                      const std::vector<std::string>& ids)
{
    namespace sa = dravo::features::smart::attributes;
    const dravo::features::smart::SmartAttributeList list = smart.getSmartAttributes();
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const auto first = std::find_if(list.begin(), list.end(), [&](const auto& record) {
            return record->attributes.getString(sa::ID()) == id;
        });
        const auto found = smart.getSmartAttribute(id);
        ASSERT_EQ(found != nullptr, first != list.end());
        if (!found) continue;
        EXPECT_EQ(found->name, (*first)->name);
        ASSERT_EQ(found->attributes.size(), (*first)->attributes.size());
        for (const auto& [name, value] : (*first)->attributes) {
            EXPECT_EQ(found->attributes.get(value).toString(), value.toString()) << name;
        }
    }
}

}  // namespace smart_lookup
