// The scan-fault sweep on machines of many controllers (health-states.json, discovery.json): the
// calls of the device installer and the configuration manager that walk the device tree.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_many_controllers_tree_test_file {

TEST(ScanSweep, EveryDriveBehindManyControllersKeepsItsOwnEntryUnderEveryFailedDeviceTreeCall) {
    const auto broken = scansweep::brokenCells({{"health-states.json", false, scansweep::kDeviceTree},
                                                {"discovery.json", false, scansweep::kDeviceTree}},
                                               scansweep::kWholeSweepRoads);
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_many_controllers_tree_test_file
