/*
 * Exercises the device object: sending commands through named paths, keeping a history,
 * identifying the drive, copying, timeouts, partitions and attributes. Sending goes from the
 * command set to a path name and from there to a registered path, and the result is recorded even
 * when no path is found. Identification runs member devices first, then protocol and product
 * identifiers, which write attributes that the device turns into a status and a size. Recording
 * doubles share scripts and logs through pointers, so the tests can still observe them after they
 * have been copied into a device.
 */
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/DeviceDoubles.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"

namespace dravo::core {
namespace device_test_file {

using testsupport::CallLog;
using testsupport::ConnectionState;
using testsupport::FakeCommand;
using testsupport::FakeConnection;
using testsupport::IdentifierScript;
using testsupport::PathScript;
using testsupport::RecordingProductIdentifier;
using testsupport::RecordingProtocolIdentifier;
using testsupport::ScriptedCommandPath;

// When this attribute is true on the device, results come back with quietToXml set.
const Attribute quietXml("CommandResultQuietXml", "Command Result Quiet Xml", "boolean");
// Written by identify() as a signed 64-bit value, which limits the sizes it can hold.
const Attribute physicalSize("PhysicalSize", "Physical Size", "sint64");

// Registering a path and mapping a command set to its name are separate steps, and sending needs
// both. The returned pointer is the object the device uses, so a test can read its script or
// change its timeout afterwards.
std::shared_ptr<ScriptedCommandPath> addPath(Device& device, const std::string& name,
                                             const std::string& commandSet)
{
    auto path = std::make_shared<ScriptedCommandPath>(name);
    device.addCommandPath(path);
    device.setCommandSet(commandSet, name);
    return path;
}

TEST(DeviceDispatch, WithoutPathsTheCommandSetIsNotSupported)
{
    Device device;
    Payload input(8);
    // Nothing can carry the command, but the caller still gets a complete result: a clone of the
    // command, the input payload and a status telling why.
    const CommandResult result = device.sendCommand(FakeCommand(commandset::ATA, "Identify", 4), input);

    EXPECT_EQ(result.status, statuses::commandSetNotSupported());
    EXPECT_EQ(result.status.getMessage(), "Device does not support this command set.");
    ASSERT_NE(result.command, nullptr);
    EXPECT_EQ(result.command->getName(), "Identify");
    EXPECT_EQ(dynamic_cast<const FakeCommand&>(*result.command).field, 4u);
    EXPECT_EQ(result.inputPayload.data(), input.data());
    EXPECT_EQ(result.commandPath, nullptr);
    EXPECT_FALSE(result.quietToXml);
    // Commands that could not be sent enter the history as well; the history tests rely on this.
    EXPECT_EQ(device.getCommandHistory().size(), 1u);
    // Without paths there is no timeout to report, and -1 stands for that.
    EXPECT_EQ(device.getTimeout(), -1);
    EXPECT_EQ(device.isPartitioned(), Status(3, ""));
    EXPECT_FALSE(device.supportsCommandSet("ATA"));
}

TEST(DeviceDispatch, MappingToAnUnregisteredPathIsNotSupported)
{
    Device device;
    device.setCommandSet(commandset::NVME, "nvme::missing");
    // Support is judged by the mapping alone. Whether the named path exists only matters when a
    // command is sent, so the answer can be true and the send still fail.
    EXPECT_TRUE(device.supportsCommandSet("NVME"));
    EXPECT_FALSE(device.supportsCommandSet("nvme")) << "names compare exactly";
    EXPECT_EQ(device.sendCommand(FakeCommand(commandset::NVME, "Identify")).status,
              statuses::commandSetNotSupported());
}

TEST(DeviceDispatch, ThroughAPathTheResultCarriesAPathCloneAndTheQuietFlag)
{
    Device device;
    device.setAttributeBoolean(quietXml, true);
    auto path = addPath(device, "nvme::fake", commandset::NVME);
    // The path will hand back this result; the device then adds the path clone and the quiet flag,
    // neither of which is set here.
    CommandResult scripted;
    scripted.status = Status(23, 2, "Invalid Field in Command.");
    scripted.outputPayload = Payload(4);
    path->script->results.push_back(scripted);

    Payload input(16);
    const CommandResult result = device.sendCommand(FakeCommand(commandset::NVME, "GetFeatures"), input);

    // Guards the front() call below, which is undefined on an empty list.
    ASSERT_EQ(path->script->sent.size(), 1u);
    const auto& sent = path->script->sent.front();
    EXPECT_EQ(sent.deviceAttributes, &device.getAttributes()) << "the path sees the device's own collection";
    EXPECT_EQ(sent.payload.data(), input.data());
    EXPECT_EQ(sent.command->getName(), "GetFeatures");

    EXPECT_EQ(result.status, Status(23, 2, ""));
    EXPECT_EQ(result.outputPayload.data(), scripted.outputPayload.data());
    ASSERT_NE(result.commandPath, nullptr);
    // The result holds its own clone, so later changes to the live path's settings do not alter a
    // result already recorded.
    EXPECT_NE(result.commandPath.get(), path.get());
    EXPECT_EQ(result.commandPath->getName(), "nvme::fake");
    EXPECT_TRUE(result.quietToXml);
    EXPECT_EQ(device.getCommandHistory().size(), 1u);
}

TEST(DeviceDispatch, LaterPathsAndMappingsReplaceEarlierOnes)
{
    Device device;
    auto first = addPath(device, "scsi::fake", commandset::SCSI);
    auto second = std::make_shared<ScriptedCommandPath>("scsi::fake");
    // Same name as the first path, so it takes over that entry and the count stays at one.
    device.addCommandPath(second);
    // A null path is ignored: it neither adds an entry nor disturbs the existing one.
    device.addCommandPath(nullptr);
    EXPECT_EQ(device.getCommandPath("scsi::fake"), second);
    EXPECT_EQ(device.getCommandPaths().size(), 1u);
    EXPECT_EQ(device.getCommandPath("scsi::other"), nullptr);

    auto other = std::make_shared<ScriptedCommandPath>("scsi::other");
    device.addCommandPath(other);
    // The command set now points to the other name. The old path stays registered but receives
    // nothing, which the combined count of 0 shows.
    device.setCommandSet(commandset::SCSI, "scsi::other");
    device.sendCommand(FakeCommand(commandset::SCSI, "Inquiry"));
    EXPECT_EQ(first->script->sentCount() + second->script->sentCount(), 0u);
    EXPECT_EQ(other->script->sentCount(), 1u);
}

TEST(CommandHistory, KeepsAtMostTheLimitNewestLast)
{
    struct Case {
        std::int32_t limit;
        int commands;
        std::vector<std::uint32_t> kept;
    };
    // With limit 3 and five commands, 1 and 2 are pushed out and 3, 4, 5 remain, oldest first.
    // Limit 0 keeps nothing at all.
    const Case cases[] = {{1, 2, {2}}, {0, 2, {}}, {3, 5, {3, 4, 5}}};
    for (const auto& c : cases) {
        // The device has no path, so each send fails, yet it is recorded. That is enough to fill
        // the history without any scripting.
        Device device;
        device.getCommandHistory().setLimit(c.limit);
        for (int i = 1; i <= c.commands; ++i) {
            // The loop number travels in the command's field and identifies it when the history is
            // read back.
            device.sendCommand(FakeCommand(commandset::ATA, "Cmd", static_cast<std::uint32_t>(i)));
        }
        std::vector<std::uint32_t> kept;
        for (const auto& result : device.getCommandHistory().getResults()) {
            kept.push_back(dynamic_cast<const FakeCommand&>(*result.command).field);
        }
        EXPECT_EQ(kept, c.kept) << "limit " << c.limit;
    }
}

TEST(CommandHistory, LoweringTheLimitDropsTheOldest)
{
    CommandHistory history;
    history.setLimit(3);
    for (std::uint32_t i = 1; i <= 3; ++i) {
        CommandResult result;
        result.setCommand(FakeCommand(commandset::ATA, "Cmd", i));
        history.push(result);
    }
    // Trimming happens at once, not at the next push: of 1, 2 and 3 only the newest is left.
    history.setLimit(1);
    const auto results = history.getResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(dynamic_cast<const FakeCommand&>(*results.front().command).field, 3u);
    EXPECT_EQ(history.getLimit(), 1);
    // Lowering to zero empties a history that already holds something.
    history.setLimit(0);
    EXPECT_EQ(history.size(), 0u);
}

struct IdentifyFixture : ::testing::Test {
    // The identifiers copy their script, but the copies keep this pointer, so they write to one
    // list and the order across devices becomes visible.
    CallLog calls = std::make_shared<std::vector<std::string>>();

    // Each script gets the common log and, unless told otherwise, answers with success.
    IdentifierScript script(const std::string& label, Status answer = statuses::success())
    {
        IdentifierScript s;
        s.label = label;
        s.calls = calls;
        s.answer = std::move(answer);
        return s;
    }
};

TEST_F(IdentifyFixture, RunsMembersThenProtocolThenProductIdentifiersIgnoringFailures)
{
    Device member;
    member.addProtocolIdentifier(RecordingProtocolIdentifier(script("member protocol")));
    Device device;
    // The member is stored as a copy, so its identifier has to be added before this line.
    device.addMemberDevice(member);
    device.addProtocolIdentifier(RecordingProtocolIdentifier(script("protocol 1", Status(10, 5, "failed"))));
    device.addProtocolIdentifier(RecordingProtocolIdentifier(script("protocol 2")));
    device.getProductIdentifiers().push_back(
        std::make_shared<RecordingProductIdentifier>(script("product", Status(1, 2, "failed"))));

    // Protocol 1 and the product identifier both report failures, but neither stops the run or
    // shows in the return value.
    EXPECT_EQ(device.identify(), statuses::success());
    // The member runs its protocol identifier and then the volume's product identifier; after that
    // the volume runs protocols 1 and 2 and the same product identifier. Hence product appears
    // twice.
    const std::vector<std::string> expected = {"member protocol", "product", "protocol 1", "protocol 2", "product"};
    EXPECT_EQ(*calls, expected) << "a member runs its own identifiers and the volume's product identifiers";
    // The lists hold shared pointers, so equality means that the member now refers to the same
    // identifier objects as the volume.
    EXPECT_EQ(device.getMemberDevices().front()->getProductIdentifiers(), device.getProductIdentifiers());
}

// Each identifier writes over what the ones before it wrote, so the last one that could run
// tells whether the identity is the drive's own; one that could not run changes nothing.
TEST_F(IdentifyFixture, TheLastIdentifierThatRanDecidesWhetherTheDriveWasIdentified)
{
    const Status failed(1, 31, "A device attached to the system is not functioning.");
    struct Case {
        const char* what;
        // In the order in which the identifiers are added, which is also the order in which they
        // run.
        std::vector<Status> answers;
        Status expected;
    };
    // With success, failed, notRun, the last answer is passed over and the failure before it
    // decides. With a lone notRun nothing has written over the identity, so the verdict stays
    // success.
    const Case cases[] = {
        {"no identifier", {}, statuses::success()},
        {"the transport's identifier read the drive", {statuses::success(), statuses::success()},
         statuses::success()},
        {"the transport's identifier failed after the stack's", {statuses::success(), failed}, failed},
        {"a later transport read the drive again", {statuses::success(), failed, statuses::success()},
         statuses::success()},
        {"an identifier without its transport does not count",
         {statuses::success(), failed, statuses::notRun()}, failed},
        {"nothing but identifiers that could not run", {statuses::notRun()}, statuses::success()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device device;
        for (const auto& answer : c.answers) device.addProtocolIdentifier(RecordingProtocolIdentifier(script("p", answer)));
        // The return value is success even where the drive was not identified; that outcome has to
        // be asked for separately.
        EXPECT_EQ(device.identify(), statuses::success());
        EXPECT_EQ(device.getIdentificationStatus(), c.expected);
        EXPECT_EQ(Device(device).getIdentificationStatus(), c.expected) << "a copy keeps it";
    }
    // A later identification starts afresh: the drive answers this time.
    Device device;
    // Starts with a failure, so the device has an old verdict that the second run must replace.
    device.addProtocolIdentifier(RecordingProtocolIdentifier(script("p", failed)));
    device.identify();
    ASSERT_EQ(device.getIdentificationStatus(), failed);
    // The device holds its own copy of the identifier, so the answer is changed there. The cast to
    // a reference throws if the stored object is of another class.
    dynamic_cast<RecordingProtocolIdentifier&>(*device.getProtocolIdentifiers().front()).script.answer =
        statuses::success();
    device.identify();
    EXPECT_EQ(device.getIdentificationStatus(), statuses::success());
}

TEST_F(IdentifyFixture, WritesDeviceStatusAndPhysicalSize)
{
    // An empty optional among the inputs means that the attribute is not set; in the last field it
    // means that no size may be written.
    struct Case {
        const char* what;
        std::optional<std::uint64_t> maximumLba;
        std::optional<std::uint32_t> identifiedSectorSize;
        std::string errorString;
        std::string deviceStatus;
        std::optional<std::uint64_t> physical;
    };
    // The size is (maximum LBA + 1) times the sector size, which is 512 unless an identifier sets
    // another: 8 * 512 = 4096 and 8 * 4096 = 32768. UINT64_MAX + 1 wraps to 0 and gives no size.
    // At the signed limit, (2^54 - 1) * 512 = 2^63 - 512 still fits, while 2^54 * 512 = 2^63 is
    // one too many.
    const Case cases[] = {
        {"default sector size", 7, std::nullopt, "", "Healthy", 4096},
        {"identifier replaces the sector size", 7, 4096, "", "Healthy", 32768},
        {"error text becomes the status", 7, std::nullopt, "X", "X", 4096},
        {"no maximum LBA, no size", std::nullopt, std::nullopt, "", "Healthy", std::nullopt},
        {"maximum LBA + 1 wraps", UINT64_MAX, std::nullopt, "", "Healthy", std::nullopt},
        {"product leaves the signed range", (1ULL << 62), 4096, "", "Healthy", std::nullopt},
        {"largest that fits", (1ULL << 54) - 2, 512, "", "Healthy", (1ULL << 63) - 512},
        {"one block more does not", (1ULL << 54) - 1, 512, "", "Healthy", std::nullopt},
    };
    for (const auto& c : cases) {
        Device device;
        IdentifierScript s = script("protocol");
        if (c.identifiedSectorSize) {
            // The identifier writes this while identify() runs, so the size has to be worked out
            // after the identifiers, or 512 would be used.
            s.uint32s.emplace_back(attributes::SectorSize(), *c.identifiedSectorSize);
        }
        // Error text left by an identifier becomes the device status; without any, the status is
        // Healthy.
        if (!c.errorString.empty()) {
            s.strings.emplace_back(attributes::ErrorString(), c.errorString);
        }
        // Set on the device beforehand, in contrast to the sector size, which arrives from the
        // identifier.
        if (c.maximumLba) {
            device.setAttributeUInt64(attributes::MaximumLBA(), *c.maximumLba);
        }
        device.addProtocolIdentifier(RecordingProtocolIdentifier(s));
        device.identify();

        EXPECT_EQ(device.getAttributeString(attributes::DeviceStatus()), c.deviceStatus) << c.what;
        // A size that cannot be computed leaves the attribute absent. Storing 0 or a wrapped
        // number would look like a real capacity.
        EXPECT_EQ(device.hasAttribute(physicalSize), c.physical.has_value()) << c.what;
        if (c.physical) {
            const Attribute size = device.getAttribute(physicalSize);
            EXPECT_EQ(size.getType(), "sint64") << c.what;
            EXPECT_EQ(size.getDisplayName(), "Physical Size") << c.what;
            EXPECT_EQ(size.getSize(), 8u) << c.what;
            // Reading through the unsigned accessor gives the same number, because the stored
            // values stay below 2^63.
            EXPECT_EQ(device.getAttributeUInt64(physicalSize), *c.physical) << c.what;
        }
    }
}

TEST(DeviceCopy, SharesPathsAndOwnsDeepMemberCopies)
{
    auto state = std::make_shared<ConnectionState>();
    Device original;
    auto path = std::make_shared<ScriptedCommandPath>("ata::fake", std::make_shared<FakeConnection>(state));
    original.addCommandPath(path);
    original.setCommandSet(commandset::ATA, "ata::fake");
    Device member;
    member.setAttributeString(attributes::SerialNumber(), "M1");
    original.addMemberDevice(member);
    // Made after the member was added; the volume must still see M1, since it stored a copy.
    member.setAttributeString(attributes::SerialNumber(), "changed later");
    original.getPartitions().push_back(AttributeCollection());
    original.setAttributeString(attributes::SerialNumber(), "S1");

    Device copy(original);
    EXPECT_EQ(copy.getCommandPath("ata::fake"), path);
    // Paths are shared between copies, so closing the connection through the copy closes it for
    // the original as well.
    EXPECT_EQ(copy.getCommandPath("ata::fake")->closeConnection(), statuses::success());
    EXPECT_EQ(state->closes, 1);
    EXPECT_FALSE(original.getCommandPath("ata::fake")->getConnection()->isOpen());

    ASSERT_EQ(copy.getMemberDevices().size(), 1u);
    EXPECT_NE(copy.getMemberDevices().front(), original.getMemberDevices().front());
    EXPECT_EQ(original.getMemberDevices().front()->getAttributeString(attributes::SerialNumber()), "M1");
    // Members, by contrast, are copied in depth: M2 written here must not show up in the original.
    copy.getMemberDevices().front()->setAttributeString(attributes::SerialNumber(), "M2");
    EXPECT_EQ(original.getMemberDevices().front()->getAttributeString(attributes::SerialNumber()), "M1");

    copy.setAttributeString(attributes::SerialNumber(), "S2");
    EXPECT_EQ(original.getAttributeString(attributes::SerialNumber()), "S1");
    EXPECT_EQ(copy.getPartitions().size(), 1u);
    EXPECT_TRUE(copy.supportsCommandSet("ATA"));

    const auto* members = &original.getMemberDevices().front();
    // Keeps the member's address, so that the self-assignment below can be shown to leave it in
    // place and not to rebuild or drop it.
    const Device* firstMember = members->get();
    original = static_cast<const Device&>(original);
    ASSERT_EQ(original.getMemberDevices().size(), 1u);
    EXPECT_EQ(original.getMemberDevices().front().get(), firstMember);
}

TEST(DeviceCopy, AssigningFromOwnMemberKeepsItAlive)
{
    Device volume;
    Device member;
    member.setAttributeString(attributes::SerialNumber(), "M1");
    // The member gets a member of its own, so the assigned volume should end up with exactly that
    // one.
    member.addMemberDevice(Device());
    volume.addMemberDevice(member);
    // The source is owned by the target. Clearing the volume's members first would destroy the
    // device being copied from, so it has to stay alive until the copy is complete.
    volume = *volume.getMemberDevices().front();
    EXPECT_EQ(volume.getAttributeString(attributes::SerialNumber()), "M1");
    EXPECT_EQ(volume.getMemberDevices().size(), 1u);
}

TEST(DeviceTimeout, IsTheLongestPathInWholeSeconds)
{
    Device device;
    auto ata = addPath(device, "ata::fake", commandset::ATA);
    // A new path's 5000000000 ns are reported as 5 seconds.
    EXPECT_EQ(device.getTimeout(), 5);
    // One nanosecond more rounds up to 6, so the reported time is never shorter than the real one.
    ata->setTimeout(5000000001ULL);
    EXPECT_EQ(device.getTimeout(), 6);

    auto raid = addPath(device, "nvme::raid", commandset::NVME);
    ata->setTimeoutSeconds(5);
    raid->setTimeoutSeconds(60);
    // The paths have 5 and 60 seconds, and the larger one is reported.
    EXPECT_EQ(device.getTimeout(), 60);

    // Setting goes to each registered path, converted from seconds to nanoseconds.
    device.setTimeout(20);
    EXPECT_EQ(ata->getTimeout(), 20000000000ULL);
    EXPECT_EQ(raid->getTimeout(), 20000000000ULL);
    // The same -1 that getTimeout gives for a device without paths, so passing such an answer back
    // has no effect.
    device.setTimeout(-1);
    EXPECT_EQ(ata->getTimeout(), 20000000000ULL) << "a negative timeout changes nothing";
}

TEST(DevicePartitions, ListedPartitionsOrAPathThatSeesOne)
{
    Device device;
    auto state = std::make_shared<ConnectionState>();
    device.addCommandPath(std::make_shared<ScriptedCommandPath>("a", std::make_shared<FakeConnection>(state)));
    // This path has no connection and answers that there are no partitions; it must not hide what
    // the other path reports.
    device.addCommandPath(std::make_shared<ScriptedCommandPath>("b"));
    EXPECT_EQ(device.isPartitioned(), Status(3, ""));

    state->partitioned = Status(2, "from the connection");
    // One path that sees a partition is enough, and its status is handed on with its own message.
    const Status answer = device.isPartitioned();
    EXPECT_EQ(answer, Status(2, ""));
    EXPECT_EQ(answer.getMessage(), "from the connection");

    // Category and code must both match. Here only the code does, so the device falls back to
    // having no partitions.
    state->partitioned = Status(1, 2, "code 2 of another category");
    EXPECT_EQ(device.isPartitioned(), Status(3, ""));

    // A listed partition settles the question even though the path still gives its unsuitable
    // answer, and the message is then the device's own.
    device.getPartitions().push_back(AttributeCollection());
    EXPECT_EQ(device.isPartitioned().getMessage(), "Device has one or more partitions.");
}

TEST(ProductIdentifier, PriorityStartsAtHundredAndCarriesOverInCopies)
{
    RecordingProductIdentifier identifier({});
    EXPECT_EQ(identifier.getPriority(), 100);
    identifier.setPriority(3);
    // The clone has to take over the 3; one built afresh would be back at 100.
    EXPECT_EQ(identifier.clone()->getPriority(), 3);
}

TEST(DeviceAttributes, AccessorsGiveFixedDefaultsWhenAbsent)
{
    Device device;
    const Attribute index = attributes::Index();
    EXPECT_FALSE(device.hasAttribute(index));
    // Missing values read as -1 through the signed accessors and as 0 through the unsigned ones,
    // so a caller that must tell missing from stored uses hasAttribute.
    EXPECT_EQ(device.getAttributeInt8(index), -1);
    EXPECT_EQ(device.getAttributeInt32(index), -1);
    EXPECT_EQ(device.getAttributeUInt32(index), 0u);
    EXPECT_EQ(device.getAttributeUInt64(index), 0u);
    EXPECT_EQ(device.getAttributeString(index), "");
    EXPECT_FALSE(device.getAttributeBoolean(index));
    // Asking for an absent attribute still returns one that carries the requested name.
    EXPECT_EQ(device.getAttribute(index).getName(), "Index");

    device.setAttributeUInt8(index, 0xFE);
    // The stored byte is read as signed: 0xFE is 254, and 254 - 256 = -2.
    EXPECT_EQ(device.getAttributeInt8(index), -2);
    EXPECT_EQ(device.getAttribute(attributes::Index()).getSize(), 1u);
    // Replaces the one-byte value under the same name; reading two bytes through a wider accessor
    // fills up with zeros.
    device.setAttributeUInt16(index, 0x1234);
    EXPECT_EQ(device.getAttributeUInt32(index), 0x1234u);
    // Attribute names match regardless of case, whereas command set names compare exactly.
    EXPECT_TRUE(device.hasAttribute(Attribute("INDEX", "", "")));
    device.removeAttribute(index);
    EXPECT_FALSE(device.hasAttribute(index));
}

}  // namespace device_test_file
}  // namespace dravo::core
