// Raw control requests on a device's disk or port handle.
#include <gtest/gtest.h>

#include "dravo/command_paths/win/generic_ioctl/command_path_generic_ioctl/CommandPath_Generic_IOCTL.h"
#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/core/device/Device.h"
#include "tests/paths_inbox/InboxMachine.h"

namespace generic_path_test_file {

using namespace inboxtest;
using dravo::command_paths::generic_ioctl::CommandPath;
using dravo::command_paths::generic_ioctl::HandleType;
namespace generic = dravo::commands::generic_ioctl;

// Gives null when the lookup gives null or the stored path is of another type, so a caller asserts
// on it once before using the pointer.
std::shared_ptr<CommandPath> genericPath(dravo::core::Device& device)
{
    return std::dynamic_pointer_cast<CommandPath>(device.getCommandPath(CommandPath::NAME));
}

// Remembers the timeout it was given.
struct TimedCommand : dravo::core::CloneableCommand<TimedCommand, generic::Command> {
    TimedCommand() : CloneableCommand("Timed") {}
    void setTimeout(uint32_t s) override { *seconds = s; }
    // Held through a shared pointer so that a copy of the command writes to the same number, and
    // the test can read it from the object it kept.
    std::shared_ptr<uint32_t> seconds = std::make_shared<uint32_t>(0);
};

TEST(GenericPath, HandlesAreFiledByType)
{
    testsupport::InstalledMachine machine(inboxMachine());
    dravo::core::Device device;
    auto disk = openDisk(AhciDisk);
    CommandPath::addConnection(device, HandleType::Physical, disk);
    ASSERT_NE(genericPath(device), nullptr);
    EXPECT_EQ(device.getCommandSets().at("GenericIOCTL"), "ioctl::generic");

    // Only a Physical handle is filed so far, so a reset that asks for the other handle has
    // nothing to run on and ends with 57.
    generic::Reset reset;
    reset.physicalHandle = false;
    auto noPort = device.sendCommand(reset);
    EXPECT_EQ(noPort.status.code, 57);

    auto port = std::make_shared<dravo::connections::path::Connection>("\\\\.\\SCSI0:");
    port->open();
    auto other = std::make_shared<dravo::connections::path::Connection>("\\\\.\\SCSI1:");
    other->open();
    // Two connections are filed under Scsi, one after the other. The later one replaces the
    // earlier, and the Physical entry stays as it was.
    CommandPath::addConnection(device, HandleType::Scsi, other);
    CommandPath::addConnection(device, HandleType::Scsi, port);
    auto path = genericPath(device);
    EXPECT_EQ(path->getConnections().at(HandleType::Scsi), port);
    EXPECT_EQ(path->getConnections().at(HandleType::Physical), disk);
    EXPECT_EQ(path->getConnection(), disk);

    // The clone starts with the same connection pointers but in a map of its own: putting `other`
    // under Scsi in the clone leaves `port` in the original. The reference `copied` is taken
    // before the move, which hands over ownership of the object without relocating it.
    auto copy = path->clone();
    auto& copied = static_cast<CommandPath&>(*copy);
    EXPECT_EQ(copied.getConnections(), path->getConnections());
    dravo::core::Device elsewhere;
    elsewhere.addCommandPath(std::shared_ptr<dravo::core::CommandPath>(std::move(copy)));
    CommandPath::addConnection(elsewhere, HandleType::Scsi, other);
    EXPECT_EQ(path->getConnections().at(HandleType::Scsi), port);
}

TEST(GenericPath, ResetReachesTheBusAndTheTimeoutTheCommand)
{
    testsupport::InstalledMachine machine(inboxMachine());
    dravo::core::Device device;
    CommandPath::addConnection(device, HandleType::Physical, openDisk(AhciDisk));
    generic::Reset reset;
    reset.physicalHandle = true;
    auto result = device.sendCommand(reset);
    EXPECT_EQ(result.status.code, 0) << result.status.message;
    EXPECT_EQ(sim::inbox::resetsSeen(*machine, AhciDisk), 1u);
    EXPECT_EQ(sim::inbox::resetsSeen(*machine, BridgeDisk), 1u);  // same bus
    EXPECT_EQ(sim::inbox::resetsSeen(*machine, SasDisk), 0u);

    TimedCommand timed;
    timed.physicalHandle = true;
    timed.controlCode = 0x2D5000;
    auto path = genericPath(device);
    // One nanosecond over five seconds: the path hands the command whole seconds rounded up, so
    // 5000000001 becomes 6, where cutting off would give 5.
    path->setTimeout(5000000001ULL);
    path->sendCommand(timed, dravo::core::Payload(), {});
    EXPECT_EQ(*timed.seconds, 6u);
    EXPECT_TRUE(path->test({}));
}

}  // namespace generic_path_test_file
