#include "dravo/features/nvme_features/FeatureSupport.h"

namespace dravo::features::nvme_features::support {

void addDwordFields(core::AttributeCollection& properties, std::uint32_t dword0, std::span<const DwordField> fields)
{
    for (const DwordField& field : fields) {
        const core::Attribute descriptor = field.descriptor();
        const std::uint32_t value = bits(dword0, field.low, field.width);
        if (descriptor.getType() == core::attribute_types::boolean()) {
            properties.setBoolean(descriptor, value != 0);
        } else {
            properties.setUInt32(descriptor, value);
        }
    }
}

}  // namespace dravo::features::nvme_features::support
