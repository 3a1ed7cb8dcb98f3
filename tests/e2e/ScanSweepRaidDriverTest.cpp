// The scan-fault sweep on the CSMI RAID driver and the LSI adapter library.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_raid_driver_test_file {

TEST(ScanSweep, EveryCsmiAndLsiRoadKeepsEachDriveItsOwnEntryUnderEveryFailedRequest) {
    const auto broken = scansweep::brokenCells({{"app-csmi.json"}, {"app-lsi.json", true}});
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_raid_driver_test_file
