#include "dravo/interfaces/dravoi/jobs/FirmwareUpdateJob.h"

#include <algorithm>
#include <exception>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/FirmwareJobSupport.h"

namespace dravo::interfaces::dravoi {

namespace xml = core::xml;
namespace attributes = core::attributes;
namespace fw = features::firmware_update;
namespace fwattributes = features::firmware_update::attributes;
using core::Device;
using core::Status;

namespace {

constexpr char FIRMWARE_UPDATE_JOB_NAME[] = "FirmwareUpdate";

// One physical drive may reach the job twice: selected and also a member of a selected RAID
// volume, or the component of two linked multi-component drives. Members are deep copies, so
// the serial number is what tells it is the same drive.
bool alreadyListed(const std::vector<std::shared_ptr<Device>>& list, const std::shared_ptr<Device>& drive)
{
    const std::string serial = drive->getAttributeString(attributes::SerialNumber());
    return std::any_of(list.begin(), list.end(), [&](const std::shared_ptr<Device>& listed) {
        return listed == drive ||
               (!serial.empty() &&
                core::strings::equals(listed->getAttributeString(attributes::SerialNumber()), serial, true));
    });
}

}  // namespace

FirmwareUpdateJob::FirmwareUpdateJob() : Job(FIRMWARE_UPDATE_JOB_NAME) { reportsProgress.store(true); }

FirmwareUpdateJob::~FirmwareUpdateJob() = default;

std::unique_ptr<Job> FirmwareUpdateJob::clone() const { return cloneJob(*this); }

std::unique_ptr<xml::XmlObject> FirmwareUpdateJob::describe() const
{
    return describeJob(FIRMWARE_UPDATE_JOB_NAME, METHOD,
        {fwattributes::AdditionalModuleDirs(), fwattributes::FirmwareFile(), fwattributes::TargetModuleAudience()});
}

Status FirmwareUpdateJob::runMethod(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    Status result = core::statuses::success();
    const core::AttributeCollection input = getRequestAttributes();
    const bool withFile = input.contains(fwattributes::FirmwareFile());
    DRAVO_LOG(info) << "Number of selected devices = " << devices.size();

    std::vector<std::shared_ptr<Device>> updates;
    for (const auto& drive : devices) {
        if (alreadyListed(updates, drive)) continue;
        updates.push_back(drive);
        // A multi-component drive given one file is updated as a whole through itself.
        if (input.getBoolean(fwattributes::SkipMembers()) ||
            (withFile && drive->hasAttribute(attributes::MultiComponentDevice()))) {
            continue;
        }
        for (const auto& member : drive->getMemberDevices()) {
            if (!alreadyListed(updates, member)) updates.push_back(member);
        }
    }
    DRAVO_LOG(info) << "Number of devices to update = " << updates.size();

    for (const auto& drive : updates) {
        const std::string family = drive->getAttributeString(attributes::ProductFamily());
        const std::string serial = drive->getAttributeString(attributes::SerialNumber());
        DRAVO_LOG(debug) << "Device SN = " << serial;
        if (drive->hasAttribute(attributes::RAID()) && withFile) {
            // The refusal is this drive's answer; without its object the caller would read the
            // job's overall success and think the volume was updated.
            result = features::statuses::raidVolumeNotAllowed();
            firmware_jobs::appendDriveStatus(output, result, family, serial);
            break;
        }
        result = firmware_jobs::runGuarded(serial, [&] {
            fw::FirmwareUpdate feature(drive, input);
            installCallbacks(feature);
            return feature.updateFirmware();
        });
        firmware_jobs::appendDriveStatus(output, result, family, serial);
    }
    if (devices.empty()) result = features::statuses::noDeviceSelected();
    DRAVO_LOG(info) << result.toString();
    return result;
}

Status FirmwareUpdateJob::getProperties(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    if (devices.empty()) return features::statuses::noDeviceSelected();
    if (devices.size() > 1) return features::statuses::multipleDevicesSelected();

    Status result = core::statuses::success();
    auto requested = getRequestedProperties();
    const core::AttributeCollection input = getRequestAttributes();
    core::AttributeCollection answer;
    try {
        fw::FirmwareUpdate feature(devices.front(), input);
        if (requested->empty()) requested->add(fwattributes::FirmwareUpdateAvailable());
        if (requested->contains(fwattributes::FirmwareUpdateAvailable())) {
            result = feature.getUpdateStatus();
            // Without a module that knows the drive there is nothing to say about its firmware.
            if (result != features::statuses::noFirmwareModuleFound()) {
                const std::string text = result == features::statuses::firmwareUpdateAvailable()
                                             ? feature.getMappingAttributes().getString(fwattributes::Destination())
                                             : result.message;
                answer.setString(fwattributes::FirmwareUpdateAvailable(), text);
            }
        }
    } catch (const std::exception& error) {
        DRAVO_LOG(error) << "Firmware currency of the drive failed: " << error.what();
    } catch (const Status& error) {
        DRAVO_LOG(error) << "Firmware currency of the drive failed: " << error.toString();
    }
    auto converted = xml::convert::attributesToXml(answer);
    for (auto& property : converted->properties) output.properties.push_back(std::move(property));
    setStatus(result);
    return result;
}

}  // namespace dravo::interfaces::dravoi
