// The scan-fault sweep on twelve disks of one maker, where a position in the listing easily
// names another drive: the calls of the device installer and the configuration manager that
// walk the device tree.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_many_drives_tree_test_file {

TEST(ScanSweep, EveryDriveOfABusyMachineKeepsItsOwnEntryUnderEveryFailedDeviceTreeCall) {
    const auto broken = scansweep::brokenCells({{"app-twelve.json", false, scansweep::kDeviceTree}},
                                               scansweep::kWholeSweepRoads);
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_many_drives_tree_test_file
