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

constexpr std::uint8_t kModeFeatureId = 0xC2;
constexpr std::uint32_t kModeBytes = 32;
constexpr std::uint32_t kModeReadOnly = 1;
constexpr std::uint32_t kModeWriteThrough = 2;
constexpr char kModeNotFound[] = "Property not found";

// By Select 0 (current), 1 (default), 2 (saved): the text for read-only mode and for
// write-through mode, as the drives' users know them.
struct ModeTexts {
    const char* readOnly;
    const char* writeThrough;
};
constexpr ModeTexts kModeTexts[] = {
    {"The device will transition to Read Only Mode(ROM) at End of Life (EOL) or on PLP failure",
     "The device will transition to Write Through Mode(WTM) at End of Life(EOL) or on PLP failure"},
    {"Read Only Mode (ROM) is the factory default", "The Write Through Mode (WTM) is the factory default"},
    {"Last Saved State is Read Only Mode (ROM)", "Last Saved Stat is Write Through Mode (WTM)"},
};
constexpr std::uint8_t kModeCapabilitiesSelect = 3;
constexpr char kModeCapabilitiesText[] = "Feature is Saveable, Changeable and not Namespace Specific.";

}  // namespace

NVMeFeature_OCPReadOnlyWriteMode::NVMeFeature_OCPReadOnlyWriteMode(std::shared_ptr<core::Device> device)
    : OCPFeature(namespaceScoped, std::move(device), kModeFeatureId, 0)
{
    attributes.setUInt32(core::attributes::NamespaceId(), 0);
    attributes.setUInt32(attributes::TransferBytes(), kModeBytes);
    attributes.setBoolean(attributes::Save(), true);
}

core::Status NVMeFeature_OCPReadOnlyWriteMode::getProperties(core::AttributeCollection& properties)
{
    DRAVO_FUNCTION_TRACE();
    return describeSetting(properties, attributes::Mode(), 0x7, "Mode: ",
                           [](std::uint8_t select, std::uint32_t mode) -> std::optional<std::string> {
                               if (select < std::size(kModeTexts)) {
                                   if (mode == kModeReadOnly) return kModeTexts[select].readOnly;
                                   if (mode == kModeWriteThrough) return kModeTexts[select].writeThrough;
                                   return kModeNotFound;
                               }
                               if (select == kModeCapabilitiesSelect)
                                   return saveableAndChangeableOnly(mode) ? kModeCapabilitiesText : kModeNotFound;
                               return std::nullopt;
                           });
}

core::Status NVMeFeature_OCPReadOnlyWriteMode::setMode(std::uint32_t mode)
{
    const core::Status ready = canRun();
    if (!support::succeeded(ready)) return ready;
    DRAVO_LOG(info) << "Input mode = " << mode;
    if (mode != kModeReadOnly && mode != kModeWriteThrough) {
        return core::Status(10, 249, "Invalid read only/write through mode value given. Valid modes are 1 and 2.");
    }
    attributes.setBoolean(attributes::Save(), true);
    attributes.setUInt32(attributes::DWORD11(), mode << 30);
    attributes.setUInt32(core::attributes::NamespaceId(), 0);
    return sendSetFeature();
}

}  // namespace dravo::features::nvme_features
