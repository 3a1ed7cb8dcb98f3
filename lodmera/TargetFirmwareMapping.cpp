#include "lodmera/TargetFirmwareMapping.h"

#include <array>
#include <string_view>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"

namespace lodmera {

namespace {

namespace attributes = dravo::core::attributes;
namespace update_attributes = dravo::features::firmware_update::attributes;

// The drives this module is built for. Both are compared exactly: identification writes them
// in this spelling, and a look-alike from another customer must never receive these images.
const std::string kProductFamily = "Saldrick";
const std::string kOem = "ZK";

constexpr std::string_view kTargetRevision = "ZKS3";
constexpr std::string_view kBootPackage = "2_QV_54K_2263_BootISPTotal_Package_signed";

struct UpdateRoute {
    std::string_view firmware;
    std::string_view config;
    std::array<std::string_view, 3> package;  // empty names end the list
};

// Drives older than the intermediate revision must take it and the new boot package before
// the target image; drives on the intermediate revision need only the boot package first.
constexpr std::array<UpdateRoute, 10> kRoutes{{
    {"ZKS2", "B2UB_512", {"ZKS3_QVL050b2PB_512"}},
    {"ZKS2", "B2UB_1024", {"ZKS3_QVL050b2PB_1024"}},
    {"ZKS1", "B2UB_512", {"ZKS3_QVL050b2PB_512"}},
    {"ZKS1", "B2UB_1024", {"ZKS3_QVL050b2PB_1024"}},
    {"BRZKS1", "B2UB_512", {kBootPackage, "ZKS3_QVL050b2PB_512"}},
    {"BRZKS1", "B2UB_1024", {kBootPackage, "ZKS3_QVL050b2PB_1024"}},
    {"ZKS0", "B2UB_512", {"BRZKS1_QVL049b2PB_512", kBootPackage, "ZKS3_QVL050b2PB_512"}},
    {"ZKS0", "B2UB_1024", {"BRZKS1_QVL049b2PB_1024", kBootPackage, "ZKS3_QVL050b2PB_1024"}},
    {"ZKSX", "B2UB_512", {"ZKS3_QVL050b2PB_512"}},
    {"ZKSX", "B2UB_1024", {"ZKS3_QVL050b2PB_1024"}},
}};

// ASCII letters only: revisions and configurations are ASCII whatever the locale.
std::string toUpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// A drive that reports an error, runs its boot loader or an assert/context image, or lost its
// serial number (the "*" placeholder) must not be flashed from here: its state is unknown.
bool needsSupport(const std::string& model, const std::string& serial, const std::string& errorText) {
    using dravo::core::strings::contains;
    using dravo::core::strings::startsWith;
    return !errorText.empty() || contains(model, "boot", true) || contains(serial, "assert", true) ||
           startsWith(serial, "*", true) || contains(serial, "context", true);
}

}  // namespace

std::string GetPropertyText(const dravo::core::Attribute& attribute) {
    const dravo::core::Payload& value = attribute.getValue();
    if (value.size() == 0) return {};
    return std::string(reinterpret_cast<const char*>(value.data()), value.size() - 1);
}

std::string GetStringProperty(const dravo::core::AttributeCollection& attributes,
                              const dravo::core::Attribute& descriptor) {
    auto entry = attributes.find(descriptor.getName());
    if (entry == attributes.end()) return {};
    return GetPropertyText(entry->second);
}

void SetStringProperty(dravo::core::AttributeCollection& attributes, const dravo::core::Attribute& descriptor,
                       const std::string& text) {
    attributes.add(dravo::core::Attribute(descriptor, text));
}

void SetStringListProperty(dravo::core::AttributeCollection& attributes, const dravo::core::Attribute& descriptor,
                           const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) joined += '~';
        joined += name;
    }
    SetStringProperty(attributes, descriptor, joined);
}

void SetStatusProperty(dravo::core::AttributeCollection& attributes, const dravo::core::Attribute& descriptor,
                       int32_t code) {
    dravo::core::Attribute attribute(descriptor);
    attribute.setUInt64(static_cast<uint64_t>(code));
    attributes.add(attribute);
}

std::unique_ptr<dravo::core::AttributeCollection> MapTargetFirmware(
    std::unique_ptr<dravo::core::AttributeCollection> driveAttributes) {
    DRAVO_FUNCTION_TRACE();
    const dravo::core::AttributeCollection& drive = *driveAttributes;
    const std::string model = toUpperAscii(GetStringProperty(drive, attributes::ModelNumber()));
    const std::string serial = GetStringProperty(drive, attributes::SerialNumber());
    const std::string product = GetStringProperty(drive, attributes::Product());
    const std::string firmware = toUpperAscii(GetStringProperty(drive, attributes::Firmware()));
    const std::string oem = GetStringProperty(drive, attributes::OEM());
    const std::string config = toUpperAscii(GetStringProperty(drive, attributes::ConfigID()));
    const std::string errorText = GetStringProperty(drive, attributes::ErrorString());

    std::string destination;
    std::vector<std::string> package;
    int32_t status = dravo::features::statuses::firmwareIsCurrent().code;

    if (product == kProductFamily && oem == kOem) {
        for (const UpdateRoute& route : kRoutes) {
            if (firmware != route.firmware || config != route.config) continue;
            destination = kTargetRevision;
            for (std::string_view name : route.package) {
                if (!name.empty()) package.emplace_back(name);
            }
            status = dravo::features::statuses::firmwareUpdateAvailable().code;
            break;
        }
    }
    if (needsSupport(model, serial, errorText)) {
        package.clear();
        status = dravo::features::statuses::contactSupport().code;
    }
    DRAVO_LOG(debug) << "Firmware " << firmware << ", config " << config << ": status " << status;

    auto answer = std::make_unique<dravo::core::AttributeCollection>();
    SetStringProperty(*answer, update_attributes::Source(), "");
    SetStringProperty(*answer, update_attributes::Destination(), destination);
    SetStringListProperty(*answer, update_attributes::Package(), package);
    SetStatusProperty(*answer, update_attributes::Status(), status);
    return answer;
}

}  // namespace lodmera
