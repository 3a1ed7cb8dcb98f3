// The feature classes on drives found by discovery as the updater configures it: one of the
// maker's drives behind the inbox NVMe driver and one behind the maker's miniport driver, the
// second marked OCP. What is set reads back through the same path; a drive without the OCP
// mark is refused before anything reaches its driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_features/NVMeFeature_AsyncEventConfig.h"
#include "dravo/features/nvme_features/NVMeFeature_InterruptCoalescing.h"
#include "dravo/features/nvme_features/NVMeFeature_LBARangeType.h"
#include "dravo/features/nvme_features/NVMeFeature_OCP.h"
#include "dravo/features/nvme_features/NVMeFeature_TempThreshold.h"
#include "dravo/features/nvme_features/NVMeFeature_Timestamp.h"
#include "platform/sim/Sim.h"
#include "tests/nvme_identify/IdentifyMachine.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace features_end_to_end_test_file {

using dravo::core::Attribute;
using dravo::core::AttributeCollection;
using dravo::core::Device;
using dravo::core::Payload;
using dravo::core::Status;
using nlohmann::json;
namespace nf = dravo::features::nvme_features;
namespace attrs = dravo::core::attributes;
namespace fattrs = dravo::features::nvme_features::attributes;
namespace statuses = dravo::features::statuses;

constexpr const char* kInboxSerial = identifymachine::INBOX_SERIAL;
constexpr const char* kMiniportSerial = identifymachine::MINIPORT_SERIAL;

// Both drives offer the timestamp and start with coalescing and event settings of their own;
// the one behind the maker's driver is marked OCP.
json machine()
{
    const json nvme = {{"oncs", "0x0054"},
                       {"features", {{"0x08", {{"value", "0x0A05"}, {"saveable", true}}},
                                     {"0x0B", {{"value", "0x21F"}, {"saveable", true}}}}}};
    json ocp = nvme;
    ocp["ocp"] = true;
    return identifymachine::machine(identifymachine::miniportDrive(ocp), identifymachine::inboxDrive(nvme));
}

class FeaturesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The timestamp runs on the machine's clock from the moment the drives attach.
        sim::setClock(clock);
        installed = std::make_unique<testsupport::InstalledMachine>(machine());
        dravo::testsupport::configureLikeUpdater(manager);
        manager.scan();
    }
    void TearDown() override
    {
        installed.reset();
        sim::setClock(nullptr);
    }

    std::shared_ptr<Device> bySerial(const std::string& serial)
    {
        for (const auto& device : manager.devices)
            if (device->getAttributeString(attrs::SerialNumber()) == serial) return device;
        ADD_FAILURE() << serial << " not found";
        return std::make_shared<Device>();
    }
    std::vector<std::shared_ptr<Device>> both() { return {bySerial(kInboxSerial), bySerial(kMiniportSerial)}; }

    std::size_t driverRequests() const
    {
        std::size_t n = 0;
        for (const auto& entry : (*installed)->journal()) n += entry.action == "ioctl";
        return n;
    }

    std::shared_ptr<sim::ManualClock> clock = std::make_shared<sim::ManualClock>();
    std::unique_ptr<testsupport::InstalledMachine> installed;
    dravo::core::DeviceManager manager;
};

template <typename T>
AttributeCollection read(T& feature)
{
    AttributeCollection properties;
    EXPECT_EQ(feature.sendGetFeature(), Status());
    EXPECT_EQ(feature.getProperties(properties), Status());
    return properties;
}

TEST_F(FeaturesEndToEnd, SettingsReadBackOnBothPaths)
{
    for (const auto& device : both()) {
        SCOPED_TRACE(device->getAttributeString(attrs::SerialNumber()));
        ASSERT_TRUE(device->getAttributeBoolean(attrs::Quarnell())) << "product identification";

        nf::NVMeFeature_TempThreshold threshold(nf::namespaceScoped, device, 0x04, 0);
        ASSERT_EQ(threshold.setTempThreshold(80), Status());
        nf::NVMeFeature_TempThreshold reread(nf::namespaceScoped, device, 0x04, 0);
        EXPECT_EQ(read(reread).getInt32(fattrs::TempThreshold()), 80);

        nf::NVMeFeature_InterruptCoalescing coalescing(nf::namespaceScoped, device, 0x08, 0);
        ASSERT_EQ(coalescing.setAggregateTime(3), Status());
        nf::NVMeFeature_InterruptCoalescing coalesced(nf::namespaceScoped, device, 0x08, 0);
        const AttributeCollection halves = read(coalesced);
        EXPECT_EQ(halves.getUInt32(fattrs::AggregationTime()), 3u);
        EXPECT_EQ(halves.getUInt32(fattrs::AggregationThreshold()), 5u) << "kept";

        // The event configuration needs a whole completion entry: both drivers give one.
        nf::NVMeFeature_AsyncEventConfig events(nf::namespaceScoped, device, 0x0B, 0);
        Attribute warnings = fattrs::SMARTHealthCriticalWarningsConfiguration();
        warnings.setUInt8(3);
        ASSERT_EQ(events.setProperty(warnings), Status());
        nf::NVMeFeature_AsyncEventConfig configured(nf::namespaceScoped, device, 0x0B, 0);
        const AttributeCollection notices = read(configured);
        EXPECT_EQ(notices.getString(fattrs::DWORD0()), "0x203") << "firmware notices kept";
        EXPECT_TRUE(notices.getBoolean(fattrs::FirmwareActivationNoticesConfiguration()));

        nf::NVMeFeature_LBARangeType ranges(nf::namespaceScoped, device, 0x03, 0);
        ranges.attributes.setString(fattrs::InputFile(), "one-range.bin");
        Payload file(64);
        file.data()[0] = 0x02;  // RAID
        file.data()[24] = 0xFF;
        ranges.setDataBuffer(file);
        ASSERT_EQ(ranges.sendSetFeature(), Status());
        nf::NVMeFeature_LBARangeType table(nf::namespaceScoped, device, 0x03, 0);
        table.attributes.setUInt64(fattrs::TransferBytes(), 4096);
        ASSERT_EQ(table.sendGetFeature(), Status());
        std::unique_ptr<dravo::core::xml::XmlObject> rendered;
        ASSERT_EQ(table.toXmlObject(rendered), Status());
        ASSERT_EQ(rendered->objects.size(), 1u);
        EXPECT_EQ(rendered->objects[0]->properties[0]->getAttributes().at("value"), "2");
        EXPECT_EQ(rendered->objects[0]->properties[3]->getAttributes().at("value"), "255");
    }
}

TEST_F(FeaturesEndToEnd, TimestampFollowsTheMachineClock)
{
    for (const auto& device : both()) {
        SCOPED_TRACE(device->getAttributeString(attrs::SerialNumber()));
        ASSERT_TRUE(device->getAttributeBoolean(attrs::OptionalNVMTimestampSupported())) << "ONCS bit 6";
        nf::NVMeFeature_Timestamp before(device);
        const AttributeCollection first = read(before);
        clock->advance(1234000000ull);
        nf::NVMeFeature_Timestamp after(device);
        const AttributeCollection second = read(after);
        EXPECT_EQ(second.getUInt64(fattrs::Timestamp()) - first.getUInt64(fattrs::Timestamp()), 1234u);
        EXPECT_EQ(second.getUInt8(Attribute("TimestampOrigin", "", "uint8")), 0) << "counted since the reset";
    }
}

TEST_F(FeaturesEndToEnd, OcpFeaturesOnlyOnTheMarkedDrive)
{
    auto ocp = bySerial(kMiniportSerial);
    ocp->setAttributeBoolean(attrs::OCPSupported(), true);  // no identification sets the mark

    nf::NVMeFeature_OCPReadOnlyWriteMode mode(ocp);
    ASSERT_EQ(mode.setMode(2), Status());
    nf::NVMeFeature_OCPReadOnlyWriteMode saved(ocp);
    saved.attributes.setUInt8(fattrs::Select(), 2);
    EXPECT_EQ(read(saved).getString(fattrs::Mode()), "Last Saved Stat is Write Through Mode (WTM)");

    nf::NVMeFeature_OCPIEEE1667Silo silo(ocp);
    silo.attributes.setUInt32(fattrs::DWORD11(), 0x80000000u);  // the job's general set path
    ASSERT_EQ(silo.sendSetFeature(), Status());
    nf::NVMeFeature_OCPIEEE1667Silo siloRead(ocp);
    EXPECT_EQ(read(siloRead).getString(Attribute("Silo", "", "string")), "Currently Enabled");

    nf::NVMeFeature_OCPPLPCheck interval(ocp);
    ASSERT_EQ(interval.setCheckInterval(45), Status());
    nf::NVMeFeature_OCPPLPCheck intervalRead(ocp);
    EXPECT_EQ(read(intervalRead).getString(fattrs::PLPCheckInterval()), "PLP Health Check Interval is currently 45 minute(s).");

    nf::NVMeFeature_OCPDSSDPowerState power(ocp);
    Attribute watts = fattrs::DSSDPowerState();
    watts.setString("0x1F");
    ASSERT_EQ(power.setProperty(watts), Status());
    nf::NVMeFeature_OCPDSSDPowerState powerRead(ocp);
    powerRead.attributes.setUInt8(fattrs::Select(), 1);
    EXPECT_EQ(read(powerRead).getString(fattrs::DSSDPowerState()), "The DSSD Power State factory default is 25  watts");
    nf::NVMeFeature_OCPDSSDPowerState current(ocp);
    EXPECT_EQ(read(current).getString(fattrs::DSSDPowerState()), "The DSSD Power State is currently 31 watts.");

    auto plain = bySerial(kInboxSerial);
    (*installed)->clearJournal();
    EXPECT_EQ(nf::NVMeFeature_OCPReadOnlyWriteMode(plain).setMode(1), statuses::ocpNotSupported());
    EXPECT_EQ(nf::NVMeFeature_OCPReadOnlyWriteMode(plain).sendGetFeature(), statuses::ocpNotSupported());
    EXPECT_EQ(nf::NVMeFeature_OCPIEEE1667Silo(plain).sendGetFeature(), statuses::ocpNotSupported());
    EXPECT_EQ(nf::NVMeFeature_OCPPLPCheck(plain).setCheckInterval(45), statuses::ocpNotSupported());
    EXPECT_EQ(nf::NVMeFeature_OCPDSSDPowerState(plain).setProperty(watts), statuses::ocpNotSupported());
    EXPECT_EQ(driverRequests(), 0u) << "nothing reached the driver";
}

}  // namespace features_end_to_end_test_file
