// The host memory cache of the maker's NVMe driver: the requests as the simulated driver
// receives them, its return codes and status values, and the drives it must not be asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/core/StatusCategories.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/features/hmc/hmc.h"
#include "platform/sim/qurx/Qurx.h"
#include "tests/perf_features/PerfMachine.h"
#include "tests/support/LogCapture.h"

namespace host_memory_cache_test_file {

using dravo::core::Status;
using dravo::features::hmc::hmc;
using nlohmann::json;
namespace attrs = dravo::core::attributes;
namespace statuses = dravo::features::statuses;

constexpr std::uint32_t STATUS_CODE = 0x80002004, ENABLE_CODE = 0x80002010;

std::vector<sim::qurx::Request> hmcRequests(const sim::Machine& machine)
{
    std::vector<sim::qurx::Request> found;
    for (auto& r : sim::qurx::requests(machine))
        if (r.signature == "HMCACHE ") found.push_back(r);
    return found;
}

// Fault n of the list answers the n-th request of its control code, once.
json sequence(std::uint32_t controlCode, const char* key, const std::vector<json>& values)
{
    json faults = json::array();
    for (std::size_t i = 0; i < values.size(); ++i)
        faults.push_back({{"controlCode", controlCode}, {key, values[i]}, {"after", i}, {"times", 1}});
    return {{"faults", faults}};
}

struct Quarnvm {
    explicit Quarnvm(const json& settings = json::object(), const json& drive = json::object())
        : scanned(perftest::perfMachine(drive, settings)), device(scanned.device(perftest::QUARNVM_SERIAL))
    {
        scanned.machine->clearJournal();
    }
    perftest::ScannedMachine scanned;
    std::shared_ptr<dravo::core::Device> device;
};

TEST(HostMemoryCache, RequestsAsTheDriverReceivesThem)
{
    Quarnvm drive;
    ASSERT_NE(drive.device, nullptr);
    ASSERT_TRUE(drive.device->getAttributeBoolean(attrs::IsCommandPathNVMeQuarnell()));
    drive.device->getCommandPath(dravo::command_paths::names::GENERIC_IOCTL)->setTimeout(2'500'000'000ull);
    hmc cache(drive.device);
    EXPECT_EQ(cache.canRun(), Status());
    EXPECT_EQ(cache.getHmcStatus().message, "Disabled in metadata.");
    EXPECT_EQ(cache.setHMCEnabled(false), Status());

    const auto sent = hmcRequests(*drive.scanned.machine);
    ASSERT_EQ(sent.size(), 2u);
    const std::vector<std::uint8_t> status(sent[0].input.begin(), sent[0].input.end());
    EXPECT_EQ(status, (std::vector<std::uint8_t>{0x1C, 0, 0, 0, 'H', 'M', 'C', 'A', 'C', 'H', 'E', ' ', 3, 0, 0, 0,
                                                 0x04, 0x20, 0x00, 0x80, 0x00, 0x00, 0x02, 0x00, 0x04, 0, 0, 0,
                                                 0, 0, 0, 0}));
    EXPECT_EQ(sent[1].size, 28u);
    EXPECT_EQ(sent[1].controlCode, 0x80002014u);
    EXPECT_EQ(sent[1].length, 0u);
    EXPECT_EQ(sent[1].returnCode, 0x00020000u);
    EXPECT_EQ(sent[1].timeout, 3u) << "the path's 2.5 s, rounded up";
}

TEST(HostMemoryCache, ReturnCodes)
{
    // The request's own category: the chipset RAID driver's return codes have another.
    constexpr int RC = dravo::core::categories::HMC_RETURN_CODE;
    struct Case {
        std::uint32_t returnCode;
        int category, code;
        const char* message;
    } cases[] = {
        {2, RC, 2, "(HMC IOCTL) HMC is OFF."},
        {3, RC, 3, "(HMC IOCTL) Incorrect parameter."},
        {4, RC, 4, "(HMC IOCTL) Invalid buffer size."},
        {5, RC, 5, "(HMC IOCTL) Failed to enable."},
        {6, RC, 6, "(HMC IOCTL) Failed to disable."},
        {7, RC, 7, "(HMC IOCTL) Internal processing failure."},
        {0, RC, 0, "(HMC IOCTL) Unknown error (0)."},
        {99, RC, 99, "(HMC IOCTL) Unknown error (99)."},
    };
    std::vector<json> codes;
    for (const auto& c : cases) codes.push_back(c.returnCode);
    json settings = sequence(STATUS_CODE, "returnCode", codes);
    settings["faults"].push_back({{"controlCode", ENABLE_CODE}, {"returnCode", 2}});
    Quarnvm drive(settings);
    ASSERT_NE(drive.device, nullptr);
    hmc cache(drive.device);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.returnCode);
        const Status status = cache.getHmcStatus();
        EXPECT_EQ(status, Status(c.category, c.code, ""));
        EXPECT_EQ(status.message, c.message);
    }
    dravo::testsupport::LogCapture log;
    EXPECT_EQ(cache.setHMCEnabled(true), Status(dravo::core::categories::HMC_RETURN_CODE, 2, ""));
    EXPECT_TRUE(log.hasMessageContaining("Driver failure reported: 2 = (HMC IOCTL) HMC is OFF."));
}

TEST(HostMemoryCache, StatusValues)
{
    constexpr int RC = dravo::core::categories::HMC_RETURN_CODE;
    struct Case {
        std::uint32_t value;
        int category, code;
        std::string message;
    } cases[] = {
        {1, 28, 1, "Enabled."},
        {2, 28, 2, "Not supported or capable drive."},
        {3, 28, 3, "Disabled in registry."},
        {4, 28, 4, "Disabled in metadata."},
        {5, 28, 5, "Inactive in Windows PE."},
        {6, 28, 6, "Failed to initialize."},
        {7, RC, 5, "(HMC IOCTL) Failed to enable."},
        {8, 28, 8, "Reboot pending after enabling in metadata."},
        {9, 28, 9, "Reboot pending after disabling in metadata."},
        // Values the driver is not known to write are never success.
        {0, 28, 0, "Unknown Status (0)."},
        {10, 28, 10, "Unknown Status (10)."},
    };
    std::vector<json> values;
    for (const auto& c : cases) values.push_back(c.value);
    Quarnvm drive(sequence(STATUS_CODE, "status", values));
    ASSERT_NE(drive.device, nullptr);
    hmc cache(drive.device);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Status status = cache.getHmcStatus();
        EXPECT_EQ(status, Status(c.category, c.code, ""));
        EXPECT_EQ(status.message, c.message);
    }
}

TEST(HostMemoryCache, CallFailuresAndShortAnswers)
{
    // The I/O device error means the driver does not serve the drive; other errors pass; an
    // answer shorter than the request is not read.
    json settings = sequence(STATUS_CODE, "error", {1117, 31});
    settings["faults"].push_back({{"controlCode", STATUS_CODE}, {"bytesReturned", 20}, {"after", 2}});
    settings["faults"].push_back({{"controlCode", ENABLE_CODE}, {"bytesReturned", 27}});
    Quarnvm drive(settings);
    ASSERT_NE(drive.device, nullptr);
    hmc cache(drive.device);
    EXPECT_EQ(cache.getHmcStatus(), statuses::driverNotSupported());
    EXPECT_EQ(cache.getHmcStatus(), Status(1, 31, ""));
    EXPECT_EQ(cache.getHmcStatus(), dravo::core::statuses::shortIoData());
    EXPECT_EQ(cache.setHMCEnabled(true), dravo::core::statuses::shortIoData());
}

TEST(HostMemoryCache, DrivesItMustNotAsk)
{
    perftest::ScannedMachine scanned(perftest::perfMachine());
    struct Case {
        const char* name;
        const char* serial;
        std::uint32_t pathId;
        Status expected;
    } cases[] = {
        {"the inbox NVMe driver", perftest::INBOX_SERIAL, 0, statuses::driverNotSupported()},
        {"an address beyond a byte", perftest::QUARNVM_SERIAL, 258, dravo::core::statuses::invalidArguments()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = scanned.device(c.serial);
        ASSERT_NE(device, nullptr);
        if (c.pathId != 0) device->setAttributeUInt32(attrs::PathID(), c.pathId);
        scanned.machine->clearJournal();
        hmc cache(device);
        EXPECT_EQ(cache.getHmcStatus(), c.expected);
        EXPECT_EQ(cache.setHMCEnabled(true), c.expected);
        EXPECT_TRUE(hmcRequests(*scanned.machine).empty());
    }
}

TEST(HostMemoryCache, AnIncapableDriveRefusesToSwitch)
{
    Quarnvm drive(json::object(), {{"hmc", {{"capable", false}}}});
    ASSERT_NE(drive.device, nullptr);
    hmc cache(drive.device);
    EXPECT_EQ(cache.getHmcStatus().message, "Not supported or capable drive.");
    EXPECT_EQ(cache.setHMCEnabled(true), Status(dravo::core::categories::HMC_RETURN_CODE, 5, ""));
    EXPECT_EQ(cache.setHMCEnabled(false), Status(dravo::core::categories::HMC_RETURN_CODE, 6, ""));
}

}  // namespace host_memory_cache_test_file
