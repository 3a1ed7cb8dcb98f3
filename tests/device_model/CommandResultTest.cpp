/*
 * Checks what belongs to a command result and what it shares with its copies. Command, protocol
 * result and command path are cloned through their virtual clone methods, so each result owns its
 * objects, while payloads keep pointing at the same buffer. A helper builds a filled result, which
 * the copy and assignment tests compare with its copy or overwrite. The completion record inside a
 * queueable command is covered as well, both freshly made and copied field by field.
 */
#include <gtest/gtest.h>

#include "tests/support/DeviceDoubles.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/CommandSet.h"

namespace dravo::core {
namespace command_result_test_file {

using testsupport::FakeCommand;
using testsupport::FakeProtocolResult;
using testsupport::ScriptedCommandPath;

// Gives the owned objects, payloads, status, duration and flag values that differ from a new
// result's, so that a member forgotten by a copy shows up as a default.
CommandResult populatedResult()
{
    CommandResult result;
    result.setCommand(FakeCommand(commandset::NVME, "Identify", 7));
    result.status = Status(23, 2, "Invalid Field in Command.");
    result.inputPayload = Payload(8);
    result.outputPayload = Payload(16);
    result.setProtocolResult(FakeProtocolResult("NVME", 5));
    ScriptedCommandPath path("nvme::fake");
    path.setTimeoutSeconds(9);
    // The local path dies when this function returns; the result keeps a clone of it, including
    // the nine-second timeout.
    result.commandPath = path.clone();
    result.duration = boost::posix_time::microseconds(1500);
    result.quietToXml = true;
    return result;
}

TEST(CommandResult, DefaultIsAnEmptySuccess)
{
    CommandResult result;
    EXPECT_EQ(result.getStatus(), statuses::success());
    EXPECT_EQ(result.getStatus().getMessage(), "Completed successfully.");
    EXPECT_EQ(result.inputPayload.size(), 0u);
    EXPECT_EQ(result.getOutputPayload().size(), 0u);
    // The owned pointers start out null, so code that receives a result has to check them before
    // use.
    EXPECT_EQ(result.command, nullptr);
    EXPECT_EQ(result.protocolResult, nullptr);
    EXPECT_EQ(result.commandPath, nullptr);
    EXPECT_EQ(result.duration.total_microseconds(), 0);
    // Boost's special value marks a time that was never set, which keeps it apart from any real
    // date.
    EXPECT_TRUE(result.startTime.is_not_a_date_time());
    EXPECT_TRUE(result.endTime.is_not_a_date_time());
    EXPECT_FALSE(result.quietToXml);
}

TEST(CommandResult, CopyOwnsIndependentClonesAndSharesPayloads)
{
    CommandResult source = populatedResult();
    CommandResult copy(source);

    ASSERT_NE(copy.command, nullptr);
    ASSERT_NE(copy.protocolResult, nullptr);
    ASSERT_NE(copy.commandPath, nullptr);
    // Different addresses prove there are two objects; sharing one would let a change in the copy
    // reach the source.
    EXPECT_NE(copy.command.get(), source.command.get());
    EXPECT_NE(copy.protocolResult.get(), source.protocolResult.get());
    EXPECT_NE(copy.commandPath.get(), source.commandPath.get());

    // The cast succeeds only if the full derived object was cloned. A copy sliced to the base
    // would give null here.
    auto* command = dynamic_cast<FakeCommand*>(copy.command.get());
    ASSERT_NE(command, nullptr) << "a command clones to its own class";
    EXPECT_EQ(command->getCommandSet(), "NVME");
    EXPECT_EQ(command->getName(), "Identify");
    EXPECT_EQ(command->field, 7u);
    // Written in the copy and then read from the source: the 7 must survive.
    command->field = 99;
    EXPECT_EQ(dynamic_cast<FakeCommand&>(*source.command).field, 7u);

    auto* protocol = dynamic_cast<FakeProtocolResult*>(copy.protocolResult.get());
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->getName(), "NVME");
    EXPECT_EQ(protocol->value, 5u);
    EXPECT_EQ(copy.commandPath->getName(), "nvme::fake");
    EXPECT_EQ(copy.commandPath->getTimeout(), 9000000000ULL);

    EXPECT_EQ(copy.status, source.status);
    EXPECT_EQ(copy.status.getMessage(), "Invalid Field in Command.");
    // Same buffer address on both sides, so copying a result does not duplicate its payload bytes.
    EXPECT_EQ(copy.inputPayload.data(), source.inputPayload.data());
    EXPECT_EQ(copy.outputPayload.data(), source.outputPayload.data());
    EXPECT_EQ(copy.duration, source.duration);
    EXPECT_TRUE(copy.quietToXml);
}

TEST(CommandResult, AssignmentReplacesWhatTheTargetHeld)
{
    const CommandResult empty;
    CommandResult again = populatedResult();
    // The target is filled and the source empty, so the three owned pointers must be reset. An
    // assignment that copied only non-null members would leave the old objects behind.
    again = empty;
    EXPECT_EQ(again.command, nullptr);
    EXPECT_EQ(again.protocolResult, nullptr);
    EXPECT_EQ(again.commandPath, nullptr);
    EXPECT_FALSE(again.quietToXml);
    EXPECT_EQ(again.status, statuses::success());

    CommandResult self = populatedResult();
    auto* before = self.command.get();
    self = static_cast<const CommandResult&>(self);
    // Self-assignment must leave the owned command where it is. Resetting it before cloning would
    // destroy the source, and cloning again would change the address.
    EXPECT_EQ(self.command.get(), before);
}

TEST(CommandResult, SettersStoreClones)
{
    CommandResult result;
    FakeCommand command(commandset::ATA, "Identify");
    result.setCommand(command);
    // Changed after the setter ran; the stored clone still has the 0 it was made with.
    command.field = 3;
    EXPECT_EQ(dynamic_cast<FakeCommand&>(*result.command).field, 0u);
    // The arguments are category, code and message, in that order.
    result.setStatus(Status(10, 4, "x"));
    EXPECT_EQ(result.status.category, 10);
    EXPECT_EQ(result.status.code, 4);
    EXPECT_EQ(result.status.getMessage(), "x");
}

TEST(QueueableCommand, CopyFromCopiesEveryRecordFieldAndSharesData)
{
    FakeCommand source(commandset::NVME, "AsynchronousEventRequest");
    // A reference, so the assignments below fill the source command's own record.
    auto& record = source.asyncCompletion;
    // Uses the upper 32 bits as well, so a copy through a narrower type would lose part of the
    // value. The elapsed time below does the same: 123456789012 is above 4294967295.
    record.context = 0x1122334455667788ULL;
    // A lambda without captures converts to the plain function pointer that the record stores, and
    // pointers can be compared after the copy.
    record.callback = [](QueueableCommand::AsyncCompletion*) {};
    record.statusCode = -4;
    record.data = Payload(4);
    record.statusCategory = 22;
    record.reserved1 = 5;
    record.elapsedMicroseconds = 123456789012LL;
    record.reserved2 = 6;

    FakeCommand target(commandset::ATA, "Other");
    // The target starts with another command set and name, so both must be overwritten along with
    // the record.
    target.copyFrom(static_cast<const QueueableCommand&>(source));

    EXPECT_EQ(target.getCommandSet(), "NVME");
    EXPECT_EQ(target.getName(), "AsynchronousEventRequest");
    const auto& copied = target.asyncCompletion;
    EXPECT_EQ(copied.context, record.context);
    EXPECT_EQ(copied.callback, record.callback);
    EXPECT_EQ(copied.statusCode, -4);
    // The record's payload follows the same rule as those of a result: the buffer is shared, not
    // duplicated.
    EXPECT_EQ(copied.data.data(), record.data.data());
    EXPECT_EQ(copied.statusCategory, 22);
    EXPECT_EQ(copied.reserved1, 5u);
    EXPECT_EQ(copied.elapsedMicroseconds, 123456789012LL);
    EXPECT_EQ(copied.reserved2, 6u);
}

TEST(QueueableCommand, NewRecordIsZero)
{
    FakeCommand command(commandset::NVME, "Identify");
    const auto& record = command.asyncCompletion;
    EXPECT_EQ(record.context, 0u);
    // Null is how a command says that nobody wants to be told of its completion, so a new record
    // must not hold anything else.
    EXPECT_EQ(record.callback, nullptr);
    EXPECT_EQ(record.statusCode, 0);
    EXPECT_EQ(record.data.size(), 0u);
    EXPECT_EQ(record.statusCategory, 0);
    EXPECT_EQ(record.elapsedMicroseconds, 0);
}

TEST(ProtocolResult, BaseVerdictIsNotImplemented)
{
    FakeProtocolResult result;
    // The fake does not supply a verdict of its own, so this answer comes from the base class. It
    // is an error code, and a protocol without a verdict therefore never passes for a success.
    const Status verdict = result.getStatus();
    EXPECT_EQ(verdict, Status(93, ""));
    EXPECT_EQ(verdict.getMessage(), "Not implemented.");
}

}  // namespace command_result_test_file
}  // namespace dravo::core
