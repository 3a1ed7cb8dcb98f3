#include "dravo/features/identify/ATAIdentify.h"

#include "dravo/command_paths/common/ata/IdentifyChecksum.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_identifiers/protocol_identifier_ata/ProtocolIdentifier_ATA.h"

namespace dravo::features::identify::ata {

using AtaIdentifier = protocol_identifiers::ata::ProtocolIdentifier;

Identify::Identify(std::shared_ptr<core::Device> device) : IdentifyInterface(std::move(device)) {}

Identify::Identify(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes)
    : IdentifyInterface(std::move(device), attributes)
{
}

Identify::~Identify() = default;

core::Status Identify::canRun()
{
    DRAVO_FUNCTION_TRACE();
    if (!device || !device->supportsCommandSet(core::commandset::ATA)) {
        return core::statuses::commandSetNotSupported();
    }
    if (attributes.contains(attributes::ControllerNamespaceStructure()) || attributes.contains(attributes::NamespaceId())) {
        return statuses::featureNotSupportedByDrive();
    }
    return core::statuses::success();
}

core::Status Identify::identify()
{
    DRAVO_FUNCTION_TRACE();
    core::Status status = canRun();
    if (status != core::statuses::success()) {
        return status;
    }
    core::CommandResult result = AtaIdentifier::probeIdentifyDevice(*device);
    identifyData = result.getOutputPayload();
    status = result.getStatus();
    if (status == core::statuses::success() && !command_paths::support::ata::validateIdentifyChecksum(identifyData)) {
        DRAVO_LOG(warning) << "Failed to validate the identify checksum.";
        status = statuses::failedToRetrieveData();
    }
    return status;
}

}  // namespace dravo::features::identify::ata
