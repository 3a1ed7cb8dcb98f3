#pragma once

// Finder and extension doubles: real DeviceFinder/DeviceFinderExtension classes whose scan a
// test scripts. Their clones share the script's call log, so a test registers a double with a
// manager (which keeps a clone) and still reads what ran.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "dravo/core/Attribute.h"
#include "dravo/core/device/DeviceFinder.h"
#include "dravo/core/device/DeviceFinderExtension.h"
#include "tests/support/DeviceDoubles.h"

namespace dravo::testsupport {

// What a scripted finder or extension does on scan: records its label in the call log, then
// runs the action on the found-device list (which may append, change or throw).
struct DiscoveryScript {
    std::string label;
    CallLog calls;
    std::function<void(core::DeviceList&)> action;
};

void runDiscoveryScript(const DiscoveryScript& script, core::DeviceList& devices);

class ScriptedDeviceFinder : public core::DeviceFinder {
public:
    ScriptedDeviceFinder(std::string name, DiscoveryScript script);

    void scan(core::DeviceList& devices) override;
    std::unique_ptr<core::DeviceFinder> clone() const override;
    void copyFrom(const core::DeviceFinder& other) override;

    DiscoveryScript script;
};

class ScriptedDeviceFinderExtension : public core::DeviceFinderExtension {
public:
    ScriptedDeviceFinderExtension(std::string name, std::uint8_t priority, DiscoveryScript script);

    void scan(core::DeviceList& devices) override;
    std::unique_ptr<core::DeviceFinderExtension> clone() const override;
    void copyFrom(const core::DeviceFinderExtension& other) override;

    DiscoveryScript script;
};

// A new device holding the given text attributes.
std::shared_ptr<core::Device> makeDevice(std::initializer_list<std::pair<core::Attribute, std::string>> strings);

}  // namespace dravo::testsupport
