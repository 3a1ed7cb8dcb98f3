/*
 * Formats a list of command specs as text, XML, JSON or CSV. The text form depends on the number
 * of commands: a notice for none, full details for one, and a usage listing for several; the
 * structured forms write full details for each command. Text is broken into indented lines by a
 * helper that cuts off one piece at a time and reports how far to advance. The structured forms
 * are assembled by hand, so their list helpers and callers must agree on separators and closing
 * marks.
 */
#include "dravo/interfaces/cli/cliframework/HelpResult.h"

#include <sstream>

#include "dravo/interfaces/cli/cliframework/ConsoleWidth.h"
#include "dravo/interfaces/cli/cliframework/Framework.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/cli/cliframework/OutputEncoding.h"

namespace cli::framework {

namespace {

// XML takes the capitalised words, JSON and CSV the lower-case ones.
const char* trueFalse(bool value, bool capitalised) {
    if (capitalised) {
        return value ? "True" : "False";
    }
    return value ? "true" : "false";
}

// Part texts sit inside double quotes in the structured help, so their own quotes become
// apostrophes (the -output help quotes its three words).
std::string unquoted(const std::string& text) {
    return encoding::replaceAll(text, '"', "'");
}

// The quotes are replaced before escaping, so the attribute shows apostrophes and not escaped
// double quotes.
std::string xmlAttributeValue(const std::string& text) {
    return encoding::xmlAttribute(unquoted(text));
}

std::string jsonString(const std::string& text) {
    return "\"" + jsonEscape(text) + "\"";
}

// One output line cut from a longer text.
struct Piece {
    std::string text;
    // Characters of the source that the piece used up, the separator behind it included.
    std::size_t consumed = 0;
};

// Takes the line up to the next line break and, if it is too long, cuts it back to the last blank
// within the width. With "alpha beta gamma" and width 8, the cut text "alpha be" shrinks to
// "alpha" and uses up 6 characters; the next call starts at "beta". position must not lie beyond
// the end of the text.
Piece linePiece(const std::string& text, std::size_t position, int wrapWidth) {
    std::string line = text.substr(position);
    bool separator = false;
    const auto lineBreak = line.find('\n');
    if (lineBreak != std::string::npos) {
        line.resize(lineBreak);
        separator = true;
    }
    // A negative width compares as a huge one, so it never cuts.
    const auto width = static_cast<std::size_t>(static_cast<unsigned int>(wrapWidth));
    // A cut falls before any line break found above, so both branches below set the separator anew
    // for the place of the cut.
    if (line.size() > width) {
        const char atCut = line[width];
        line.resize(width);
        const auto blank = line.find_last_of(' ');
        // A blank at position 0 does not count, since cutting there would produce an empty line.
        if (blank != std::string::npos && blank != 0) {
            line.resize(blank);
            separator = true;
        } else {
            // Cut inside a word: the next piece starts right at the cut, unless a blank
            // stands there anyway.
            separator = atCut == ' ';
        }
    }
    return Piece{line, line.size() + (separator ? 1 : 0)};
}

}  // namespace

HelpResult::HelpResult() {
    CLI_LOG_SCOPE("cli::framework::HelpResult::HelpResult");
}

void HelpResult::push_back(const CommandSpec& spec) {
    CLI_LOG_SCOPE("cli::framework::HelpResult::push_back");
    commands.push_back(spec);
}

std::string HelpResult::wrapIndented(const std::string& text, int wrapWidth) {
    // Needed for the loop as well: with width 0 a piece could use up no characters and the
    // position would not advance.
    if (wrapWidth == 0) {
        return text;
    }
    std::string out;
    std::size_t position = 0;
    // The body runs at least once, so an empty text still gives one line of four blanks.
    do {
        const Piece piece = linePiece(text, position, wrapWidth);
        out += "    ";
        out += piece.text;
        out += '\n';
        // A final line break is used up together with its line, so "a\n" gives one output line and
        // no empty one after it.
        position += piece.consumed;
    } while (position < text.size());
    return out;
}

std::string HelpResult::partLine(const CommandPart& part, bool isProperty) {
    std::string line = CommandSpec::partToString(part, isProperty);
    if (!part.help.empty()) {
        line += " -- " + part.help;
    }
    return line;
}

std::string HelpResult::listToString(const std::vector<CommandPart>& parts, bool isProperty, int wrapWidth) {
    CLI_LOG_SCOPE("cli::framework::HelpResult::listToString");
    std::string out;
    for (const CommandPart& part : parts) {
        // Synopsis and help are joined before wrapping, so they share lines where the width
        // allows.
        out += wrapIndented(partLine(part, isProperty), wrapWidth);
    }
    return out;
}

std::string HelpResult::outputText() const {
    CLI_LOG_SCOPE("cli::framework::HelpResult::outputText");
    // Leaves room for the four blanks that wrapIndented puts before each line: a window of 80
    // gives 76. A reported width of 0 gives -4, which splits only at line breaks.
    const int wrapWidth = consoleWindowWidth() - 4;
    std::ostringstream out;
    if (commands.empty()) {
        out << "No commands to display\n";
    } else if (commands.size() == 1) {
        const CommandSpec& spec = commands.front();
        out << "Name: " << spec.name << "\n";
        out << "Description:\n" << wrapIndented(spec.help, wrapWidth);
        out << "Synopsis:\n" << wrapIndented(spec.asStr(), wrapWidth);
        out << "Verb:\n    " << spec.verb << "\n";
        out << "Options:\n" << listToString(spec.options, false, wrapWidth);
        out << "Targets:\n" << listToString(spec.targets, false, wrapWidth);
        out << "Properties:\n" << listToString(spec.properties, true, wrapWidth);
        out << "\n";
    } else {
        out << "Usage:  " << Framework::getInstance().getProgramName() << " "
            << "<verb>[<options>][<targets>][<properties>]\n\n";
        out << "Commands: \n";
        for (const CommandSpec& spec : commands) {
            std::string label = spec.name + ":";
            // Fills very short labels up to four characters: "ab:" has three and gets one blank.
            if (label.size() < 4) {
                label.resize(4, ' ');
            }
            out << label << "\n" << wrapIndented(spec.asStr(), wrapWidth);
        }
    }
    return out.str();
}

// An empty list closes on the same line as it opens; the line break and the indent before the
// closing tag are written only when there are items.
std::string HelpResult::listToXml(const std::vector<CommandPart>& parts, const std::string& listWord,
                                  const std::string& itemWord) {
    CLI_LOG_SCOPE("cli::framework::HelpResult::listToXml");
    std::string out = "\t\t<" + listWord + ">";
    if (!parts.empty()) {
        out += "\n";
    }
    for (const CommandPart& part : parts) {
        out += "\t\t\t<" + itemWord;
        out += " Name=\"" + xmlAttributeValue(part.name) + "\"";
        out += " Description=\"" + xmlAttributeValue(part.help) + "\"";
        out += std::string(" Required=\"") + trueFalse(part.required, true) + "\"";
        out += " Value=\"" + xmlAttributeValue(part.valueText) + "\"";
        out += std::string(" ValueRequired=\"") + trueFalse(part.valueRequired, true) + "\"";
        out += "/>\n";
    }
    if (!parts.empty()) {
        out += "\t\t";
    }
    out += "</" + listWord + ">\n";
    return out;
}

std::string HelpResult::outputXml() const {
    CLI_LOG_SCOPE("cli::framework::HelpResult::outputXml");
    std::string out = "<Help>";
    if (!commands.empty()) {
        out += "\n";
    }
    for (const CommandSpec& spec : commands) {
        out += "\t<Command Name=\"" + xmlAttributeValue(spec.name) + "\">\n";
        // Element text keeps its double quotes, unlike the attribute values, where they become
        // apostrophes.
        out += "\t\t<Description>" + encoding::xmlText(spec.help) + "</Description>\n";
        out += "\t\t<Verb>" + encoding::xmlText(spec.verb) + "</Verb>\n";
        out += listToXml(spec.options, "Options", "Option");
        out += listToXml(spec.targets, "Targets", "Target");
        out += listToXml(spec.properties, "Properties", "Property");
        out += "\t</Command>\n";
    }
    out += "</Help>\n";
    return out;
}

std::string HelpResult::outputEsxXml() const {
    return std::string();
}

// Leaves the object open after its last entry. The caller adds the closing brace, because only it
// knows whether a comma must follow.
std::string HelpResult::listToJson(const std::vector<CommandPart>& parts, const std::string& title) {
    CLI_LOG_SCOPE("cli::framework::HelpResult::listToJson");
    std::string out = "\t\t" + jsonString(title) + ": {\n";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const CommandPart& part = parts[i];
        out += "\t\t\t" + jsonString(unquoted(part.name)) + ": {\n";
        out += "\t\t\t\"Description\":" + jsonString(unquoted(part.help)) + ",\n";
        out += std::string("\t\t\t\"Required\":") + trueFalse(part.required, false) + ",\n";
        out += "\t\t\t\"Value\":" + jsonString(unquoted(part.valueText)) + ",\n";
        out += std::string("\t\t\t\"ValueRequired\":") + trueFalse(part.valueRequired, false) + "\n";
        out += "\t\t\t}";
        // JSON allows no comma after the last entry, hence the loop by index.
        out += i + 1 < parts.size() ? ",\n" : "\n";
    }
    return out;
}

std::string HelpResult::outputJson() const {
    CLI_LOG_SCOPE("cli::framework::HelpResult::outputJson");
    std::string out = "{\n";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const CommandSpec& spec = commands[i];
        out += "\t" + jsonString(spec.name) + ": {\n";
        out += "\t\t\"Description\":" + jsonString(spec.help) + ",\n";
        out += "\t\t\"Verb\":" + jsonString(spec.verb) + ",\n";
        // Closes the object that listToJson left open. Options and targets are followed by another
        // list and need the comma; properties come last and do without it.
        out += listToJson(spec.options, "Options") + "\t\t},\n";
        out += listToJson(spec.targets, "Targets") + "\t\t},\n";
        out += listToJson(spec.properties, "Properties") + "\t\t}\n";
        out += "\t}";
        out += i + 1 < commands.size() ? ",\n" : "\n";
    }
    out += "}\n";
    return out;
}

// Each row ends in a comma before the line break. The title row is written even for an empty list,
// so a command has its three headings in any case. Only texts taken from the part go through
// csvField; the labels are fixed words.
std::string HelpResult::listToCSV(const std::vector<CommandPart>& parts, const std::string& title) {
    CLI_LOG_SCOPE("cli::framework::HelpResult::listToCSV");
    std::string out = title + ",\n";
    for (const CommandPart& part : parts) {
        out += encoding::csvField(part.name) + ",\n";
        out += "Description," + encoding::csvField(part.help) + ",\n";
        out += std::string("Required,") + trueFalse(part.required, false) + ",\n";
        out += "Value," + encoding::csvField(part.valueText) + ",\n";
        out += std::string("ValueRequired,") + trueFalse(part.valueRequired, false) + ",\n";
    }
    return out;
}

std::string HelpResult::outputCSV() const {
    CLI_LOG_SCOPE("cli::framework::HelpResult::outputCSV");
    // Commands follow each other without a separator row, and with no commands the text stays
    // empty.
    std::string out;
    for (const CommandSpec& spec : commands) {
        out += encoding::csvField(spec.name) + ",\n";
        out += "Description," + encoding::csvField(spec.help) + ",\n";
        out += "Verb," + encoding::csvField(spec.verb) + ",\n";
        out += listToCSV(spec.options, "Options");
        out += listToCSV(spec.targets, "Targets");
        out += listToCSV(spec.properties, "Properties");
    }
    return out;
}

}  // namespace cli::framework
