/*
 * Gives printable results their shared state, an error code and an output type, and the dispatch
 * from that type to a rendering. setOutputOption() or setOutputType() chooses the type first, and
 * output() then calls the matching virtual method. The free functions below serve the renderers
 * with JSON escaping, printf-style formatting and the opening pieces of ESX XML.
 */
#include "dravo/interfaces/cli/cliframework/ResultBase.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/cli/cliframework/OutputEncoding.h"

namespace cli::framework {

ResultBase::ResultBase() {
    CLI_LOG_SCOPE("cli::framework::ResultBase::ResultBase");
}

ResultBase::~ResultBase() = default;

// Fallback for results without a table layout of their own.
std::string ResultBase::outputTextTable() const {
    CLI_LOG_SCOPE("cli::framework::ResultBase::outputTextTable");
    return outputText();
}

int32_t ResultBase::getErrorCode() const {
    CLI_LOG_SCOPE("cli::framework::ResultBase::getErrorCode");
    return errorCode;
}

void ResultBase::setErrorCode(int32_t code) {
    CLI_LOG_SCOPE("cli::framework::ResultBase::setErrorCode");
    errorCode = code;
}

int32_t ResultBase::getOutputType() const {
    return outputType;
}

void ResultBase::setOutputType(int32_t type) {
    CLI_LOG_SCOPE("cli::framework::ResultBase::setOutputType");
    outputType = type;
}

// A missing entry counts as success and keeps the current type. The text table has no name here,
// so it can be set only through setOutputType(); an empty value matches nothing and returns false.
bool ResultBase::setOutputOption(std::map<std::string, std::string> options) {
    CLI_LOG_SCOPE("cli::framework::ResultBase::setOutputOption");
    const auto entry = options.find("-output");
    if (entry == options.end()) {
        return true;
    }
    static const std::pair<const char*, int32_t> names[] = {
        {"nvmxml", outputTypeXml}, {"text", outputTypeText}, {"esx", outputTypeEsx},
        {"json", outputTypeJson},  {"csv", outputTypeCsv},
    };
    for (const auto& [name, type] : names) {
        if (stringsIEqual(entry->second, name)) {
            setOutputType(type);
            return true;
        }
    }
    return false;
}

std::string ResultBase::output() const {
    CLI_LOG_SCOPE("cli::framework::ResultBase::output");
    switch (outputType) {
        case outputTypeXml: return outputXml();
        case outputTypeEsx: return outputEsxXml();
        case outputTypeTextTable: return outputTextTable();
        case outputTypeJson: return outputJson();
        case outputTypeCsv: return outputCSV();
        // Covers plain text and also any unknown number, since setOutputType() does not check its
        // argument.
        default: return outputText();
    }
}

// Escapes the content only; the caller adds the surrounding quotes.
std::string jsonEscape(const std::string& text) {
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 2);
    std::size_t i = 0;
    while (i < text.size()) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and miss the UTF-8
        // branch.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const std::size_t length = encoding::utf8SequenceLength(text, i);
            if (length == 0) {
                // One replacement per bad byte, then reading resumes at the next byte, so valid
                // text after it is kept.
                out += "\\uFFFD";
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        switch (byte) {
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            case 0x22: out += "\\\""; break;
            case 0x2F: out += "\\/"; break;
            case 0x5C: out += "\\\\"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += hexDigits[byte >> 4];
                    out += hexDigits[byte & 0x0F];
                } else {
                    out += static_cast<char>(byte);
                }
        }
        ++i;
    }
    return out;
}

// Formats twice, first to measure and then to write. The measuring pass uses up its argument list,
// hence the copy.
std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list counting;
    va_copy(counting, args);
    const int needed = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (needed < 0) {
        va_end(args);
        return std::string();
    }
    // The measured length leaves out the terminating null: "%d-%s" with 42 and "ab" needs 5, so
    // the buffer gets 6.
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return std::string(buffer.data());
}

namespace esx {

// Opens the output element that esx::footer closes. The namespace is inserted unescaped, so it
// must hold no XML special characters.
std::string header() {
    return std::string("<?xml version=\"1.0\"?><output xmlns=\"") + outputNamespace + "\">";
}

// The caller must close it with structureClose.
std::string structureOpen(const std::string& typeName) {
    return "<structure typeName=\"" + encoding::xmlAttribute(typeName) + "\">";
}

std::string fieldOpen(const std::string& name) {
    return "<field name=\"" + encoding::xmlAttribute(name) + "\">";
}

}  // namespace esx

}  // namespace cli::framework
