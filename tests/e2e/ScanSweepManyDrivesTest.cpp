// The scan-fault sweep on twelve disks of one maker, where a position in the listing easily
// names another drive.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_many_drives_test_file {

TEST(ScanSweep, EveryDriveOfABusyMachineKeepsItsOwnEntryUnderEveryFailedRequest) {
    const auto broken = scansweep::brokenCells({{"app-twelve.json"}});
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_many_drives_test_file
