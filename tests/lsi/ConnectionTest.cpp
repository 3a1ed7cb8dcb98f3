// The LSI connection over the simulated adapter library: entry names, the initialisation
// request, clones sharing one library, and what close leaves behind.
#include <gtest/gtest.h>

#include "dravo/command_paths/common/nvme/command_path_nvme_lsi/CommandPath_NVME_LSI.h"
#include "dravo/commands/nvme/Command.h"
#include "tests/lsi/LsiRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace lsi_connection_test_file {

using namespace lsitest;
using dravo::core::Status;

// Follows an LSI connection from opening to unloading, using two witnesses: the log shows which
// entry names were tried, and the machine's journal shows library loads, frees and the requests
// that arrived. connect() returns an opened connection unless its second argument is false, so
// tests of open() itself pass false. One machine may serve several connections, which is why some
// tests clear the journal before the step they measure. Both counters return plain totals, so a
// test can tell one occurrence from two.
size_t count(const std::vector<dravo::testsupport::LogRecord>& records, const std::string& part)
{
    size_t n = 0;
    for (const auto& r : records) n += r.message.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// Counts the frees whose detail begins with "unloaded"; a free recorded with any other detail is
// left out, so the result is the number of times a library really went away.
size_t unloads(const sim::Machine& machine)
{
    size_t n = 0;
    for (const auto& e : machine.journal()) n += e.action == "library.free" && e.detail.find("unloaded") == 0 ? 1 : 0;
    return n;
}

TEST(LsiConnection, OpeningTwiceInitialisesOnce)
{
    testsupport::InstalledMachine machine{lsiMachine()};
    dravo::testsupport::LogCapture log;
    auto connection = connect(LSI_TEST_LIBRARY, false);
    EXPECT_EQ(connection->open(), dravo::core::statuses::success());
    EXPECT_TRUE(connection->isOpen());
    EXPECT_EQ(connection->open(), dravo::core::statuses::success());
    const auto sent = requests(*machine);
    // Stops here unless exactly one request arrived, since the lines below index sent[0].
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 0u);
    EXPECT_EQ(sent[0].command, 0u);
    EXPECT_EQ(sent[0].size, 260u);
    EXPECT_EQ(sent[0].block, std::vector<std::uint8_t>(260, 0));
    EXPECT_TRUE(log.hasMessageContaining("Connection already opened for "));
    EXPECT_EQ(count(log.records(), "Loaded ProcessLibCommand"), 1u);
}

TEST(LsiConnection, EntryNamesAreTriedInOrder)
{
    testsupport::InstalledMachine machine{lsiMachine()};
    struct Case {
        const char* library;
        size_t attempts;
        bool opens;
    };
    // Four names are tried at most. The first library answers to the first name, the second only
    // to the fourth, and the third to none, so it also shows four attempts but does not open.
    for (const Case& c : {Case{LSI_TEST_LIBRARY, 1, true}, Case{LSI_TEST_LIBRARY_IT, 4, true},
                          Case{LSI_TEST_LIBRARY_NOENTRY, 4, false}}) {
        SCOPED_TRACE(c.library);
        machine->clearJournal();
        dravo::testsupport::LogCapture log;
        {
            // The inner scope ends the connection's life before the last check. A failed open()
            // keeps the library loaded, and it is the connection's destruction that brings the
            // count from 0 to 1.
            auto connection = connect(c.library, false);
            const Status status = connection->open();
            EXPECT_EQ(count(log.records(), "Attempting to load method "), c.attempts);
            EXPECT_EQ(connection->isOpen(), c.opens);
            if (c.opens) {
                EXPECT_EQ(status, dravo::core::statuses::success());
                EXPECT_TRUE(log.hasMessageContaining("Loaded ProcessLibCommand"));
            } else {
                EXPECT_EQ(status, Status(28, ""));
                EXPECT_EQ(status.message, "Failed to load function from the dll.");
                EXPECT_TRUE(log.hasMessageContaining("Failed to load a ProcessLibCommand"));
                EXPECT_TRUE(requests(*machine).empty());
                // Loaded until its last owner lets go.
                EXPECT_EQ(unloads(*machine), 0u);
            }
        }
        EXPECT_EQ(unloads(*machine), 1u);
    }
}

// isOpen() tells whether the routine was loaded, not whether initialisation succeeded. A caller
// that needs both has to look at the status open() returns as well.
TEST(LsiConnection, FailedInitialisationStillLeavesTheRoutine)
{
    testsupport::InstalledMachine machine{withFaults(lsiMachine(), {{{"type", 0}, {"command", 0}, {"returnCode", 5}}})};
    auto connection = connect(LSI_TEST_LIBRARY, false);
    const Status status = connection->open();
    EXPECT_EQ(status, Status(6, 5, ""));
    EXPECT_EQ(status.message, "LSI failure reported.");
    EXPECT_TRUE(connection->isOpen());
}

// connect() with false only builds the object: the library is not loaded until open(), so close()
// has nothing to free and still reports success.
TEST(LsiConnection, CloseWhenNeverOpenedTouchesNothing)
{
    testsupport::InstalledMachine machine{lsiMachine()};
    dravo::testsupport::LogCapture log;
    auto connection = connect(LSI_TEST_LIBRARY, false);
    EXPECT_EQ(connection->close(), dravo::core::statuses::success());
    EXPECT_TRUE(log.hasMessageContaining("Connection already closed for "));
    EXPECT_EQ(unloads(*machine), 0u);
    EXPECT_EQ(libraryLoads(*machine), 0u);
}

TEST(LsiConnection, ClonesShareTheLibraryAndInitialiseThemselves)
{
    testsupport::InstalledMachine machine{lsiMachine()};
    auto first = connect();
    auto clone = std::shared_ptr<dravo::core::Connection>(first->clone());
    // A plain pointer into the object that clone owns; it stays valid as long as clone does.
    auto* second = dynamic_cast<dravo::connections::common::lsi::Connection*>(clone.get());
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->isOpen());
    EXPECT_EQ(second->getLibrary(), first->getLibrary());
    EXPECT_EQ(second->open(), dravo::core::statuses::success());
    // One initialisation request from each connection: sharing the loaded library does not carry
    // over the first one's open state.
    EXPECT_EQ(requests(*machine).size(), 2u);

    // Closing one leaves the other working: the library stays mapped while it is open.
    EXPECT_EQ(first->close(), dravo::core::statuses::success());
    EXPECT_EQ(unloads(*machine), 0u);
    dravo::command_paths::nvme::lsi::CommandPath path(clone);
    dravo::commands::nvme::Identify identify;
    identify.setCNS(1);
    EXPECT_EQ(path.sendCommand(identify, {}, address(3, NvmeDevice)).getStatus(), dravo::core::statuses::success());

    // The last open user has closed, so the library goes now, although both connection objects are
    // still alive.
    EXPECT_EQ(second->close(), dravo::core::statuses::success());
    EXPECT_EQ(unloads(*machine), 1u);
}

// The path was built while the connection was open, and it still notices the close: the command
// ends with the same status as on a connection never opened, and nothing reaches the library.
TEST(LsiConnection, PathAfterCloseGetsTheNoRoutineOutcome)
{
    testsupport::InstalledMachine machine{lsiMachine()};
    auto connection = connect();
    dravo::command_paths::nvme::lsi::CommandPath path(connection);
    ASSERT_EQ(connection->close(), dravo::core::statuses::success());
    machine->clearJournal();
    dravo::commands::nvme::Identify identify;
    const auto result = path.sendCommand(identify, {}, address(3, NvmeDevice));
    EXPECT_EQ(result.getStatus(), Status(6, 28, ""));
    EXPECT_TRUE(requests(*machine).empty());
}

}  // namespace lsi_connection_test_file
