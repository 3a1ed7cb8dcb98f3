#include "dravo/features/identify/Identify.h"

#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/ATAIdentify.h"
#include "dravo/features/identify/NVMeIdentify.h"

namespace dravo::features::identify {

Identify::Identify(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes)
    : Facade(std::move(device), attributes)
{
    setIdentifyObject();
}

Identify::~Identify() = default;

core::Status Identify::setIdentifyObject()
{
    DRAVO_FUNCTION_TRACE();
    return select(
        device && device->supportsCommandSet(core::commandset::ATA),
        device && device->supportsCommandSet(core::commandset::NVME),
        [&] { return std::make_unique<ata::Identify>(device, attributes); },
        [&] { return std::make_unique<nvme::Identify>(device, attributes); });
}

core::Status Identify::canRun()
{
    DRAVO_FUNCTION_TRACE();
    return finishCheck(implementationCanRun());
}

core::Status Identify::identify()
{
    DRAVO_FUNCTION_TRACE();
    return driveOperation([](IdentifyInterface& implementation) { return implementation.identify(); });
}

std::unique_ptr<core::xml::XmlObject> Identify::toXmlObject()
{
    return forward([](IdentifyInterface& implementation) { return implementation.toXmlObject(); },
                   core::xml::createObject());
}

}  // namespace dravo::features::identify
