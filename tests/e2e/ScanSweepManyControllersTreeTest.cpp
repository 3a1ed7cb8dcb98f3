// The scan-fault sweep on machines of many controllers (health-states.json, discovery.json):
// the calls that walk the device tree, the registry reads and the system's own calls, which
// reach the Storage Spaces pool's hidden member among others.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_many_controllers_tree_test_file {

TEST(ScanSweep, EveryDriveBehindManyControllersKeepsItsOwnEntryUnderEveryFailedDeviceTreeCall) {
    const auto broken = scansweep::brokenCells({{"health-states.json", false, scansweep::Requests::DeviceTree},
                                                {"discovery.json", false, scansweep::Requests::DeviceTree}});
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_many_controllers_tree_test_file
