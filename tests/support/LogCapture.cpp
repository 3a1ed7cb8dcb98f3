#include "tests/support/LogCapture.h"

#include <cctype>
#include <iostream>

#include "dravo/core/Logging.h"
#include "dravo/core/TestSeams.h"

namespace dravo::testsupport {

namespace {

// "HH:MM:SS:ffffff [" starts a record; other lines continue the one before.
bool startsRecord(const std::string& line) {
    static const std::string shape = "dd:dd:dd:dddddd [";
    if (line.size() < shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        if (shape[i] == 'd' ? !digit : line[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

LogRecord parse(const std::string& text) {
    LogRecord record{text, "", ""};
    auto open = text.find('[');
    auto close = text.find("] ", open);
    if (open != std::string::npos && close != std::string::npos) {
        record.severity = text.substr(open + 1, close - open - 1);
        record.message = text.substr(close + 2);
    }
    return record;
}

}  // namespace

LogCapture::LogCapture(bool enableLogging)
    : records_(std::make_shared<std::ostringstream>()),
      previousStandardError_(std::cerr.rdbuf(standardError_.rdbuf())) {
    core::logging::initialize();
    core::logging::resetFilter();
    core::logging::setEnabled(enableLogging);
    sinkIdentifier_ = core::testing::addLogRecordStream(records_);
}

LogCapture::~LogCapture() {
    core::testing::removeLogRecordStream(sinkIdentifier_);
    core::logging::setEnabled(false);
    std::cerr.rdbuf(previousStandardError_);
}

std::string LogCapture::text() const {
    std::string copy;
    core::testing::withLogRecordStream(sinkIdentifier_, [&] { copy = records_->str(); });
    return copy;
}

std::vector<LogRecord> LogCapture::records() const {
    std::vector<LogRecord> result;
    std::istringstream input(text());
    std::string line;
    std::string current;
    bool haveRecord = false;
    while (std::getline(input, line)) {
        if (startsRecord(line)) {
            if (haveRecord) {
                result.push_back(parse(current));
            }
            current = line;
            haveRecord = true;
        } else if (haveRecord) {
            current += "\n" + line;
        }
    }
    if (haveRecord) {
        result.push_back(parse(current));
    }
    return result;
}

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> result;
    for (const auto& record : records()) {
        result.push_back(record.message);
    }
    return result;
}

bool LogCapture::hasMessageContaining(const std::string& part) const {
    for (const auto& record : records()) {
        if (record.message.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string LogCapture::standardError() const { return standardError_.str(); }

void LogCapture::clear() {
    core::testing::withLogRecordStream(sinkIdentifier_, [&] { records_->str(""); });
    standardError_.str("");
}

}  // namespace dravo::testsupport
