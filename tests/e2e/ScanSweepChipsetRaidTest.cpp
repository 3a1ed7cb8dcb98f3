// The scan-fault sweep on the chipset RAID driver's roads: SATA, NVMe, its disk interface, remapped
// controllers and the register-level port.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_chipset_raid_test_file {

TEST(ScanSweep, EveryChipsetRaidRoadKeepsEachDriveItsOwnEntryUnderEveryFailedRequest) {
    const auto broken =
        scansweep::brokenCells({{"app-qurx.json"}, {"app-qurx-nvme.json"}, {"chipset-raid.json"}});
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_chipset_raid_test_file
