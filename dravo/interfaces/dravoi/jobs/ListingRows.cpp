/*
 * Builds the table that ties each computed listing property to a factory for the job answering it.
 * A listing takes a snapshot through listingRows: the built-in rows, made anew on each call,
 * followed by copies of the rows registered at run time. Those registered rows are the only shared
 * state, and registeredMutex guards them, so rows can be added or removed while other threads
 * build listings; a snapshot already taken does not change.
 */
#include "dravo/interfaces/dravoi/jobs/ListingRows.h"

#include <algorithm>
#include <mutex>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/interfaces/dravoi/interface/Job.h"
#include "dravo/interfaces/dravoi/jobs/EnduranceAnalyzerJob.h"
#include "dravo/interfaces/dravoi/jobs/FirmwareUpdateJob.h"
#include "dravo/interfaces/dravoi/jobs/HealthMetricsJob.h"
#include "dravo/interfaces/dravoi/jobs/HostMemoryCache/HostMemoryCacheJob.h"
#include "dravo/interfaces/dravoi/jobs/LatencyTrackingJob.h"
#include "dravo/interfaces/dravoi/jobs/MaxAddressJob.h"
#include "dravo/interfaces/dravoi/jobs/NVMeFeaturesJob.h"
#include "dravo/interfaces/dravoi/jobs/PowerGovernorJob.h"
#include "dravo/interfaces/dravoi/jobs/SecurityInformationJob.h"

namespace dravo::interfaces::dravoi {

namespace {

// Held for every access to the vector that registered returns. It is not recursive, so a function
// holding it must not call another one here that locks it.
std::mutex registeredMutex;

// The vector is a local static, made on first use, so a row can be registered even during the
// static initialisation of another source file. The caller must hold registeredMutex for as long
// as it uses the reference.
std::vector<ListingRow>& registered()
{
    static std::vector<ListingRow> rows;
    return rows;
}

// The factory captures nothing and makes a new Child on each call, so rows naming the same job
// class still get separate children.
template <class Child>
ListingRow rowOf(core::Attribute descriptor)
{
    return {std::move(descriptor), [] { return std::unique_ptr<Job>(std::make_unique<Child>()); }};
}

std::vector<ListingRow> builtInRows()
{
    namespace nvme = features::nvme_features::attributes;
    // The order here is the order in which listingRows hands the rows out.
    return {
        rowOf<NVMeFeaturesJob>(nvme::AggregationThreshold()),
        rowOf<NVMeFeaturesJob>(nvme::AggregationTime()),
        rowOf<NVMeFeaturesJob>(nvme::ArbitrationBurst()),
        rowOf<NVMeFeaturesJob>(nvme::CoalescingDisable()),
        rowOf<NVMeFeaturesJob>(nvme::HighPriorityWeightArbitration()),
        rowOf<NVMeFeaturesJob>(nvme::InterruptVector()),
        rowOf<NVMeFeaturesJob>(nvme::IOCompletionQueuesRequested()),
        rowOf<NVMeFeaturesJob>(nvme::IOSubmissionQueuesRequested()),
        rowOf<NVMeFeaturesJob>(nvme::LowPriorityWeightArbitration()),
        rowOf<NVMeFeaturesJob>(nvme::MediumPriorityWeightArbitration()),
        rowOf<MaxAddressJob>(features::max_address::attributes::NativeMaxLBA()),
        rowOf<NVMeFeaturesJob>(nvme::NVMePowerState()),
        rowOf<NVMeFeaturesJob>(nvme::SMARTHealthCriticalWarningsConfiguration()),
        rowOf<NVMeFeaturesJob>(nvme::FirmwareActivationNoticesConfiguration()),
        rowOf<NVMeFeaturesJob>(nvme::NamespaceAttributeNoticesConfiguration()),
        rowOf<NVMeFeaturesJob>(nvme::TelemetryLogNoticesConfiguration()),
        rowOf<NVMeFeaturesJob>(nvme::SMBusAddress()),
        rowOf<NVMeFeaturesJob>(nvme::TempThreshold()),
        rowOf<NVMeFeaturesJob>(nvme::DisableThermalThrottle()),
        rowOf<NVMeFeaturesJob>(nvme::TimeLimitedErrorRecovery()),
        rowOf<NVMeFeaturesJob>(nvme::VolatileWriteCacheEnabled()),
        rowOf<NVMeFeaturesJob>(nvme::WriteAtomicityDisableNormal()),
        rowOf<PowerGovernorJob>(features::power_governor::attributes::PowerGovernorMode()),
        rowOf<LatencyTrackingJob>(features::latency_tracking::attributes::LatencyTrackingEnabled()),
        rowOf<FirmwareUpdateJob>(features::firmware_update::attributes::FirmwareUpdateAvailable()),
        rowOf<EnduranceAnalyzerJob>(features::health_metrics::attributes::EnduranceAnalyzer()),
        rowOf<HealthMetricsJob>(core::attributes::DeviceStatus()),
        rowOf<SecurityInformationJob>(features::security_information::attributes::TCGSecurityState()),
        rowOf<HostMemoryCacheJob>(features::hmc::attributes::HMCStatus()),
    };
}

}  // namespace

std::vector<ListingRow> listingRows()
{
    // Made before locking, since the built-in rows touch no shared state.
    auto rows = builtInRows();
    std::lock_guard<std::mutex> lock(registeredMutex);
    rows.insert(rows.end(), registered().begin(), registered().end());
    return rows;
}

void registerListingRow(ListingRow row)
{
    // Must come before the lock below, because unregisterListingRow takes the same mutex. A
    // replaced row moves to the end: with A, B and C registered, registering B again gives A, C,
    // B. Built-in rows are not searched, so one of the same name stays in the listing beside the
    // new row.
    unregisterListingRow(row.descriptor.getName());
    std::lock_guard<std::mutex> lock(registeredMutex);
    registered().push_back(std::move(row));
}

void unregisterListingRow(const std::string& name)
{
    std::lock_guard<std::mutex> lock(registeredMutex);
    auto& rows = registered();
    // The remaining rows keep their order, and a name that is not registered changes nothing.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&name](const ListingRow& row) { return row.descriptor.getName() == name; }),
               rows.end());
}

}  // namespace dravo::interfaces::dravoi
