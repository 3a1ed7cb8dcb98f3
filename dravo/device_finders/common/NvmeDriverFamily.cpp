#include "dravo/device_finders/common/NvmeDriverFamily.h"

#include <string>

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"

namespace dravo::device_finders {

void markNVMeDriverFamily(core::Device& device)
{
    namespace attributes = core::attributes;
    const std::string service = device.getAttributeString(attributes::ControllerService());
    if (core::strings::contains(service, "qurxsvc", true)) {
        device.setAttributeBoolean(attributes::IsCommandPathNVMeQurx(), true);
    } else if (core::strings::contains(service, "quarnvm", true)) {
        device.setAttributeBoolean(attributes::IsCommandPathNVMeQuarnell(), true);
    }
}

}  // namespace dravo::device_finders
