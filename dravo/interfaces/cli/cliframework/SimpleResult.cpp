/*
 * Renders one stored text in the formats the command line can print. The plain and table forms
 * return it as it is, while the XML, ESX XML, JSON and CSV forms first pass it through the
 * escaping helper of that format and then wrap it. The field must therefore hold raw text, or it
 * would come out escaped twice.
 */
#include "dravo/interfaces/cli/cliframework/SimpleResult.h"

#include <utility>

#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/cli/cliframework/OutputEncoding.h"

namespace cli::framework {

SimpleResult::SimpleResult(std::string valueText) : value(std::move(valueText)) {
    CLI_LOG_SCOPE("cli::framework::SimpleResult::SimpleResult");
}

std::string SimpleResult::outputText() const {
    CLI_LOG_SCOPE("cli::framework::SimpleResult::outputText");
    return value;
}

std::string SimpleResult::outputXml() const {
    CLI_LOG_SCOPE("cli::framework::SimpleResult::outputXml");
    return "<Result>" + encoding::xmlText(value) + "</Result>\n";
}

std::string SimpleResult::outputEsxXml() const {
    CLI_LOG_SCOPE("cli::framework::SimpleResult::outputEsxXml");
    return esx::header() + esx::stringOpen + encoding::xmlText(value) + esx::stringClose + esx::footer;
}

std::string SimpleResult::outputTextTable() const {
    CLI_LOG_SCOPE("cli::framework::SimpleResult::outputTextTable");
    // One text has no columns to lay out, so the table is the plain text. The call is virtual, so
    // a subclass that overrides outputText changes the table form too.
    return outputText();
}

std::string SimpleResult::outputJson() const {
    CLI_LOG_SCOPE("cli::framework::SimpleResult::outputJson");
    return "{\n\t\"Result\":\"" + jsonEscape(value) + "\"\n}";
}

std::string SimpleResult::outputCSV() const {
    CLI_LOG_SCOPE("cli::framework::SimpleResult::outputCSV");
    // The row ends with a comma after the value, so a CSV reader sees an empty third field after
    // the label and the text.
    return "Result," + encoding::csvField(value) + ",\n";
}

}  // namespace cli::framework
