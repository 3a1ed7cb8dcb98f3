#pragma once

#include <string>
#include <vector>

#include "dravo/interfaces/cli/cliframework/CommandSpec.h"
#include "dravo/interfaces/cli/cliframework/ResultBase.h"

namespace cli::framework {

// The commands to show as help: a listing, or one command's full help.
class HelpResult : public ResultBase {
public:
    HelpResult();

    void push_back(const CommandSpec& spec);
    const std::vector<CommandSpec>& getCommands() const { return commands; }

    // Wrapped to the console window; with redirected output only split at line breaks.
    std::string outputText() const override;
    std::string outputXml() const override;
    // Help has no ESX form: the empty text.
    std::string outputEsxXml() const override;
    std::string outputJson() const override;
    std::string outputCSV() const override;

    static std::string listToString(const std::vector<CommandPart>& parts, bool isProperty, int wrapWidth);
    static std::string listToXml(const std::vector<CommandPart>& parts, const std::string& listWord,
                                 const std::string& itemWord);
    static std::string listToJson(const std::vector<CommandPart>& parts, const std::string& title);
    static std::string listToCSV(const std::vector<CommandPart>& parts, const std::string& title);

    // Synopsis of a part and, when it has one, " -- " and its help.
    static std::string partLine(const CommandPart& part, bool isProperty);
    // The text in lines of at most wrapWidth characters, each indented by four blanks;
    // a wrap width of 0 leaves the text as it is, a negative one never cuts.
    static std::string wrapIndented(const std::string& text, int wrapWidth);

private:
    std::vector<CommandSpec> commands;
};

}  // namespace cli::framework
