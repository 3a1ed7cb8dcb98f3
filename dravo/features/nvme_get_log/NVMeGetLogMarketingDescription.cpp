#include "dravo/features/nvme_get_log/NVMeGetLogMarketingDescription.h"

#include "dravo/core/Strings.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_get_log/LogPageXml.h"

namespace dravo::features::nvme_get_log {

NVMeGetLogMarketingDescription::NVMeGetLogMarketingDescription(const std::shared_ptr<core::Device>& device,
                                                               const core::AttributeCollection& attributes)
    : NVMeGetLog(device, LOG_ID, logPageDwordCount, "MarketingDescription", attributes)
{
    uuidSelector.uuids.push_back(vendorLogPageUUID);
}

NVMeGetLogMarketingDescription::~NVMeGetLogMarketingDescription() = default;

std::unique_ptr<core::xml::XmlObject> NVMeGetLogMarketingDescription::toXmlObject()
{
    auto object = namedObject("Marketing Description Log");
    if (payload.data() != nullptr && payload.size() >= 4) {
        // Drives pad the name with NULs or blanks, and a damaged page may hold control bytes:
        // only the printable text goes out.
        addValue(*object, "Marketing String",
                 core::strings::makePrintable(core::strings::fromBuffer(payload.data(), payload.size())));
    }
    return object;
}

std::unique_ptr<NVMeGetLog> NVMeGetLogMarketingDescription::create(const std::shared_ptr<core::Device>& device,
                                                                  const core::AttributeCollection& attributes)
{
    return std::make_unique<NVMeGetLogMarketingDescription>(device, attributes);
}

}  // namespace dravo::features::nvme_get_log
