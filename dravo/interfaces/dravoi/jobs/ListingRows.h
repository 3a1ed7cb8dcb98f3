#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/Attribute.h"

namespace dravo::interfaces::dravoi {

class Job;

// One computed property of the drive listing: the descriptor it is asked by and a factory of
// the child job that answers it (a fresh child per listing, so clones never share one).
struct ListingRow {
    core::Attribute descriptor;
    std::function<std::unique_ptr<Job>()> makeChild;
};

// The rows every new listing enters: the built-in rows in their order, then those registered
// at run time. A new computed property is one more row in ListingRows.cpp.
std::vector<ListingRow> listingRows();
// Adds a row for listings built from now on, replacing a registered row of the same name.
void registerListingRow(ListingRow row);
void unregisterListingRow(const std::string& name);

}  // namespace dravo::interfaces::dravoi
