/*
 * Turns command-line words into typed tokens by looking them up in the specs of the commands given
 * to the constructor. The constructor keeps its own list of those commands, normalizes their names
 * and builds a parallel table of lower-cased ones. Tokenizing then runs in three passes: words are
 * split at equals signs and commas, the pieces are classified by name, and pieces left unknown
 * become values of the option, target or property before them. The verb found so far lives in
 * members during a run, so one instance serves one call at a time.
 */
#include "dravo/interfaces/cli/cliframework/Lexer.h"

#include <utility>

#include "dravo/interfaces/cli/cliframework/Logger.h"

namespace cli::framework {

namespace {

// Gives a name its leading dash: "force" becomes "-force", "-force" stays as it is, and an empty
// name becomes a lone "-".
void addDash(std::string& name) {
    if (!name.empty() && name[0] != '-') {
        name.insert(name.begin(), '-');
    } else if (name.empty()) {
        name = "-";
    }
}

}  // namespace

Lexer::Lexer(const std::vector<FeatureCommand>& commands) : commands_(commands) {
    CLI_LOG_SCOPE("cli::framework::Lexer::Lexer");
    for (FeatureCommand& command : commands_) {
        for (CommandPart& option : command.spec.options) {
            addDash(option.name);
            // An empty alias must stay empty: it means the option has none, and with a dash added
            // a lone "-" on the command line would match it.
            if (!option.alias.empty()) {
                addDash(option.alias);
            }
        }
        for (CommandPart& target : command.spec.targets) {
            addDash(target.name);
        }
        // Lower-casing comes after the dashes are added, so the lookup names contain them and a
        // typed option or target must too.
        LoweredNames names;
        names.verb = toLower(command.spec.verb);
        for (const CommandPart& target : command.spec.targets) {
            names.targets.push_back(toLower(target.name));
        }
        for (const CommandPart& option : command.spec.options) {
            names.options.push_back(toLower(option.name));
            // Pushed even when empty, so that aliases and options share one index.
            names.aliases.push_back(toLower(option.alias));
        }
        for (const CommandPart& property : command.spec.properties) {
            names.properties.push_back(toLower(property.name));
        }
        lowered_.push_back(std::move(names));
    }
}

// Cuts at the first "=" only: "name=a=b" gives "name", "=", "a=b". A word ending in "=" yields an
// empty last piece, which splitAtCommas drops.
std::vector<std::string> Lexer::splitAtEquals(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    out.reserve(words.size());
    for (const std::string& word : words) {
        const auto equals = word.find('=');
        if (equals == std::string::npos) {
            out.push_back(word);
            continue;
        }
        if (equals > 0) {
            out.push_back(word.substr(0, equals));
        }
        out.emplace_back("=");
        out.push_back(word.substr(equals + 1));
    }
    return out;
}

// Keeps commas as words of their own and drops empty pieces: "1,,2" gives "1", ",", ",", "2". An
// empty word disappears.
std::vector<std::string> Lexer::splitAtCommas(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    out.reserve(words.size());
    for (const std::string& word : words) {
        std::size_t start = 0;
        std::size_t comma;
        while ((comma = word.find(',', start)) != std::string::npos) {
            if (comma > start) {
                out.push_back(word.substr(start, comma - start));
            }
            out.emplace_back(",");
            start = comma + 1;
        }
        if (start < word.size()) {
            out.push_back(word.substr(start));
        }
    }
    return out;
}

bool Lexer::classify(const std::vector<std::string>& words, std::size_t index, std::vector<Token>& tokens) {
    const std::string& word = words[index];
    const std::string t = toLower(word);
    if (t == "=") {
        tokens.push_back({word, TokenType::Equal});
        return true;
    }
    if (t == ",") {
        tokens.push_back({word, TokenType::Comma});
        return true;
    }
    for (std::size_t c = 0; c < commands_.size(); ++c) {
        const CommandSpec& spec = commands_[c].spec;
        const LoweredNames& names = lowered_[c];
        if (names.verb == t) {
            logLine("Found verb: ", spec.verb);
            tokens.push_back({spec.verb, TokenType::Verb});
            // The second verb's token is already stored when the run stops, so the caller can see
            // both.
            if (haveVerb_) {
                logLine("Multiple verbs provided. Unable to process");
                return false;
            }
            haveVerb_ = true;
            verbFound_ = spec.verb;
            return true;
        }
        for (std::size_t i = 0; i < spec.targets.size(); ++i) {
            if (names.targets[i] != t) {
                continue;
            }
            if (!haveVerb_) {
                logLine("Verb missing before target. Unable to process target");
                return false;
            }
            // A target counts only for the verb already seen. On a mismatch the search goes on,
            // since another command may pair the same target with that verb.
            if (verbFound_ == spec.verb) {
                logLine("Found target: ", spec.targets[i].name);
                tokens.push_back({spec.targets[i].name, TokenType::Target});
                return true;
            }
        }
        for (std::size_t i = 0; i < spec.options.size(); ++i) {
            if (names.options[i] == t || (!names.aliases[i].empty() && names.aliases[i] == t)) {
                logLine("Found option: ", spec.options[i].name);
                tokens.push_back({spec.options[i].name, TokenType::Option});
                return true;
            }
        }
        // A property name is recognized only right before "="; elsewhere the same word can be a
        // plain value.
        if (haveVerb_ && index + 1 < words.size() && words[index + 1] == "=") {
            for (std::size_t i = 0; i < spec.properties.size(); ++i) {
                if (names.properties[i] == t) {
                    logLine("Found property for set: ", spec.properties[i].name);
                    tokens.push_back({spec.properties[i].name, TokenType::Property});
                    return true;
                }
            }
        }
    }
    tokens.push_back({word, TokenType::Unknown});
    return true;
}

// For "-d 1,2" both numbers become values of option "-d", as the comma is passed over. For
// property "size=1,2" the comma ends the run, so only "1" becomes a value.
void Lexer::assignValues(std::vector<Token>& tokens) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TokenType type = tokens[i].type;
        if (type != TokenType::Option && type != TokenType::Target && type != TokenType::Property) {
            continue;
        }
        // Option and target values may form a comma list; a property takes what follows "=".
        const TokenType passOver = type == TokenType::Property ? TokenType::Equal : TokenType::Comma;
        for (std::size_t j = i + 1; j < tokens.size(); ++j) {
            if (tokens[j].type == passOver) {
                continue;
            }
            if (tokens[j].type != TokenType::Unknown) {
                break;
            }
            tokens[j].type = TokenType::Value;
            logLine("Found ", tokens[i].text, "'s value: ", tokens[j].text);
        }
    }
}

std::vector<Token> Lexer::tokenize(const std::vector<std::string>& input) {
    CLI_LOG_SCOPE("cli::framework::Lexer::tokenize");
    haveVerb_ = false;
    verbFound_.clear();
    // Equals signs are split first: "a=1,b=2" becomes "a", "=", "1", ",", "b=2", whereas splitting
    // commas first would also have cut the second pair.
    const std::vector<std::string> words = splitAtCommas(splitAtEquals(input));
    std::vector<Token> tokens;
    tokens.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!classify(words, i, tokens)) {
            // Stopping here skips assignValues, so words already read as unknown keep that type.
            return tokens;
        }
    }
    assignValues(tokens);
    return tokens;
}

}  // namespace cli::framework
