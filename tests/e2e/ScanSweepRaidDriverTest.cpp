// The scan-fault sweep on the CSMI RAID driver and the LSI adapter library: the opens and IOCTLs
// of every device, each CSMI control code, each adapter-library command and each drive's
// identify; ScanSweepRaidDriverTreeTest fails the rest.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_raid_driver_test_file {

TEST(ScanSweep, EveryCsmiAndLsiRoadKeepsEachDriveItsOwnEntryUnderEveryFailedDeviceRequest) {
    const auto broken = scansweep::brokenCells(
        {{"app-csmi.json", false, scansweep::kDevices}, {"app-lsi.json", true, scansweep::kDevices}});
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_raid_driver_test_file
