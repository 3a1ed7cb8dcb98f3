// Disks that no port could take by their address: their open or their address request failed,
// so the port that reaches their drive made an entry of its own. Left as they are, one drive
// would be listed twice and updated through one of its entries, and the other entry's turn would
// then fail on a drive that runs the new firmware.
#include <vector>

#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DrivePlace.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_nvme/DeviceFinderExtension_NVME.h"
#include "platform/win/storage_disk.h"

namespace dravo::device_finder_extensions::nvme {

namespace attributes = core::attributes;
namespace strings = core::strings;

namespace {

const std::string PHYSICAL_DRIVE_PREFIX = "\\\\.\\PHYSICALDRIVE";
const std::string STORAGE_DISK = "STORAGE\\DISK";

using core::place::Verdict;

// A disk that could stand for a port's drive: the storage stack's disk with no port, no NVMe or
// register-level path, neither a USB bridge's nor a Storage Spaces virtual disk (which have no
// port address by nature).
bool awaitsPort(const core::Device& device)
{
    if (!strings::startsWith(device.getAttributeString(attributes::DevicePath()), PHYSICAL_DRIVE_PREFIX, true) ||
        device.supportsCommandSet(core::commandset::NVME) || device.supportsCommandSet(core::commandset::MMIO) ||
        device.getAttributes().getInt32(attributes::SCSIPortNumber()) != -1 ||
        strings::contains(device.getAttributeString(attributes::PNPString()), STORAGE_DISK, true)) {
        return false;
    }
    const std::int32_t bus = device.getAttributes().getInt32(attributes::BusType());
    return bus != BusTypeUsb && bus != BusTypeSpaces;
}

// Whether the disk and the port's entry are one drive: by the serial number and model where both
// sides read them, else by the controller the disk hangs below and its place there.
Verdict sameDrive(const core::Device& disk, const core::Device& entry)
{
    const std::string serial = disk.getAttributeString(attributes::SerialNumber());
    const std::string model = disk.getAttributeString(attributes::ModelNumber());
    const std::string entrySerial = entry.getAttributeString(attributes::SerialNumber());
    const std::string entryModel = entry.getAttributeString(attributes::ModelNumber());
    if (!serial.empty() && !model.empty() && !entrySerial.empty() && !entryModel.empty()) {
        return serial == entrySerial && model == entryModel ? Verdict::Same : Verdict::Other;
    }
    return core::place::belowController(disk.getAttributeString(attributes::ControllerID()),
                                        disk.getAttributeString(attributes::PNPString()), entry);
}

}  // namespace

void DeviceFinderExtension::settleUnaddressedDisks(core::DeviceList& devices, const core::DeviceList& newDevices)
{
    if (newDevices.empty()) return;
    core::DeviceList kept;
    for (auto& disk : devices) {
        if (!disk || !awaitsPort(*disk)) {
            kept.push_back(std::move(disk));
            continue;
        }
        const std::string diskPath = disk->getAttributeString(attributes::DevicePath());
        const core::Device* same = nullptr;
        std::size_t sameCount = 0;
        bool undecided = false;
        for (const auto& entry : newDevices) {
            switch (sameDrive(*disk, *entry)) {
            case Verdict::Same:
                same = entry.get();
                ++sameCount;
                break;
            case Verdict::Unknown: undecided = true; break;
            case Verdict::Other: break;
            }
        }
        const core::Status& identified = disk->getIdentificationStatus();
        const core::Status why =
            identified != core::statuses::success() ? identified : core::statuses::driveNotIdentified();
        if (sameCount == 1) {
            // The port's entry reaches the drive; the disk's handle or address did not. The disk
            // is handed on as that entry's road, not as a device left unread.
            DRAVO_LOG(info) << diskPath << " is the drive of " << same->getAttributeString(attributes::DevicePath())
                            << "; listed once, through the port";
            core::UnreadDevice road;
            road.path = diskPath;
            road.status = why;
            road.listedAs = same->getAttributeString(attributes::DevicePath());
            core::addUnreadDevice(unreadDevices, std::move(road));
            continue;
        }
        if (sameCount > 1 || undecided) {
            // It may be the drive of a port's entry, which lists that drive already: said as a
            // disk that could not be read, not listed as a second drive.
            DRAVO_LOG(warning) << diskPath << " cannot be told apart from the drives its ports list";
            core::addUnreadDevice(unreadDevices, diskPath, why);
            continue;
        }
        kept.push_back(std::move(disk));
    }
    devices = std::move(kept);
}

}  // namespace dravo::device_finder_extensions::nvme
