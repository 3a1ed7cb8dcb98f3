// The scan-fault sweep on the inbox drivers' roads: AHCI, SCSI pass-through and NVMe.
#include <gtest/gtest.h>

#include "tests/e2e/ScanSweep.h"

namespace scan_sweep_inbox_test_file {

TEST(ScanSweep, EveryInboxRoadKeepsEachDriveItsOwnEntryUnderEveryFailedRequest) {
    const auto broken = scansweep::brokenCells(scansweep::kInboxRoads);
    for (const auto& cell : broken) ADD_FAILURE() << cell;
}

}  // namespace scan_sweep_inbox_test_file
