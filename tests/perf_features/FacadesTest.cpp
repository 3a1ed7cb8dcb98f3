// The facades of latency tracking and the power governor on drives that fit neither
// implementation, and on drives that offer both protocols.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/latency_tracking/ATALatencyTracking.h"
#include "dravo/features/latency_tracking/LatencyTracking.h"
#include "dravo/features/power_governor/ATAPowerGovernor.h"
#include "dravo/features/power_governor/PowerGovernor.h"

namespace facades_test_file {

using dravo::core::Device;
using dravo::core::Payload;
using dravo::core::Status;
using dravo::core::xml::XmlObject;
using dravo::features::latency_tracking::LatencyTracking;
using dravo::features::power_governor::PowerGovernor;
namespace attrs = dravo::core::attributes;
namespace commandset = dravo::core::commandset;

TEST(DriveControlFacades, WithoutAnImplementationNothingIsAsked)
{
    struct Case {
        const char* name;
        std::vector<std::string> sets;
        bool quarnellNvme;
    } cases[] = {{"no protocol", {}, false}, {"NVMe, not the maker's", {commandset::NVME}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<Device>();
        for (const auto& set : c.sets) device->setCommandSet(set, "path");
        device->setAttributeBoolean(attrs::QuarnellNVMe(), c.quarnellNvme);
        const Status none = dravo::core::statuses::commandSetNotSupported();

        LatencyTracking latency(device);
        EXPECT_EQ(latency.getStatus(), none);
        EXPECT_EQ(latency.implementation(), nullptr);
        bool enabled = true;
        auto mine = std::make_unique<XmlObject>("mine", "", "");
        const XmlObject* kept = mine.get();
        Payload raw(3);
        EXPECT_EQ(latency.canRun(), none);
        EXPECT_EQ(latency.isEnabled(enabled), none);
        EXPECT_EQ(latency.enable(), none);
        EXPECT_EQ(latency.disable(), none);
        EXPECT_EQ(latency.setLatencyTracking(true), none);
        EXPECT_EQ(latency.parseReadLatency(mine, 1), none);
        EXPECT_EQ(latency.parseWriteLatency(mine, 1), none);
        EXPECT_EQ(latency.getReadLatencyBinary(raw), none);
        EXPECT_EQ(latency.getWriteLatencyBinary(raw), none);
        EXPECT_TRUE(enabled);
        EXPECT_EQ(mine.get(), kept);
        EXPECT_EQ(raw.size(), 3u);

        PowerGovernor governor(device);
        Status status;
        std::uint32_t mode = 77;
        std::uint16_t power = 77;
        EXPECT_EQ(governor.canRun(status), none);
        EXPECT_EQ(status, none);
        EXPECT_EQ(governor.getMode(status, mode), none);
        EXPECT_EQ(governor.setMode(status, 1), none);
        EXPECT_EQ(governor.getBurstPower(status, power), none);
        EXPECT_EQ(governor.getAveragePower(status, power), none);
        EXPECT_EQ(governor.parseMode(1), "");
        EXPECT_EQ(mode, 77u);
        EXPECT_EQ(power, 77u);
    }
}

TEST(DriveControlFacades, AtaWinsOverNvme)
{
    auto device = std::make_shared<Device>();
    device->setCommandSet(commandset::ATA, "a");
    device->setCommandSet(commandset::NVME, "n");
    device->setAttributeBoolean(attrs::QuarnellNVMe(), true);
    LatencyTracking latency(device);
    PowerGovernor governor(device);
    EXPECT_NE(dynamic_cast<dravo::features::latency_tracking::ATALatencyTracking*>(latency.implementation()), nullptr);
    EXPECT_NE(dynamic_cast<dravo::features::power_governor::ATAPowerGovernor*>(governor.implementation()), nullptr);
    EXPECT_EQ(governor.parseMode(0), "Unconstrained. Limited by maximum budget");
}

}  // namespace facades_test_file
