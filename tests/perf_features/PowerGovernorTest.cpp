// The power governor on the maker's Gen3 SATA drives (SCT D001h, D003h, D004h) and NVMe drives
// (feature C6h).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/power_governor/PowerGovernor.h"
#include "tests/features/SctRig.h"
#include "tests/perf_features/PerfMachine.h"
#include "tests/perf_features/PerfRigs.h"
#include "tests/support/LogCapture.h"

namespace power_governor_test_file {

using dravo::core::Device;
using dravo::core::Status;
using dravo::features::power_governor::PowerGovernor;
using nlohmann::json;
namespace attrs = dravo::core::attributes;
namespace commandset = dravo::core::commandset;
namespace statuses = dravo::features::statuses;

TEST(AtaPowerGovernor, ModeAndPowerValues)
{
    perftest::Gen3Rig rig;
    PowerGovernor governor(rig.device);
    Status status;
    std::uint32_t mode = 9;
    ASSERT_EQ(governor.getMode(status, mode), Status());
    EXPECT_EQ(mode, 1u) << "Count 01h, LBA Low 00h";
    EXPECT_EQ(governor.parseMode(mode), "Typical");
    std::uint16_t burst = 0, average = 0;
    ASSERT_EQ(governor.getBurstPower(status, burst), Status());
    ASSERT_EQ(governor.getAveragePower(status, average), Status());
    EXPECT_EQ(burst, 4500u);
    EXPECT_EQ(average, 3200u);

    rig.forget();
    ASSERT_EQ(governor.setMode(status, 2), Status());
    const auto sct = featuretest::sctRecords(*rig.machine);
    ASSERT_FALSE(sct.empty());
    std::vector<unsigned> words;
    for (std::size_t i = 0; i < 5; ++i) words.push_back(sct[0].word(i));
    EXPECT_EQ(words, (std::vector<unsigned>{0x0004, 0x0001, 0xD001, 0x0002, 0x0001}));
    ASSERT_EQ(governor.getMode(status, mode), Status());
    EXPECT_EQ(mode, 2u);
}

TEST(AtaPowerGovernor, ANonGen3DriveIsRefusedBeforeAnySctCheck)
{
    perftest::Gen3Rig rig;
    rig.device->setAttributeBoolean(attrs::QuarnellGen3SATA(), false);
    rig.forget();
    PowerGovernor governor(rig.device);
    Status status;
    std::uint32_t mode = 5;
    EXPECT_EQ(governor.getMode(status, mode), statuses::featureNotSupportedByDrive());
    EXPECT_EQ(mode, 5u);
    EXPECT_TRUE(rig.sent().empty()) << "not even IDENTIFY for the SCT checks";
}

TEST(PowerGovernor, ModesAboveTwoNeverReachTheDrive)
{
    perftest::Gen3Rig ata;
    perftest::ScannedMachine scanned(perftest::perfMachine());
    auto nvme = scanned.device(perftest::QUARNVM_SERIAL);
    ASSERT_NE(nvme, nullptr);
    for (const auto& device : {ata.device, nvme}) {
        ata.forget();
        scanned.machine->clearJournal();
        dravo::testsupport::LogCapture log;
        PowerGovernor governor(device);
        Status status;
        EXPECT_EQ(governor.setMode(status, 3), statuses::invalidPowerMode());
        EXPECT_EQ(status, statuses::invalidPowerMode());
        EXPECT_EQ(status.message, "Invalid power mode given. Valid modes are 0 1 and 2.");
        EXPECT_TRUE(log.hasMessageContaining("given mode value = 3"));
        EXPECT_TRUE(featuretest::sctRecords(*ata.machine).empty());
        EXPECT_TRUE(perftest::adminCalls(*scanned.machine, perftest::SET_FEATURES).empty());
    }
}

TEST(NvmePowerGovernor, ModeInFeatureC6h)
{
    perftest::ScannedMachine scanned(perftest::perfMachine());
    auto device = scanned.device(perftest::QUARNVM_SERIAL);
    ASSERT_NE(device, nullptr);
    scanned.machine->clearJournal();
    PowerGovernor governor(device);
    Status status;
    ASSERT_EQ(governor.setMode(status, 2), Status());
    std::uint32_t mode = 0;
    ASSERT_EQ(governor.getMode(status, mode), Status());
    EXPECT_EQ(mode, 2u);
    const auto sets = perftest::adminCalls(*scanned.machine, perftest::SET_FEATURES);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].featureId(), 0xC6u);
    EXPECT_EQ(sets[0].dword11, 2u);
    std::uint16_t power = 8;
    EXPECT_EQ(governor.getBurstPower(status, power), statuses::featureNotSupported());
    EXPECT_EQ(governor.getAveragePower(status, power), statuses::featureNotSupported());
    EXPECT_EQ(power, 8u);
}

TEST(PowerGovernor, ModeTexts)
{
    auto nvme = std::make_shared<Device>();
    nvme->setCommandSet(commandset::NVME, "n");
    nvme->setAttributeBoolean(attrs::QuarnellNVMe(), true);
    auto ata = std::make_shared<Device>();
    ata->setCommandSet(commandset::ATA, "a");
    struct Case {
        std::shared_ptr<Device> device;
        std::string product;
        std::uint32_t mode;
        const char* text;
    } cases[] = {
        {nvme, "Pasquor X8", 0, "40W for 8 Lane Slot power"}, {nvme, "Pasquor X8", 1, "35W for 8 Lane Slot power"},
        {nvme, "Pasquor X8", 2, "25W for 8 Lane Slot power"}, {nvme, "Pasquor", 0, "25W"},
        {nvme, "Pasquor", 1, "20W"},                          {nvme, "Pasquor", 2, "10W"},
        {nvme, "pasquor", 0, ""},                             {nvme, "Tovrin", 1, ""},
        {nvme, "Pasquor", 7, "Unknown"},                      {nvme, "Tovrin", 7, "Unknown"},
        {ata, "", 0, "Unconstrained. Limited by maximum budget"}, {ata, "", 1, "Typical"},
        {ata, "", 2, "Low"},                                  {ata, "", 7, "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product + " " + std::to_string(c.mode));
        c.device->setAttributeString(attrs::Product(), c.product);
        EXPECT_EQ(PowerGovernor(c.device).parseMode(c.mode), c.text);
    }
}

}  // namespace power_governor_test_file
