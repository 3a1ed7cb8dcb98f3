// The library connection over the loader, against a real shared library; what the loader was
// asked is read back from the machine's journal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dravo/connections/win/connection_dll_win/Connection_DLL_Win.h"
#include "dravo/core/device/System.win.h"
#include "platform/win/windows.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace library_connection_test_file {

using dravo::connections::dll::Connection;

// Must stay defined above kModule, which is computed from it during static initialization.
// canonical() throws when the file does not exist, so a wrong path stops the program before a test
// runs.
const std::string kLibrary = PATHS_INBOX_TEST_LIBRARY;
// The loader names a module by its resolved path.
const std::string kModule = std::filesystem::canonical(kLibrary).string();

// Each test starts with a fresh machine and a known process error mode. The machine is declared
// first, so it is installed before SetErrorMode runs, and the destructor body restores the old
// mode while the machine is still in place.
struct LibraryConnection : ::testing::Test {
    testsupport::InstalledMachine machine{testsupport::oneDiskMachine()};
    UINT previousMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);

    ~LibraryConnection() override { SetErrorMode(previousMode); }

    // The loader calls of one kind ("load", "proc", "free") as "target: detail".
    std::vector<std::string> loaderCalls(const std::string& kind) const
    {
        // Entries keep the journal's order, so index 1 is the second call of that kind.
        std::vector<std::string> calls;
        for (const auto& e : machine->journal())
            if (e.action == "library." + kind) calls.push_back(e.target + ": " + e.detail);
        return calls;
    }
    // Taken before and after a step, an equal count shows that the step made no loader call of
    // these three kinds.
    size_t loaderCallCount() const
    {
        return loaderCalls("load").size() + loaderCalls("proc").size() + loaderCalls("free").size();
    }
    // Builds the journal entry expected for a successful load of the test library. `refs` is the
    // loader's reference count after that load and `mode` the error mode during it, written in
    // hex: 0x8000 | 0x0001 gives "0x8001". The longest text, "0x" with eight digits and the
    // terminator, takes 11 of the 16 bytes.
    static std::string loadedAs(const std::string& refs, UINT mode)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", mode);
        return kLibrary + ": module=" + kModule + " refs=" + refs + " mode=" + text;
    }
};

TEST_F(LibraryConnection, SecondOpenDoesNotLoadAgainAndOneCloseUnloads)
{
    dravo::testsupport::LogCapture log;
    Connection connection(kLibrary);
    EXPECT_FALSE(connection.isOpen());
    ASSERT_EQ(connection.open().code, 0);
    EXPECT_TRUE(log.hasMessageContaining("Opened connection to " + kLibrary));
    ASSERT_TRUE(connection.isOpen());
    // The exported function keeps a counter inside the library. It returns 1 here and 2 after the
    // second open, which a freshly loaded copy would not do.
    auto calls = reinterpret_cast<int (*)()>(connection.loadFunction("inboxModuleCalls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(), 1);

    // Opening twice is a success, not an error, and takes no second reference. That is why the
    // single close further down is enough to unload the module.
    auto again = connection.open();
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.category, 0);
    EXPECT_TRUE(log.hasMessageContaining("Connection already opened for " + kLibrary));
    // The load ran with critical-error boxes off on top of the process's own mode.
    EXPECT_EQ(loaderCalls("load"), std::vector<std::string>{loadedAs("1", SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS)});
    // The extra flag is in force only around the load; afterwards the process has its own mode
    // again.
    EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_NOOPENFILEERRORBOX));
    // The same mapping: its state went on, and one name resolves to one address.
    EXPECT_EQ(reinterpret_cast<int (*)()>(connection.loadFunction("inboxModuleCalls"))(), 2);
    EXPECT_EQ(connection.loadFunction("inboxModuleAnswer"), connection.loadFunction("inboxModuleAnswer"));

    EXPECT_EQ(connection.close().code, 0);
    EXPECT_FALSE(connection.isOpen());
    ASSERT_EQ(loaderCalls("free").size(), 1u);
    // rfind with position 0 is a starts-with test. The entry goes on with the error mode, which
    // does not matter here.
    EXPECT_EQ(loaderCalls("free")[0].rfind(kModule + ": unloaded", 0), 0u) << loaderCalls("free")[0];
    const size_t before = loaderCallCount();
    EXPECT_EQ(connection.close().code, 0);  // nothing left to free
    EXPECT_EQ(loaderCallCount(), before);
}

TEST_F(LibraryConnection, LoadFailuresCarryTheLoaderCodeAndRestoreTheErrorMode)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("notes.dll"), "not a library");
    // One file that does not exist and one that exists but is no library image, so the loader
    // fails for two different reasons: 126 for a module not found, 193 for a bad format.
    struct Case {
        std::string file;
        std::uint32_t code;
    } cases[] = {{dir.file("missing.dll"), 126}, {dir.file("notes.dll"), 193}};
    for (const auto& c : cases) {
        dravo::testsupport::LogCapture log;
        // Cleared in each round, so the list of loads compared below holds just this file's
        // attempt.
        machine->clearJournal();
        Connection connection(c.file);
        auto status = connection.open();
        EXPECT_EQ(status.category, 1) << c.file;
        EXPECT_EQ(status.code, static_cast<std::int32_t>(c.code)) << c.file;
        EXPECT_EQ(status.message, dravo::core::getOSErrorMessage(c.code)) << c.file;
        EXPECT_FALSE(connection.isOpen()) << c.file;
        EXPECT_TRUE(log.hasMessageContaining("Unable to load " + c.file + ". System error: " + std::to_string(c.code) +
                                             " = " + status.message))
            << log.text();
        // A failed load has to put the error mode back as well, or the process would keep the
        // added flag.
        EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_NOOPENFILEERRORBOX)) << c.file;
        // The mode 0x8001 is the fixture's 0x8000 with SEM_FAILCRITICALERRORS (0x0001) added for
        // the load.
        EXPECT_EQ(loaderCalls("load"), std::vector<std::string>{c.file + ": error=" + std::to_string(c.code) +
                                                                " mode=0x8001"});
    }
    // Destroying the connections that never opened freed nothing.
    EXPECT_TRUE(loaderCalls("free").empty());
}

TEST_F(LibraryConnection, MissingExportGivesNullAndOneErrorRecord)
{
    Connection connection(kLibrary);
    ASSERT_EQ(connection.open().code, 0);
    // Capturing starts after the open, so that the records come from the lookup alone.
    dravo::testsupport::LogCapture log;
    EXPECT_EQ(connection.loadFunction("noSuchExport"), nullptr);
    std::vector<std::string> errors;
    for (const auto& r : log.records())
        if (r.severity == "error") errors.push_back(r.message);
    ASSERT_EQ(errors.size(), 1u);
    const std::string expected = "Failed to load noSuchExport. OS error: 127";
    // Compares only the end of the message, so a prefix is allowed. The expected text has 42
    // characters: a message of 60 is compared from position 18. The min keeps the subtraction from
    // wrapping around when the message is shorter than that.
    EXPECT_EQ(errors[0].substr(errors[0].size() - std::min(errors[0].size(), expected.size())), expected) << errors[0];
    EXPECT_TRUE(connection.isOpen());
    // Checked before the next lookup, which would add a second entry. The mode is plain 0x8000, so
    // a lookup, unlike a load, runs without the added flag.
    EXPECT_EQ(loaderCalls("proc"), std::vector<std::string>{"noSuchExport: module=" + kModule + " error=127 mode=0x8000"});
    auto answer = reinterpret_cast<int (*)()>(connection.loadFunction("inboxModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

TEST_F(LibraryConnection, CloneStartsClosedAndHoldsItsOwnReference)
{
    Connection source(kLibrary);
    ASSERT_EQ(source.open().code, 0);
    auto copy = source.clone();
    // `clone` only borrows the object that `copy` owns, and must not be used after copy.reset()
    // below.
    auto* clone = dynamic_cast<Connection*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->isOpen());
    EXPECT_EQ(clone->getFileName(), kLibrary);
    EXPECT_EQ(clone->loadFunction("inboxModuleAnswer"), nullptr);  // no handle of its own yet

    ASSERT_EQ(clone->open().code, 0);
    // The loader maps the file once and counts references: the clone's load raises the count to 2.
    EXPECT_EQ(loaderCalls("load").size(), 2u);
    EXPECT_EQ(loaderCalls("load")[1], loadedAs("2", SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS));
    // Closing one leaves the other's module mapped.
    EXPECT_EQ(source.close().code, 0);
    EXPECT_TRUE(clone->isOpen());
    EXPECT_NE(clone->loadFunction("inboxModuleAnswer"), nullptr);
    copy.reset();  // destroying an open connection unloads
    // The source's close merely lowered the count. The clone held the last reference, so the
    // second entry is the one that reports the unload.
    ASSERT_EQ(loaderCalls("free").size(), 2u);
    EXPECT_EQ(loaderCalls("free")[1].rfind(kModule + ": unloaded", 0), 0u) << loaderCalls("free")[1];
}

TEST_F(LibraryConnection, ModuleUnloadedBehindItsBackReadsAsClosed)
{
    Connection connection(kLibrary);
    ASSERT_EQ(connection.open().code, 0);
    // GetModuleHandleA adds no reference, so the FreeLibrary below takes away the connection's own
    // and the module is unmapped.
    HMODULE module = GetModuleHandleA(kModule.c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(FreeLibrary(module));
    // isOpen() has to look beyond the stored handle, because the connection itself was never told
    // to close.
    EXPECT_FALSE(connection.isOpen());
    // The stale handle is refused by the loader and kept; the status says why.
    auto status = connection.close();
    EXPECT_EQ(status.category, 1);
    EXPECT_EQ(status.code, ERROR_INVALID_HANDLE);
    // Counted after the failed close, so that only the construction and destruction of the second
    // connection lie between the two counts.
    const size_t before = loaderCallCount();
    {
        Connection closed(kLibrary);
    }
    EXPECT_EQ(loaderCallCount(), before);  // a closed connection calls no loader function on destruction
}

TEST_F(LibraryConnection, JournalRecordsEveryLoaderCallWithItsOutcome)
{
    // Calls the Windows functions directly, with no connection between, to pin down the journal
    // format the other tests compare against.
    HMODULE first = LoadLibraryA(kLibrary.c_str());
    HMODULE second = LoadLibraryA(kLibrary.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_NE(GetProcAddress(first, "inboxModuleAnswer"), nullptr);
    // A small integer in place of a name pointer asks for an export by ordinal; the journal writes
    // it as "#7".
    EXPECT_EQ(GetProcAddress(first, reinterpret_cast<LPCSTR>(7)), nullptr);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_TRUE(FreeLibrary(first));
    // Two loads are matched by two frees. The third finds the handle no longer valid, so its entry
    // has error 6 and no module name.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(loaderCalls("load"), (std::vector<std::string>{loadedAs("1", SEM_NOOPENFILEERRORBOX),
                                                             loadedAs("2", SEM_NOOPENFILEERRORBOX)}));
    EXPECT_EQ(loaderCalls("proc"), (std::vector<std::string>{"inboxModuleAnswer: module=" + kModule + " mode=0x8000",
                                                             "#7: module=" + kModule + " error=127 mode=0x8000"}));
    EXPECT_EQ(loaderCalls("free"), (std::vector<std::string>{kModule + ": released refs=1 mode=0x8000",
                                                             kModule + ": unloaded mode=0x8000",
                                                             ": error=6 mode=0x8000"}));
}

}  // namespace library_connection_test_file
