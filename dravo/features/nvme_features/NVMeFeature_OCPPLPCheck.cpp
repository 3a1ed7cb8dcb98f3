#include "dravo/features/nvme_features/NVMeFeature_OCP.h"

#include <iterator>
#include <optional>
#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/nvme_features/FeatureSupport.h"

namespace dravo::features::nvme_features {

namespace {

constexpr std::uint8_t kPlpFeatureId = 0xC6;
constexpr std::uint32_t kPlpMaxMinutes = 0xFFFF;

// By Select 0 (current), 1 (default), 2 (saved): the sentence around an interval, and the one
// for a disabled check.
struct PlpIntervalTexts {
    const char* before;
    const char* disabled;
};
constexpr PlpIntervalTexts kPlpIntervalTexts[] = {
    {"PLP Health Check Interval is currently ", "PLP Health Check is currently disabled."},
    {"PLP Health Check Interval factory default is ", "PLP Health Check Interval factory default is disabled."},
    {"PLP Health Check Interval saved state is ", "PLP Health Check Interval saved state is disabled."},
};
constexpr char kPlpAfterInterval[] = " minute(s).";
constexpr std::uint8_t kPlpCapabilitiesSelect = 3;
constexpr char kPlpCapabilitiesText[] = "This feature is saveable, changeable, and not namespace specific.";
constexpr char kPlpNotFound[] = "Property not found";

}  // namespace

NVMeFeature_OCPPLPCheck::NVMeFeature_OCPPLPCheck(std::shared_ptr<core::Device> device)
    : OCPFeature(namespaceScoped, std::move(device), kPlpFeatureId, 0)
{
    attributes.setUInt32(core::attributes::NamespaceId(), 0);
    attributes.setBoolean(attributes::Save(), true);
}

core::Status NVMeFeature_OCPPLPCheck::getProperties(core::AttributeCollection& properties)
{
    DRAVO_FUNCTION_TRACE();
    return describeSetting(properties, attributes::PLPCheckInterval(), 0xFFFF, "PLP Interval Value: ",
                           [](std::uint8_t select, std::uint32_t minutes) -> std::optional<std::string> {
                               if (select < std::size(kPlpIntervalTexts)) {
                                   const PlpIntervalTexts& texts = kPlpIntervalTexts[select];
                                   if (minutes == 0) return texts.disabled;
                                   return texts.before + std::to_string(minutes) + kPlpAfterInterval;
                               }
                               if (select == kPlpCapabilitiesSelect)
                                   return saveableAndChangeableOnly(minutes) ? kPlpCapabilitiesText : kPlpNotFound;
                               return std::nullopt;
                           });
}

core::Status NVMeFeature_OCPPLPCheck::setCheckInterval(std::uint32_t minutes)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(info) << "Input interval = " << minutes;
    const core::Status ready = canRun();
    if (!support::succeeded(ready)) return ready;
    if (minutes > kPlpMaxMinutes) {
        return core::Status(36, "Invalid arguments. Maximum allowed interval is " + std::to_string(kPlpMaxMinutes) +
                                    " minutes.");
    }
    attributes.setUInt32(attributes::DWORD11(), minutes << 16);
    return sendSetFeature();
}

}  // namespace dravo::features::nvme_features
