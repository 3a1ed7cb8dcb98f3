#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/MiniportPath.h"

#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/AsyncEngine_Vexa.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/device/AsyncEngineCommand.h"

namespace dravo::command_paths::nvme::vexa {

MiniportPath::MiniportPath(std::shared_ptr<core::Connection> connection, std::string pathName)
    : core::CommandPath(std::move(connection), std::move(pathName))
{
}

void MiniportPath::copyFrom(const MiniportPath& other)
{
    core::CommandPath::copyFrom(other);
}

std::unique_ptr<core::AsyncEngine> MiniportPath::makeEventEngine() const
{
    return std::make_unique<AsyncEngine>(ENGINE_THREADS, ENGINE_THREADS);
}

void MiniportPath::stopEventRequests()
{
    if (auto* engine = dynamic_cast<AsyncEngine*>(asyncEngine.get())) {
        engine->stopAndCancel(support::handleOf(connection.get()));
    }
}

core::CommandResult MiniportPath::queueAsyncEventRequest(const commands::nvme::Command& command,
                                                         const core::AttributeCollection& deviceAttributes)
{
    core::CommandResult result;
    result.startTime = support::now();
    result.setCommand(command);
    DRAVO_LOG(debug) << "Asynchronous command received";
    DRAVO_LOG(debug) << "Creating async engine command";
    // The sender thread must take the synchronous road through this path.
    auto synchronous = command.clone();
    dynamic_cast<commands::nvme::Command&>(*synchronous).asynchronous = false;
    auto record = std::make_unique<core::AsyncEngineCommand>(this, *synchronous, core::Payload(), deviceAttributes);
    core::AsyncEngine* engine = nullptr;
    {
        std::lock_guard<std::mutex> guard(engineLock);
        if (!asyncEngine) {
            DRAVO_LOG(debug) << "Creating async engine for AER";
            setAsyncEngine(makeEventEngine());
        }
        engine = asyncEngine.get();
    }
    engine->add(std::move(record));
    result.setStatus(core::statuses::aerCommandQueued());
    support::stampEnd(result);
    DRAVO_LOG(debug) << "AER command was queued";
    return result;
}

bool MiniportPath::test(const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    commands::nvme::Identify identify;
    identify.setCNS(1);
    const core::CommandResult result = sendCommand(identify, core::Payload(), deviceAttributes);
    const bool passed = result.status == core::statuses::success();
    testFailure = support::drivesOwnFailure(result);
    DRAVO_LOG(debug) << "Test result: " << core::strings::boolToString(passed);
    return passed;
}

}  // namespace dravo::command_paths::nvme::vexa
