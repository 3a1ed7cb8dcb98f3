/*
 * Turns the tokens of one command line into a ParsedCommand while striking out the commands that
 * do not fit it. parse() filters on the verb, picks a start state from the next token's type, and
 * run() then calls step() token by token; step() stores a token and chooses the next state by
 * looking one token ahead. Targets and properties narrow the caller's candidate list as they are
 * read, options once the line has been read. Grammar and filter errors carry removedCommands_ as
 * suggestions. Parsing consumes the candidate list, so it must be filled again before another
 * parse().
 */
#include "dravo/interfaces/cli/cliframework/Parser.h"

#include "dravo/interfaces/cli/cliframework/Logger.h"

namespace cli::framework {

Parser::Parser() {
    CLI_LOG_SCOPE("cli::framework::Parser::Parser");
}

// The pointer is kept and the filters erase from the vector itself, so it must outlive the
// parsing.
void Parser::setCandidates(std::vector<FeatureCommand>* candidates) {
    candidates_ = candidates;
}

// The candidate list is not restored here. The current option, target and property names need no
// reset, because parse() enters through states that overwrite them before a value is stored.
void Parser::initialize() {
    CLI_LOG_SCOPE("cli::framework::Parser::initialize");
    parsed_ = ParsedCommand();
    removedCommands_.clear();
}

// After an error this holds the parts read before the refusal, plus an output format that parse()
// may have recovered.
ParsedCommand Parser::getParsedCommand() const {
    CLI_LOG_SCOPE("cli::framework::Parser::getParsedCommand");
    return parsed_;
}

std::vector<CommandSpec> Parser::remainingSpecs() const {
    std::vector<CommandSpec> specs;
    if (candidates_ != nullptr) {
        for (const FeatureCommand& command : *candidates_) {
            specs.push_back(command.spec);
        }
    }
    return specs;
}

Parser::Error Parser::parse(const std::vector<Token>& tokens) {
    CLI_LOG_SCOPE("cli::framework::Parser::parse");
    initialize();
    Error error;
    if (tokens.empty()) {
        error = std::make_unique<NoInputErrorResult>();
        error->setPotentialCommands(remainingSpecs());
    } else if (tokens[0].type != TokenType::Verb) {
        // No filter has run yet, so the error names the word without suggesting commands, and the
        // candidates stay untouched.
        error = std::make_unique<ParseErrorResult>(tokens[0].text);
    } else {
        parsed_.name = tokens[0].text;
        filterOnVerb(tokens[0]);
        // "help -help ..." asks for help on help; that "-help" is no option of the line.
        const std::size_t start =
            (tokens.size() >= 3 && tokens[0].text == "help" && tokens[1].text == "-help") ? 2 : 1;
        // A lone verb skips the states. The start index is 2 only with three or more tokens, so
        // tokens[start] exists here; in a bare "help -help" the second token is read as an
        // ordinary option.
        if (tokens.size() >= 2) {
            switch (tokens[start].type) {
                case TokenType::Option: error = run(State::Option, start, tokens); break;
                case TokenType::Target: error = run(State::Target, start, tokens); break;
                case TokenType::Property: error = run(State::Property, start, tokens); break;
                default: error = grammarError(tokens[start]); break;
            }
        }
        if (!error) {
            // Options are read before the targets narrow the list, so they filter last.
            for (const auto& entry : parsed_.options) {
                // These two are accepted without being listed in a command's spec, so filtering on
                // them could drop commands that fit.
                if (entry.first == helpOption.name || entry.first == outputOption.name) {
                    continue;
                }
                const Token option{entry.first, TokenType::Option};
                if (!filterOn(option)) {
                    error = ruledOut(option);
                    break;
                }
            }
        }
    }
    if (error) {
        // A user who asked for a format gets even a rejected line's error in it: a program that
        // reads JSON or nvmxml must be able to read the refusal too. The result keeps the
        // value only when it names a format.
        const auto output = parsed_.options.find(outputOption.name);
        // The entry is missing or empty when the error struck before the option or its value was
        // read. The raw tokens are then scanned, the word after "-o" or "-output" is taken
        // whatever its type, and the last such pair wins. Stopping one short of the end keeps
        // tokens[i + 1] in range.
        if (output == parsed_.options.end() || output->second.empty()) {
            for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
                if (tokens[i].type == TokenType::Option && (tokens[i].text == "-o" || tokens[i].text == "-output")) {
                    parsed_.options[outputOption.name] = tokens[i + 1].text;
                }
            }
        }
    }
    return error;
}

// step() asks for a state other than Done only when a following token exists, so the raised index
// stays inside the vector. The index passed in has no such guard and must be below tokens.size().
Parser::Error Parser::run(State state, std::size_t index, const std::vector<Token>& tokens) {
    while (state != State::Done) {
        State next = State::Done;
        Error error = step(state, index, tokens, next);
        if (error) {
            return error;
        }
        state = next;
        ++index;
    }
    return nullptr;
}

// Stores the token at index, then checks whether the one after it may follow. An unexpected word
// is therefore reported while its predecessor is being read.
Parser::Error Parser::step(State state, std::size_t index, const std::vector<Token>& tokens, State& next) {
    const Token& token = tokens[index];
    const Token* following = index + 1 < tokens.size() ? &tokens[index + 1] : nullptr;
    next = State::Done;
    switch (state) {
        case State::Option:
            currentOption_ = token.text;
            // A repeated option is refused before its entry is touched, so the first value
            // survives. No suggestions are attached and the candidates are kept.
            if (parsed_.options.count(token.text) != 0) {
                return std::make_unique<DuplicateTokenErrorResult>(token);
            }
            // The empty entry records an option given without a value, and is the base that
            // OptionValue appends to.
            parsed_.options[token.text] = std::string();
            if (following == nullptr) {
                return nullptr;
            }
            switch (following->type) {
                // A word typed as a property counts as the value here, so a property cannot
                // directly follow an option that has no value.
                case TokenType::Value:
                case TokenType::Property: next = State::OptionValue; return nullptr;
                case TokenType::Option: next = State::Option; return nullptr;
                case TokenType::Target: next = State::Target; return nullptr;
                default: return grammarError(*following);
            }

        case State::OptionValue:
            // Appending builds comma lists: for the value a,b the entry grows from empty to "a",
            // to "a," in CommaOption, and to "a,b" back in this state.
            parsed_.options[currentOption_] += token.text;
            if (following == nullptr) {
                return nullptr;
            }
            switch (following->type) {
                case TokenType::Option: next = State::Option; return nullptr;
                case TokenType::Target: next = State::Target; return nullptr;
                case TokenType::Property: next = State::Property; return nullptr;
                case TokenType::Comma: next = State::CommaOption; return nullptr;
                default: return grammarError(*following);
            }

        case State::Target:
            currentTarget_ = token.text;
            if (parsed_.targets.count(token.text) != 0) {
                return std::make_unique<DuplicateTokenErrorResult>(token);
            }
            parsed_.targets[token.text] = std::string();
            if (!filterOn(token)) {
                return ruledOut(token);
            }
            if (following == nullptr) {
                return nullptr;
            }
            // Options must come before targets, so one found here is a grammar error. Unlike after
            // an option, a word typed as a property starts the property list instead of becoming
            // the value.
            switch (following->type) {
                case TokenType::Value: next = State::TargetValue; return nullptr;
                case TokenType::Target: next = State::Target; return nullptr;
                case TokenType::Property: next = State::Property; return nullptr;
                default: return grammarError(*following);
            }

        case State::TargetValue:
            parsed_.targets[currentTarget_] += token.text;
            if (following == nullptr) {
                return nullptr;
            }
            switch (following->type) {
                case TokenType::Target: next = State::Target; return nullptr;
                case TokenType::Property: next = State::Property; return nullptr;
                case TokenType::Comma: next = State::CommaTarget; return nullptr;
                default: return grammarError(*following);
            }

        case State::CommaOption:
        case State::CommaTarget:
            // The comma is stored only once another value is known to follow, so a trailing one is
            // dropped: "a," leaves "a".
            if (following == nullptr) {
                return nullptr;
            }
            if (following->type != TokenType::Value && following->type != TokenType::Property) {
                return grammarError(*following);
            }
            if (state == State::CommaOption) {
                parsed_.options[currentOption_] += ",";
                next = State::OptionValue;
            } else {
                parsed_.targets[currentTarget_] += ",";
                next = State::TargetValue;
            }
            return nullptr;

        case State::Property:
            currentProperty_ = token.text;
            if (parsed_.properties.count(token.text) != 0) {
                // Erasing first moves the commands still in the running to removedCommands_, which
                // makes them the suggestions.
                eraseAllRemainingCommands();
                Error error = std::make_unique<DuplicateTokenErrorResult>(token);
                error->setPotentialCommands(removedCommands_);
                return error;
            }
            // The value stays empty when no equal sign follows, so bare property names in a row
            // are accepted.
            parsed_.properties[token.text] = std::string();
            if (!filterOn(token)) {
                return ruledOut(token);
            }
            if (following == nullptr) {
                return nullptr;
            }
            switch (following->type) {
                case TokenType::Property: next = State::Property; return nullptr;
                case TokenType::Equal: next = State::Equals; return nullptr;
                default: return grammarError(*following);
            }

        case State::Equals:
            // No later word exists to blame, so the equal sign itself is reported.
            if (following == nullptr) {
                return grammarError(token);
            }
            // Every other token type passes as the value, even a word typed as an option or
            // target.
            if (following->type == TokenType::Equal || following->type == TokenType::Comma) {
                return grammarError(*following);
            }
            next = State::PropertyValue;
            return nullptr;

        case State::PropertyValue:
            // Assigned rather than appended: a property value is a single token, and a comma after
            // it is a grammar error.
            parsed_.properties[currentProperty_] = token.text;
            if (following == nullptr) {
                return nullptr;
            }
            if (following->type == TokenType::Property) {
                next = State::Property;
                return nullptr;
            }
            return grammarError(*following);

        case State::Done:
            break;
    }
    return nullptr;
}

// Like the other state entry points, this skips the reset done by parse(), so it adds to what
// parsed_ already holds.
Parser::Error Parser::stateOption(std::size_t index, const std::vector<Token>& tokens) {
    CLI_LOG_SCOPE("cli::framework::Parser::stateOption");
    return run(State::Option, index, tokens);
}

// Appends to the entry of the option read last, so an option must have been read before this call.
Parser::Error Parser::stateOptionValue(std::size_t index, const std::vector<Token>& tokens) {
    CLI_LOG_SCOPE("cli::framework::Parser::stateOptionValue");
    return run(State::OptionValue, index, tokens);
}

Parser::Error Parser::stateTarget(std::size_t index, const std::vector<Token>& tokens) {
    CLI_LOG_SCOPE("cli::framework::Parser::stateTarget");
    return run(State::Target, index, tokens);
}

Parser::Error Parser::stateTargetValue(std::size_t index, const std::vector<Token>& tokens) {
    CLI_LOG_SCOPE("cli::framework::Parser::stateTargetValue");
    return run(State::TargetValue, index, tokens);
}

// Target selects the target list; any other kind selects the option list.
Parser::Error Parser::stateComma(std::size_t index, const std::vector<Token>& tokens, TokenType kind) {
    CLI_LOG_SCOPE("cli::framework::Parser::stateComma");
    return run(kind == TokenType::Target ? State::CommaTarget : State::CommaOption, index, tokens);
}

Parser::Error Parser::stateProperty(std::size_t index, const std::vector<Token>& tokens) {
    CLI_LOG_SCOPE("cli::framework::Parser::stateProperty");
    return run(State::Property, index, tokens);
}

Parser::Error Parser::stateEquals(std::size_t index, const std::vector<Token>& tokens) {
    CLI_LOG_SCOPE("cli::framework::Parser::stateEquals");
    return run(State::Equals, index, tokens);
}

Parser::Error Parser::statePropertyValue(std::size_t index, const std::vector<Token>& tokens) {
    CLI_LOG_SCOPE("cli::framework::Parser::statePropertyValue");
    return run(State::PropertyValue, index, tokens);
}

// Empties the candidate list, so no command remains selected after a malformed line. The erasure
// has to come first because it fills removedCommands_ with the suggestions.
Parser::Error Parser::grammarError(const Token& token) {
    eraseAllRemainingCommands();
    Error error = std::make_unique<ParseErrorResult>(token.text);
    error->setPotentialCommands(removedCommands_);
    return error;
}

// Meant for use right after filterOn() returned false, when removedCommands_ holds the commands
// dropped by that one word. Calling eraseAllRemainingCommands() here would clear them.
Parser::Error Parser::ruledOut(const Token& token) {
    Error error = std::make_unique<ParseErrorResult>(token.text);
    error->setPotentialCommands(removedCommands_);
    return error;
}

void Parser::filterOnVerb(const Token& token) {
    CLI_LOG_SCOPE("cli::framework::Parser::filterOnVerb");
    logLine("Filtering on verb", ": ", token.text);
    if (candidates_ == nullptr) {
        return;
    }
    // Walking backwards keeps the unvisited indices valid: with three candidates, erasing at 1
    // shifts only entry 2, which was already checked. An empty list gives no round at all.
    for (std::size_t i = candidates_->size(); i-- > 0;) {
        const CommandSpec& spec = (*candidates_)[i].spec;
        if (!stringsIEqual(spec.verb, token.text)) {
            // The copy and the log line must precede the erase, because spec refers into the
            // vector.
            removedCommands_.push_back(spec);
            logLine("Removing: ", spec.asStr());
            candidates_->erase(candidates_->begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

bool Parser::filterOn(const Token& token) {
    CLI_LOG_SCOPE("cli::framework::Parser::filterOn");
    if (candidates_ == nullptr) {
        return true;
    }
    // Forgetting earlier removals limits the suggestions to commands that this token rules out.
    removedCommands_.clear();
    logLine("Filtering on ", tokenTypeToString(token.type), ": ", token.text);
    for (std::size_t i = candidates_->size(); i-- > 0;) {
        CommandSpec& spec = (*candidates_)[i].spec;
        std::vector<CommandPart>* parts = nullptr;
        switch (token.type) {
            case TokenType::Option: parts = &spec.options; break;
            case TokenType::Target: parts = &spec.targets; break;
            case TokenType::Property: parts = &spec.properties; break;
            default: break;
        }
        // A type without a part list rules nothing out; the candidate is kept.
        if (parts == nullptr) {
            Logger::instance().setLevel(0);
            logLine("filterOn only accepts Token Types Target, Property, and Options, but '", token.text,
                    "' is type: ", tokenTypeToString(token.type));
            continue;
        }
        bool matched = false;
        for (CommandPart& part : *parts) {
            if (stringsIEqual(part.name, token.text)) {
                // The mark is set in the candidate itself, so it stays with the command after
                // parsing.
                part.found = true;
                matched = true;
                break;
            }
        }
        if (!matched) {
            removedCommands_.push_back(spec);
            logLine("Removing: ", spec.asStr());
            candidates_->erase(candidates_->begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return !candidates_->empty();
}

// Leaves removedCommands_ with just the commands that were still candidates, last one first, or
// empty when none were left.
void Parser::eraseAllRemainingCommands() {
    CLI_LOG_SCOPE("cli::framework::Parser::eraseAllRemainingCommands");
    if (candidates_ == nullptr) {
        return;
    }
    removedCommands_.clear();
    while (!candidates_->empty()) {
        removedCommands_.push_back(candidates_->back().spec);
        candidates_->pop_back();
    }
}

}  // namespace cli::framework
