#pragma once

// The toolkit's debug log. This header is included everywhere, so it stays free of Boost.Log:
// a statement tests this library's own enabled flag before it builds its text and hands the
// finished record to Logging.cpp.
//
//   DRAVO_FUNCTION_TRACE();                          // "Entering" now, "Exiting" at scope end
//   DRAVO_LOG(debug) << "Sending command: " << text;  // trace, debug, info, warning, error, fatal
//   DRAVO_LOG_FORMAT(info, "Size = %1%, FWUG = %2%", size, granularity);

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravo::core::logging {

// The values of Boost.Log's trivial severity scale.
enum class Severity : int { trace = 0, debug = 1, info = 2, warning = 3, error = 4, fatal = 5 };

// Log file state, read by the "-log" handling.
extern std::string fileName;  // "dravo.log" until set
extern bool appendToFile;     // true until set
extern bool fileOpen;         // a file stream is attached to the sink

// Sets up the logger (time stamp and severity attributes, one synchronous text sink) and leaves
// record processing off.
void initialize();
// Switches record processing on or off, for this copy of the core library and for the logging core.
void setEnabled(bool enabled);
// Lets every severity pass again.
void resetFilter();
// Stores name and append mode; a file that was open is reopened under the new name.
void setLogFile(const std::string& name, bool append);
// Opens fileName and attaches it to the sink. Refuses (false, reported on standard error) a target
// that exists but is no regular file, or that does not open; an empty name does nothing (false).
bool openLogFile();
void closeLogFile();

// The last path component ('/' or '\' separated).
std::string shortFileName(const std::string& path);
// The text after the last ':' of a qualified name.
std::string shortFunctionName(const std::string& name);

namespace detail {

// This library's own switch. The firmware module links a private copy of the core while the
// logging core itself lives in the shared Boost.Log library, so each copy must be able to stay
// silent on its own. The module's link keeps every symbol of its copy local (a version script);
// without that, the program's exported definitions would preempt the module's and its
// statements would follow the program's switch.
extern std::atomic<bool> enabled;
extern std::atomic<int> minimumSeverity;

inline bool isProcessing(Severity severity) {
    return enabled.load(std::memory_order_relaxed) &&
           static_cast<int>(severity) >= minimumSeverity.load(std::memory_order_relaxed);
}

// Fatal statements reach standard error even while processing is off.
inline bool isWanted(Severity severity) { return severity == Severity::fatal || isProcessing(severity); }

constexpr std::string_view shortFileNameOf(std::string_view path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

constexpr std::string_view shortFunctionNameOf(std::string_view name) {
    auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Hands one finished record to the logger.
void writeRecord(Severity severity, const std::string& text);
// "[fatal] " and the text on standard error, flushed, without a line end.
void writeFatalToStandardError(const std::string& text);
// Boost.Format of the format with the already streamed arguments.
std::string formatMessage(const std::string& format, const std::vector<std::string>& arguments);

// One statement: the record text is "file(line) function: message".
class Statement {
public:
    Statement(Severity severity, std::string_view file, int line, std::string_view function);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    std::ostream& stream() { return stream_; }

private:
    Severity severity_;
    std::ostringstream stream_;
};

template <typename T>
std::string streamed(const T& value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

template <typename... Arguments>
std::string formatArguments(const std::string& format, const Arguments&... arguments) {
    return formatMessage(format, std::vector<std::string>{streamed(arguments)...});
}

}  // namespace detail

// Logs "Entering" when built and "Exiting" when the scope ends, normally or by an exception.
// The names are views, not copies: nearly every toolkit call builds one of these, mostly with
// the log off, and the texts it is given (the caller's __FILE__ and __func__) last as long as
// the program.
class FunctionTrace {
public:
    FunctionTrace(std::string_view file, int32_t line, std::string_view function);
    ~FunctionTrace();
    FunctionTrace(const FunctionTrace&) = delete;
    FunctionTrace& operator=(const FunctionTrace&) = delete;

    std::string_view file;
    std::string_view function;
};

}  // namespace dravo::core::logging

#define DRAVO_LOG_CONCAT_INNER(a, b) a##b
#define DRAVO_LOG_CONCAT(a, b) DRAVO_LOG_CONCAT_INNER(a, b)

// A log statement at one of the six severities; the streamed message is not evaluated while the
// statement would write nothing.
#define DRAVO_LOG(severity)                                                                              \
    if (!::dravo::core::logging::detail::isWanted(::dravo::core::logging::Severity::severity)) {        \
    } else                                                                                               \
        ::dravo::core::logging::detail::Statement(                                                       \
            ::dravo::core::logging::Severity::severity,                                                  \
            ::dravo::core::logging::detail::shortFileNameOf(__FILE__), __LINE__,                         \
            ::dravo::core::logging::detail::shortFunctionNameOf(__func__))                               \
            .stream()

// A statement whose message is a Boost.Format text ("%1%" placeholders) filled in order.
#define DRAVO_LOG_FORMAT(severity, format, ...) \
    DRAVO_LOG(severity) << ::dravo::core::logging::detail::formatArguments(format __VA_OPT__(, ) __VA_ARGS__)

// The entry/exit trace of the enclosing function.
#define DRAVO_FUNCTION_TRACE()                                                                              \
    ::dravo::core::logging::FunctionTrace DRAVO_LOG_CONCAT(dravoFunctionTrace, __LINE__)(                  \
        ::dravo::core::logging::detail::shortFileNameOf(__FILE__), __LINE__,                               \
        ::dravo::core::logging::detail::shortFunctionNameOf(__func__))
