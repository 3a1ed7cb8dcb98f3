#pragma once

#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace dravo::testsupport {

// One record as the log file shows it: "HH:MM:SS:ffffff [severity] message".
struct LogRecord {
    std::string line;      // the whole record, continuation lines included
    std::string severity;  // "debug", "fatal", ...
    std::string message;   // the text after "] "
};

// Captures the toolkit's log records (in the log file's format) and everything written to
// std::cerr while it lives. By default it also switches record processing on; with
// enableLogging false records are captured only if something else switches processing on.
class LogCapture {
public:
    explicit LogCapture(bool enableLogging = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const;  // the raw record text
    std::vector<LogRecord> records() const;
    std::vector<std::string> messages() const;
    // True when some record's message contains the given text.
    bool hasMessageContaining(const std::string& part) const;
    std::string standardError() const;
    void clear();

private:
    std::shared_ptr<std::ostringstream> records_;
    std::ostringstream standardError_;
    std::streambuf* previousStandardError_;
    int sinkIdentifier_;
};

}  // namespace dravo::testsupport
