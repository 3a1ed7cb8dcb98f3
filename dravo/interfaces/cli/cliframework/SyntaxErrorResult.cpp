/*
 * Builds the error results for command lines that cannot be understood. SyntaxErrorResult hands a
 * fixed code and an optional message to ErrorResult, and its text output adds a list of suggested
 * commands. The more specific classes do their work in the constructor, where they word their
 * message from the token, type or name at fault and store it with setMessage.
 */
#include <utility>

#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"

namespace cli::framework {

namespace {
constexpr int32_t syntaxErrorCode = 201;
}

SyntaxErrorResult::SyntaxErrorResult() : ErrorResult(syntaxErrorCode, std::string(), std::string()) {
    CLI_LOG_SCOPE("cli::framework::SyntaxErrorResult::SyntaxErrorResult");
}

SyntaxErrorResult::SyntaxErrorResult(std::string message)
    : ErrorResult(syntaxErrorCode, std::move(message), std::string()) {
    CLI_LOG_SCOPE("cli::framework::SyntaxErrorResult::SyntaxErrorResult");
}

// Replaces an earlier list rather than adding to it. The commands show up when outputText is
// called.
void SyntaxErrorResult::setPotentialCommands(std::vector<CommandSpec> commands) {
    CLI_LOG_SCOPE("cli::framework::SyntaxErrorResult::setPotentialCommands");
    potentialCommands = std::move(commands);
}

std::string SyntaxErrorResult::outputText() const {
    CLI_LOG_SCOPE("cli::framework::SyntaxErrorResult::outputText");
    std::string text = ErrorResult::outputText();
    // Without candidates the text is exactly that of ErrorResult. With two, it gains the heading
    // and two lines, and the last line also ends in a newline.
    if (!potentialCommands.empty()) {
        text += "\nDid you mean: \n";
        for (const CommandSpec& spec : potentialCommands) {
            text += spec.asStr();
            text += "\n";
        }
    }
    return text;
}

ParseErrorResult::ParseErrorResult() {
    CLI_LOG_SCOPE("cli::framework::ParseErrorResult::ParseErrorResult");
    setMessage("Invalid command.");
}

ParseErrorResult::ParseErrorResult(const std::string& tokenText) {
    CLI_LOG_SCOPE("cli::framework::ParseErrorResult::ParseErrorResult");
    setMessage(formatString("Invalid command. Error at or around '%s'.", tokenText.c_str()));
}

NoInputErrorResult::NoInputErrorResult() {
    CLI_LOG_SCOPE("cli::framework::NoInputErrorResult::NoInputErrorResult");
    setMessage("No Input.");
}

DuplicateTokenErrorResult::DuplicateTokenErrorResult(Token token) {
    CLI_LOG_SCOPE("cli::framework::DuplicateTokenErrorResult::DuplicateTokenErrorResult");
    // The strings behind both c_str() pointers live until this whole statement ends, so the
    // formatting must happen inside it; a pointer saved beforehand could dangle.
    setMessage(formatString("Duplicate token found. The %s '%s' was found more than once.",
                            tokenTypeToString(token.type).c_str(), token.text.c_str()));
}

SyntaxErrorMissingValueResult::SyntaxErrorMissingValueResult(TokenType type, std::string name) {
    CLI_LOG_SCOPE("cli::framework::SyntaxErrorMissingValueResult::SyntaxErrorMissingValueResult");
    // The type name stands in the middle of the sentence here, hence the lower case.
    setMessage(formatString("A value is required for the %s '%s'.", toLower(tokenTypeToString(type)).c_str(),
                            name.c_str()));
}

SyntaxErrorUnexpectedValueResult::SyntaxErrorUnexpectedValueResult(std::string name) {
    CLI_LOG_SCOPE("cli::framework::SyntaxErrorUnexpectedValueResult::SyntaxErrorUnexpectedValueResult");
    // The type is fixed to Option, so the caller passes just the name. It opens the sentence and
    // keeps its case.
    setMessage(formatString("%s '%s' does not accept a value.", tokenTypeToString(TokenType::Option).c_str(),
                            name.c_str()));
}

SyntaxErrorBadValueResult::SyntaxErrorBadValueResult(TokenType type, std::string name, std::string given) {
    CLI_LOG_SCOPE("cli::framework::SyntaxErrorBadValueResult::SyntaxErrorBadValueResult");
    // The message quotes the rejected value first, although it is the last parameter; keep the
    // arguments in the order of the placeholders.
    setMessage(formatString("'%s' is not a valid setting for the %s '%s'.", given.c_str(),
                            toLower(tokenTypeToString(type)).c_str(), name.c_str()));
}

}  // namespace cli::framework
