// The scan-fault sweep on twelve disks of one maker, where a position in the listing easily
// names another drive: the registry reads and the system's own calls.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_many_drives_system_test_file {

TEST(ScanSweep, EveryDriveOfABusyMachineKeepsItsOwnEntryUnderEveryFailedRegistryReadAndSystemCall) {
    const auto broken =
        scansweep::brokenCells({{"app-twelve.json", false, scansweep::kSystem}}, scansweep::kWholeSweepRoads);
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_many_drives_system_test_file
