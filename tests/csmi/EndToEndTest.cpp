// The updater's scan over a machine with a CSMI RAID driver: the volume the disk finder made,
// its members found through the driver with their RAID facts and paths, members last.
#include <gtest/gtest.h>

#include <string>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "tests/csmi/CsmiMachine.h"
#include "tests/support/SimMachine.h"

namespace end_to_end_test_file {

namespace attrs = dravo::core::attributes;
namespace names = dravo::command_paths::names;
using namespace csmitest;

TEST(CsmiEndToEnd, TheScanListsTheVolumeAndItsMembersLast)
{
    testsupport::InstalledMachine machine(raidMachine());
    const auto devices = scanLikeUpdater();
    for (const auto& d : devices) {
        std::printf("%s %s %s\n", d->getAttributeString(attrs::DevicePath()).c_str(),
                    d->getAttributeString(attrs::ModelNumber()).c_str(), d->getAttributeString(attrs::SerialNumber()).c_str());
    }
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[2]->getAttributeString(attrs::DevicePath()), "CSMI_C2R0P0P0");
    EXPECT_EQ(devices[3]->getAttributeString(attrs::DevicePath()), "CSMI_C2R0P1P0");
}

}  // namespace end_to_end_test_file
