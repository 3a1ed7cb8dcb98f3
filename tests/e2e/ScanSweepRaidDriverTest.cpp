// The scan-fault sweep on the CSMI RAID driver and the adapter library (app-csmi.json,
// app-lsi.json). Their own requests (the opens and IOCTLs of every device, each CSMI control code,
// each adapter-library command and each drive's identify) fail with every class of error and every
// repetition each run; of the calls that walk the device tree, the registry reads and the
// system's own calls, the kinds that the one-controller machines make with every class and
// repetition fail here once a run.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_raid_driver_test_file {

constexpr unsigned kTreeAndSystem = scansweep::kDeviceTree | scansweep::kSystem;

TEST(ScanSweep, EveryCsmiAndLsiRoadKeepsEachDriveItsOwnEntryUnderEveryFailedRequest) {
    const auto broken =
        scansweep::brokenCells({{.machine = "app-csmi.json", .proven = kTreeAndSystem},
                                {.machine = "app-lsi.json", .lsi = true, .proven = kTreeAndSystem}},
                               scansweep::kWholeSweepRoads);
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_raid_driver_test_file
