#include "dravo/features/nvme_features/NVMeFeature_Standard.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/nvme_features/FeatureSupport.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::nvme_features {

namespace {

using support::DwordField;

// Each table lists the fields in the order they are added.
constexpr DwordField kArbitration[] = {
    {attributes::ArbitrationBurst, 0, 3},
    {attributes::HighPriorityWeightArbitration, 24, 8},
    {attributes::MediumPriorityWeightArbitration, 16, 8},
    {attributes::LowPriorityWeightArbitration, 8, 8},
};
constexpr DwordField kPowerManagement[] = {{attributes::NVMePowerState, 0, 5}};
constexpr DwordField kErrorRecovery[] = {{attributes::TimeLimitedErrorRecovery, 0, 16}};
constexpr DwordField kVolatileWriteCache[] = {{attributes::VolatileWriteCacheEnabled, 0, 1}};
constexpr DwordField kNumberOfQueues[] = {
    {attributes::IOCompletionQueuesRequested, 16, 16},
    {attributes::IOSubmissionQueuesRequested, 0, 16},
};
constexpr DwordField kInterruptVector[] = {
    {attributes::InterruptVector, 0, 16},
    {attributes::CoalescingDisable, 16, 1},
};
constexpr DwordField kWriteAtomicity[] = {{attributes::WriteAtomicityDisableNormal, 0, 1}};

}  // namespace

core::Status NVMeFeature_Arbitration::getProperties(core::AttributeCollection& properties)
{
    return decodeDword0(properties, kArbitration, false);
}

core::Status NVMeFeature_PowerManagement::getProperties(core::AttributeCollection& properties)
{
    return decodeDword0(properties, kPowerManagement, true);
}

core::Status NVMeFeature_ErrorRecovery::getProperties(core::AttributeCollection& properties)
{
    return decodeDword0(properties, kErrorRecovery, true);
}

core::Status NVMeFeature_VolatileWriteCache::getProperties(core::AttributeCollection& properties)
{
    return decodeDword0(properties, kVolatileWriteCache, false);
}

core::Status NVMeFeature_VolatileWriteCache::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = NVMeFeature::canRun();
    if (support::succeeded(result) &&
        core::strings::contains(device->getAttributeString(core::attributes::Product()),
                                product_identifiers::products::Mordane, true)) {
        result = core::Status(10, 48, "Drive does not support Write Cache.");
    }
    record(result);
    logStatus(result, false);
    return result;
}

core::Status NVMeFeature_NumberOfQueues::getProperties(core::AttributeCollection& properties)
{
    return decodeDword0(properties, kNumberOfQueues, true);
}

core::Status NVMeFeature_InterruptVectorConfig::getProperties(core::AttributeCollection& properties)
{
    return decodeDword0(properties, kInterruptVector, true);
}

core::Status NVMeFeature_WriteAtomicity::getProperties(core::AttributeCollection& properties)
{
    return decodeDword0(properties, kWriteAtomicity, true);
}

}  // namespace dravo::features::nvme_features
