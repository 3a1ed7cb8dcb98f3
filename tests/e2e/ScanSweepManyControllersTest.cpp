// The scan-fault sweep on machines of many controllers: nine inbox NVMe controllers in every
// health state, and the discovery machine with its SATA, SAS and NVMe ports and its Storage
// Spaces pool, whose hidden member only the pool's own requests reach.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_many_controllers_test_file {

TEST(ScanSweep, EveryDriveBehindManyControllersKeepsItsOwnEntryUnderEveryFailedRequest) {
    const auto broken = scansweep::brokenCells({{"health-states.json"}, {"discovery.json"}});
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_many_controllers_test_file
