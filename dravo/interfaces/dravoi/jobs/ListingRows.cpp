#include "dravo/interfaces/dravoi/jobs/ListingRows.h"

#include <algorithm>
#include <mutex>

#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::interfaces::dravoi {

namespace {

std::mutex registeredMutex;

std::vector<ListingRow>& registered()
{
    static std::vector<ListingRow> rows;
    return rows;
}

std::vector<ListingRow> builtInRows()
{
    return {};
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
