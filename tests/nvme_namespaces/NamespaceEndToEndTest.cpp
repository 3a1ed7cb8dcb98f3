// Namespace management and the latency pages end to end: a machine scanned as the updater scans
// it, the maker's drive behind its own miniport driver and another behind the inbox driver.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/System.win.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/namespace_management/NamespaceManagement.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_LatencyTracking.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"
#include "tests/nvme_namespaces/NamespaceRig.h"
#include "tests/support/UpdaterConfiguration.h"

namespace namespace_end_to_end_test_file {

using dravo::core::AttributeCollection;
using dravo::core::Status;
using dravo::features::namespace_management::NamespaceManagement;
using nlohmann::json;
namespace attrs = dravo::core::attributes;
namespace nsattrs = dravo::features::namespace_management::attributes;

constexpr std::uint64_t ONE_NAMESPACE_BYTES = 1000000ull * 512;

AttributeCollection withId(std::uint32_t nsid)
{
    AttributeCollection request;
    request.setUInt32(attrs::NamespaceId(), nsid);
    return request;
}

AttributeCollection creation(std::uint64_t blocks, std::uint8_t format = 0)
{
    AttributeCollection request;
    request.setUInt64(nsattrs::Size(), blocks);
    request.setUInt8(nsattrs::LBAFormat(), format);
    request.setUInt8(nsattrs::MultiPathIoCapabilities(), 0);
    request.setUInt32(attrs::NamespaceId(), 1);
    return request;
}

TEST(NamespaceEndToEnd, ResizeOnTheMiniportDrive)
{
    nstest::ScannedMachine scanned(nstest::scannedMachine());
    auto drive = scanned.device(nstest::MINIPORT_SERIAL);
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(drive->getAttributeBoolean(attrs::Quarnell()));
    ASSERT_TRUE(drive->getAttributeBoolean(attrs::NamespaceManagementSupported()));
    EXPECT_EQ(nstest::allocatedNamespaces(drive), std::vector<std::uint32_t>{1});
    EXPECT_EQ(nstest::unallocatedCapacity(drive), nstest::TOTAL_BYTES - ONE_NAMESPACE_BYTES);

    NamespaceManagement old(drive, withId(1));
    ASSERT_EQ(old.detachNamespace(), Status());
    EXPECT_EQ(nstest::allocatedNamespaces(drive), std::vector<std::uint32_t>{1}) << "still allocated";
    ASSERT_EQ(old.deleteNamespace(), Status());
    EXPECT_TRUE(nstest::allocatedNamespaces(drive).empty());
    EXPECT_EQ(nstest::unallocatedCapacity(drive), nstest::TOTAL_BYTES);

    NamespaceManagement fresh(drive, creation(1500000));
    ASSERT_EQ(fresh.createNamespace(), Status());
    EXPECT_EQ(nstest::allocatedNamespaces(drive), std::vector<std::uint32_t>{1});
    EXPECT_EQ(nstest::unallocatedCapacity(drive), nstest::TOTAL_BYTES - 1500000ull * 512);
    ASSERT_EQ(fresh.attachNamespace(), Status());
    EXPECT_EQ(nstest::namespaceSize(drive, 1), 1500000u);
}

TEST(NamespaceEndToEnd, TheDrivesRefusalsInWords)
{
    nstest::ScannedMachine scanned(nstest::scannedMachine({{"maxNamespaces", 2}}));
    auto drive = scanned.device(nstest::MINIPORT_SERIAL);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(NamespaceManagement(drive, creation(3000000)).createNamespace().code, 82) << "larger than free";
    EXPECT_EQ(NamespaceManagement(drive, creation(1000, 9)).createNamespace().code, 81) << "no such LBA format";
    ASSERT_EQ(NamespaceManagement(drive, creation(1000)).createNamespace(), Status());
    EXPECT_EQ(NamespaceManagement(drive, creation(1000)).createNamespace().code, 83) << "past NN";
    EXPECT_EQ(NamespaceManagement(drive, withId(1)).attachNamespace().code, 85) << "attached twice";
    EXPECT_EQ(NamespaceManagement(drive, withId(2)).detachNamespace().code, 87) << "not attached";
    EXPECT_EQ(NamespaceManagement(drive, withId(4)).deleteNamespace().code, 80) << "unknown NSID";
    EXPECT_EQ(NamespaceManagement(drive, withId(2)).attachNamespace(), Status());
}

TEST(NamespaceEndToEnd, TheCreatedNamespaceIsTheOneAttached)
{
    nstest::ScannedMachine scanned(nstest::scannedMachine({{"assignNsid", 3}}));
    auto drive = scanned.device(nstest::MINIPORT_SERIAL);
    ASSERT_NE(drive, nullptr);
    NamespaceManagement fresh(drive, creation(1000));
    ASSERT_EQ(fresh.createNamespace(), Status());
    EXPECT_EQ(fresh.attributes.getUInt32(attrs::NamespaceId()), 3u);
    ASSERT_EQ(fresh.attachNamespace(), Status());
    EXPECT_EQ(nstest::namespaceSize(drive, 3), 1000u);
    EXPECT_EQ(nstest::allocatedNamespaces(drive), (std::vector<std::uint32_t>{1, 3}));
}

TEST(NamespaceEndToEnd, TheLayoutSurvivesAReload)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("machine.json");
    testsupport::writeFile(file, nstest::scannedMachine().dump());
    {
        nstest::ScannedMachine scanned(sim::Machine::fromFile(file));
        auto drive = scanned.device(nstest::MINIPORT_SERIAL);
        ASSERT_NE(drive, nullptr);
        ASSERT_EQ(NamespaceManagement(drive, creation(2000)).createNamespace(), Status());
    }
    nstest::ScannedMachine again(sim::Machine::fromFile(file));
    auto drive = again.device(nstest::MINIPORT_SERIAL);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(nstest::allocatedNamespaces(drive), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(nstest::unallocatedCapacity(drive), nstest::TOTAL_BYTES - ONE_NAMESPACE_BYTES - 2000 * 512);
}

TEST(NamespaceEndToEnd, TheInboxDriverOnlyInWindowsPe)
{
    for (bool windowsPe : {true, false}) {
        SCOPED_TRACE(windowsPe ? "Windows PE" : "Windows");
        nstest::ScannedMachine scanned(nstest::scannedMachine(json::object(), windowsPe));
        auto drive = scanned.device(nstest::INBOX_SERIAL);
        ASSERT_NE(drive, nullptr);
        ASSERT_TRUE(drive->getAttributeBoolean(attrs::IsCommandPathNVMeMSFT()));
        scanned.machine().clearJournal();
        NamespaceManagement old(drive, withId(1));
        NamespaceManagement fresh(drive, creation(1200000));
        const Status steps[] = {old.detachNamespace(), old.deleteNamespace(), fresh.createNamespace(),
                                fresh.attachNamespace()};
        for (const Status& step : steps) EXPECT_EQ(step.code, windowsPe ? 0 : 165);
        const auto sent = sim::nvme_inbox::requests(scanned.machine(), sim::nvme_inbox::codes::kProtocolCommand);
        EXPECT_EQ(sent.size(), windowsPe ? 4u : 0u);
        if (windowsPe) {
            EXPECT_EQ(nstest::namespaceSize(drive, 1), 1200000u);
        }
    }
}

// The inbox drive as a fresh scan, as the updater scans, finds it: on its namespace disk, or on
// its controller's port while the drive shows no disk.
std::shared_ptr<dravo::core::Device> scanForInboxDrive()
{
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    for (const auto& device : manager.devices)
        if (device->getAttributeString(attrs::SerialNumber()) == nstest::INBOX_SERIAL) return device;
    ADD_FAILURE() << "the scan lost the inbox drive";
    return std::make_shared<dravo::core::Device>();
}

std::string inboxDrivePath() { return scanForInboxDrive()->getAttributeString(attrs::DevicePath()); }

TEST(NamespaceEndToEnd, TheInboxDiskFollowsItsNamespaceAtTheNextRescan)
{
    nstest::ScannedMachine scanned(nstest::scannedMachine(json::object(), true));
    auto drive = scanned.device(nstest::INBOX_SERIAL);
    ASSERT_NE(drive, nullptr);
    const std::string disk = drive->getAttributeString(attrs::DevicePath());
    ASSERT_EQ(disk, "\\\\.\\PHYSICALDRIVE1");
    const auto system = dravo::core::System::create();

    ASSERT_EQ(NamespaceManagement(drive, withId(1)).detachNamespace(), Status());
    EXPECT_EQ(inboxDrivePath(), disk) << "Windows has not looked again yet";
    ASSERT_EQ(system->rescan(), Status());
    const auto onPort = scanForInboxDrive();
    const std::string port = onPort->getAttributeString(attrs::DevicePath());
    EXPECT_EQ(port.rfind("\\\\.\\SCSI", 0), 0u) << "without a disk the drive is met on its port: " << port;

    // Attached again through the port, the disk is back at the next rescan, not before.
    scanned.machine().clearJournal();
    ASSERT_EQ(NamespaceManagement(onPort, withId(1)).attachNamespace(), Status());
    EXPECT_EQ(inboxDrivePath(), port);
    ASSERT_EQ(system->rescan(), Status());
    EXPECT_EQ(inboxDrivePath(), disk);
    bool arrived = false;
    for (const auto& entry : scanned.machine().journal())
        arrived = arrived || (entry.action == "disk.arrival" && entry.target == "disk1" && entry.detail == "nsid=1");
    EXPECT_TRUE(arrived);
}

// A drive with counts in chosen buckets of each group, read by group.
json latencyProfile()
{
    return {{"major", 4},
            {"minor", 9},
            {"reads", {{"0", {{"1", 5}, {"128", 6}}}, {"2", {{"1216", 7}}}}},
            {"writes", {{"0", {{"318", 8}}}, {"3", {{"955", 9}}}}},
            {"readAverage", 42}};
}

std::map<std::string, std::string> bucketValues(const dravo::core::xml::XmlObject& tree)
{
    std::map<std::string, std::string> out;
    for (const auto& object : tree.objects)
        if (object->getAttribute("name") == "Buckets")
            for (const auto& p : object->properties)
                if (p->getAttribute("value") != "0") out[p->getAttribute("name")] = p->getAttribute("value");
    return out;
}

TEST(LatencyEndToEnd, CountsComeBackUnderTheirBucketsByGroup)
{
    nstest::ScannedMachine scanned(nstest::scannedMachine(
        {{"ctratt", "0x200"},
         {"uuids", {"2b1a0000000000000000000000000001", "b2bbf6874165aaaaad431bc16e581996"}},
         {"latency", latencyProfile()}}));
    auto drive = scanned.device(nstest::MINIPORT_SERIAL);
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(drive->getAttributeBoolean(attrs::UUIDSupported()));
    using namespace dravo::features::nvme_get_log;
    struct Case {
        bool reads;
        std::optional<std::uint8_t> group;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {true, std::nullopt,
         {{"Bucket 1, 0.0000 - 1.0000 us", "5"}, {"Bucket 128, 127.0000 - 129.0000 us", "6"},
          {"Average latency statistics", "42"}}},
        {true, 2, {{"Bucket 1216, 16.7117 - 16.9083 s", "7"}, {"Average latency statistics", "42"}}},
        {true, 1, {{"Average latency statistics", "42"}}},
        {false, 0, {{"Bucket 318, 1.0040 - 1.0120 ms", "8"}}},
        {false, 3, {{"Bucket 955, 1.0035 - 1.0117 s", "9"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reads ? "reads" : "writes") + " group " + std::to_string(c.group.value_or(0)));
        std::unique_ptr<NVMeGetLog_LatencyTracking> page;
        if (c.reads) page = std::make_unique<NVMeGetLog_LatencyTrackingRead>(drive, AttributeCollection());
        else page = std::make_unique<NVMeGetLog_LatencyTrackingWrite>(drive, AttributeCollection());
        if (c.group) page->setLogSpecificField(*c.group);
        ASSERT_EQ(page->canRun(), Status());
        ASSERT_EQ(page->sendCommand(), Status());
        EXPECT_EQ(page->attributes.getUInt8(attributes::UUIDIndex()), 2u) << "the vendor UUID's index";
        EXPECT_EQ(bucketValues(*page->toXmlObject()), c.expected);
        const dravo::core::Payload raw = page->getBinary();
        ASSERT_EQ(raw.size(), 4876u);
        std::uint16_t minor = 0;
        std::memcpy(&minor, raw.data() + 2, 2);
        EXPECT_EQ(minor, 9u);
    }
    // A group the drive does not keep is refused by the drive.
    NVMeGetLog_LatencyTrackingRead unknown(drive, AttributeCollection());
    unknown.setLogSpecificField(5);
    EXPECT_NE(unknown.sendCommand(), Status());
}

TEST(LatencyEndToEnd, WithoutTheVendorUuidNothingIsRead)
{
    nstest::ScannedMachine scanned(nstest::scannedMachine(
        {{"ctratt", "0x200"}, {"uuids", {"2b1a0000000000000000000000000001"}}, {"latency", latencyProfile()}}));
    auto drive = scanned.device(nstest::MINIPORT_SERIAL);
    ASSERT_NE(drive, nullptr);
    dravo::features::nvme_get_log::NVMeGetLog_LatencyTrackingRead page(drive, AttributeCollection());
    EXPECT_NE(page.sendCommand(), Status());
    EXPECT_EQ(page.getBinary().size(), 0u);
}

}  // namespace namespace_end_to_end_test_file
