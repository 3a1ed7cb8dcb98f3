#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/CommandSpec.h"
#include "dravo/interfaces/cli/cliframework/FeatureBase.h"
#include "dravo/interfaces/cli/cliframework/ResultBase.h"

namespace cli::framework {

class Parser;

// The process-wide registry of features and the dispatcher of one command line.
class Framework {
public:
    static Framework& getInstance();

    Framework(const Framework&) = delete;
    Framework& operator=(const Framework&) = delete;

    // The first registration of a name wins; the framework does not own the feature.
    bool registerFeature(std::string name, FeatureBase* feature);
    void clearFeatureList();

    // Turns the arguments (without the program name) into one result; none only when the
    // selected feature had nothing to report.
    std::unique_ptr<ResultBase> execute(const std::vector<std::string>& arguments);
    std::unique_ptr<ResultBase> execute(int count, const char* const* arguments);

    // Every registered feature's specs, in registry order, each with -output added.
    std::vector<FeatureCommand> buildCommands();
    static std::vector<Token> tokenize(int count, const char* const* arguments, std::vector<FeatureCommand> commands);
    static std::string tokenArrayToString(std::vector<Token> tokens);
    // Removes (and remembers) the candidates that lack a required part of the given kind.
    void filterIncompleteCommands(TokenType kind, std::vector<FeatureCommand>& candidates);

    const std::string& getProgramName() const { return programName; }
    void setProgramName(std::string name) { programName = std::move(name); }
    const std::vector<CommandSpec>& getIncompleteCommands() const { return incompleteCommands; }

private:
    Framework();
    ~Framework();

    std::unique_ptr<ResultBase> runFeature(FeatureBase* feature, const std::vector<FeatureCommand>& candidates,
                                           const ParsedCommand& parsed);

    std::string programName;
    std::map<std::string, FeatureBase*> features;
    std::vector<CommandSpec> incompleteCommands;
};

// True when one raw argument is "-help" or "-h" in any case.
bool hasHelpOption(int count, const char* const* arguments);
// The value check of the given parts of one kind; none when the values are acceptable.
std::unique_ptr<ResultBase> checkPartValues(const std::vector<CommandPart>& parts,
                                            const std::map<std::string, std::string>& given, TokenType kind);
// Candidate order: by option names, the greater character first.
bool compareCommandsByOptions(CommandSpec a, CommandSpec b);
// Ascending by name, ignoring case.
bool compareCommandsByName(CommandSpec a, CommandSpec b);
bool commandHasHelpOption(CommandSpec spec);

}  // namespace cli::framework
