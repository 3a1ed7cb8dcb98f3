#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/FeatureBase.h"

namespace cli::framework {

// Reads the tokens as a grammar (verb, options, targets, properties) and narrows the
// execution's candidate list to the commands that have every part given.
class Parser {
public:
    using Error = std::unique_ptr<SyntaxErrorResult>;

    Parser();

    // The list the filters narrow (not owned); without one the filters do nothing.
    void setCandidates(std::vector<FeatureCommand>* candidates);

    // None when the tokens are accepted, else the syntax error.
    Error parse(const std::vector<Token>& tokens);
    ParsedCommand getParsedCommand() const;

    void filterOnVerb(const Token& token);
    // True when candidates remain.
    bool filterOn(const Token& token);
    void eraseAllRemainingCommands();

    // Each state reads the token at index and carries on with the rest of the line; the
    // first error ends the line. They run as one loop, so long lines cost no stack.
    Error stateOption(std::size_t index, const std::vector<Token>& tokens);
    Error stateOptionValue(std::size_t index, const std::vector<Token>& tokens);
    Error stateTarget(std::size_t index, const std::vector<Token>& tokens);
    Error stateTargetValue(std::size_t index, const std::vector<Token>& tokens);
    Error stateComma(std::size_t index, const std::vector<Token>& tokens, TokenType kind);
    Error stateProperty(std::size_t index, const std::vector<Token>& tokens);
    Error stateEquals(std::size_t index, const std::vector<Token>& tokens);
    Error statePropertyValue(std::size_t index, const std::vector<Token>& tokens);

private:
    enum class State { Option, OptionValue, Target, TargetValue, CommaOption, CommaTarget, Property, Equals,
                       PropertyValue, Done };

    void initialize();
    Error run(State state, std::size_t index, const std::vector<Token>& tokens);
    // Reads the token of one state; sets the next state (Done at the end of the line).
    Error step(State state, std::size_t index, const std::vector<Token>& tokens, State& next);
    Error grammarError(const Token& token);
    Error ruledOut(const Token& token);
    std::vector<CommandSpec> remainingSpecs() const;

    std::vector<FeatureCommand>* candidates_ = nullptr;
    ParsedCommand parsed_;
    std::string currentProperty_;
    std::string currentOption_;
    std::string currentTarget_;
    std::vector<CommandSpec> removedCommands_;
};

}  // namespace cli::framework
