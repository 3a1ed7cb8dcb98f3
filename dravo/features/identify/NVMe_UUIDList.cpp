// The UUID List (CNS 17h): the entries up to the first empty one.
#include <algorithm>

#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/NVMeIdentifyDecoders.h"
#include "dravo/features/identify/NVMeIdentifyRendering.h"

namespace dravo::features::identify::nvme::UUIDList {

namespace {

// Only the low two bits count and the upper six are ignored, so 0x05 reads the same as 1, the PCI
// Vendor ID case. The one value left for the default is 3.
std::string associationText(std::uint8_t association)
{
    switch (association & 0x03) {
        case 0: return "No association reported";
        case 1:
            return "The UUID is associated with the vendor reported in the PCI Vendor ID field of the Identify "
                   "Controller data structure";
        case 2:
            return "The UUID is associated with the vendor reported in the PCI Subsystem Vendor ID field of the "
                   "Identify Controller data structure";
        default: return "Reserved";
    }
}

}  // namespace

std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data)
{
    if (!rendering::isComplete(data)) {
        return rendering::bareRoot();
    }
    // The struct is laid over the payload without copying fields out, so the completeness check
    // has to come first.
    const auto* list = data.safeCast<const _NVME_UUID_LIST*>();
    auto root = rendering::titledRoot("Universally Unique Identifier (UUID) List");
    rendering::addField(*root, "Byte 0-31", "Reserved",
                        core::strings::toHexValue(list->reserved, sizeof list->reserved, false));
    std::uint32_t rendered = 0;
    // An entry whose UUID is all zeros ends the list, even if its association byte is set. Later
    // entries are not shown.
    for (const auto& entry : list->entries) {
        if (std::all_of(std::begin(entry.uuid), std::end(entry.uuid), [](std::uint8_t b) { return b == 0; })) {
            break;
        }
        auto object = core::xml::createObject();
        // Titles count from 1 while rendered counts from 0, so the first entry is "UUID List Entry
        // 1".
        object->attribute(core::xml::NAME) = "UUID List Entry " + std::to_string(rendered + 1);
        object->addProperty("Byte 0", "Identifier Association", associationText(entry.association));
        object->addProperty("Byte 1-15", "Reserved",
                            core::strings::toHexValue(entry.reserved, sizeof entry.reserved, false));
        object->addProperty("Byte 16-31", "UUID", core::strings::bytesToHex(entry.uuid, sizeof entry.uuid));
        // Ownership moves to root here, so the properties have to be added before this line.
        root->objects.push_back(std::move(object));
        ++rendered;
    }
    // For an empty list this logs 0, and the root still holds the Reserved field.
    DRAVO_LOG(debug) << "Total number of uuid fields : " << rendered;
    return root;
}

}  // namespace dravo::features::identify::nvme::UUIDList
