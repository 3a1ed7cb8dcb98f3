/*
 * Renders an ordered list of named property lists as text, a table, XML, ESX XML, JSON or CSV.
 * Entries are stored by insert and rendered in that order. Text, plain XML, JSON and CSV wrap what
 * each entry renders for itself, while the table and the ESX form for several entries walk the
 * properties directly. The list's own name, set in the constructor, supplies the XML element and
 * ESX structure names.
 */
#include "dravo/interfaces/cli/cliframework/ObjectListResult.h"

#include <algorithm>

#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/cli/cliframework/OutputEncoding.h"

namespace cli::framework {

namespace {
// Pads on the right but does not cut: "ab" at width 4 gains two spaces, while a longer text comes
// back whole.
std::string padded(const std::string& text, uint32_t width) {
    std::string out = text;
    if (out.size() < width) {
        out.resize(width, ' ');
    }
    return out;
}
}  // namespace

ObjectListResult::ObjectListResult() : name("Root") {
    CLI_LOG_SCOPE("cli::framework::ObjectListResult::ObjectListResult");
}

ObjectListResult::~ObjectListResult() = default;

void ObjectListResult::insert(const std::string& entryName, PropertyListResult& list) {
    CLI_LOG_SCOPE("cli::framework::ObjectListResult::insert");
    // Renaming comes before the copy, so the stored list carries the entry name as well. An entry
    // name used twice gives two entries.
    list.setName(entryName);
    entries.emplace_back(entryName, list);
}

int ObjectListResult::getCount() const {
    CLI_LOG_SCOPE("cli::framework::ObjectListResult::getCount");
    return static_cast<int>(entries.size());
}

uint32_t ObjectListResult::getColumnWidth(std::string key) const {
    CLI_LOG_SCOPE("cli::framework::ObjectListResult::getColumnWidth");
    // Starting from the key's length leaves room for the heading: key "Name" with values "ab" and
    // "abcdef" gives 6. Lengths count bytes, not characters.
    auto width = static_cast<uint32_t>(key.size());
    for (const auto& entry : entries) {
        const PropertyListResult list(entry.second);
        width = std::max(width, static_cast<uint32_t>(list[key].size()));
    }
    return width;
}

std::string ObjectListResult::outputText() const {
    CLI_LOG_SCOPE("cli::framework::ObjectListResult::outputText");
    std::string out;
    for (const auto& [entryName, list] : entries) {
        out += "- " + entryName + " -\n" + list.output() + "\n";
    }
    return out.empty() ? std::string("No results") : out;
}

std::string ObjectListResult::outputXml() const {
    CLI_LOG_SCOPE("cli::framework::ObjectListResult::outputXml");
    const std::string element = encoding::xmlName(name + "List");
    std::string out = "<" + element + ">";
    // With no entries the opening and closing tags stay on one line.
    if (!entries.empty()) {
        out += "\n";
    }
    for (const auto& entry : entries) {
        out += entry.second.outputXml();
    }
    out += "</" + element + ">\n";
    return out;
}

std::string ObjectListResult::outputEsxXml() const {
    CLI_LOG_SCOPE("cli::framework::ObjectListResult::outputEsxXml");
    // A single entry uses its own ESX form instead of a list. An empty list still gets the header,
    // an empty list element and the footer.
    if (entries.size() == 1) {
        return entries.front().second.outputEsxXml();
    }
    std::string out = esx::header() + esx::listOpen;
    for (const auto& entry : entries) {
        out += esx::structureOpen(name);
        for (auto it = entry.second.propertiesBegin(); it != entry.second.propertiesEnd(); ++it) {
            out += esx::fieldOpen(it->first) + esx::stringOpen + encoding::xmlText(it->second->output()) +
                   esx::stringClose + esx::fieldClose;
        }
        out += esx::structureClose;
    }
    out += std::string(esx::listClose) + esx::footer;
    return out;
}

std::string ObjectListResult::outputTextTable() const {
    CLI_LOG_SCOPE("cli::framework::ObjectListResult::outputTextTable");
    if (entries.empty()) {
        return "No results";
    }
    const PropertyListResult& first = entries.front().second;
    std::vector<uint32_t> widths;
    std::string out;
    for (auto it = first.propertiesBegin(); it != first.propertiesEnd(); ++it) {
        // Measures the column over every entry, so the heading and the rows below share one width.
        widths.push_back(getColumnWidth(it->first));
        out += padded(it->first, widths.back()) + " ";
    }
    out += "\n";
    for (const auto& entry : entries) {
        std::size_t column = 0;
        // Values go under headings by position, not by key, so entries need the same properties in
        // the same order for the columns to mean what their headings say.
        for (auto it = entry.second.propertiesBegin(); it != entry.second.propertiesEnd(); ++it, ++column) {
            // Columns come from the first entry; a longer row writes its extra values as they are.
            const uint32_t width = column < widths.size() ? widths[column] : 0;
            out += padded(it->second->output(), width) + " ";
        }
        out += "\n";
    }
    return out;
}

std::string ObjectListResult::outputJson() const {
    CLI_LOG_SCOPE("cli::framework::ObjectListResult::outputJson");
    std::string out = "{\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += "\t\"" + jsonEscape(entries[i].first) + "\":\n" + entries[i].second.outputJson();
        // JSON allows no comma after the last member.
        if (i + 1 < entries.size()) {
            out += ",";
        }
        out += "\n";
    }
    out += "}\n";
    return out;
}

std::string ObjectListResult::outputCSV() const {
    CLI_LOG_SCOPE("cli::framework::ObjectListResult::outputCSV");
    std::string out;
    for (const auto& [entryName, list] : entries) {
        // Only the entry name is quoted here; the list's own CSV goes in as it is, because quoting
        // it again would turn its separators into text.
        out += encoding::csvField(entryName) + ",\n" + list.outputCSV() + ",\n";
    }
    return out;
}

}  // namespace cli::framework
