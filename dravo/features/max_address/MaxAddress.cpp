/*
 * Chooses the ATA or NVMe implementation at construction and guards it with a series of drive
 * checks. canRun walks these checks and stops at the first that fails; setting the address and
 * reading the native maximum go through driveOperation, and the read names two failures it
 * tolerates. getProperties gives a value only after a successful readNativeMaxLBA on the same
 * object.
 */
#include "dravo/features/max_address/MaxAddress.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/max_address/MaxAddress_ATA.h"
#include "dravo/features/max_address/MaxAddress_NVMe.h"

namespace dravo::features::max_address {

MaxAddress::MaxAddress(std::shared_ptr<core::Device> device) : Facade(std::move(device)) { setMaxAddressObject(); }

MaxAddress::~MaxAddress() = default;

core::Status MaxAddress::setMaxAddressObject()
{
    DRAVO_FUNCTION_TRACE();
    return select(
        device->supportsCommandSet(core::commandset::ATA), device->supportsCommandSet(core::commandset::NVME),
        [this] { return std::make_unique<MaxAddress_ATA>(device); },
        [this] { return std::make_unique<MaxAddress_NVMe>(device); });
}

// The first matching condition decides the status, so the order matters: a partitioned RAID member
// is reported as a RAID member. The implementation is tested first because the constructor drops
// the status of the selection. If nothing matches, the default status goes to finishCheck.
core::Status MaxAddress::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result;
    if (!implementation()) {
        result = core::statuses::commandSetNotSupported();
    } else if (!device->getAttributeBoolean(core::attributes::Quarnell())) {
        result = statuses::notQuarnellSsd();
    } else if (!device->getAttributeString(core::attributes::ErrorString()).empty()) {
        result = statuses::disabledLogicalState();
    } else if (device->getAttributeBoolean(core::attributes::RAID())) {
        result = statuses::raidVolumeNotAllowed();
    } else if (device->getAttributeBoolean(core::attributes::RAIDMember())) {
        // Only an answer equal to status 2 blocks the drive; any other answer from isPartitioned
        // lets it pass.
        result = statuses::raidMemberNotAllowed();
    } else if (device->isPartitioned() == core::Status(2, "")) {
        result = statuses::driveHasPartition();
    }
    return finishCheck(result);
}

core::Status MaxAddress::setMaxAddress(std::uint64_t lba)
{
    DRAVO_FUNCTION_TRACE();
    return driveOperation([lba](MaxAddressInterface& i) { return i.setMaxAddress(lba); });
}

core::Status MaxAddress::readNativeMaxLBA()
{
    DRAVO_FUNCTION_TRACE();
    // A RAID volume is not among the tolerated statuses, so it is still refused.
    const core::Status result = driveOperation([](MaxAddressInterface& i) { return i.readNativeMaxLBA(); },
                                               {statuses::driveHasPartition(), statuses::raidMemberNotAllowed()});
    logStatus(result);
    return result;
}

core::Status MaxAddress::getProperties(core::AttributeCollection& properties)
{
    return forward([&properties](MaxAddressInterface& i) { return i.getProperties(properties); },
                   statuses::failedToRetrieveData());
}

}  // namespace dravo::features::max_address
