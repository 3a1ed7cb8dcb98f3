// The scan-fault sweep on the chipset RAID driver's machines (app-qurx.json, app-qurx-nvme.json,
// chipset-raid.json): the calls that walk the device tree, the registry reads and the system's
// own calls.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_chipset_raid_tree_test_file {

constexpr unsigned kRest = scansweep::kDeviceTree | scansweep::kSystem;

TEST(ScanSweep, EveryChipsetRaidRoadKeepsEachDriveItsOwnEntryUnderEveryFailedDeviceTreeCall) {
    const auto broken = scansweep::brokenCells({{"app-qurx.json", false, kRest},
                                                {"app-qurx-nvme.json", false, kRest},
                                                {"chipset-raid.json", false, kRest}},
                                               scansweep::kWholeSweepRoads);
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_chipset_raid_tree_test_file
