// Controller lists (CNS 12h attached to a namespace, 13h the whole NVM subsystem).
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/NVMeIdentifyDecoders.h"
#include "dravo/features/identify/NVMeIdentifyRendering.h"

namespace dravo::features::identify::nvme::controllerList {

namespace {
constexpr std::uint32_t SLOTS = 2047;
}

std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data)
{
    auto root = rendering::bareRoot();
    if (!rendering::isComplete(data)) {
        return root;
    }
    const std::uint64_t count = rendering::readLe(data, 0, 2);
    root->addProperty("Number of Controller Entries", "", rendering::dec(count));
    // Slots past the count are stale or padding, not controllers, whatever they hold; the
    // first slot is listed even when it holds 0, a valid controller identifier.
    for (std::uint32_t slot = 0; slot < count && slot < SLOTS; ++slot) {
        const std::uint64_t id = rendering::readLe(data, 2 + 2 * slot, 2);
        if (slot > 0 && id == 0) {
            break;
        }
        root->addProperty("Controller ID", "", rendering::dec(id));
    }
    return root;
}

}  // namespace dravo::features::identify::nvme::controllerList
