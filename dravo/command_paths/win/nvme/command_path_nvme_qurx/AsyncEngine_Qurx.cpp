/*
 * Wraps the vexa engine: destruction calls stop() before the base part goes, and a clone takes
 * over only the two thread counts, not queued work.
 */
#include "dravo/command_paths/win/nvme/command_path_nvme_qurx/AsyncEngine_Qurx.h"

namespace dravo::command_paths::nvme::qurx {

AsyncEngine::AsyncEngine(std::uint32_t senderThreads, std::uint32_t callbackThreads)
    : vexa::AsyncEngine(senderThreads, callbackThreads)
{
}

AsyncEngine::~AsyncEngine()
{
    stop();
}

std::unique_ptr<core::AsyncEngine> AsyncEngine::clone() const
{
    return std::make_unique<AsyncEngine>(getSenderThreadCount(), getCallbackThreadCount());
}

}  // namespace dravo::command_paths::nvme::qurx
