#include <iostream>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Status.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "pemlox/OrvikSSDFeature.h"
#include "pemlox/UpdatePrompt.h"

namespace pemlox::ssd {

namespace xml = dravo::core::xml;
namespace statuses = dravo::features::statuses;

std::string ZkQuarnellSSDFeature::getPropertyValue(const XmlObject& drive, const std::string& propertyName)
{
    for (const auto& child : drive.objects) {
        if (!cli::framework::stringsIEqual(child->getAttribute(xml::CATEGORY), xml::ATTRIBUTE_LIST)) {
            continue;
        }
        auto copy = child->clone();
        auto attributes = xml::convert::toAttributeCollection(static_cast<XmlObject&>(*copy));
        for (const auto& [key, attribute] : *attributes) {
            if (cli::framework::stringsIEqual(attribute.getName(), propertyName)) {
                // Shown as the drive has it; a path keeps its single backslashes.
                return attribute.toString();
            }
        }
    }
    return "";
}

bool ZkQuarnellSSDFeature::isDriveEligible(const XmlObject& drive)
{
    const std::string value = getPropertyValue(drive, "FirmwareUpdateAvailable");
    const dravo::core::Status noUpdate[] = {statuses::firmwareIsCurrent(),   statuses::noFirmwareModuleFound(),
                                            statuses::unsupportedFirmware(), statuses::preProductionFirmware(),
                                            statuses::contactSupport(),      statuses::noKnownUpdate()};
    // The listing leaves the property out when no firmware module knows the drive; with
    // nothing to install there is nothing to offer, so that counts as having no module.
    const std::string shown = value.empty() ? statuses::noFirmwareModuleFound().message : value;
    for (const auto& status : noUpdate) {
        if (shown == status.message) {
            if (!silent) {
                std::cout << "No FW Update available for this drive: " << shown << "\n\n";
            }
            return false;
        }
    }
    return true;
}

std::unique_ptr<ResultBase> ZkQuarnellSSDFeature::confirmUpdate(const XmlObject& drive)
{
    const std::string from = getPropertyValue(drive, "Firmware");
    const std::string to = getPropertyValue(drive, "FirmwareUpdateAvailable");
    // A drive listed as not identified offers no firmware to update from or to, and its update
    // would refuse it anyway: the user is not asked, and the turn ends as the update would end it,
    // with the advice the listing gave (a drive refused for want of rights).
    const dravo::core::Status notIdentified = dravo::core::statuses::driveNotIdentified();
    if (to.compare(0, notIdentified.message.size(), notIdentified.message) == 0) {
        return std::make_unique<cli::framework::ErrorResult>(notIdentified.code, to, "");
    }
    const std::string warning = "WARNING! You have selected to update the drives firmware! Drive will be updated from " +
                                from + " to " + to + "\r\n";
    return UpdatePrompt(warning, "Proceed with the update?").ask();
}

std::string ZkQuarnellSSDFeature::getLoadHelp()
{
    return "Update the device's firmware. See the device's FirmwareUpdateAvailable property for any eligible updates\n"
           "To by-pass the prompt specify the -force option.\n"
           "Examples:\n"
           "  pemlox.exe  (Update the firmware if available)\n"
           "  pemlox.exe show -ssd  (List the drives)\n"
           "  pmelox.exe -force  (Update the firmware if available. No user prompts)\n"
           "  pemlox.exe -silent  (Update the firmware if available. No user prompts. No output to screen)\n"
           "  pmelox.exe -force - log LogFile.txt  (Update the firmware if available. No user prompts. Create a log "
           "file)";
}

}  // namespace pemlox::ssd
