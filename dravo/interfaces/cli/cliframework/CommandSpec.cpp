/*
 * Builds the description of a command and renders it as a one-line synopsis. The add methods
 * funnel into addPart, which keeps names unique within a list, and asStr joins options, targets
 * and properties through listToString and partToString. Parts appear in the order they were added.
 */
#include "dravo/interfaces/cli/cliframework/CommandSpec.h"

#include <utility>

#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"

namespace cli::framework {

CommandSpec::CommandSpec() {
    CLI_LOG_SCOPE("cli::framework::CommandSpec::CommandSpec");
}

CommandSpec::CommandSpec(int idValue, std::string nameValue, std::string verbValue, std::string helpValue)
    : id(idValue), name(std::move(nameValue)), verb(std::move(verbValue)), help(std::move(helpValue)) {
    CLI_LOG_SCOPE("cli::framework::CommandSpec::CommandSpec");
}

CommandPart& CommandSpec::addOption(const CommandPart& part) {
    CLI_LOG_SCOPE("cli::framework::CommandSpec::addOption");
    return addPart(options, part);
}

CommandPart& CommandSpec::addTarget(const CommandPart& part) {
    CLI_LOG_SCOPE("cli::framework::CommandSpec::addTarget");
    return addPart(targets, part);
}

CommandPart& CommandSpec::addProperty(const CommandPart& part) {
    CLI_LOG_SCOPE("cli::framework::CommandSpec::addProperty");
    return addPart(properties, part);
}

CommandPart& CommandSpec::addProperty(std::string partName, std::string valueText, std::string partHelp) {
    CLI_LOG_SCOPE("cli::framework::CommandSpec::addProperty");
    CommandPart part;
    part.name = std::move(partName);
    part.valueText = std::move(valueText);
    // Only the value is mandatory; required keeps its default of false, so the property is shown
    // as "[Name = (value)]".
    part.valueRequired = true;
    part.help = std::move(partHelp);
    return addProperty(part);
}

CommandPart& CommandSpec::addPart(std::vector<CommandPart>& list, const CommandPart& part) {
    CLI_LOG_SCOPE("cli::framework::CommandSpec::addPart");
    for (CommandPart& existing : list) {
        if (existing.name == part.name) {
            // The first definition wins: the new part's other fields are ignored, and the caller
            // gets the stored entry to change if it wishes.
            return existing;
        }
    }
    list.push_back(part);
    // The reference points into the vector, so a later add to the same list may reallocate and
    // leave it dangling.
    return list.back();
}

// Brackets mark what may be left out, the inner pair for the value and the outer for the whole
// part. outputOption becomes "[-output|-o (text|nvmxml|json)]", while a required part "-n" with an
// optional value "v" becomes "-n [(v)]".
std::string CommandSpec::partToString(const CommandPart& part, bool isProperty) {
    std::string text = part.name;
    if (!part.alias.empty()) {
        text += "|" + part.alias;
    }
    if (!part.valueText.empty()) {
        std::string value = "(" + part.valueText + ")";
        if (!part.valueRequired) {
            value = "[" + value + "]";
        }
        text += (isProperty ? " = " : " ") + value;
    }
    if (!part.required) {
        text = "[" + text + "]";
    }
    return text;
}

std::string CommandSpec::listToString(const std::vector<CommandPart>& list, bool isProperty) {
    CLI_LOG_SCOPE("cli::framework::CommandSpec::listToString");
    std::string text;
    for (const CommandPart& part : list) {
        text += partToString(part, isProperty);
        // The space after each part also separates this list from the next one in asStr, which
        // trims the last.
        text += ' ';
    }
    return text;
}

std::string CommandSpec::asStr() const {
    CLI_LOG_SCOPE("cli::framework::CommandSpec::asStr");
    return trim(verb + " " + listToString(options, false) + listToString(targets, false) +
                listToString(properties, true));
}

}  // namespace cli::framework
