#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "pemlox/JobResponse.h"
#include "pemlox/OrvikSSDFeature.h"

namespace pemlox::ssd {

namespace dravoi = dravo::interfaces::dravoi;

std::unique_ptr<ResultBase> QuarnellSSDFeature::show(std::string jobName, const ParsedCommand& parsedCommand)
{
    CLI_LOG_SCOPE("pemlox::ssd::QuarnellSSDFeature::show");
    std::string selector;
    getSsdTarget(parsedCommand, selector);

    std::unique_ptr<XmlObject> request;
    dravoi::createJobRequest(request, jobName, dravoi::GET_PROPERTIES, selector);
    if (jobName == "QuarnellSSD") {
        for (const auto& property : displayProperties) {
            dravoi::addRequestProperty(*request, dravo::core::Attribute(property, "", "string"));
        }
    }
    auto response = std::make_unique<XmlObject>();
    dravoi::JobIdentity job = 0;
    dravoInterface->submitJob(*request, job);
    std::unique_ptr<ObjectResult> listing;
    if (auto failure = getJobResponse(job, response)) {
        // A selector that named no drive found may name one behind a disk or controller that
        // could not be read: those are said, not that the drive does not exist.
        if (!response || unreadDeviceErrors(*response).empty()) {
            return failure;
        }
        listing = std::make_unique<ObjectResult>();
    } else {
        listing = responseToResult(response);
    }
    // Drives behind a disk or controller that could not be read are missing from the listing;
    // it says so and the run ends with an error, even when every listed drive is fine.
    for (auto& error : unreadDeviceErrors(*response)) {
        if (listing->getErrorCode() == 0) {
            listing->setErrorCode(error->getErrorCode());
        }
        listing->insertError(std::move(error));
    }
    return listing;
}

}  // namespace pemlox::ssd
