/*
 * Holds the state the drive features share and passes outcomes and progress to whoever drives
 * them. The shorter constructors all delegate to the one taking device, attributes and system, so
 * the defaults are settled in one place. Afterwards a feature reports through the two report
 * methods, which update its fields before calling out.
 */
#include "dravo/features/Feature.h"

#include "dravo/core/Logging.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"

namespace dravo::features {

namespace {

// A null system is replaced by a newly created one, while one passed in is kept and shared with
// the caller.
std::shared_ptr<core::System> orNewSystem(std::shared_ptr<core::System> system)
{
    return system ? std::move(system) : core::System::create();
}

}  // namespace

Feature::Feature() : Feature(std::shared_ptr<core::Device>(), core::AttributeCollection(), nullptr) {}

Feature::Feature(const core::AttributeCollection& attributes)
    : Feature(std::shared_ptr<core::Device>(), attributes, nullptr)
{
}

Feature::Feature(const core::AttributeCollection& attributes, std::shared_ptr<core::Device> device)
    : Feature(std::move(device), attributes, nullptr)
{
}

Feature::Feature(std::shared_ptr<core::Device> device) : Feature(std::move(device), core::AttributeCollection(), nullptr)
{
}

Feature::Feature(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes)
    : Feature(std::move(device), attributes, nullptr)
{
}

Feature::Feature(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes,
                 std::shared_ptr<core::System> system)
    : attributes(attributes), device(std::move(device)), system(orNewSystem(std::move(system)))
{
}

Feature::Feature(const core::AttributeCollection& attributes, std::shared_ptr<core::System> system)
    : Feature(std::shared_ptr<core::Device>(), attributes, std::move(system))
{
}

Feature::~Feature() = default;

// The status is stored before the callback runs, so a listener that calls getStatus() sees the new
// outcome. With a context of 0 it is stored but not announced.
void Feature::reportStatus(const core::Status& outcome)
{
    DRAVO_FUNCTION_TRACE();
    status = outcome;
    if (statusCallback != nullptr && callbackContext != 0) {
        statusCallback(callbackContext, status);
    }
}

void Feature::reportProgress(std::uint8_t percent)
{
    DRAVO_FUNCTION_TRACE();
    progress = percent;
    if (progressCallback != nullptr && callbackContext != 0) {
        progressCallback(callbackContext, percent);
    }
}

void Feature::logStatus(const core::Status& outcome, bool prefixed)
{
    DRAVO_LOG(info) << (prefixed ? "Status: " : "") << outcome.toString();
}

}  // namespace dravo::features
