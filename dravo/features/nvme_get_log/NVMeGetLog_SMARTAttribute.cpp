#include "dravo/features/nvme_get_log/NVMeGetLog_SMARTAttribute.h"

#include <cstdint>

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/smart/AtaAttributeNames.h"

namespace dravo::features::nvme_get_log {

namespace {

constexpr std::uint32_t RECORD_BYTES = 12;
// The drive counts the byte attributes in units of 32 MiB.
constexpr std::uint64_t BYTES_PER_UNIT = std::uint64_t{1} << 25;

}  // namespace

NVMeGetLog_SMARTAttribute::NVMeGetLog_SMARTAttribute(const std::shared_ptr<core::Device>& device,
                                                     const core::AttributeCollection& attributes)
    : NVMeGetLog(device, LOG_ID, logPageDwordCountFor(PAGE_BYTES), "SmartAttributes", attributes)
{
    uuidSelector.uuids.push_back(vendorLogPageUUID);
}

NVMeGetLog_SMARTAttribute::~NVMeGetLog_SMARTAttribute() = default;

smart::SmartAttributeList NVMeGetLog_SMARTAttribute::parseAttributes(const std::string* only) const
{
    namespace sa = smart::attributes;
    smart::SmartAttributeList records;
    if (payload.data() == nullptr) {
        return records;
    }
    const core::AttributeCollection driveAttributes = device ? device->getAttributes() : core::AttributeCollection();
    for (std::uint32_t offset = 0; offset + RECORD_BYTES <= payload.size(); offset += RECORD_BYTES) {
        const std::uint8_t* entry = payload.data() + offset;
        if (entry[0] == 0) {
            continue;
        }
        std::uint64_t raw = 0;
        for (int i = 10; i >= 5; --i) raw = (raw << 8) | entry[i];
        const std::string id = core::strings::toHex(entry[0], 2);
        if (only != nullptr && id != *only) {
            continue;
        }
        auto record = std::make_unique<smart::SmartAttributeRecord>(id, driveAttributes);
        record->setValue(sa::ID(), id);
        record->setValue(sa::Description(), smart::getAtaAttributeName(driveAttributes, id));
        record->setUInt64(sa::Raw(), raw);
        record->setUInt32(sa::Normalized(), entry[3]);
        record->setValue(sa::Action(), "Pass");
        if (id == "F4" || id == "F5" || id == "F8") {
            record->setUInt64(sa::RawBytes(), smart::saturatingProduct(raw, BYTES_PER_UNIT));
        }
        records.push_back(std::move(record));
        if (only != nullptr) {
            break;
        }
    }
    return records;
}

std::unique_ptr<core::xml::XmlObject> NVMeGetLog_SMARTAttribute::toXmlObject()
{
    auto object = core::xml::createObject();
    object->attribute("name") = "SMART Attributes";
    for (const auto& record : parseAttributes()) {
        auto child = core::xml::convert::attributesToXml(record->attributes);
        child->attribute("name") = "SMART Attribute";
        child->attribute("key") = record->name;
        object->objects.push_back(std::move(child));
    }
    return object;
}

std::unique_ptr<NVMeGetLog> NVMeGetLog_SMARTAttribute::create(const std::shared_ptr<core::Device>& device,
                                                              const core::AttributeCollection& attributes)
{
    return std::make_unique<NVMeGetLog_SMARTAttribute>(device, attributes);
}

}  // namespace dravo::features::nvme_get_log
