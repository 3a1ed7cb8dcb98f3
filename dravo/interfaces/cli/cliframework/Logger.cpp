/*
 * Sends finished log lines and entry and exit traces to an optional sink through one shared
 * logger, dropping records above the threshold.
 */
#include "dravo/interfaces/cli/cliframework/Logger.h"

namespace cli::framework {

Logger& Logger::instance() {
    static Logger logger;
    return logger;
}

void Logger::flush() {
    stream_.flush();
    if (accepts(level_)) {
        LogRecord record{level_, stream_.str(), std::string(), 0};
        sink_(record);
    }
    // Resets error flags and text even when the record was dropped, so nothing carries over into
    // the next line.
    stream_.clear();
    stream_.str(std::string());
}

void Logger::deliver(const LogRecord& record) {
    if (accepts(record.level)) {
        sink_(record);
    }
}

// Only the pointer is kept, so the name must outlive the scope.
LogScope::LogScope(const char* file, const char* name, int line) : name_(name) {
    Logger& logger = Logger::instance();
    // Building the record costs an allocation per traced call; without a sink nobody reads it.
    if (logger.accepts(3)) {
        logger.deliver(LogRecord{3, std::string("Entering ") + name_, file ? file : "", line});
    }
}

LogScope::~LogScope() {
    Logger& logger = Logger::instance();
    if (logger.accepts(3)) {
        logger.deliver(LogRecord{3, std::string("Exiting ") + name_, std::string(), 0});
    }
}

}  // namespace cli::framework
