#include "dravo/interfaces/dravoi/jobs/FirmwareActivateJob.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/features/firmware_update/FirmwareActivate.h"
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

constexpr char FIRMWARE_ACTIVATE_JOB_NAME[] = "FirmwareActivate";

}  // namespace

FirmwareActivateJob::FirmwareActivateJob() : Job(FIRMWARE_ACTIVATE_JOB_NAME) { reportsProgress.store(true); }

FirmwareActivateJob::~FirmwareActivateJob() = default;

std::unique_ptr<Job> FirmwareActivateJob::clone() const { return cloneJob(*this); }

std::unique_ptr<xml::XmlObject> FirmwareActivateJob::describe() const
{
    return describeJob(FIRMWARE_ACTIVATE_JOB_NAME, METHOD,
        {fwattributes::CommitAction(), fwattributes::FirmwareSlot()});
}

Status FirmwareActivateJob::runMethod(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    Status result = core::statuses::success();
    const core::AttributeCollection input = getRequestAttributes();
    if (!input.contains(fwattributes::FirmwareSlot())) {
        result = core::statuses::invalidArguments();
    } else if (devices.size() != 1) {
        result = features::statuses::noDeviceSelected();
    } else {
        std::vector<std::shared_ptr<Device>> activations{devices.front()};
        // The updater expands multi-component drives itself and says so with SkipMembers;
        // taking the members here as well would activate each component twice.
        if (!input.getBoolean(fwattributes::SkipMembers())) {
            for (const auto& member : devices.front()->getMemberDevices()) activations.push_back(member);
        }
        DRAVO_LOG(info) << "Number of devices to activate = " << activations.size();
        for (const auto& drive : activations) {
            const std::string serial = drive->getAttributeString(attributes::SerialNumber());
            DRAVO_LOG(debug) << "Device SN = " << serial;
            result = firmware_jobs::runGuarded(serial, [&] {
                fw::FirmwareActivate feature(drive, input);
                feature.setSendFWObject();
                installCallbacks(feature);
                return feature.activateFirmware();
            });
            firmware_jobs::appendDriveStatus(output, result, FIRMWARE_ACTIVATE_JOB_NAME, serial);
        }
    }
    DRAVO_LOG(info) << result.toString();
    setStatus(result);
    return result;
}

}  // namespace dravo::interfaces::dravoi
