// The scan-fault sweep on the chipset RAID driver's roads: SATA, NVMe, its disk interface, remapped
// controllers and the register-level port. Here the opens and IOCTLs of every device, the
// driver's own requests and each drive's identify; ScanSweepChipsetRaidTreeTest fails the rest.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_chipset_raid_test_file {

TEST(ScanSweep, EveryChipsetRaidRoadKeepsEachDriveItsOwnEntryUnderEveryFailedDeviceRequest) {
    const auto broken = scansweep::brokenCells({{"app-qurx.json", false, scansweep::kDevices},
                                                {"app-qurx-nvme.json", false, scansweep::kDevices},
                                                {"chipset-raid.json", false, scansweep::kDevices}});
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_chipset_raid_test_file
