#include "dravo/features/nvme_get_log/NVMeGetLog_CommandsEffects.h"

#include <cstring>
#include <string>

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_get_log/LogPageXml.h"

namespace dravo::features::nvme_get_log {

namespace {

constexpr std::uint32_t PAGE_SIZE = 4096;
constexpr std::uint32_t IO_ENTRIES = 1024;

struct Field {
    const char* name;
    unsigned shift;
    std::uint32_t mask;
};

constexpr Field BASIC[] = {
    {"Command Supported", 0, 1},           {"Logical Block Content Change", 1, 1},
    {"Namespace Capability Change", 2, 1}, {"Namespace Inventory Change", 3, 1},
    {"Controller Capability Change", 4, 1}, {"Command Submission and Execution", 16, 7},
};
constexpr Field UUID_SELECTION{"UUID Selection Supported", 19, 1};
constexpr Field SCOPES[] = {
    {"Namespace Scope", 20, 1},       {"Controller Scope", 21, 1}, {"NVM Set Scope", 22, 1},
    {"Endurance Group Scope", 23, 1}, {"Domain Scope", 24, 1},     {"NVM Subsystem Scope", 25, 1},
};

void addField(core::xml::XmlObject& object, const Field& field, std::uint32_t entry)
{
    addValue(object, field.name, std::to_string((entry >> field.shift) & field.mask));
}

}  // namespace

NVMeGetLog_CommandsEffects::NVMeGetLog_CommandsEffects(const std::shared_ptr<core::Device>& device,
                                                       const core::AttributeCollection& attributes)
    : NVMeGetLog(device, LOG_ID, logPageDwordCount, "CommandEffectsLog", attributes)
{
}

NVMeGetLog_CommandsEffects::~NVMeGetLog_CommandsEffects() = default;

std::unique_ptr<core::xml::XmlObject> NVMeGetLog_CommandsEffects::toXmlObject()
{
    auto top = namedObject("Commands Effects Log (Log ID = 5)");
    if (payload.data() == nullptr || payload.size() < PAGE_SIZE) {
        return top;
    }
    const bool uuidSelection = device && device->getAttributeBoolean(core::attributes::NVMe1Point4OrGreater());
    const bool scopes =
        device && device->getAttributeBoolean(core::attributes::SupportCommandEffectsLogEnhancements());
    auto renderSet = [&](const std::string& kind, std::uint32_t base) {
        for (std::uint32_t opcode = 0; opcode < 256; ++opcode) {
            std::uint32_t entry = 0;
            std::memcpy(&entry, payload.data() + base + 4 * opcode, sizeof entry);
            if ((entry & 1u) == 0) {
                continue;
            }
            auto child = core::xml::createObject();
            child->attribute("name") = kind + std::to_string(opcode) + " (0x" + core::strings::toHex(opcode, 2) + ")";
            for (const Field& field : BASIC) addField(*child, field, entry);
            if (uuidSelection) addField(*child, UUID_SELECTION, entry);
            if (scopes) {
                for (const Field& field : SCOPES) addField(*child, field, entry);
            }
            top->objects.push_back(std::move(child));
        }
    };
    renderSet("Admin Command ", 0);
    renderSet("I/O Command ", IO_ENTRIES);
    return top;
}

std::unique_ptr<NVMeGetLog> NVMeGetLog_CommandsEffects::create(const std::shared_ptr<core::Device>& device,
                                                              const core::AttributeCollection& attributes)
{
    return std::make_unique<NVMeGetLog_CommandsEffects>(device, attributes);
}

}  // namespace dravo::features::nvme_get_log
