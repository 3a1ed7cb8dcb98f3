// The three controls through the device manager's scan of a machine with the maker's Gen3 SATA
// drive, its NVMe drive on its own NVMe driver, its NVMe drive on the inbox driver and another
// maker's NVMe drive on that maker's driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/features/hmc/hmc.h"
#include "dravo/features/power_governor/PowerGovernor.h"
#include "platform/sim/qurx/Qurx.h"
#include "tests/perf_features/PerfMachine.h"
#include "tests/support/MachineFile.h"
#include "tests/support/UpdaterConfiguration.h"

namespace perf_end_to_end_test_file {

using dravo::core::Status;
using dravo::features::hmc::hmc;
using dravo::features::power_governor::PowerGovernor;
namespace attrs = dravo::core::attributes;
namespace statuses = dravo::features::statuses;

std::shared_ptr<dravo::core::Device> bySerial(const dravo::core::DeviceManager& manager, const std::string& serial)
{
    for (const auto& d : manager.devices)
        if (d->getAttributeString(attrs::SerialNumber()) == serial) return d;
    return nullptr;
}

bool anyHmcRequest(const sim::Machine& machine)
{
    for (const auto& r : sim::qurx::requests(machine))
        if (r.signature == "HMCACHE ") return true;
    return false;
}

TEST(DriveControlsEndToEnd, PowerModeSetAndReadBack)
{
    perftest::ScannedMachine scanned(perftest::perfMachine());
    struct Case {
        const char* serial;
        const char* text;
    } cases[] = {{perftest::SATA_SERIAL, "Low"}, {perftest::QUARNVM_SERIAL, "10W"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        auto device = scanned.device(c.serial);
        ASSERT_NE(device, nullptr);
        PowerGovernor governor(device);
        Status status;
        ASSERT_EQ(governor.setMode(status, 2), Status());
        std::uint32_t mode = 0;
        ASSERT_EQ(governor.getMode(status, mode), Status());
        EXPECT_EQ(mode, 2u);
        EXPECT_EQ(governor.parseMode(mode), c.text);
    }
}

TEST(DriveControlsEndToEnd, HostMemoryCacheEnabledSurvivesAReload)
{
    testsupport::MachineFile file;
    file.load(perftest::perfMachine());
    const std::string pending = "Reboot pending after enabling in metadata.";
    {
        dravo::core::DeviceManager manager;
        dravo::testsupport::configureLikeUpdater(manager);
        manager.scan();
        auto device = bySerial(manager, perftest::QUARNVM_SERIAL);
        ASSERT_NE(device, nullptr);
        hmc cache(device);
        EXPECT_EQ(cache.getHmcStatus().message, "Disabled in metadata.");
        ASSERT_EQ(cache.setHMCEnabled(true), Status());
        EXPECT_EQ(cache.getHmcStatus().message, pending);
    }
    file.reload();
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    auto device = bySerial(manager, perftest::QUARNVM_SERIAL);
    ASSERT_NE(device, nullptr);
    const Status status = hmc(device).getHmcStatus();
    EXPECT_EQ(status, Status(28, 8, ""));
    EXPECT_EQ(status.message, pending);
}

TEST(DriveControlsEndToEnd, OtherDriversAndDrivesAreNotAsked)
{
    perftest::ScannedMachine scanned(perftest::perfMachine());
    for (const char* serial : {perftest::INBOX_SERIAL, perftest::FOREIGN_SERIAL}) {
        SCOPED_TRACE(serial);
        auto device = scanned.device(serial);
        ASSERT_NE(device, nullptr);
        scanned.machine->clearJournal();
        hmc cache(device);
        EXPECT_EQ(cache.getHmcStatus(), statuses::driverNotSupported());
        EXPECT_EQ(cache.setHMCEnabled(true), statuses::driverNotSupported());
        EXPECT_FALSE(anyHmcRequest(*scanned.machine));
    }
    // Another maker's drive has no power governor.
    auto foreign = scanned.device(perftest::FOREIGN_SERIAL);
    scanned.machine->clearJournal();
    Status status;
    std::uint32_t mode = 0;
    EXPECT_EQ(PowerGovernor(foreign).getMode(status, mode), dravo::core::statuses::commandSetNotSupported());
    EXPECT_TRUE(scanned.machine->journal().empty());
}

}  // namespace perf_end_to_end_test_file
