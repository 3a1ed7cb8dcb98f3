#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dravo::core {
class Device;
namespace xml {
class XmlObject;
}
}  // namespace dravo::core

// A drive as its listing read it, and where it stands at a later scan.
namespace pemlox::ssd {

// What the listing read of one drive that tells it from every other drive: its serial number
// and model, and where it was reached (its device path, the device instance and the SCSI
// address). A drive's turn is taken by this, never by its position: a disk that could not be
// read at the listing and answers at the turn's rescan moves every later drive.
class ListedDrive {
public:
    // The attributes that tell a drive without a serial number from another: the device instance
    // and the SCSI address.
    static const std::vector<std::string>& placeProperties();
    // Each place attribute the device has, with its value text.
    static std::vector<std::pair<std::string, std::string>> placeOf(const dravo::core::Device& device);

    // From the drive's wrapper (or the drive's own object) of the listing; its place from the
    // properties of those names that it holds.
    static ListedDrive of(const dravo::core::xml::XmlObject& drive);

    struct Found {
        // The drive now; null when none is exactly the listed one.
        std::shared_ptr<dravo::core::Device> device;
        // Why none is, for the user; "" when found.
        std::string reason;
        // True when the device is the one at the listed place and reads no serial number
        // because its identification failed: its update refuses it and sends it nothing.
        bool unidentifiedAtPlace = false;
    };
    // The one device of the scan that is this drive: by serial number and model at the listed
    // path (or, listed through a port, at a disk now, or at the listed device instance and SCSI
    // address); without a serial number, at the listed device instance and SCSI address.
    Found findIn(const std::vector<std::shared_ptr<dravo::core::Device>>& devices) const;

    // The serial number, or the place when there is none, as the user reads it in a reason.
    std::string describe() const;

    std::string serial;
    std::string model;
    std::string path;
    // Each place property the listing read, with the value text as listed.
    std::vector<std::pair<std::string, std::string>> place;

private:
    bool atPlace(const dravo::core::Device& device) const;
    bool isSameDrive(const dravo::core::Device& device) const;
};

}  // namespace pemlox::ssd
