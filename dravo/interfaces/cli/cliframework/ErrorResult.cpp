/*
 * Renders a failure in each output format. errorText joins prefix, label and message, and the XML,
 * JSON and CSV forms wrap that text with their own escaping. The ESX and table forms go through
 * outputText instead, so they also write to the log and follow a subclass that overrides it.
 */
#include "dravo/interfaces/cli/cliframework/ErrorResult.h"

#include <utility>

#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/cli/cliframework/OutputEncoding.h"

namespace cli::framework {

ErrorResult::ErrorResult(int32_t code, std::string message, std::string prefixText)
    : SimpleResult(std::move(message)), prefix(std::move(prefixText)) {
    CLI_LOG_SCOPE("cli::framework::ErrorResult::ErrorResult");
    // errorCode is inherited, so it cannot be set in the initialiser list.
    errorCode = code;
}

std::string ErrorResult::getErrorString() const {
    CLI_LOG_SCOPE("cli::framework::ErrorResult::getErrorString");
    switch (errorCode) {
        case 2: return "Out of Memory";
        case 201: return "Syntax Error";
        default: return "Error";
    }
}

std::string ErrorResult::errorText() const {
    std::string text;
    if (!prefix.empty()) {
        text = prefix + ": ";
    }
    // getErrorString is virtual, so a subclass's own label reaches every format. Code 201 with
    // prefix "disk" and message "Bad" gives "disk: Syntax Error: Bad"; without a prefix it starts
    // at "Syntax Error".
    return text + getErrorString() + ": " + value;
}

std::string ErrorResult::outputText() const {
    CLI_LOG_SCOPE("cli::framework::ErrorResult::outputText");
    Logger& logger = Logger::instance();
    logger.setLevel(0);
    // The log receives label and message but not the prefix, which only the returned text carries.
    logger << getErrorString() << value;
    logger.flush();
    return errorText();
}

std::string ErrorResult::outputXml() const {
    CLI_LOG_SCOPE("cli::framework::ErrorResult::outputXml");
    return "<Error Type=\"" + std::to_string(errorCode) + "\">" + encoding::xmlText(errorText()) + "</Error>\n";
}

std::string ErrorResult::outputEsxXml() const {
    CLI_LOG_SCOPE("cli::framework::ErrorResult::outputEsxXml");
    return "ERROR: " + outputText();
}

std::string ErrorResult::outputTextTable() const {
    CLI_LOG_SCOPE("cli::framework::ErrorResult::outputTextTable");
    return outputText();
}

std::string ErrorResult::outputJson() const {
    CLI_LOG_SCOPE("cli::framework::ErrorResult::outputJson");
    return "{\n\t\"Error_Type\":" + std::to_string(errorCode) + ",\n\t\"Error_Description\":\"" +
           jsonEscape(errorText()) + "\"\n}\n";
}

std::string ErrorResult::outputCSV() const {
    CLI_LOG_SCOPE("cli::framework::ErrorResult::outputCSV");
    return "Error_Type," + std::to_string(errorCode) + ",\nError_Description," + encoding::csvField(errorText()) + ",\n";
}

}  // namespace cli::framework
