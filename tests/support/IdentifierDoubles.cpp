#include "tests/support/DeviceDoubles.h"

#include "dravo/core/device/Device.h"

namespace dravo::testsupport {

core::Status runIdentifierScript(const IdentifierScript& script, core::Device& device)
{
    if (script.calls) {
        script.calls->push_back(script.label);
    }
    for (const auto& [descriptor, text] : script.strings) {
        device.setAttributeString(descriptor, text);
    }
    for (const auto& [descriptor, value] : script.uint32s) {
        device.setAttributeUInt32(descriptor, value);
    }
    for (const auto& [descriptor, value] : script.uint64s) {
        device.setAttributeUInt64(descriptor, value);
    }
    return script.answer;
}

}  // namespace dravo::testsupport
