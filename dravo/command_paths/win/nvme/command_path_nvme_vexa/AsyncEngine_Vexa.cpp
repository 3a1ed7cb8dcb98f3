#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/AsyncEngine_Vexa.h"

#include <boost/chrono/duration.hpp>

#include "dravo/core/Logging.h"
#include "dravo/core/device/AsyncEngineCommand.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "platform/win/kernel.h"

namespace dravo::command_paths::nvme::vexa {

namespace {

// How often a stop repeats its cancel for a sender that was only about to enter the driver.
const boost::chrono::milliseconds CANCEL_RETRY{10};

}  // namespace

AsyncEngine::AsyncEngine(std::uint32_t senderThreads, std::uint32_t callbackThreads)
    : core::AsyncEngine(senderThreads, callbackThreads)
{
}

AsyncEngine::~AsyncEngine()
{
    stop();
}

std::unique_ptr<core::AsyncEngine> AsyncEngine::clone() const
{
    return std::make_unique<AsyncEngine>(senderThreadCount, callbackThreadCount);
}

void AsyncEngine::initialize() {}

void AsyncEngine::uninitialize() {}

void AsyncEngine::send(std::uint32_t, std::unique_ptr<core::AsyncEngineCommand>& record)
{
    if (!record || record->owner == nullptr || !record->command) {
        return;
    }
    {
        boost::unique_lock<boost::mutex> lock(inFlightLock);
        if (cancelling) {
            record->status = core::statuses::notRun();
            return;
        }
        ++inFlight;
    }
    LARGE_INTEGER start{}, end{}, frequency{};
    QueryPerformanceCounter(&start);
    QueryPerformanceFrequency(&frequency);
    core::CommandResult result =
        record->owner->sendCommand(*record->command, record->payload, record->getDeviceAttributes());
    QueryPerformanceCounter(&end);
    const double microseconds = frequency.QuadPart == 0
                                    ? 0.0
                                    : static_cast<double>(end.QuadPart - start.QuadPart) /
                                          static_cast<double>(frequency.QuadPart) * 1000000.0;
    record->elapsedMicroseconds = static_cast<std::int64_t>(microseconds + 0.5);
    if (const auto* nvme = dynamic_cast<const protocol_results::nvme::ProtocolResult*>(result.protocolResult.get())) {
        record->payload = nvme->completion;
    }
    record->status = result.status;
    {
        boost::unique_lock<boost::mutex> lock(inFlightLock);
        --inFlight;
    }
    inFlightChanged.notify_all();
}

void AsyncEngine::stopAndCancel(HANDLE handle)
{
    DRAVO_FUNCTION_TRACE();
    {
        boost::unique_lock<boost::mutex> lock(inFlightLock);
        cancelling = true;
        while (inFlight > 0) {
            DRAVO_LOG(debug) << "Cancelling " << inFlight << " request(s) still in the driver";
            CancelIoEx(handle, nullptr);
            inFlightChanged.wait_for(lock, CANCEL_RETRY);
        }
    }
    stop();
}

}  // namespace dravo::command_paths::nvme::vexa
