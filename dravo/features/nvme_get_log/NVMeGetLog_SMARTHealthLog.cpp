#include "dravo/features/nvme_get_log/NVMeGetLog_SMARTHealthLog.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::features::nvme_get_log {

namespace {

constexpr std::uint32_t KELVIN_AT_ZERO_CELSIUS = 273;

}  // namespace

NVMeGetLog_SMARTHealthLog::NVMeGetLog_SMARTHealthLog(const std::shared_ptr<core::Device>& device,
                                                     const core::AttributeCollection& attributes)
    : NVMeGetLog(device, LOG_ID, logPageDwordCount, "SmartHealthInfo", attributes)
{
}

NVMeGetLog_SMARTHealthLog::~NVMeGetLog_SMARTHealthLog() = default;

core::AttributeCollection NVMeGetLog_SMARTHealthLog::parseFields() const
{
    namespace a = attributes;
    core::AttributeCollection fields;
    if (payload.data() == nullptr || payload.size() < PAGE_BYTES) {
        return fields;
    }
    const std::uint8_t* page = payload.data();
    const std::uint8_t warning = page[0];
    auto bit = [&](const core::Attribute& descriptor, unsigned n) { fields.setBoolean(descriptor, (warning >> n) & 1); };
    // The counters are little-endian on the wire; reversed, the hexValue text reads as the number.
    auto counter = [&](const core::Attribute& descriptor, unsigned offset) {
        std::uint8_t reversed[16];
        std::reverse_copy(page + offset, page + offset + 16, reversed);
        fields.add(core::Attribute(descriptor, reversed, sizeof reversed));
    };
    fields.setUInt8(a::AvailableSpare(), page[3]);
    fields.setUInt8(core::Attribute("AvailableSpareThreshold", "Available Spare Threshold Percentage",
                                    core::attribute_types::uint8()),
                    page[4]);
    bit(a::AvailableSpareWarning(), 0);
    counter(a::ControllerBusyTime(), 96);
    fields.setUInt8(a::CriticalWarnings(), warning);
    counter(a::DataUnitsRead(), 32);
    counter(a::DataUnitsWritten(), 48);
    counter(a::HostReadCommands(), 64);
    counter(a::HostWriteCommands(), 80);
    counter(a::MediaErrors(), 160);
    counter(a::NumErrorInfoLogEntries(), 176);
    fields.setUInt8(a::PercentageUsed(), page[5]);
    counter(a::PowerCycles(), 112);
    counter(a::PowerOnHours(), 128);
    bit(a::ReadOnlyWarning(), 3);
    bit(a::ReliabilityWarning(), 2);
    // Typed signed: a drive below 0 °C reads as the negative number it is, not as 65263.
    const std::int32_t celsius =
        static_cast<std::int32_t>(page[1] | (page[2] << 8)) - static_cast<std::int32_t>(KELVIN_AT_ZERO_CELSIUS);
    const core::Attribute unsignedForm = a::Temperature();
    core::Attribute temperature(unsignedForm.getName(), unsignedForm.getDisplayName(), core::attribute_types::sint32());
    temperature.setDescription(unsignedForm.getDescription());
    fields.setUInt32(temperature, static_cast<std::uint32_t>(celsius));
    bit(a::TemperatureWarning(), 1);
    counter(a::UnsafeShutdowns(), 144);
    bit(a::VolatileMemoryWarning(), 4);
    return fields;
}

std::unique_ptr<core::xml::XmlObject> NVMeGetLog_SMARTHealthLog::toXmlObject()
{
    auto object = core::xml::createObject();
    object->attribute("name") = "SMART and Health Information";
    for (const auto& [key, field] : parseFields()) {
        auto property = core::xml::convert::attributeToXml(field);
        property->attribute("name") = field.getDisplayName();
        object->properties.push_back(std::move(property));
    }
    return object;
}

std::unique_ptr<NVMeGetLog> NVMeGetLog_SMARTHealthLog::create(const std::shared_ptr<core::Device>& device,
                                                              const core::AttributeCollection& attributes)
{
    return std::make_unique<NVMeGetLog_SMARTHealthLog>(device, attributes);
}

}  // namespace dravo::features::nvme_get_log
