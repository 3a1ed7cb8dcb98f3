// The scan-fault sweep on twelve disks of one maker, where a position in the listing easily
// names another drive: the opens and IOCTLs of every disk and port and each drive's identify.
// ScanSweepManyDrivesTreeTest and ScanSweepManyDrivesSystemTest fail the rest, since every command
// on twelve drives is too costly for one entry.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_many_drives_test_file {

TEST(ScanSweep, EveryDriveOfABusyMachineKeepsItsOwnEntryUnderEveryFailedDeviceRequest) {
    const auto broken = scansweep::brokenCells({{"app-twelve.json", false, scansweep::kDevices}});
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_many_drives_test_file
