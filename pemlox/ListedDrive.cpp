#include "pemlox/ListedDrive.h"

#include "dravo/core/Status.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"

namespace pemlox::ssd {

namespace xml = dravo::core::xml;
namespace attributes = dravo::core::attributes;
using dravo::core::Device;

namespace {

// The value of the one property of that name within the drive object; "" unless there is
// exactly one. A wrapper holds the drive one level down, so two levels reach its properties.
std::string listedValue(const xml::XmlObject& drive, const std::string& name, bool& listed)
{
    const xml::ElementList found = drive.find(xml::PROPERTY, xml::NAME, name, 2);
    listed = found.size() == 1;
    return listed ? found.front()->getAttribute(xml::VALUE) : std::string();
}

std::string listedValue(const xml::XmlObject& drive, const std::string& name)
{
    bool listed = false;
    return listedValue(drive, name, listed);
}

bool isDisk(const std::string& path)
{
    return dravo::core::strings::startsWith(path, "\\\\.\\PHYSICALDRIVE", true);
}

bool hasIndex(const Device& device) { return device.getAttributes().getSize(attributes::Index()) != 0; }

}  // namespace

const std::vector<std::string>& ListedDrive::placeProperties()
{
    // The SAS address tells apart the members of one CSMI port, whose SCSI address it only
    // partly fills; the adapter library names its drives by controller and device id.
    static const std::vector<std::string> names{attributes::PNPString().getName(),
                                                attributes::SCSIPortNumber().getName(),
                                                attributes::PathID().getName(),
                                                attributes::TargetID().getName(),
                                                attributes::Lun().getName(),
                                                attributes::SASAddress().getName(),
                                                attributes::LSIControllerId().getName(),
                                                attributes::LSIDeviceId().getName()};
    return names;
}

std::vector<std::pair<std::string, std::string>> ListedDrive::placeOf(const Device& device)
{
    std::vector<std::pair<std::string, std::string>> place;
    for (const auto& name : placeProperties()) {
        const auto found = device.getAttributes().find(name);
        if (found != device.getAttributes().end()) {
            place.emplace_back(name, found->second.toString());
        }
    }
    return place;
}

ListedDrive ListedDrive::of(const xml::XmlObject& drive)
{
    ListedDrive listed;
    listed.serial = listedValue(drive, attributes::SerialNumber().getName());
    listed.model = listedValue(drive, attributes::ModelNumber().getName());
    listed.path = listedValue(drive, attributes::DevicePath().getName());
    for (const auto& name : placeProperties()) {
        bool read = false;
        const std::string value = listedValue(drive, name, read);
        if (read) {
            listed.place.emplace_back(name, value);
        }
    }
    return listed;
}

bool ListedDrive::atPlace(const Device& device) const
{
    // The device instance and the SCSI address name the device however it is reached; a path
    // alone is all there is of a drive that the listing read no more of.
    if (place.empty()) {
        return !path.empty() && device.getAttributeString(attributes::DevicePath()) == path;
    }
    for (const auto& [name, value] : place) {
        const auto now = device.getAttributes().find(name);
        if (now == device.getAttributes().end() || now->second.toString() != value) {
            return false;
        }
    }
    return true;
}

bool ListedDrive::isSameDrive(const Device& device) const
{
    return device.getAttributeString(attributes::SerialNumber()) == serial &&
           (model.empty() || device.getAttributeString(attributes::ModelNumber()) == model);
}

std::string ListedDrive::describe() const
{
    if (!serial.empty()) {
        return path.empty() ? serial : serial + " at " + path;
    }
    if (!path.empty()) {
        return path;
    }
    return place.empty() ? std::string("without a serial number") : place.front().second;
}

ListedDrive::Found ListedDrive::findIn(const std::vector<std::shared_ptr<Device>>& devices) const
{
    Found found;
    std::vector<std::shared_ptr<Device>> matches;
    if (serial.empty()) {
        // A place that is only a device path may be a port that several drives share; the device
        // instance or the SCSI address is what tells them apart.
        if (place.empty()) {
            found.reason = "Its listing read nothing that tells it from another drive.";
            return found;
        }
        for (const auto& device : devices) {
            if (device && hasIndex(*device) && atPlace(*device)) {
                matches.push_back(device);
            }
        }
    } else {
        // The same drive may stand at its disk and behind its controller's port. Listed through a
        // port's entry, it may be at its disk now: a disk that could not be read at the listing
        // answers again. Listed at a disk, a drive that only a port still reaches is a disk that
        // left, unless the port reaches the very device instance and address that were listed.
        // At its listed path the serial number alone tells the drive: a model may read otherwise
        // once the drive's identification fails or succeeds again (the storage stack's name in
        // place of the drive's own). Anywhere else the model must agree as well.
        std::vector<std::shared_ptr<Device>> same;
        for (const auto& device : devices) {
            if (device && hasIndex(*device) && device->getAttributeString(attributes::SerialNumber()) == serial) {
                same.push_back(device);
            }
        }
        for (const auto& device : same) {
            if (path.empty() ? isSameDrive(*device) : device->getAttributeString(attributes::DevicePath()) == path) {
                matches.push_back(device);
            }
        }
        if (matches.empty()) {
            for (const auto& device : same) {
                const bool backAtDisk = !isDisk(path) && isDisk(device->getAttributeString(attributes::DevicePath()));
                if (isSameDrive(*device) && (backAtDisk || (!place.empty() && atPlace(*device)))) {
                    matches.push_back(device);
                }
            }
        }
    }
    if (matches.size() == 1) {
        found.device = matches.front();
        return found;
    }
    if (matches.size() > 1) {
        found.reason = "More than one drive answers as the listed drive " + describe() + ".";
        return found;
    }
    if (!serial.empty()) {
        for (const auto& device : devices) {
            if (!device || !hasIndex(*device) || !atPlace(*device) ||
                !device->getAttributeString(attributes::SerialNumber()).empty()) {
                continue;
            }
            // Not identified again, the drive at the listed place reads no serial number to
            // compare; its update refuses it as a drive that could not be identified.
            if (device->getIdentificationStatus() != dravo::core::statuses::success()) {
                found.device = device;
                found.unidentifiedAtPlace = true;
                return found;
            }
            // Read through a road that gives no serial number (a SATA drive whose IDENTIFY DEVICE
            // the adapter's SCSI translation could not read), it cannot be shown to be the listed
            // drive.
            found.reason = "The drive at " + (path.empty() ? std::string("its listed place") : path) +
                           " reads no serial number now, so it cannot be shown to be the listed drive " + serial + ".";
            return found;
        }
    }
    found.reason = "The listed drive " + describe() + " is not found any more.";
    return found;
}

}  // namespace pemlox::ssd
