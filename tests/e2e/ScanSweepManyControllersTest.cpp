// The scan-fault sweep on machines of many controllers: nine inbox NVMe controllers in every
// health state, and the discovery machine with its SATA, SAS and NVMe ports and its Storage
// Spaces pool, whose hidden member only the pool's own requests reach. Every request: the opens
// and IOCTLs of every disk, port and controller, each drive's identify, the calls that walk the
// device tree, the registry reads and the system's own calls (among them the directory query
// that the pool's hidden member depends on). What the one-controller machines fail with every
// class of error and every repetition each run fails here once a run: what many controllers add
// to such a request is where the drives sit when it fails.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_many_controllers_test_file {

TEST(ScanSweep, EveryDriveBehindManyControllersKeepsItsOwnEntryUnderEveryFailedRequest) {
    const auto broken =
        scansweep::brokenCells({{"health-states.json"}, {"discovery.json"}}, scansweep::kWholeSweepRoads);
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_many_controllers_test_file
