#include "dravo/core/Logging.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

#include <boost/core/null_deleter.hpp>
#include <boost/format.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/support/date_time.hpp>
#include <boost/log/trivial.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>

#include "dravo/core/Files.h"
#include "dravo/core/TestSeams.h"

namespace dravo::core::logging {

std::string fileName = "dravo.log";
bool appendToFile = true;
bool fileOpen = false;

namespace detail {
std::atomic<bool> enabled{false};
std::atomic<int> minimumSeverity{static_cast<int>(Severity::trace)};
}  // namespace detail

namespace {

namespace blog = boost::log;
using Backend = blog::sinks::text_ostream_backend;
using Sink = blog::sinks::synchronous_sink<Backend>;

// A file buffer that says once, on standard error, that the log file takes no more writes (a
// full disk, a file system that refuses them): a log the user asked for must not be lost without
// a word, and the run itself goes on without it.
class ReportingFileBuffer : public std::filebuf {
protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        errno = 0;
        const std::streamsize written = std::filebuf::xsputn(text, count);
        if (written < count) {
            reportFailure();
        }
        return written;
    }

    int_type overflow(int_type character) override {
        errno = 0;
        const int_type result = std::filebuf::overflow(character);
        if (traits_type::eq_int_type(result, traits_type::eof())) {
            reportFailure();
        }
        return result;
    }

    int sync() override {
        errno = 0;
        const int result = std::filebuf::sync();
        if (result != 0) {
            reportFailure();
        }
        return result;
    }

private:
    void reportFailure() {
        if (reported) {
            return;
        }
        reported = true;
        const int error = errno;
        std::cerr << "The log file could not be written: " << (error != 0 ? std::strerror(error) : "the write failed")
                  << std::endl;
    }

    bool reported = false;
};

class LogFileStream : public std::ostream {
public:
    LogFileStream(const std::string& name, std::ios::openmode mode) : std::ostream(nullptr) {
        buffer.open(files::nativePath(name), mode);
        init(&buffer);
    }

    bool is_open() const { return buffer.is_open(); }
    void close() { buffer.close(); }

private:
    ReportingFileBuffer buffer;
};

// The state of this copy of the core library; the firmware module's copy has its own.
struct State {
    boost::shared_ptr<LogFileStream> fileStream;
    boost::shared_ptr<Backend> backend;
    boost::shared_ptr<Sink> sink;
    std::map<int, boost::shared_ptr<Sink>> testSinks;
    int nextTestSink = 1;
};

State& state() {
    static State instance;
    return instance;
}

void setCoreFilter() {
    blog::core::get()->set_filter(blog::trivial::severity >= blog::trivial::trace);
    detail::minimumSeverity.store(static_cast<int>(Severity::trace), std::memory_order_relaxed);
}

boost::shared_ptr<Sink> makeSink(const boost::shared_ptr<Backend>& backend) {
    namespace expr = blog::expressions;
    auto sink = boost::make_shared<Sink>(backend);
    sink->set_formatter(expr::stream << expr::format_date_time<boost::posix_time::ptime>("TimeStamp", "%H:%M:%S:%f")
                                     << " [" << blog::trivial::severity << "] " << expr::smessage);
    return sink;
}

boost::shared_ptr<Backend> makeBackend() {
    // Flushed after every record so that the file is complete even if the process dies during an
    // update; a message that already ends in a line feed gets no second one.
    return boost::make_shared<Backend>(blog::keywords::auto_flush = true,
                                       blog::keywords::auto_newline_mode = blog::sinks::insert_if_missing);
}

void installSink() {
    State& s = state();
    auto backend = makeBackend();
    auto sink = makeSink(backend);
    if (s.sink) {
        // A second set-up replaces the sink instead of adding one, so a record reaches the file once.
        blog::core::get()->remove_sink(s.sink);
        if (s.fileStream) {
            s.backend->remove_stream(s.fileStream);
        }
    }
    if (s.fileStream) {
        backend->add_stream(s.fileStream);
    }
    s.backend = backend;
    s.sink = sink;
    blog::core::get()->add_sink(sink);
}

// A write past the process's file-size limit ends the process with SIGXFSZ unless the signal is
// ignored; ignored, the write fails with EFBIG, which the log's buffer reports as it reports a
// full disk, and the run goes on. Windows has no such signal.
void letWritesPastTheSizeLimitFail() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void reportOpenFailure(const std::string& name, const std::string& reason) {
    std::cerr << "Unable to open the log file \"" << name << "\": " << reason << std::endl;
}

}  // namespace

void initialize() {
    setEnabled(false);
    setCoreFilter();
    blog::add_common_attributes();
    installSink();
}

void setEnabled(bool on) {
    detail::enabled.store(on, std::memory_order_relaxed);
    blog::core::get()->set_logging_enabled(on);
}

void resetFilter() {
    blog::core::get()->reset_filter();
    setCoreFilter();
}

void setLogFile(const std::string& name, bool append) {
    bool wasOpen = fileOpen;
    if (wasOpen) {
        closeLogFile();
    }
    fileName = name;
    appendToFile = append;
    if (wasOpen) {
        openLogFile();
    }
}

bool openLogFile() {
    if (fileName.empty()) {
        return false;
    }
    State& s = state();
    if (s.fileStream) {
        closeLogFile();
    }
    // A device or a directory named by mistake must not be written to (or block the run, as a
    // pipe would); a name that Windows reads as a device is not even looked at.
    const bool device = files::namesWindowsDevice(fileName);
    std::error_code error;
    const auto status = device ? std::filesystem::file_status() : std::filesystem::status(files::nativePath(fileName), error);
    if (device || (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))) {
        reportOpenFailure(fileName, "it is not a regular file");
        return false;
    }
    letWritesPastTheSizeLimitFail();
    auto mode = std::ios::out | (appendToFile ? std::ios::app : std::ios::trunc);
    auto stream = boost::make_shared<LogFileStream>(fileName, mode);
    if (!stream->is_open()) {
        reportOpenFailure(fileName, std::strerror(errno));
        return false;
    }
    if (!s.backend) {
        installSink();
    }
    s.fileStream = stream;
    s.backend->add_stream(stream);
    fileOpen = true;
    return true;
}

void closeLogFile() {
    State& s = state();
    if (!s.fileStream) {
        return;
    }
    if (s.backend) {
        s.backend->remove_stream(s.fileStream);
    }
    s.fileStream->close();
    s.fileStream.reset();
    fileOpen = false;
}

std::string shortFileName(const std::string& path) { return std::string(detail::shortFileNameOf(path)); }

std::string shortFunctionName(const std::string& name) { return std::string(detail::shortFunctionNameOf(name)); }

namespace detail {

void writeRecord(Severity severity, const std::string& text) {
    try {
        BOOST_LOG_SEV(blog::trivial::logger::get(), static_cast<blog::trivial::severity_level>(severity)) << text;
    } catch (...) {
        // A failing log must never turn into a failing operation.
    }
}

void writeFatalToStandardError(const std::string& text) { std::cerr << "[fatal] " << text << std::flush; }

std::string formatMessage(const std::string& format, const std::vector<std::string>& arguments) {
    try {
        boost::format formatter(format);
        formatter.exceptions(boost::io::all_error_bits ^ (boost::io::too_many_args_bit | boost::io::too_few_args_bit));
        for (const auto& argument : arguments) {
            formatter % argument;
        }
        return formatter.str();
    } catch (const std::exception&) {
        return format;
    }
}

Statement::Statement(Severity severity, std::string_view file, int line, std::string_view function)
    : severity_(severity) {
    stream_ << file << '(' << line << ") " << function << ": ";
}

Statement::~Statement() {
    try {
        std::string text = stream_.str();
        if (isProcessing(severity_)) {
            writeRecord(severity_, text);
        }
        if (severity_ == Severity::fatal) {
            writeFatalToStandardError(text);
        }
    } catch (...) {
    }
}

}  // namespace detail

FunctionTrace::FunctionTrace(std::string_view file, int32_t line, std::string_view function)
    : file(file), function(function) {
    if (detail::isProcessing(Severity::debug)) {
        detail::writeRecord(Severity::debug, std::string(this->file) + "(" + std::to_string(line) + ") " +
                                                 std::string(this->function) + ": Entering");
    }
}

FunctionTrace::~FunctionTrace() {
    if (detail::isProcessing(Severity::debug)) {
        try {
            detail::writeRecord(Severity::debug, std::string(file) + " " + std::string(function) + ": Exiting");
        } catch (...) {
        }
    }
}

}  // namespace dravo::core::logging

namespace dravo::core::testing {

int addLogRecordStream(std::shared_ptr<std::ostream> stream) {
    namespace blog = boost::log;
    auto& s = logging::state();
    auto backend = logging::makeBackend();
    backend->add_stream(boost::shared_ptr<std::ostream>(stream.get(), [keep = stream](std::ostream*) {}));
    auto sink = logging::makeSink(backend);
    blog::core::get()->add_sink(sink);
    int identifier = s.nextTestSink++;
    s.testSinks[identifier] = sink;
    return identifier;
}

void removeLogRecordStream(int identifier) {
    auto& s = logging::state();
    auto found = s.testSinks.find(identifier);
    if (found == s.testSinks.end()) {
        return;
    }
    boost::log::core::get()->remove_sink(found->second);
    s.testSinks.erase(found);
}

void withLogRecordStream(int identifier, const std::function<void()>& action) {
    auto& s = logging::state();
    auto found = s.testSinks.find(identifier);
    if (found == s.testSinks.end()) {
        action();
        return;
    }
    auto backend = found->second->locked_backend();
    action();
}

}  // namespace dravo::core::testing
