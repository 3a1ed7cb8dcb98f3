#pragma once

#include <cstdint>
#include <memory>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Status.h"

namespace dravo::core {
class Device;
class System;
}  // namespace dravo::core

namespace dravo::features {

// The common base of the drive features: input attributes, the drive, the operating-system
// services, the driver's callbacks and the status of the last operation. The job that drives
// a feature sets the callback members directly.
class Feature {
public:
    using ProgressCallback = void (*)(std::uint64_t context, std::uint8_t percent);
    using StatusCallback = void (*)(std::uint64_t context, const core::Status& status);
    using CancelCallback = bool (*)(std::uint64_t context);

    Feature();
    explicit Feature(const core::AttributeCollection& attributes);
    Feature(const core::AttributeCollection& attributes, std::shared_ptr<core::Device> device);
    explicit Feature(std::shared_ptr<core::Device> device);
    Feature(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes);
    Feature(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes,
            std::shared_ptr<core::System> system);
    Feature(const core::AttributeCollection& attributes, std::shared_ptr<core::System> system);
    virtual ~Feature();

    core::Status getStatus() const { return status; }

    core::AttributeCollection attributes;
    std::shared_ptr<core::Device> device;
    std::shared_ptr<core::System> system;
    std::uint64_t callbackContext = 0;
    ProgressCallback progressCallback = nullptr;
    StatusCallback statusCallback = nullptr;
    CancelCallback cancelCallback = nullptr;
    std::uint8_t progress = 0;
    core::Status status;

protected:
    // Stores the outcome and tells the driver, which only listens with a context set.
    void reportStatus(const core::Status& outcome);
    void reportProgress(std::uint8_t percent);
    // The info line a precondition check leaves: "Status: " and the status text, or the text
    // alone where a feature's log has always shown it so.
    static void logStatus(const core::Status& outcome, bool prefixed = true);
};

}  // namespace dravo::features
