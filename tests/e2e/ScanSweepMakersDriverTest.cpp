// The scan-fault sweep on the roads of the maker's NVMe miniport driver: one drive, and the
// multi-component card beside a look-alike drive.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_makers_driver_test_file {

TEST(ScanSweep, EveryMiniportRoadKeepsEachDriveItsOwnEntryUnderEveryFailedRequest) {
    const auto broken = scansweep::brokenCells(scansweep::kMakersDriverRoads);
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_makers_driver_test_file
