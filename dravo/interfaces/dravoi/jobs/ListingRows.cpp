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
#include "dravo/interfaces/dravoi/jobs/MaxAddressJob.h"
#include "dravo/interfaces/dravoi/jobs/PowerGovernorJob.h"
#include "dravo/interfaces/dravoi/jobs/SecurityInformationJob.h"

namespace dravo::interfaces::dravoi {

namespace {

std::mutex registeredMutex;

std::vector<ListingRow>& registered()
{
    static std::vector<ListingRow> rows;
    return rows;
}

template <class Child>
ListingRow rowOf(core::Attribute descriptor)
{
    return {std::move(descriptor), [] { return std::unique_ptr<Job>(std::make_unique<Child>()); }};
}

std::vector<ListingRow> builtInRows()
{
    return {
        rowOf<MaxAddressJob>(features::max_address::attributes::NativeMaxLBA()),
        rowOf<PowerGovernorJob>(features::power_governor::attributes::PowerGovernorMode()),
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
    auto rows = builtInRows();
    std::lock_guard<std::mutex> lock(registeredMutex);
    rows.insert(rows.end(), registered().begin(), registered().end());
    return rows;
}

void registerListingRow(ListingRow row)
{
    unregisterListingRow(row.descriptor.getName());
    std::lock_guard<std::mutex> lock(registeredMutex);
    registered().push_back(std::move(row));
}

void unregisterListingRow(const std::string& name)
{
    std::lock_guard<std::mutex> lock(registeredMutex);
    auto& rows = registered();
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&name](const ListingRow& row) { return row.descriptor.getName() == name; }),
               rows.end());
}

}  // namespace dravo::interfaces::dravoi
