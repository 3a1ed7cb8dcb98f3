/*
 * Works out whether a disk and a port's entry are the same drive by comparing controller and SCSI
 * address. belowController brings the pieces together: the entry's side comes from its stored
 * attributes, the disk's side from the tail of its device-instance id. instanceIdOfInterface
 * produces that id form from an interface path. The functions keep nothing between calls.
 */
#include "dravo/core/device/DrivePlace.h"

#include <cctype>

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"

namespace dravo::core::place {

std::string instanceIdOfInterface(std::string path)
{
    if (!strings::contains(path, "\\\\?\\") || path.size() <= 4) return std::string();
    strings::replaceAll(path, "#", "\\");
    // The character in front of the interface-class GUID is the separator that stood for its
    // "#"; it goes with the GUID.
    path.erase(0, 4);
    // For example "\\?\scsi#disk&ven_x#5&1&0&000100#{guid}" ends up as
    // "SCSI\DISK&VEN_X\5&1&0&000100". The check for brace > 0 keeps brace - 1 from wrapping around
    // when the GUID comes first.
    const auto brace = path.find('{');
    if (brace != std::string::npos && brace > 0) path.erase(brace - 1);
    for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return path;
}

std::optional<Address> instanceAddress(const std::string& instanceId)
{
    const auto amp = instanceId.rfind('&');
    // Exactly six characters must follow the last '&': "...&0&000100" gives path 0, target 1, lun
    // 0, while a shorter or longer tail gives no address.
    if (amp == std::string::npos || instanceId.size() - amp - 1 != 6) return std::nullopt;
    const std::string digits = instanceId.substr(amp + 1);
    for (char c : digits) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    }
    const auto field = [&digits](std::size_t at) {
        return static_cast<std::uint32_t>(strings::hexToInt<std::uint64_t>("0x" + digits.substr(at, 2)));
    };
    return Address{field(0), field(2), field(4)};
}

std::optional<Address> entryAddress(const Device& entry)
{
    const auto& stored = entry.getAttributes();
    if (stored.getSize(attributes::PathID()) == 0 || stored.getSize(attributes::TargetID()) == 0 ||
        stored.getSize(attributes::Lun()) == 0) {
        return std::nullopt;
    }
    return Address{stored.getUInt8(attributes::PathID()), stored.getUInt8(attributes::TargetID()),
                   stored.getUInt8(attributes::Lun())};
}

Verdict belowController(const std::string& controllerId, const std::string& instanceId, const Device& entry)
{
    const std::string entryController = entry.getAttributeString(attributes::ControllerID());
    if (controllerId.empty() || entryController.empty()) return Verdict::Unknown;
    if (!strings::equals(controllerId, entryController, true)) return Verdict::Other;
    const auto at = entryAddress(entry);
    // The entry's address is asked for first, so an entry without one is Same even when the disk's
    // instance id does not parse; only an addressed entry needs the disk's address.
    if (!at) return Verdict::Same;
    const auto diskAt = instanceAddress(instanceId);
    if (!diskAt) return Verdict::Unknown;
    return *diskAt == *at ? Verdict::Same : Verdict::Other;
}

}  // namespace dravo::core::place
