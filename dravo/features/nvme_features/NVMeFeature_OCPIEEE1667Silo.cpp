#include "dravo/features/nvme_features/NVMeFeature_OCP.h"

#include <iterator>
#include <optional>
#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"

namespace dravo::features::nvme_features {

namespace {

constexpr std::uint8_t kSiloFeatureId = 0xC4;

// By Select 0 (current), 1 (default), 2 (saved): the text for a disabled and an enabled siloProperty.
struct SiloTexts {
    const char* disabled;
    const char* enabled;
};
constexpr SiloTexts kSiloTexts[] = {
    {"Currently Disabled", "Currently Enabled"},
    {"Disabled by Default", "Enabled by Default"},
    {"Saved State Disabled", "Saved State Enabled"},
};
constexpr std::uint8_t kSiloCapabilitiesSelect = 3;
constexpr char kSiloCapabilitiesText[] = "Saveable, Changeable and not Namespace Specific";
constexpr char kSiloOtherCapabilitiesText[] = "Not Saveable or Changeable";

core::Attribute siloProperty() { return core::Attribute("Silo", "IEEE1667 Silo Value", core::attribute_types::string()); }

}  // namespace

NVMeFeature_OCPIEEE1667Silo::NVMeFeature_OCPIEEE1667Silo(std::shared_ptr<core::Device> device)
    : OCPFeature(namespaceScoped, std::move(device), kSiloFeatureId, 0)
{
    attributes.setBoolean(attributes::Save(), true);
    attributes.setUInt32(core::attributes::NamespaceId(), 0);
}

// The siloProperty's check leaves recording to the send that calls it.
core::Status NVMeFeature_OCPIEEE1667Silo::canRun() { return ocpReadiness(); }

core::Status NVMeFeature_OCPIEEE1667Silo::getProperties(core::AttributeCollection& properties)
{
    return describeSetting(properties, siloProperty(), 0x7, nullptr,
                           [](std::uint8_t select, std::uint32_t state) -> std::optional<std::string> {
                               if (select < std::size(kSiloTexts))
                                   return state == 0 ? kSiloTexts[select].disabled : kSiloTexts[select].enabled;
                               if (select == kSiloCapabilitiesSelect)
                                   return saveableAndChangeableOnly(state) ? kSiloCapabilitiesText : kSiloOtherCapabilitiesText;
                               return std::string();
                           });
}

}  // namespace dravo::features::nvme_features
