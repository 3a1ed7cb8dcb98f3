#pragma once

#include <string>
#include <vector>

#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/FeatureBase.h"

namespace cli::framework {

// Turns argument words into typed tokens, using the candidates' specs as its dictionary.
// Never fails: where the words make no sense it stops early and the parser judges the rest.
class Lexer {
public:
    explicit Lexer(const std::vector<FeatureCommand>& commands);

    std::vector<Token> tokenize(const std::vector<std::string>& words);

private:
    static std::vector<std::string> splitAtEquals(const std::vector<std::string>& words);
    static std::vector<std::string> splitAtCommas(const std::vector<std::string>& words);
    // False when tokenizing must stop at this word.
    bool classify(const std::vector<std::string>& words, std::size_t index, std::vector<Token>& tokens);
    static void assignValues(std::vector<Token>& tokens);

    // Lower-cased names of one spec, so that each word costs no allocation per name.
    struct LoweredNames {
        std::string verb;
        std::vector<std::string> targets;
        std::vector<std::string> options;
        std::vector<std::string> aliases;
        std::vector<std::string> properties;
    };

    std::vector<FeatureCommand> commands_;
    std::vector<LoweredNames> lowered_;
    std::string verbFound_;
    bool haveVerb_ = false;
};

}  // namespace cli::framework
