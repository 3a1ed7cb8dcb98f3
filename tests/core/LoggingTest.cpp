/*
 * Drives the logging macros and the log file functions, then reads the result back from a file in
 * a temporary directory or from a LogCapture. The logging state belongs to the process, so the
 * fixture resets it after each of its tests. A record reaches the file once logging is set up and
 * enabled, a name is set and the file is opened; fatal messages go to standard error even with
 * logging off. Two tests compare source line numbers, so the line that stores the number and the
 * statement after it must stay adjacent.
 */
#include "dravo/core/Logging.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <boost/log/core.hpp>
#include <boost/regex.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace logging_test_file {

namespace logging = dravo::core::logging;
using dravo::testsupport::LogCapture;
using dravo::testsupport::readText;
using dravo::testsupport::TempDir;
using dravo::testsupport::writeText;

// A final line end adds no extra element, but a blank line in the middle gives an empty string, so
// the line counts in the tests would reveal a doubled line end.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream input(text);
    for (std::string line; std::getline(input, line);) {
        // The log is a text file: on Windows its lines end in CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.push_back(line);
    }
    return result;
}

// Devices, never a log file: the null device of each system, and on Windows the reserved
// names and the device namespace, where the file system's status finds nothing.
#ifdef _WIN32
constexpr char kNullDevice[] = "NUL";
const std::vector<std::string> kDevices = {kNullDevice, "con", "COM1", "C:\\logs\\nul",
                                           "\\\\.\\PhysicalDrive97", "\\\\?\\PhysicalDrive97", "\\\\.\\pipe\\vantrel-log",
                                           "//./PhysicalDrive97", "\\??\\PhysicalDrive97"};
#else
constexpr char kNullDevice[] = "/dev/null";
// A plain open of this device for writing normally succeeds, so a refusal has to come from looking
// at what kind of file it is.
const std::vector<std::string> kDevices = {kNullDevice};
#endif

void tracedOperation() { DRAVO_FUNCTION_TRACE(); }

// The throw skips the rest of the body, so the exit record can only come from something that runs
// while the scope is unwound.
void tracedThrow() {
    DRAVO_FUNCTION_TRACE();
    throw std::runtime_error("drive gone");
}

// Puts the process-wide logging state back as a fresh process has it.
class Logging : public ::testing::Test {
protected:
    // This runs before the fixture's members are destroyed, so the log file is closed while its
    // temporary directory still exists.
    void TearDown() override {
        logging::closeLogFile();
        logging::setEnabled(false);
        logging::fileName = "dravo.log";
        logging::appendToFile = true;
    }

    // What the "-log" option does.
    static void switchOnFileLogging(const std::string& name) {
        logging::initialize();
        logging::resetFilter();
        logging::setEnabled(true);
        logging::setLogFile(name, false);
        // A failed ASSERT returns from this helper only. The calling test goes on, and its own
        // checks on the file then fail too.
        ASSERT_TRUE(logging::openLogFile());
    }

    TempDir dir;
};

TEST_F(Logging, LogOptionTruncatesTheFileAndTracesEntryAndExit) {
    std::string file = dir.file("run.log");
    writeText(file, "left over from the last run\n");
    // The helper below calls initialize a second time. Two lines in the file, not four, show that
    // repeating it does not write records twice.
    logging::initialize();  // as when the tool feature is built
    switchOnFileLogging(file);
    EXPECT_TRUE(logging::fileOpen);
    tracedOperation();

    // The file is read while the log is still open, so records have to reach it as they are
    // written, not at closing.
    auto written = lines(readText(file));
    ASSERT_EQ(written.size(), 2u);
    // The time has a six-digit fraction after the seconds. The entry record carries a line number
    // in parentheses, the exit record has none.
    EXPECT_TRUE(boost::regex_match(written[0], boost::regex(R"(^\d{2}:\d{2}:\d{2}:\d{6} \[debug\] \S+\(\d+\) \S+: Entering$)")))
        << written[0];
    EXPECT_TRUE(boost::regex_match(written[1], boost::regex(R"(^\d{2}:\d{2}:\d{2}:\d{6} \[debug\] \S+ \S+: Exiting$)")))
        << written[1];
    // The pattern above would also accept a path here, so this checks that the directories are cut
    // off the file name.
    EXPECT_NE(written[0].find("] LoggingTest.cpp("), std::string::npos);
    EXPECT_TRUE(written[1].ends_with("] LoggingTest.cpp tracedOperation: Exiting"));
}

TEST_F(Logging, ExitIsTracedWhenAnExceptionLeaves) {
    // With its default argument the capture receives records though this test never enables
    // logging. Tests that pass false get none until setEnabled(true).
    LogCapture capture;
    EXPECT_THROW(tracedThrow(), std::runtime_error);
    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "LoggingTest.cpp tracedThrow: Exiting");
}

TEST_F(Logging, StatementFormAndSeverities) {
    LogCapture capture;
    // Keep this directly above the first statement: the expected prefix is built from this line
    // number plus one, and a line put between them breaks the comparison.
    int line = __LINE__ + 1;
    DRAVO_LOG(trace) << "t" << 1;
    DRAVO_LOG(debug) << "d";
    DRAVO_LOG(info) << "i";
    DRAVO_LOG(warning) << "w";
    DRAVO_LOG(error) << "e";
    DRAVO_LOG_FORMAT(info, "Size = %1%, FWUG = %2%, Misaligned = %3%", 1000, 512, 1000 % 512);
    auto records = capture.records();
    ASSERT_EQ(records.size(), 6u);
    std::vector<std::string> severities;
    for (const auto& record : records) {
        severities.push_back(record.severity);
    }
    EXPECT_EQ(severities, (std::vector<std::string>{"trace", "debug", "info", "warning", "error", "info"}));
    std::string prefix = "LoggingTest.cpp(" + std::to_string(line) + ") TestBody: ";
    EXPECT_EQ(records[0].message, prefix + "t1");
    EXPECT_TRUE(records[5].message.ends_with(": Size = 1000, FWUG = 512, Misaligned = 488"));
    // Even the error record stays off standard error, which is left to fatal messages.
    EXPECT_EQ(capture.standardError(), "");
}

TEST_F(Logging, FatalGoesToStandardErrorWithoutLineEnd) {
    LogCapture capture(false);
    // Nothing may come between this line and the fatal statement, whose line number it works out
    // in advance.
    int line = __LINE__ + 1;
    DRAVO_LOG(fatal) << "Unable to allocate";
    // The whole text is compared, so a time stamp or a line end would fail here. The message does
    // not become a record, as logging is off.
    EXPECT_EQ(capture.standardError(),
              "[fatal] LoggingTest.cpp(" + std::to_string(line) + ") TestBody: Unable to allocate");
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(Logging, NothingIsWrittenWithoutLogOption) {
    auto previous = std::filesystem::current_path();
    // The default log name is relative, so a file created by mistake would land in this empty
    // directory, where the checks below look for it.
    std::filesystem::current_path(dir.path());
    {
        LogCapture capture(false);
        logging::initialize();
        DRAVO_LOG(error) << "dropped";
        DRAVO_LOG(fatal) << "still shown";
        EXPECT_TRUE(capture.standardError().starts_with("[fatal] "));
        EXPECT_TRUE(capture.standardError().ends_with("still shown"));
        EXPECT_TRUE(capture.records().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "dravo.log"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // The checks above are EXPECTs, which do not leave the test when they fail, so the working
    // directory is put back before the temporary one goes away.
    std::filesystem::current_path(previous);
}

TEST_F(Logging, MessageIsNotBuiltWhileProcessingIsOff) {
    int evaluations = 0;
    // The counter shows whether the operands of a statement run at all. While logging is off they
    // do not, so a log statement must not hold work that the program needs.
    auto sideEffect = [&evaluations] { return ++evaluations; };
    logging::initialize();
    DRAVO_LOG(debug) << sideEffect();
    DRAVO_LOG_FORMAT(error, "%1%", sideEffect());
    EXPECT_EQ(evaluations, 0);
    logging::setEnabled(true);
    DRAVO_LOG(debug) << sideEffect();
    EXPECT_EQ(evaluations, 1);
}

TEST_F(Logging, OwnFlagKeepsStatementsSilentWhileTheSharedCoreIsOn) {
    // The firmware module's copy of this library shares the logging core with the program, which
    // switches the core on; the module's statements must still write nothing.
    LogCapture capture(false);
    // This turns on the shared Boost.Log core but not the library's own flag. Both the plain
    // statements and the function trace must obey that flag.
    boost::log::core::get()->set_logging_enabled(true);
    DRAVO_LOG(error) << "module record";
    tracedOperation();
    EXPECT_TRUE(capture.records().empty());
    logging::setEnabled(true);
    DRAVO_LOG(error) << "program record";
    EXPECT_EQ(capture.records().size(), 1u);
}

TEST_F(Logging, MessageEndingInLineFeedGetsNoSecondOne) {
    std::string file = dir.file("lf.log");
    switchOnFileLogging(file);
    DRAVO_LOG(info) << "first\n";
    DRAVO_LOG(info) << "two\nlines";
    std::string text = readText(file);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    auto written = lines(text);
    // The first message fills one line and the second two, which makes three. The continuation
    // line gets no time or severity in front of it.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_TRUE(written[0].ends_with(": first"));
    EXPECT_EQ(written[2], "lines");
}

TEST_F(Logging, EmptyFileNameDoesNothing) {
    logging::setLogFile("", false);
    EXPECT_FALSE(logging::openLogFile());
    EXPECT_FALSE(logging::fileOpen);
}

TEST_F(Logging, ReopeningTruncatesAndRenamingMovesTheFile) {
    std::string first = dir.file("first.log");
    std::string second = dir.file("second.log");
    switchOnFileLogging(first);
    DRAVO_LOG(info) << "before";
    // Opening again with append off empties the file a second time, so "before" is lost and one
    // line remains.
    ASSERT_TRUE(logging::openLogFile());
    DRAVO_LOG(info) << "after";
    auto written = lines(readText(first));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].ends_with(": after"));

    writeText(second, "kept\n");
    // With a file already open, setting a new name switches the output at once, with no call to
    // openLogFile. The true argument keeps what the new file holds.
    logging::setLogFile(second, true);
    EXPECT_TRUE(logging::fileOpen);
    DRAVO_LOG(info) << "moved";
    EXPECT_EQ(lines(readText(first)).size(), 1u);
    auto secondLines = lines(readText(second));
    ASSERT_EQ(secondLines.size(), 2u);
    EXPECT_EQ(secondLines[0], "kept");
    EXPECT_TRUE(secondLines[1].ends_with(": moved"));

    // A repeated set-up keeps the open file and still writes each record once.
    logging::initialize();
    logging::setEnabled(true);
    DRAVO_LOG(info) << "once";
    secondLines = lines(readText(second));
    ASSERT_EQ(secondLines.size(), 3u);
    EXPECT_TRUE(secondLines[2].ends_with(": once"));

    logging::closeLogFile();
    EXPECT_FALSE(logging::fileOpen);
    // Logging is still enabled here; without an open file the record leaves the old file at three
    // lines.
    DRAVO_LOG(info) << "nowhere";
    EXPECT_EQ(lines(readText(second)).size(), 3u);
}

TEST_F(Logging, TargetsThatAreNoWritableRegularFileAreRefused) {
    std::vector<std::string> targets = kDevices;
    targets.push_back(dir.path().string());
    targets.push_back(dir.file("missing/dir/x.log"));
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        // A new capture for each target makes sure that the name found on standard error belongs
        // to this round.
        LogCapture capture(false);
        logging::setLogFile(target, false);
        EXPECT_FALSE(logging::openLogFile());
        EXPECT_FALSE(logging::fileOpen);
        EXPECT_NE(capture.standardError().find(target), std::string::npos);
    }
#ifndef _WIN32
    // A refusal must also leave the device in place, and not replace it with a regular file.
    EXPECT_TRUE(std::filesystem::is_character_file(kNullDevice));
#endif
}

#ifdef _WIN32
// A device name longer than the ANSI functions take is still a device, and the long-path form
// of an ordinary file is still a file.
TEST_F(Logging, WindowsNamesPastTheLengthLimit) {
    const std::string longName(255, 'p');
    for (const std::string& pipe : {"\\\\.\\pipe\\" + longName, "//./pipe/" + longName}) {
        SCOPED_TRACE(pipe);
        LogCapture capture(false);
        logging::setLogFile(pipe, false);
        EXPECT_FALSE(logging::openLogFile());
        EXPECT_NE(capture.standardError().find("it is not a regular file"), std::string::npos)
            << capture.standardError();
    }
    // Windows takes a path with this prefix literally, so it has to be absolute and written with
    // backslashes before the prefix is added.
    const std::string file = "\\\\?\\" + std::filesystem::absolute(dir.file("long-form.log")).make_preferred().string();
    switchOnFileLogging(file);
    DRAVO_LOG(info) << "written";
    logging::closeLogFile();
    EXPECT_NE(readText(dir.file("long-form.log")).find("written"), std::string::npos);
}
#endif

TEST(LoggingNames, ShortNames) {
    struct Row {
        const char* input;
        const char* file;
        const char* function;
    };
    // The file name is what follows the last slash or backslash, the function name what follows
    // the last double colon. Both functions run on each input, so each must ignore the other's
    // separators. A separator at the very end leaves an empty name.
    const Row rows[] = {
        {"dravo/core/Payload.cpp", "Payload.cpp", "dravo/core/Payload.cpp"},
        {"src\\dravo\\core\\Strings.cpp", "Strings.cpp", "src\\dravo\\core\\Strings.cpp"},
        {"dravo::core::Payload::safeCast", "dravo::core::Payload::safeCast", "safeCast"},
        {"plain", "plain", "plain"},
        {"trailing::", "trailing::", ""},
        {"dir/", "", "dir/"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(logging::shortFileName(row.input), row.file) << row.input;
        EXPECT_EQ(logging::shortFunctionName(row.input), row.function) << row.input;
    }
}

}  // namespace logging_test_file
