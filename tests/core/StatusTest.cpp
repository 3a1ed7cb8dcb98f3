/*
 * Pins down the result type that carries a category, a code and a message, and the ready-made
 * results of the core. Equality looks at category and code and leaves the message out, so the
 * tests compare the text separately wherever it matters. Moving, self-assignment and printing are
 * covered first, then a table runs the builder functions one by one.
 */
#include "dravo/core/Status.h"

#include <gtest/gtest.h>

#include <utility>

namespace status_test_file {

using dravo::core::Status;
namespace statuses = dravo::core::statuses;

TEST(Status, DefaultIsSuccessAndPrintsThreeLines) {
    Status status;
    EXPECT_EQ(status, statuses::success());
    EXPECT_EQ(status.toString(), "Category: 0\nCode: 0\nMessage: Completed successfully.");
}

TEST(Status, EqualityComparesCodeAndCategoryOnly) {
    // Code 0 in an NVMe category is a failure, not success.
    EXPECT_NE(Status(22, 0, "Completion Queue Invalid."), statuses::success());
    // Both have code 1 and the same text, so the category alone makes them differ.
    EXPECT_NE(Status(10, 1, "same"), Status(1, "same"));
    EXPECT_EQ(Status(5, 7, "one wording"), Status(5, 7, "another wording"));
    EXPECT_FALSE(Status(5, 7, "a") != Status(5, 7, "b"));
}

// The three-argument constructor uses the same order, category before code. Both are integers, so
// the compiler would not notice a swap.
TEST(Status, SetTakesCategoryCodeMessageInThatOrder) {
    Status status;
    status.set(3, 7, "driver said no");
    EXPECT_EQ(status.category, 3);
    EXPECT_EQ(status.code, 7);
    EXPECT_EQ(status.getMessage(), "driver said no");
    // Changing the message keeps the category and code, as the printed text shows.
    status.setMessage("reworded");
    EXPECT_EQ(status.toString(), "Category: 3\nCode: 7\nMessage: reworded");
}

TEST(Status, MovedFromKeepsCodeAndCategoryButNotMessage) {
    Status source(11, 4, "job failed");
    Status constructed(std::move(source));
    EXPECT_EQ(constructed.getMessage(), "job failed");
    EXPECT_EQ(source.code, 4);
    EXPECT_EQ(source.category, 11);
    // Reading the source after the move is intended here: its numbers stay valid, while its
    // message must be empty and not merely unspecified.
    EXPECT_EQ(source.getMessage(), "");

    Status other(2, 9, "csmi");
    Status assigned;
    assigned = std::move(other);
    // The empty text on the right does not matter to this comparison, so the next line checks that
    // the message really moved.
    EXPECT_EQ(assigned, Status(2, 9, ""));
    EXPECT_EQ(assigned.getMessage(), "csmi");
    EXPECT_EQ(other.code, 9);
    EXPECT_EQ(other.category, 2);
    EXPECT_EQ(other.getMessage(), "");
}

TEST(Status, SelfAssignmentChangesNothing) {
    Status status(1, 5, "Access is denied.");
    Status& alias = status;
    status = alias;
    // Source and target are one object. A move that takes the text and then clears its source
    // would lose the message here unless it allows for this case.
    status = std::move(alias);
    EXPECT_EQ(status.toString(), "Category: 1\nCode: 5\nMessage: Access is denied.");
}

TEST(Status, NegativeNumbersPrintWithMinus) {
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int, so
    // negating that literal would give a wider type.
    EXPECT_EQ(Status(-3, -2147483647 - 1, "m").toString(), "Category: -3\nCode: -2147483648\nMessage: m");
}

TEST(CoreStatuses, EveryBuilderHasItsCodeAndMessage) {
    struct Row {
        // The table holds the functions themselves, so a status is built inside the loop, where a
        // failure is reported with its message.
        Status (*build)();
        int code;
        const char* message;
    };
    const Row rows[] = {
        {statuses::success, 0, "Completed successfully."},
        {statuses::notRun, 1, "Not run."},
        {statuses::deviceNotFound, 7, "Provided device ID is invalid. Device could not be found."},
        {statuses::outOfBounds, 14, "Request is out of bounds."},
        {statuses::onlyBlockCommandsSupported, 22,
         "Unsupported command. Only Block commands are supported by this CommandPath."},
        {statuses::onlyNVMeCommandsSupported, 24,
         "Unsupported command. Only NVMe commands are supported by this CommandPath."},
        {statuses::nvmeCommandProblem, 25, "NVMe command reported a problem."},
        {statuses::blockCommandQueued, 26, "Block command has been queued successfully."},
        {statuses::commandSetNotSupported, 35, "Device does not support this command set."},
        {statuses::invalidArguments, 36, "Invalid arguments."},
        {statuses::commandNotSupportedByPath, 38, "The given command is not supported by this CommandPath."},
        {statuses::unsupportedIdentifyCns, 44,
         "Unsupported CNS value for NVMe Identify. The MSFT NVMe driver only supports Identify Namespace and "
         "Identify Controller."},
        {statuses::queryPropertyUnsupported, 45,
         "Unsupported command sent towards IOCTL_STORAGE_QUERY_PROPERTY. The only supported commands via this "
         "flow are Identify, Get Log Page, and Get Features."},
        {statuses::msftDriverUnsupported, 46,
         "The sent command is not supported by the MSFT NVMe driver. Consider using a different NVMe driver to "
         "pass down the command."},
        {statuses::shortIoData, 49, "The IO command passed, but did not return the expected amount of data."},
        {statuses::noMatchingConnection, 57, "A matching connection is not available to send the given command."},
        {statuses::setPropertyUnsupported, 90,
         "Unsupported command sent towards IOCTL_STORAGE_SET_PROPERTY. The only supported command via this flow "
         "is set feature."},
        {statuses::senseLogIndexAndLbaUpperNonZero, 91,
         "ATA return Log Index and LBA Upper set to nonzero, failed to retrieve full format sense data"},
        {statuses::senseLbaUpperOnlyNonZero, 92,
         "ATA return Log Index set to zero and LBA Upper set to nonzero, full format sense data not available"},
    };
    for (const auto& row : rows) {
        Status status = row.build();
        SCOPED_TRACE(row.message);
        // These results share category 0, so the code alone tells them apart. Code 26 for a queued
        // block command is therefore unequal to success(), although its text speaks of success.
        EXPECT_EQ(status.category, 0);
        EXPECT_EQ(status.code, row.code);
        EXPECT_EQ(status.getMessage(), row.message);
    }
}

}  // namespace status_test_file
