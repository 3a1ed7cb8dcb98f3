// The scan-fault sweep on the chipset RAID driver's roads: SATA, NVMe, its disk interface, remapped
// controllers and the register-level port (app-qurx.json, app-qurx-nvme.json, chipset-raid.json).
// The opens and IOCTLs of every device, the driver's own requests and each drive's identify fail
// with every class of error and every repetition each run; of the calls that walk the device
// tree, the registry reads and the system's own calls, the kinds that the one-controller machines
// make with every class and repetition fail here once a run.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_chipset_raid_test_file {

constexpr unsigned kTreeAndSystem = scansweep::kDeviceTree | scansweep::kSystem;

TEST(ScanSweep, EveryChipsetRaidRoadKeepsEachDriveItsOwnEntryUnderEveryFailedRequest) {
    const auto broken = scansweep::brokenCells({{.machine = "app-qurx.json", .proven = kTreeAndSystem},
                                                {.machine = "app-qurx-nvme.json", .proven = kTreeAndSystem},
                                                {.machine = "chipset-raid.json", .proven = kTreeAndSystem}},
                                               scansweep::kWholeSweepRoads);
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_chipset_raid_test_file
