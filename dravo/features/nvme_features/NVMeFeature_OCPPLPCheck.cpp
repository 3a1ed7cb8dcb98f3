#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/nvme_features/FeatureSupport.h"
#include "dravo/features/nvme_features/NVMeFeature_OCP.h"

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
    if (completion.size() < 4) return statuses::failedToRetrieveData();
    const std::uint32_t minutes = completionDword0() & 0xFFFF;
    const std::uint8_t select = selection();
    DRAVO_LOG(info) << "Selection: " << static_cast<unsigned>(select);
    DRAVO_LOG(info) << "PLP Interval Value: " << minutes;
    std::string text;
    if (select < std::size(kPlpIntervalTexts)) {
        const PlpIntervalTexts& texts = kPlpIntervalTexts[select];
        text = minutes == 0 ? std::string(texts.disabled) : texts.before + std::to_string(minutes) + kPlpAfterInterval;
    } else if (select == kPlpCapabilitiesSelect) {
        text = saveableAndChangeableOnly(minutes) ? kPlpCapabilitiesText : kPlpNotFound;
    } else {
        return core::statuses::success();
    }
    properties.setString(attributes::PLPCheckInterval(), text);
    return core::statuses::success();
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
