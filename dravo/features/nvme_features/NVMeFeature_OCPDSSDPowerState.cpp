#include "dravo/features/nvme_features/NVMeFeature_OCP.h"

#include <charconv>
#include <iterator>
#include <optional>
#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/nvme_features/FeatureSupport.h"

namespace dravo::features::nvme_features {

namespace {

constexpr std::uint8_t kDssdFeatureId = 0xC7;
// The power state field is seven bits wide.
constexpr std::uint64_t kDssdMaxWatts = 0x7F;

// By Select: the sentence around the watts. Select 3 and above answer other texts.
struct DssdPowerTexts {
    const char* before;
    const char* after;
};
constexpr DssdPowerTexts kDssdPowerTexts[] = {
    {"The DSSD Power State is currently ", " watts."},
    {"The DSSD Power State factory default is ", "  watts"},
    {"The DSSD Power State saved state is ", " watts"},
};
constexpr std::uint8_t kDssdCapabilitiesSelect = 3;
constexpr char kDssdCapabilitiesText[] = "This feature is saveable, changeable, and not namespace specific.";
constexpr char kDssdNotFound[] = "Property not found";

bool dssdParseDigits(const std::string& digits, int base, std::uint64_t& value)
{
    if (digits.empty()) return false;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    return error == std::errc() && stop == end;
}

// Decimal digits are decimal ("19" is 19 W); any other text must be hexadecimal, with or
// without "0x" ("0x19" and "1F"). Everything else, an empty text included, is no number: the
// drive would otherwise get 0 or a wrapped value and the user a success.
bool dssdParseWatts(const std::string& text, std::uint64_t& watts)
{
    if (core::strings::isNumber(text)) return dssdParseDigits(text, 10, watts);
    if (!core::strings::isHex(text)) return false;
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return dssdParseDigits(prefixed ? text.substr(2) : text, 16, watts);
}

}  // namespace

NVMeFeature_OCPDSSDPowerState::NVMeFeature_OCPDSSDPowerState(std::shared_ptr<core::Device> device)
    : OCPFeature(namespaceScoped, std::move(device), kDssdFeatureId, 0)
{
    attributes.setUInt32(core::attributes::NamespaceId(), 0);
    attributes.setBoolean(attributes::Save(), true);
}

core::Status NVMeFeature_OCPDSSDPowerState::getProperties(core::AttributeCollection& properties)
{
    DRAVO_FUNCTION_TRACE();
    return describeSetting(properties, attributes::DSSDPowerState(), kDssdMaxWatts, "DSSD Power State : ",
                           [](std::uint8_t select, std::uint32_t watts) -> std::optional<std::string> {
                               if (select < std::size(kDssdPowerTexts))
                                   return kDssdPowerTexts[select].before + std::to_string(watts) +
                                          kDssdPowerTexts[select].after;
                               if (select == kDssdCapabilitiesSelect && saveableAndChangeableOnly(watts))
                                   return kDssdCapabilitiesText;
                               return kDssdNotFound;
                           });
}

core::Status NVMeFeature_OCPDSSDPowerState::setProperty(const core::Attribute& property)
{
    DRAVO_FUNCTION_TRACE();
    const std::string text = property.getString();
    DRAVO_LOG(debug) << "Power State in Watts = " << text;
    const core::Status ready = canRun();
    if (!support::succeeded(ready)) return ready;
    std::uint64_t watts = 0;
    if (!dssdParseWatts(text, watts) || watts > kDssdMaxWatts) {
        DRAVO_LOG(error) << "The power state \"" << text << "\" is not a number of watts from 0 to " << kDssdMaxWatts << ".";
        return core::statuses::invalidArguments();
    }
    attributes.setUInt32(attributes::DWORD11(), static_cast<std::uint32_t>(watts));
    return sendSetFeature();
}

}  // namespace dravo::features::nvme_features
