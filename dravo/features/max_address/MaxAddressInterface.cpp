/*
 * Holds the part of getProperties that does not depend on the protocol: it publishes the stored
 * native maximum. Zero stands for not read yet, so it yields a failure and leaves the collection
 * unchanged.
 */
#include "dravo/features/max_address/MaxAddressInterface.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/FeatureAttributes.h"

namespace dravo::features::max_address {

MaxAddressInterface::MaxAddressInterface(std::shared_ptr<core::Device> device) : Feature(std::move(device)) {}

MaxAddressInterface::~MaxAddressInterface() = default;

core::Status MaxAddressInterface::nativeMaxProperties(core::AttributeCollection& properties) const
{
    if (nativeMaxLBA == 0) return statuses::failedToRetrieveData();
    properties.setUInt64(attributes::NativeMaxLBA(), nativeMaxLBA);
    return core::statuses::success();
}

}  // namespace dravo::features::max_address
