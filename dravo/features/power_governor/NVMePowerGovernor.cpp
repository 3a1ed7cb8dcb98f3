#include "dravo/features/power_governor/NVMePowerGovernor.h"

#include <array>
#include <cstring>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/nvme_features/NVMeFeature.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::power_governor {

using nvme_features::NVMeFeature;

NVMePowerGovernor::NVMePowerGovernor(std::shared_ptr<core::Device> device) : PowerGovernorInterface(std::move(device)) {}

NVMePowerGovernor::~NVMePowerGovernor() = default;

core::Status NVMePowerGovernor::canRun(core::Status& status)
{
    status = NVMeFeature(device, FEATURE_ID, 0).canRun();
    return status;
}

core::Status NVMePowerGovernor::getMode(core::Status& status, std::uint32_t& mode)
{
    DRAVO_FUNCTION_TRACE();
    NVMeFeature feature(device, FEATURE_ID, 0);
    status = feature.sendGetFeature();
    if (status == core::statuses::success() && feature.completion.size() >= 4) {
        std::memcpy(&mode, feature.completion.data(), sizeof mode);
    }
    return status;
}

core::Status NVMePowerGovernor::setMode(core::Status& status, std::uint32_t mode)
{
    DRAVO_FUNCTION_TRACE();
    status = statuses::invalidPowerMode();
    logGivenMode(mode);
    if (mode <= HIGHEST_MODE) {
        NVMeFeature feature(device, FEATURE_ID, 0);
        feature.attributes.setUInt32(nvme_features::attributes::DWORD11(), mode);
        status = feature.sendSetFeature();
    }
    return status;
}

std::string NVMePowerGovernor::parseMode(std::uint32_t mode)
{
    DRAVO_FUNCTION_TRACE();
    namespace products = product_identifiers::products;
    static const std::array<const char*, 3> x8 = {"40W for 8 Lane Slot power", "35W for 8 Lane Slot power",
                                                  "25W for 8 Lane Slot power"};
    static const std::array<const char*, 3> plain = {"25W", "20W", "10W"};
    std::string text = "Unknown";
    if (mode <= HIGHEST_MODE) {
        const std::string product = device->getAttributeString(core::attributes::Product());
        if (product == products::PasquorX8) text = x8[mode];
        else if (product == products::Pasquor) text = plain[mode];
        else text.clear();
    }
    DRAVO_LOG(info) << "DESCRIPTION= " << text;
    return text;
}

core::Status NVMePowerGovernor::getBurstPower(core::Status& status, std::uint16_t&)
{
    status = statuses::featureNotSupported();
    return status;
}

core::Status NVMePowerGovernor::getAveragePower(core::Status& status, std::uint16_t&)
{
    status = statuses::featureNotSupported();
    return status;
}

}  // namespace dravo::features::power_governor
