#include "dravo/features/nvme_features/NVMeFeature_OCP.h"

#include <cstring>
#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::features::nvme_features {

namespace {

constexpr std::uint8_t kInjectionFeatureId = 0xC0;
constexpr std::uint32_t kInjectionDataBytes = 4096;
constexpr std::uint32_t kInjectionDataDwords = kInjectionDataBytes / 4;
constexpr std::size_t kInjectionEntryBytes = 32;
constexpr std::size_t kInjectionTypeSpecificOffset = 4;
constexpr std::size_t kInjectionTypeSpecificBytes = kInjectionEntryBytes - kInjectionTypeSpecificOffset;

constexpr std::uint16_t kInjectionFirstPanic = 0x0001;
constexpr std::uint16_t kInjectionPanicTypes = 10;
constexpr std::uint16_t kInjectionFirstZoned = 0x7F00;
constexpr std::uint16_t kInjectionZonedTypes = 0x100;

struct InjectionTypeName {
    std::uint16_t type;
    const char* name;
};
constexpr InjectionTypeName kInjectionTypeNames[] = {
    {0x0001, "Device Panic - CPU/Controller Hang"},
    {0x0002, "Device Panic - NAND Hang"},
    {0x0003, "Device Panic - PLP Defect"},
    {0x0004, "Device Panic - Logical Firmware Error"},
    {0x0005, "Device Panic - DRAM Corruption Critical Path"},
    {0x0006, "Device Panic - DRAM Corruption Non-Critical Path"},
    {0x0007, "Device Panic - NAND Corruption"},
    {0x0008, "Device Panic - SRAM Corruption"},
    {0x0009, "Device Panic - HW Malfunction"},
    {0x000A, "Device Panic - No More NAND Spares Available"},
    {0x7F00, "Zoned Namespace - Zone Capacity Change"},
    {0x7F01, "Zoned Namespace - Finish Zone Recommended"},
    {0x7F02, "Zoned Namespace - Reset Zone Recommended"},
    {0x7F03, "Zoned Namespace - Zone Active Excursion"},
    {0x7F04, "Zoned Namespace - Read-Only Zone Transition"},
    {0x7F05, "Zoned Namespace - Offline Zone Transition"},
    {0x7F06, "Zoned Namespace - Read Fatal"},
    {0x7F07, "Zoned Namespace - Program Fatal"},
    {0x7F08, "Zoned Namespace - Erase Fatal"},
    {0x7F09, "Zoned Namespace - Offline to Capacity Threshold"},
};

template <typename T>
T injectionValueAt(const std::uint8_t* bytes)
{
    T value{};
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// These properties carry only a name and a value.
void injectionAddPlain(core::xml::XmlObject& object, const std::string& name, const std::string& value)
{
    auto property = std::make_unique<core::xml::XmlProperty>();
    property->attribute("name") = name;
    property->attribute("value") = value;
    object.properties.push_back(std::move(property));
}

std::unique_ptr<core::xml::XmlObject> injectionEntryObject(const std::uint8_t* entry, std::uint64_t index)
{
    auto object = std::make_unique<core::xml::XmlObject>();
    object->attribute("name") = "Error Injection " + std::to_string(index);
    const std::uint8_t flags = entry[0];
    const auto type = injectionValueAt<std::uint16_t>(entry + 2);
    const std::uint8_t* specific = entry + kInjectionTypeSpecificOffset;
    injectionAddPlain(*object, "Error Injection Enabled", std::to_string(flags & 1));
    injectionAddPlain(*object, "Single Instance", std::to_string((flags >> 1) & 1));
    injectionAddPlain(*object, "Error Injection Type",
             std::to_string(type) + " (" + NVMeFeature_OCPErrorInjection::getErrorTypeName(type) + ")");
    // Unsigned differences keep each group's range check to one comparison.
    if (static_cast<std::uint16_t>(type - kInjectionFirstPanic) < kInjectionPanicTypes) {
        injectionAddPlain(*object, "Number of Reads to Trigger Device Panic", std::to_string(injectionValueAt<std::uint16_t>(specific)));
    } else if (static_cast<std::uint16_t>(type - kInjectionFirstZoned) < kInjectionZonedTypes) {
        injectionAddPlain(*object, "ZNS Specifc Flags - Specified Zone", std::to_string(specific[0] & 1));
        injectionAddPlain(*object, "ZNS Specific Flags - Capacity Threshold Valid", std::to_string((specific[0] >> 1) & 1));
        injectionAddPlain(*object, "Capacity Threshold", std::to_string(specific[1]));
        injectionAddPlain(*object, "Zone Start LBA", std::to_string(injectionValueAt<std::uint64_t>(specific + 4)));
    } else {
        injectionAddPlain(*object, "Error Injection Type Specific Data", core::strings::bytesToHex(specific, kInjectionTypeSpecificBytes));
    }
    return object;
}

}  // namespace

NVMeFeature_OCPErrorInjection::NVMeFeature_OCPErrorInjection(std::shared_ptr<core::Device> device)
    : OCPFeature(namespaceScoped, std::move(device), kInjectionFeatureId, 0)
{
    attributes.setUInt32(core::attributes::NamespaceId(), 0);
    attributes.setUInt32(attributes::NumDWORDs(), kInjectionDataDwords);
    attributes.setUInt32(attributes::TransferBytes(), kInjectionDataBytes);
}

std::string NVMeFeature_OCPErrorInjection::getErrorTypeName(std::uint16_t type)
{
    for (const InjectionTypeName& entry : kInjectionTypeNames)
        if (entry.type == type) return entry.name;
    return "Reserved";
}

core::Status NVMeFeature_OCPErrorInjection::toXmlObject(std::unique_ptr<core::xml::XmlObject>& out)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result;
    out = std::make_unique<core::xml::XmlObject>();
    auto info = std::make_unique<core::xml::XmlObject>();
    info->attribute("name") = "Error Injection Info";
    info->attribute("key") = "Error Injection Info";
    std::uint64_t count = 0;
    if (completion.size() >= 4) {
        count = completionDword0() & 0x7F;
        DRAVO_LOG(info) << "Number of Error Injections = " << count;
        injectionAddPlain(*info, "Number of Error Injections ", std::to_string(count));
    } else {
        result = statuses::failedToRetrieveData();
    }
    if (result == core::statuses::success()) {
        if (dataBuffer.size() < kInjectionEntryBytes * count) {
            result = statuses::failedToRetrieveData();
        } else {
            for (std::uint64_t i = 0; i < count; ++i) info->objects.push_back(injectionEntryObject(dataBuffer.data() + i * kInjectionEntryBytes, i));
        }
    }
    out->objects.push_back(std::move(info));
    return result;
}

core::Status NVMeFeature_OCPErrorInjection::sendSetFeature()
{
    return core::Status(10, 17,
                        "This feature ID cannot be used with the general Set Features command, use SetErrorInjection "
                        "instead. (Kelvane help name=SetErrorInjection)");
}

}  // namespace dravo::features::nvme_features
