#include "dravo/features/nvme_get_log/LogPageRegistry.h"

#include "dravo/features/nvme_get_log/NVMeGetLogMarketingDescription.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_CommandsEffects.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_LatencyTracking.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_SMARTAttribute.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_SMARTHealthLog.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_TempStatistics.h"

namespace dravo::features::nvme_get_log {

namespace {

// Every page class, listed here rather than by static initialisers of their own: a static
// library drops the object files nothing refers to, and their initialisers with them.
void registerLogPages(LogPageRegistry& registry)
{
    registry["MarketingDescription"] = LogPageCreator(&NVMeGetLogMarketingDescription::create);
    registry["CommandEffectsLog"] = LogPageCreator(&NVMeGetLog_CommandsEffects::create);
    registry["SmartHealthInfo"] = LogPageCreator(&NVMeGetLog_SMARTHealthLog::create);
    registry["TemperatureStatistics"] = LogPageCreator(&NVMeGetLog_TempStatistics::create);
    registry["SmartAttributes"] = LogPageCreator(&NVMeGetLog_SMARTAttribute::create);
    registry["LatencyReads"] = LogPageCreator(&NVMeGetLog_LatencyTrackingRead::create);
    registry["LatencyWrites"] = LogPageCreator(&NVMeGetLog_LatencyTrackingWrite::create);
}

}  // namespace

LogPageRegistry& getLogPageRegistry()
{
    static LogPageRegistry registry = [] {
        LogPageRegistry pages;
        registerLogPages(pages);
        return pages;
    }();
    return registry;
}

void registerLogPage(const std::string& name, LogPageCreator creator) { getLogPageRegistry()[name] = creator; }

}  // namespace dravo::features::nvme_get_log
