// The device-path connection: its handle and the partition answer of the disk behind it.
#include <gtest/gtest.h>

#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "tests/paths_inbox/InboxMachine.h"
#include "tests/support/LogCapture.h"

namespace paths_inbox_connection_test_file {

using namespace inboxtest;
using dravo::connections::path::Connection;

TEST(PathConnection, HandlesAreNeitherDuplicatedNorShared)
{
    testsupport::InstalledMachine machine(inboxMachine());
    dravo::testsupport::LogCapture log;
    Connection connection(drivePath(AhciDisk));
    ASSERT_EQ(connection.open().code, 0);
    HANDLE first = connection.getHandle();
    EXPECT_EQ(connection.open().code, 0);
    EXPECT_EQ(connection.getHandle(), first);
    EXPECT_TRUE(log.hasMessageContaining("Connection already opened for " + drivePath(AhciDisk)));
    EXPECT_EQ(sim::openDeviceHandles(drivePath(AhciDisk)), 1u);

    auto copy = connection.clone();
    EXPECT_FALSE(copy->isOpen());
    copy->open();
    EXPECT_EQ(sim::openDeviceHandles(drivePath(AhciDisk)), 2u);
    copy.reset();
    connection.close();
    EXPECT_EQ(sim::openDeviceHandles(drivePath(AhciDisk)), 0u);
    EXPECT_EQ(connection.close().code, 0);
}

TEST(PathConnection, MissingPathGivesTheWindowsError)
{
    testsupport::InstalledMachine machine(inboxMachine());
    Connection connection("\\\\.\\PHYSICALDRIVE9");
    auto status = connection.open();
    EXPECT_EQ(status.category, 1);
    EXPECT_EQ(status.code, 2);
    EXPECT_FALSE(status.message.empty());
    EXPECT_FALSE(connection.isOpen());
}

TEST(PathConnection, PartitionAnswers)
{
    struct Case {
        const char* what;
        nlohmann::json layout;
        int code;
    };
    std::vector<std::string> tenData(10, "data");
    const Case cases[] = {
        {"MBR, all entries unused", {{"style", "mbr"}, {"entries", {0, 0, 0, 0}}}, 3},
        {"MBR, one used entry", {{"style", "mbr"}, {"entries", {0, 7, 0, 0}}}, 2},
        {"GPT, reserved partition only", {{"style", "gpt"}, {"entries", {"msr"}}}, 3},
        {"GPT, reserved and data", {{"style", "gpt"}, {"entries", {"msr", "data"}}}, 2},
        {"extended request fails, classic clean", {{"style", "mbr"}, {"entries", {0, 0}}, {"exError", 1}}, 3},
        {"both requests fail", {{"style", "gpt"}, {"entries", {"data"}}, {"exError", 1}}, 9},
        {"GPT with ten entries", {{"style", "gpt"}, {"entries", tenData}}, 2},
    };
    for (const auto& c : cases) {
        nlohmann::json doc = inboxMachine();
        doc["disks"][AhciDisk]["drive"]["storage"]["layout"] = c.layout;
        testsupport::InstalledMachine machine(doc);
        auto connection = openDisk(AhciDisk);
        EXPECT_EQ(connection->isPartitioned().code, c.code) << c.what;
    }
}

}  // namespace paths_inbox_connection_test_file
