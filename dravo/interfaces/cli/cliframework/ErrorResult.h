#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/CommandSpec.h"
#include "dravo/interfaces/cli/cliframework/SimpleResult.h"

namespace cli::framework {

// A failure with its code; the message is the inherited value.
class ErrorResult : public SimpleResult {
public:
    ErrorResult(int32_t code, std::string message, std::string prefix);

    // "Out of Memory" for 2, "Syntax Error" for 201, "Error" otherwise. A result whose code
    // means something else to its producer labels itself.
    virtual std::string getErrorString() const;
    const std::string& getMessage() const { return value; }
    const std::string& getPrefix() const { return prefix; }

    std::string outputText() const override;
    std::string outputXml() const override;
    std::string outputEsxXml() const override;
    std::string outputTextTable() const override;
    std::string outputJson() const override;
    std::string outputCSV() const override;

protected:
    void setMessage(std::string message) { value = std::move(message); }
    // The text rendering without the syntax family's candidates.
    std::string errorText() const;

    std::string prefix;
};

// The syntax-error family (code 201); carries the commands the user may have meant.
class SyntaxErrorResult : public ErrorResult {
public:
    SyntaxErrorResult();
    explicit SyntaxErrorResult(std::string message);

    void setPotentialCommands(std::vector<CommandSpec> commands);
    const std::vector<CommandSpec>& getPotentialCommands() const { return potentialCommands; }

    std::string outputText() const override;

protected:
    std::vector<CommandSpec> potentialCommands;
};

class ParseErrorResult : public SyntaxErrorResult {
public:
    ParseErrorResult();
    explicit ParseErrorResult(const std::string& tokenText);
};

class NoInputErrorResult : public SyntaxErrorResult {
public:
    NoInputErrorResult();
};

class DuplicateTokenErrorResult : public SyntaxErrorResult {
public:
    explicit DuplicateTokenErrorResult(Token token);
};

class SyntaxErrorMissingValueResult : public SyntaxErrorResult {
public:
    SyntaxErrorMissingValueResult(TokenType type, std::string name);
};

class SyntaxErrorUnexpectedValueResult : public SyntaxErrorResult {
public:
    explicit SyntaxErrorUnexpectedValueResult(std::string name);
};

class SyntaxErrorBadValueResult : public SyntaxErrorResult {
public:
    SyntaxErrorBadValueResult(TokenType type, std::string name, std::string value);
};

// A command spec that a feature does not serve (code 3).
class NotImplementedErrorResult : public ErrorResult {
public:
    NotImplementedErrorResult(int32_t commandSpecId, std::string featureName);

    int32_t getCommandSpecId() const { return commandSpecId; }
    const std::string& getFeatureName() const { return featureName; }

private:
    int32_t commandSpecId;
    std::string featureName;
};

}  // namespace cli::framework
