// The scan-fault sweep on twelve disks of one maker, where a position in the listing easily
// names another drive: the opens and IOCTLs of every disk and port, each drive's identify, the
// calls that walk the device tree, the registry reads and the system's own calls. What the
// one-controller machines fail with every class of error and every repetition each run fails here
// once a run: what twelve drives add to such a request is where the drives sit when it fails.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_many_drives_test_file {

TEST(ScanSweep, EveryDriveOfABusyMachineKeepsItsOwnEntryUnderEveryFailedRequest) {
    const auto broken = scansweep::brokenCells({{"app-twelve.json"}}, scansweep::kWholeSweepRoads);
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_many_drives_test_file
