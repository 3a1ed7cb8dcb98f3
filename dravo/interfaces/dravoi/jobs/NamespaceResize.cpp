// The max address job's road for drives that cannot lower their maximum LBA: the one namespace
// is replaced by one of the requested size. Deleting the namespace destroys the data on it, so
// every check that can refuse runs before the detach; after that a drive failure leaves the
// drive where that step left it, and the status says which step it was.
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/identify/NVMeIdentify.h"
#include "dravo/features/namespace_management/NamespaceManagement.h"
#include "dravo/interfaces/dravoi/jobs/MaxAddressJob.h"
#include "dravo/interfaces/dravoi/jobs/MaxAddressTargets.h"

namespace dravo::interfaces::dravoi {

// Named, not anonymous: the library builds as unity sources.
namespace namespace_resize_detail {

namespace attrs = core::attributes;
namespace nsattrs = features::namespace_management::attributes;
namespace targets = max_address_targets;
using core::Status;
using core::uint128;
using features::namespace_management::NamespaceManagement;

using targets::DEFAULT_SECTOR;
using targets::succeeded;

Status moreThanOneNamespace()
{
    return Status(10, 242, "Operation not permitted if more than one namespace is allocated on the drive.");
}

Status tooLarge(const std::string& suffix)
{
    const Status base = features::statuses::lbaResizeTooLarge();
    return Status(base.category, base.code, base.message + suffix);
}

// The failure of a step that changes the drive, with the step in front of the drive's words.
Status stepFailed(const char* step, const Status& status)
{
    return Status(status.category, status.code, std::string(step) + " namespace failed: " + status.message);
}

// What the drive holds, read before anything is decided.
struct Drive {
    std::uint64_t granularity = 0;
    uint128 totalBytes = 0;
    std::uint64_t sector = DEFAULT_SECTOR;
    std::uint64_t nativeMax = 0;
    std::uint64_t capacityGiB = 0;
};

// The last LBA the request asks for, or the refusal.
Status target(const targets::Request& request, const Drive& drive, std::uint64_t& last)
{
    switch (request.choice) {
    case targets::Choice::Capacity:
        DRAVO_LOG(info) << "Capacity parameter selected with value of: " << request.number;
        if (request.number == 0) return core::statuses::invalidArguments();
        if (drive.capacityGiB < request.number) {
            return tooLarge(" Max size is " + std::to_string(drive.capacityGiB) + "GB.");
        }
        // A sector larger than the capacity asked for leaves not even LBA 0.
        if ((static_cast<uint128>(request.number) << 30) < drive.sector) return core::statuses::invalidArguments();
        last = targets::lastLbaOfCapacity(request.number, drive.sector);
        return core::statuses::success();
    case targets::Choice::Native:
        last = drive.nativeMax;
        return core::statuses::success();
    case targets::Choice::Percent:
        DRAVO_LOG(info) << "Percent parameter selected with value: " << request.number;
        if (request.number == 0 || request.number > 100) return core::statuses::invalidArguments();
        last = targets::percentOf(request.number, drive.nativeMax);
        DRAVO_LOG(info) << "value of percent = " << last;
        return core::statuses::success();
    case targets::Choice::Value:
        DRAVO_LOG(info) << "Value parameter selected with value of: " << request.number;
        if (request.number < drive.granularity / drive.sector) return core::statuses::invalidArguments();
        if (request.number > drive.nativeMax) {
            const uint128 bytes = static_cast<uint128>(drive.nativeMax) * drive.sector;
            return tooLarge(" Max size is " + std::to_string(drive.nativeMax) + " sectors (" +
                            targets::decimal(bytes >> 30) + "GB).");
        }
        last = request.number;
        return core::statuses::success();
    case targets::Choice::None:
        break;
    }
    return core::statuses::invalidArguments();
}

// The namespace size in sectors: a whole number of granules, unless the whole drive is asked
// for. A drive that gives no granularity takes any size.
uint128 sectorCount(std::uint64_t last, const Drive& drive)
{
    uint128 count = static_cast<uint128>(last) + 1;
    if (last == drive.nativeMax) {
        DRAVO_LOG(debug) << "No changes required, allow max capacity (max sectors) value is : "
                         << targets::decimal(count);
        return count;
    }
    const uint128 bytes = count * drive.sector;
    if (drive.granularity == 0 || bytes % drive.granularity == 0) return count;
    const uint128 corrected = drive.granularity * (bytes / drive.granularity + 1) / drive.sector;
    DRAVO_LOG(debug) << "selected sectors " << targets::decimal(count) << " (" << targets::decimal(bytes >> 30)
                     << "GB)" << " corrected to fit granularity, " << targets::decimal(corrected) << " ("
                     << targets::decimal((corrected * drive.sector) >> 30) << "GB).";
    return corrected;
}

}  // namespace namespace_resize_detail

using namespace namespace_resize_detail;

Status MaxAddressJob::namespaceRunner(const core::AttributeCollection& request)
{
    DRAVO_FUNCTION_TRACE();
    if (devices.size() != 1) return features::statuses::noDeviceSelected();
    const std::shared_ptr<core::Device>& device = devices.front();
    Drive drive;
    drive.granularity = device->getAttributeUInt64(attrs::DynamicNamespaceGranularity());
    DRAVO_LOG(debug) << "Device SN     = " << device->getAttributeString(attrs::SerialNumber());
    DRAVO_LOG(debug) << "NSGranularity = " << drive.granularity;

    std::vector<std::uint32_t> namespaces;
    Status status = features::identify::nvme::getActiveNamespacesList(device, namespaces);
    if (!succeeded(status)) return status;
    if (namespaces.size() >= 2) return moreThanOneNamespace();

    const std::uint32_t sectorRead = device->getAttributeUInt32(attrs::SectorDataSize());
    DRAVO_LOG(info) << "sectorSize = " << sectorRead;
    if (sectorRead != 0) drive.sector = sectorRead;
    // A drive that does not report its capacity, or reports less than one sector, would be
    // resized against nothing.
    if (!succeeded(features::identify::nvme::readNamespaceTotalNVMCapacity(device, drive.totalBytes))) {
        return features::statuses::failedToRetrieveData();
    }
    DRAVO_LOG(info) << "totalByteCapacity = " << targets::decimal(drive.totalBytes);
    if (drive.totalBytes < drive.sector) return features::statuses::failedToRetrieveData();
    drive.nativeMax = targets::narrow(drive.totalBytes / drive.sector) - 1;
    drive.capacityGiB = targets::narrow(drive.totalBytes >> 30);
    DRAVO_LOG(info) << "nativeMax = " << drive.nativeMax;
    const std::uint16_t lbaFormat = device->getAttributes().getUInt16(attrs::LBAFormat());
    DRAVO_LOG(info) << "LBA_format = " << lbaFormat;

    std::uint64_t last = 0;
    status = target(targets::chosen(request), drive, last);
    if (!succeeded(status)) return status;
    const uint128 count = sectorCount(last, drive);
    if (count > static_cast<uint128>(drive.nativeMax) + 1) {
        return tooLarge(" Max size is " + std::to_string(drive.capacityGiB) + "GB.");
    }
    // The facade lets a partitioned drive read its native maximum, and a drive that declines
    // the maximum address answers only that; without this check its partitions would go with
    // the namespace.
    if (device->isPartitioned() == Status(2, "")) return features::statuses::driveHasPartition();

    std::unique_ptr<NamespaceManagement> old;
    if (namespaces.size() == 1) {
        core::AttributeCollection removal;
        removal.setUInt32(attrs::NamespaceId(), namespaces.front());
        old = std::make_unique<NamespaceManagement>(device, removal);
        installCallbacks(*old);
    }
    core::AttributeCollection creation;
    creation.setUInt64(nsattrs::Size(), static_cast<std::uint64_t>(count));
    creation.setUInt8(nsattrs::MultiPathIoCapabilities(), 0);
    creation.setUInt16(nsattrs::LBAFormat(), lbaFormat);
    creation.setUInt32(attrs::NamespaceId(), 1);
    NamespaceManagement fresh(device, creation);
    installCallbacks(fresh);
    if (old && !succeeded(status = old->canRun())) return status;
    if (!succeeded(status = fresh.canRun())) return status;

    if (old) {
        const std::uint32_t id = namespaces.front();
        DRAVO_LOG(info) << "Sending the detach namespace command for nsid = " << id;
        status = old->detachNamespace();
        DRAVO_LOG(debug) << "Detach namespace status : " << status.message;
        if (!succeeded(status)) return stepFailed("Detach", status);
        DRAVO_LOG(info) << "Sending the delete namespace command for nsid = " << id;
        status = old->deleteNamespace();
        DRAVO_LOG(debug) << "Delete namespace status : " << status.message;
        if (!succeeded(status)) return stepFailed("Delete", status);
    }
    DRAVO_LOG(info) << "Sending the create namespace command with size = " << targets::decimal(count);
    status = fresh.createNamespace();
    DRAVO_LOG(debug) << "create namespace status : " << status.message;
    if (!succeeded(status)) return stepFailed("Create", status);
    // The controller may give the new namespace another identifier than 1; the create has put
    // that one in the object's attributes, and the attach must name it.
    DRAVO_LOG(info) << "Sending the attach namespace command with nsid = "
                    << fresh.attributes.getUInt32(attrs::NamespaceId());
    status = fresh.attachNamespace();
    DRAVO_LOG(debug) << "attach namespace status : " << status.message;
    return succeeded(status) ? status : stepFailed("Attach", status);
}

}  // namespace dravo::interfaces::dravoi
