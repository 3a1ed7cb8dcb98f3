// The scan-fault sweep on the CSMI RAID driver and the LSI adapter library (app-csmi.json,
// app-lsi.json): the calls that walk the device tree, the registry reads and the system's own
// calls.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_raid_driver_tree_test_file {

constexpr unsigned kRest = scansweep::kDeviceTree | scansweep::kSystem;

TEST(ScanSweep, EveryCsmiAndLsiRoadKeepsEachDriveItsOwnEntryUnderEveryFailedDeviceTreeCall) {
    const auto broken = scansweep::brokenCells(
        {{"app-csmi.json", false, kRest}, {"app-lsi.json", true, kRest}}, scansweep::kWholeSweepRoads);
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_raid_driver_tree_test_file
