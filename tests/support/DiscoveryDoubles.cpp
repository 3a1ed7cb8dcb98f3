#include "tests/support/DiscoveryDoubles.h"

#include "dravo/core/device/Device.h"

namespace dravo::testsupport {

void runDiscoveryScript(const DiscoveryScript& script, core::DeviceList& devices)
{
    if (script.calls) {
        script.calls->push_back(script.label);
    }
    if (script.action) {
        script.action(devices);
    }
}

ScriptedDeviceFinder::ScriptedDeviceFinder(std::string name, DiscoveryScript script)
    : DeviceFinder(std::move(name)), script(std::move(script))
{
}

void ScriptedDeviceFinder::scan(core::DeviceList& devices)
{
    runDiscoveryScript(script, devices);
}

std::unique_ptr<core::DeviceFinder> ScriptedDeviceFinder::clone() const
{
    auto copy = std::make_unique<ScriptedDeviceFinder>(name, DiscoveryScript{});
    copy->copyFrom(*this);
    return copy;
}

void ScriptedDeviceFinder::copyFrom(const core::DeviceFinder& other)
{
    if (const auto* same = dynamic_cast<const ScriptedDeviceFinder*>(&other); same && same != this) {
        script = same->script;
    }
    DeviceFinder::copyFrom(other);
}

ScriptedDeviceFinderExtension::ScriptedDeviceFinderExtension(std::string name, std::uint8_t priority,
                                                             DiscoveryScript script)
    : DeviceFinderExtension(std::move(name)), script(std::move(script))
{
    setPriority(priority);
}

void ScriptedDeviceFinderExtension::scan(core::DeviceList& devices)
{
    runDiscoveryScript(script, devices);
}

std::unique_ptr<core::DeviceFinderExtension> ScriptedDeviceFinderExtension::clone() const
{
    auto copy = std::make_unique<ScriptedDeviceFinderExtension>(name, priority, DiscoveryScript{});
    copy->copyFrom(*this);
    return copy;
}

void ScriptedDeviceFinderExtension::copyFrom(const core::DeviceFinderExtension& other)
{
    if (const auto* same = dynamic_cast<const ScriptedDeviceFinderExtension*>(&other); same && same != this) {
        script = same->script;
    }
    DeviceFinderExtension::copyFrom(other);
}

std::shared_ptr<core::Device> makeDevice(std::initializer_list<std::pair<core::Attribute, std::string>> strings)
{
    auto device = std::make_shared<core::Device>();
    for (const auto& [descriptor, text] : strings) {
        device->setAttributeString(descriptor, text);
    }
    return device;
}

}  // namespace dravo::testsupport
