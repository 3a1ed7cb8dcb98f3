/*
 * Looks a control code up in the header's pair table, matching either query of a pair.
 */
#include "dravo/device_finders/common/DiscoveryConstants.h"

#include "dravo/core/Strings.h"

namespace dravo::device_finders::constants {

std::string kovaldControlCodeName(std::uint32_t code)
{
    for (const auto& pair : KOVALD_DISK_LIST_CODES) {
        if (pair.numberQuery.code == code) {
            return pair.numberQuery.name;
        }
        if (pair.informationQuery.code == code) {
            return pair.informationQuery.name;
        }
    }
    // Reached only when no pair matches; 0x20, for example, ends as 0x00000020.
    return "Unknown IOCTL Code: 0x" + core::strings::toHex(code, 8);
}

}  // namespace dravo::device_finders::constants
