/*
 * Keeps name-value pairs in insertion order and renders them as text, two kinds of XML, JSON or
 * CSV. insert() wraps each value in a SimpleResult, and the renderers walk the pairs, ask each
 * value for its output() and escape that for their own format. The list's output type is not
 * passed on to the values.
 */
#include "dravo/interfaces/cli/cliframework/PropertyListResult.h"

#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/cli/cliframework/OutputEncoding.h"
#include "dravo/interfaces/cli/cliframework/SimpleResult.h"

namespace cli::framework {

// "Root" is the XML element name until setName() replaces it.
PropertyListResult::PropertyListResult() : name("Root") {
    CLI_LOG_SCOPE("cli::framework::PropertyListResult::PropertyListResult");
}

PropertyListResult::PropertyListResult(const PropertyListResult& other)
    : ResultBase(other), properties(other.properties), name(other.name) {
    CLI_LOG_SCOPE("cli::framework::PropertyListResult::PropertyListResult");
}

// The base assignment must be called explicitly, or the error code and output type would keep
// their old values.
PropertyListResult& PropertyListResult::operator=(const PropertyListResult& other) {
    CLI_LOG_SCOPE("cli::framework::PropertyListResult::operator=");
    ResultBase::operator=(other);
    properties = other.properties;
    name = other.name;
    return *this;
}

PropertyListResult::~PropertyListResult() = default;

void PropertyListResult::setName(std::string listName) {
    CLI_LOG_SCOPE("cli::framework::PropertyListResult::setName");
    name = std::move(listName);
}

// Duplicate names are not refused: after inserting Size=1 and size=2 both are printed, while
// operator[] finds the first.
void PropertyListResult::insert(std::string propertyName, std::string value) {
    CLI_LOG_SCOPE("cli::framework::PropertyListResult::insert");
    properties.emplace_back(std::move(propertyName), std::make_shared<SimpleResult>(std::move(value)));
}

std::string PropertyListResult::operator[](const std::string& propertyName) const {
    CLI_LOG_SCOPE("cli::framework::PropertyListResult::operator[]");
    for (const auto& [key, value] : properties) {
        if (stringsIEqual(key, propertyName)) {
            return value->output();
        }
    }
    // An absent name thus looks the same as a property whose value is empty.
    return std::string();
}

std::string PropertyListResult::outputText() const {
    CLI_LOG_SCOPE("cli::framework::PropertyListResult::outputText");
    std::string out;
    for (const auto& [key, value] : properties) {
        out += key + ": " + value->output() + "\n";
    }
    return out.empty() ? std::string("No results\n") : out;
}

std::string PropertyListResult::outputXml() const {
    CLI_LOG_SCOPE("cli::framework::PropertyListResult::outputXml");
    // A name is made a valid element name, so "4K Size" becomes _4K_Size. Different names can end
    // up as the same element.
    const std::string element = encoding::xmlName(encoding::replaceAll(name, ' ', "_"));
    std::string out = "<" + element + ">";
    if (!properties.empty()) {
        out += "\n";
    }
    for (const auto& [key, value] : properties) {
        const std::string tag = encoding::xmlName(encoding::replaceAll(key, ' ', "_"));
        out += "\t<" + tag + ">" + encoding::xmlText(value->output()) + "</" + tag + ">\n";
    }
    out += "</" + element + ">\n";
    return out;
}

// Builds a whole document with header and footer. Names are written as string data here, not as
// elements, so they keep their spaces.
std::string PropertyListResult::outputEsxXml() const {
    CLI_LOG_SCOPE("cli::framework::PropertyListResult::outputEsxXml");
    std::string out = esx::header() + esx::listOpen;
    for (const auto& [key, value] : properties) {
        out += esx::keyValueOpen;
        out += std::string(esx::attributeNameFieldOpen) + esx::stringOpen + encoding::xmlText(key) + esx::stringClose +
               esx::fieldClose;
        out += std::string(esx::valueFieldOpen) + esx::stringOpen + encoding::xmlText(value->output()) +
               esx::stringClose + esx::fieldClose;
        out += esx::structureClose;
    }
    out += std::string(esx::listClose) + esx::footer;
    return out;
}

std::string PropertyListResult::outputJson() const {
    CLI_LOG_SCOPE("cli::framework::PropertyListResult::outputJson");
    std::string out = "\t{\n";
    for (std::size_t i = 0; i < properties.size(); ++i) {
        // The name is always quoted, but the value may be a bare number or boolean; 007 stays
        // quoted because JSON allows no leading zeros.
        out += "\t\t\"" + jsonEscape(properties[i].first) + "\":" + encoding::jsonValue(properties[i].second->output());
        if (i + 1 < properties.size()) {
            out += ",";
        }
        out += "\n";
    }
    out += "\t}";
    return out;
}

// Puts all pairs on one row with a comma after each value and no line end: A=1 and B=2 give
// A,1,B,2, and an empty list gives an empty string.
std::string PropertyListResult::outputCSV() const {
    CLI_LOG_SCOPE("cli::framework::PropertyListResult::outputCSV");
    std::string out;
    for (const auto& [key, value] : properties) {
        out += encoding::csvField(key) + "," + encoding::csvField(value->output()) + ",";
    }
    return out;
}

}  // namespace cli::framework
