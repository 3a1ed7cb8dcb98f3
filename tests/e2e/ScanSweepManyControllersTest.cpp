// The scan-fault sweep on machines of many controllers: nine inbox NVMe controllers in every
// health state, and the discovery machine with its SATA, SAS and NVMe ports and its Storage
// Spaces pool, whose hidden member only the pool's own requests reach. Here the opens and IOCTLs
// of every disk, port and controller and each drive's identify; ScanSweepManyControllersTreeTest
// and ScanSweepManyControllersSystemTest fail the rest, since every command on nine controllers is
// too costly for one entry.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_many_controllers_test_file {

TEST(ScanSweep, EveryDriveBehindManyControllersKeepsItsOwnEntryUnderEveryFailedDeviceRequest) {
    const auto broken = scansweep::brokenCells(
        {{"health-states.json", false, scansweep::kDevices}, {"discovery.json", false, scansweep::kDevices}});
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_many_controllers_test_file
