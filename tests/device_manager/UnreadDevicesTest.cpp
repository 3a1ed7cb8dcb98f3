// What the finders and extensions could not read reaches the device manager's list, one entry per
// path, fresh for every scan, beside the devices they did find.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dravo/core/Status.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"

namespace dravo::core {
namespace unread_devices_test_file {

using Entries = std::vector<std::pair<std::string, int>>;

// Finds one device, records the entries it is given, then throws when told to.
class RecordingFinder : public DeviceFinder {
public:
    RecordingFinder(std::shared_ptr<Entries> entries, bool throws) : DeviceFinder("Recording"), entries(entries), throws(throws) {}
    void scan(DeviceList& devices) override
    {
        devices.push_back(std::make_shared<Device>());
        for (const auto& [path, code] : *entries) addUnreadDevice(unreadDevices, path, Status(1, code, "failed"));
        if (throws) throw std::runtime_error("the finder gave up");
    }
    std::unique_ptr<DeviceFinder> clone() const override { return std::make_unique<RecordingFinder>(entries, throws); }

    std::shared_ptr<Entries> entries;
    bool throws;
};

class RecordingExtension : public DeviceFinderExtension {
public:
    explicit RecordingExtension(std::shared_ptr<Entries> entries) : DeviceFinderExtension("RecordingExtension"), entries(entries) {}
    void scan(DeviceList&) override
    {
        for (const auto& [path, code] : *entries) addUnreadDevice(unreadDevices, path, Status(1, code, "failed"));
    }
    std::unique_ptr<DeviceFinderExtension> clone() const override { return std::make_unique<RecordingExtension>(entries); }

    std::shared_ptr<Entries> entries;
};

Entries entriesOf(const DeviceManager& manager)
{
    Entries entries;
    for (const auto& entry : manager.unreadDevices) entries.emplace_back(entry.path, entry.status.code);
    return entries;
}

TEST(UnreadDevices, EachPathOnceInTheOrderMetAndOnlyFromTheLatestScan)
{
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "the finder throws after recording" : "the finder ends");
        auto found = std::make_shared<Entries>(Entries{{"\\\\?\\disk#a", 1117}, {"\\\\?\\DISK#A", 5}, {"\\\\?\\disk#b", 5}});
        auto extended = std::make_shared<Entries>(Entries{{"\\\\.\\SCSI2:", 1117}, {"\\\\?\\disk#b", 1117}});
        DeviceManager manager;
        manager.addDeviceFinder(RecordingFinder(found, throws));
        manager.addDeviceFinderExtension(RecordingExtension(extended));

        manager.scan();
        // The first failure of a path stands; what was found is listed all the same.
        EXPECT_EQ(entriesOf(manager), (Entries{{"\\\\?\\disk#a", 1117}, {"\\\\?\\disk#b", 5}, {"\\\\.\\SCSI2:", 1117}}));
        EXPECT_EQ(manager.devices.size(), 1u);

        found->clear();
        manager.scan();
        EXPECT_EQ(entriesOf(manager), (Entries{{"\\\\.\\SCSI2:", 1117}, {"\\\\?\\disk#b", 1117}}));
        extended->clear();
        manager.scan();
        EXPECT_TRUE(manager.unreadDevices.empty());
        EXPECT_TRUE(manager.deviceFinders.front()->unreadDevices.empty());
    }
}

}  // namespace unread_devices_test_file
}  // namespace dravo::core
