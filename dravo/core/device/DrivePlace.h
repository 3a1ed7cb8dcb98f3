#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dravo::core {

class Device;

// Where a drive sits below its controller, as the disk side and the port side each know it: a
// disk whose own requests failed is still known by its device instance and the controller the
// configuration manager hangs it below; a port's entry by the controller its port belongs to
// and the address it reached the drive at.
namespace place {

struct Address {
    std::uint32_t path = 0, target = 0, lun = 0;
    bool operator==(const Address&) const = default;
};

// An interface path ("\\?\scsi#disk&...#{guid}") in the device-instance form, upper-cased; empty
// for any other text.
std::string instanceIdOfInterface(std::string path);

// The SCSI address a disk's device-instance id ends with ("...&0&PPTTLL", two hexadecimal
// digits each for path, target and logical unit): the disk's place below its port, known even
// when the address request fails.
std::optional<Address> instanceAddress(const std::string& instanceId);

// The address a port's entry stands at; none for an entry of a whole controller.
std::optional<Address> entryAddress(const Device& entry);

enum class Verdict { Same, Other, Unknown };

// Whether a disk below `controllerId`, at the place its instance id names, is the drive of a
// port's entry: another controller is another drive; an entry of the whole controller is the
// drive of every disk below it; an addressed entry is the drive at its address alone.
Verdict belowController(const std::string& controllerId, const std::string& instanceId, const Device& entry);

}  // namespace place
}  // namespace dravo::core
