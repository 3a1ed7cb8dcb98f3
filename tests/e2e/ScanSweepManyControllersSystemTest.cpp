// The scan-fault sweep on machines of many controllers (health-states.json, discovery.json): the
// registry reads and the system's own calls, among them the directory query that the Storage
// Spaces pool's hidden member depends on.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_many_controllers_system_test_file {

TEST(ScanSweep, EveryDriveBehindManyControllersKeepsItsOwnEntryUnderEveryFailedRegistryReadAndSystemCall) {
    const auto broken = scansweep::brokenCells(
        {{"health-states.json", false, scansweep::kSystem}, {"discovery.json", false, scansweep::kSystem}},
        scansweep::kWholeSweepRoads);
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_many_controllers_system_test_file
