/*
 * Checks what the process-wide logger passes to its sink: streamed text gathers in one line until
 * a flush, and scope tracing adds an entry and an exit record. The fixture puts the logger back to
 * no sink, level 2 and threshold 2 around each test, because those settings outlive a test.
 */
#include <gtest/gtest.h>

#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"

namespace cli::framework::testing {
namespace logger_test_file {

// Restores the process-wide logger after each test.
class LoggerState : public ::testing::Test {
protected:
    void SetUp() override { TearDown(); }
    void TearDown() override {
        Logger& logger = Logger::instance();
        // The installed sink holds a pointer to this fixture, so it has to go before the fixture
        // is destroyed.
        logger.setSink(nullptr);
        logger.setLevel(2);
        logger.setThreshold(2);
    }
    std::vector<LogRecord> records;
    void install() {
        Logger::instance().setSink([this](const LogRecord& record) { records.push_back(record); });
    }
};

// Text flushed without a sink must be discarded; otherwise the record would read "dropped 1kept
// 42".
TEST_F(LoggerState, FlushEmptiesTheLineWithOrWithoutASink) {
    Logger& logger = Logger::instance();
    logger << "dropped " << 1;
    logger.flush();
    install();
    logger << "kept " << 42;
    logger.flush();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "kept 42");
    EXPECT_EQ(records[0].level, 2);
    EXPECT_EQ(records[0].line, 0);
}

// Trace records have level 3, so threshold 2 drops them and threshold 3 lets them through.
TEST_F(LoggerState, TraceRecordsPassOnlyAboveTheThreshold) {
    install();
    { CLI_LOG_SCOPE("cli::framework::Test::scope"); }
    EXPECT_TRUE(records.empty());
    Logger::instance().setThreshold(3);
    { CLI_LOG_SCOPE("cli::framework::Test::scope"); }
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "Entering cli::framework::Test::scope");
    EXPECT_EQ(records[0].level, 3);
    EXPECT_NE(records[0].file.find("LoggerTest.cpp"), std::string::npos);
    EXPECT_GT(records[0].line, 0);
    EXPECT_EQ(records[1].message, "Exiting cli::framework::Test::scope");
    EXPECT_EQ(records[1].line, 0);
}

TEST_F(LoggerState, AnErrorLineLeavesTheLevelAtZero) {
    install();
    ErrorResult error(201, "Invalid command.", "");
    (void)error.outputText();
    logLine("later line");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "Syntax ErrorInvalid command.");
    EXPECT_EQ(records[0].level, 0);
    EXPECT_EQ(records[1].level, 0);
}

}  // namespace logger_test_file
}  // namespace cli::framework::testing
