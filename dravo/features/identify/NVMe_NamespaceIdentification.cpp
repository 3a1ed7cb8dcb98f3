// The namespace-side lists: namespace identifier lists (CNS 02h/10h) and the Namespace
// Identification Descriptor list (CNS 03h).
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/NVMeIdentifyDecoders.h"
#include "dravo/features/identify/NVMeIdentifyRendering.h"

namespace dravo::features::identify::nvme {

namespace {
constexpr std::uint32_t NAMESPACE_LIST_ENTRIES = 1024;
constexpr std::uint32_t DESCRIPTOR_HEADER = 4;
}  // namespace

namespace namespaceList {

std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data)
{
    auto root = rendering::bareRoot();
    if (!rendering::isComplete(data)) {
        return root;
    }
    for (std::uint32_t i = 0; i < NAMESPACE_LIST_ENTRIES; ++i) {
        const std::uint64_t id = rendering::readLe(data, 4 * i, 4);
        if (id == 0) {
            break;
        }
        root->addProperty("Namespace ID", "", rendering::dec(id));
    }
    return root;
}

}  // namespace namespaceList

namespace namespaceIdentification {

std::string getTypeName(std::uint8_t type)
{
    switch (type) {
        case 1: return "IEEE Extended Unique Identifier";
        case 2: return "Namespace Globally Unique Identifier";
        case 3: return "Namespace UUID";
        default: return "Reserved";
    }
}

std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data)
{
    DRAVO_FUNCTION_TRACE();
    auto root = rendering::titledRoot("Namespace Identification Descriptors");
    if (!rendering::isComplete(data)) {
        return root;
    }
    std::uint32_t offset = 0;
    std::uint32_t index = 0;
    while (offset < rendering::IDENTIFY_SIZE) {
        // A drive may fill the page up to its last byte; a descriptor that does not fit whole
        // ends the list rather than being read past the data.
        if (offset + DESCRIPTOR_HEADER > rendering::IDENTIFY_SIZE) {
            DRAVO_LOG(info) << "namespace identifier descriptor runs past the data, break. Total count : " << index;
            break;
        }
        const auto type = static_cast<std::uint8_t>(rendering::readLe(data, offset, 1));
        const auto length = static_cast<std::uint32_t>(rendering::readLe(data, offset + 1, 1));
        if (length == 0) {
            DRAVO_LOG(info) << "namespace identifier length set to 0, break. Total count : " << index;
            break;
        }
        if (offset + DESCRIPTOR_HEADER + length > rendering::IDENTIFY_SIZE) {
            DRAVO_LOG(info) << "namespace identifier descriptor runs past the data, break. Total count : " << index;
            break;
        }
        auto& entry = rendering::addField(*root, "Namespace Identification Descriptor " + std::to_string(index), "", "");
        entry.addProperty("Byte 0", "Namespace Identifier Type", getTypeName(type));
        entry.addProperty("Byte 1", "Namespace Identifier Length", rendering::dec(length));
        entry.addProperty("Byte 2-3", "Reserved", rendering::dec(rendering::readLe(data, offset + 2, 2)));
        // Identifiers are shown in stored order, as the operating system shows them.
        entry.addProperty("Byte 4-" + std::to_string(length + 3), "Namespace Identifier",
                          core::strings::toHexValue(data.at(offset + DESCRIPTOR_HEADER), length, false));
        offset += DESCRIPTOR_HEADER + length;
        ++index;
    }
    return root;
}

}  // namespace namespaceIdentification

}  // namespace dravo::features::identify::nvme
