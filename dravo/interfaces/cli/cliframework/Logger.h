#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <utility>

namespace cli::framework {

// One finished line of the framework's own diagnostics.
struct LogRecord {
    int level = 2;
    std::string message;
    std::string file;
    int line = 0;
};

using LogSink = std::function<void(const LogRecord&)>;

// The framework logs through a logger of its own, apart from the toolkit's log file. The
// product installs no sink, so records are dropped; tests install one to watch them.
class Logger {
public:
    static Logger& instance();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    template <typename T>
    Logger& operator<<(const T& value) {
        stream_ << value;
        return *this;
    }
    std::ostream& stream() { return stream_; }

    // Ends the current line: hands it to the sink as a record at the current level.
    void flush();

    int getLevel() const { return level_; }
    void setLevel(int level) { level_ = level; }
    int getThreshold() const { return threshold_; }
    void setThreshold(int threshold) { threshold_ = threshold; }
    void setSink(LogSink sink) { sink_ = std::move(sink); }
    bool hasSink() const { return static_cast<bool>(sink_); }

    // True when a record of this level would reach the sink.
    bool accepts(int level) const { return sink_ && level <= threshold_; }
    void deliver(const LogRecord& record);

private:
    Logger() = default;

    std::ostringstream stream_;
    LogSink sink_;
    int level_ = 2;
    int threshold_ = 2;
};

// Writes the pieces as one line of the framework logger.
template <typename... Pieces>
void logLine(const Pieces&... pieces) {
    Logger& logger = Logger::instance();
    // Formatting is the cost of a log line; skip it when no sink would take the record.
    if (logger.accepts(logger.getLevel())) {
        (logger << ... << pieces);
    }
    logger.flush();
}

// Entry and exit trace of one framework operation, at level 3.
class LogScope {
public:
    LogScope(const char* file, const char* name, int line);
    ~LogScope();
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

private:
    const char* name_;
};

}  // namespace cli::framework

#define CLI_FRAMEWORK_CONCAT_INNER(a, b) a##b
#define CLI_FRAMEWORK_CONCAT(a, b) CLI_FRAMEWORK_CONCAT_INNER(a, b)
#define CLI_LOG_SCOPE(name) \
    ::cli::framework::LogScope CLI_FRAMEWORK_CONCAT(cliLogScope_, __LINE__)(__FILE__, name, __LINE__)
