#pragma once

#include <string>
#include <vector>

namespace cli::framework {

// One option, target or property of a command.
struct CommandPart {
    std::string name;
    bool required = false;
    std::string valueText;
    bool valueRequired = false;
    std::string help;
    std::string alias;
    bool noValue = false;
    // Set by the parser on a candidate's own copy when the command line names this part.
    bool found = false;
};

// One command a feature offers: its verb and the parts it accepts.
class CommandSpec {
public:
    CommandSpec();
    CommandSpec(int id, std::string name, std::string verb, std::string help);

    CommandPart& addOption(const CommandPart& part);
    CommandPart& addTarget(const CommandPart& part);
    CommandPart& addProperty(const CommandPart& part);
    // An optional property that takes a value: how features declare their settings.
    CommandPart& addProperty(std::string name, std::string valueText, std::string help);

    // Appends a copy unless a part of the same name (byte-wise) is there; returns the entry
    // bearing that name either way.
    static CommandPart& addPart(std::vector<CommandPart>& list, const CommandPart& part);

    // The one-line synopsis shown by help, "Did you mean:" lists and the log.
    std::string asStr() const;
    static std::string listToString(const std::vector<CommandPart>& list, bool isProperty);
    // The synopsis of one part.
    static std::string partToString(const CommandPart& part, bool isProperty);

    int id = 0;
    std::string name;
    std::string verb;
    std::vector<CommandPart> options;
    std::vector<CommandPart> targets;
    std::vector<CommandPart> properties;
    std::string help;
};

// The standard option records shared by the framework and every feature.
inline const CommandPart allOption{"-all", false, "", false, "Display all possible attributes.", "-a", true, false};
inline const CommandPart displayOption{"-display", false, "Property1,...", true,
                                       "Specify which attributes are displayed.", "-d", false, false};
inline const CommandPart waitOption{"-wait", false, "", false, "Wait for the command to finish before returning.",
                                    "-w", true, false};
inline const CommandPart forceOption{"-force", false, "", false, "Force the operation", "-f", true, false};
inline const CommandPart silentOption{"-silent", false, "", false, "Silent operation", "-s", true, false};
inline const CommandPart examineOption{"-examine", false, "", false, "Examine the source file", "-x", true, false};
inline const CommandPart outputOption{"-output", false, "text|nvmxml|json", true,
                                      "Change the output format. One of \"text\", \"nvmxml\" or \"json\".", "-o",
                                      false, false};
inline const CommandPart helpOption{"-help", false, "", false, "Display help for the command.", "-h", false, false};

}  // namespace cli::framework
