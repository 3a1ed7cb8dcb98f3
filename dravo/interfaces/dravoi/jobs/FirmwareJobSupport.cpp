#include "dravo/interfaces/dravoi/jobs/FirmwareJobSupport.h"

#include <exception>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/xml/XmlConverter.h"

namespace dravo::interfaces::dravoi::firmware_jobs {

namespace xml = core::xml;

void appendDriveStatus(xml::XmlObject& output, const core::Status& status, const std::string& name,
                       const std::string& key)
{
    auto object = xml::convert::statusToXml(status);
    object->attribute(xml::NAME) = name;
    object->attribute(xml::KEY) = key;
    output.objects.push_back(std::move(object));
}

core::Status runGuarded(const std::string& serialNumber, const std::function<core::Status()>& operation)
{
    try {
        return operation();
    } catch (const std::exception& error) {
        DRAVO_LOG(error) << "Firmware operation on " << serialNumber << " failed: " << error.what();
    } catch (const core::Status& error) {
        DRAVO_LOG(error) << "Firmware operation on " << serialNumber << " failed: " << error.toString();
    } catch (...) {
        DRAVO_LOG(error) << "Firmware operation on " << serialNumber << " failed";
    }
    return features::statuses::firmwareUpdateFailed();
}

}  // namespace dravo::interfaces::dravoi::firmware_jobs
