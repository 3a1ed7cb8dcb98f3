/*
 * Turns one command line into one result by narrowing a list of candidate commands until a single
 * one is left. Fresh specs are collected from the registered features, the arguments become
 * tokens, the parser works on the candidate list, and candidates lacking required parts are then
 * dropped and remembered. A single survivor has its values checked and is run through its feature,
 * or through a temporary help feature when -help was parsed; none or several give an error result.
 * The registry and the remembered commands live in one process-wide object, so features must be
 * registered beforehand and still exist when a command line is executed.
 */
#include "dravo/interfaces/cli/cliframework/Framework.h"

#include <algorithm>
#include <utility>

#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/HelpFeature.h"
#include "dravo/interfaces/cli/cliframework/Lexer.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/cli/cliframework/Parser.h"

namespace cli::framework {

namespace {

// Both orders compare names character by character after lowering A to Z; they differ in which
// of two differing characters goes first.
unsigned char loweredAt(const std::string& text, std::size_t position) {
    // The cast lets bytes above 127 compare as greater than ASCII, whether or not plain char is
    // signed.
    const auto c = static_cast<unsigned char>(text[position]);
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Gives 0 also when one name is the beginning of the other, so the callers go on to compare
// lengths. For "-Wait" and "-waiting" the five common characters agree after lowering, and the
// result is 0.
int compareLowered(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t position = 0; position < common; ++position) {
        const unsigned char ca = loweredAt(a, position);
        const unsigned char cb = loweredAt(b, position);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    return 0;
}

// Walks both option lists in step until a pair of names differs. The greater character goes first,
// so "-help" stands before "-all", but of "-out" and "-output" the shorter goes first. If the
// common options agree, the spec with fewer options goes first. Equal lists give false both ways,
// as a sort comparison must.
bool optionsBefore(const CommandSpec& a, const CommandSpec& b) {
    const std::size_t common = std::min(a.options.size(), b.options.size());
    for (std::size_t i = 0; i < common; ++i) {
        const std::string& na = a.options[i].name;
        const std::string& nb = b.options[i].name;
        const int order = compareLowered(na, nb);
        if (order != 0) {
            return order > 0;
        }
        if (na.size() != nb.size()) {
            return na.size() < nb.size();
        }
    }
    return a.options.size() < b.options.size();
}

// Hands out a reference into the spec, so the result is valid only while that spec stays in place.
const std::vector<CommandPart>& partsOfKind(const CommandSpec& spec, TokenType kind) {
    switch (kind) {
        case TokenType::Target: return spec.targets;
        case TokenType::Property: return spec.properties;
        default: return spec.options;
    }
}

}  // namespace

// Built on the first call, which lets the help feature register itself during static
// initialisation, whichever source file is initialised first.
Framework& Framework::getInstance() {
    static Framework instance;
    return instance;
}

Framework::Framework() {
    // The logger must outlive the framework: its destructor still traces.
    Logger::instance();
}

Framework::~Framework() {
    clearFeatureList();
}

bool Framework::registerFeature(std::string name, FeatureBase* feature) {
    CLI_LOG_SCOPE("cli::framework::Framework::registerFeature");
    // emplace leaves an existing entry alone, so a second registration under the same name gives
    // false and its feature is not stored.
    return features.emplace(std::move(name), feature).second;
}

// Drops the help feature as well, which registers itself once at start-up; afterwards help finds
// no commands until features are registered again. The feature objects themselves are not deleted.
void Framework::clearFeatureList() {
    CLI_LOG_SCOPE("cli::framework::Framework::clearFeatureList");
    features.clear();
    incompleteCommands.clear();
    incompleteCommands.shrink_to_fit();
    programName.clear();
    programName.shrink_to_fit();
}

std::vector<FeatureCommand> Framework::buildCommands() {
    CLI_LOG_SCOPE("cli::framework::Framework::buildCommands");
    std::vector<FeatureCommand> commands;
    // The map is walked by registered name, so the order of the candidates does not depend on the
    // order of registration.
    for (const auto& [name, feature] : features) {
        std::vector<CommandSpec> paths;
        feature->getPaths(paths);
        for (CommandSpec& spec : paths) {
            spec.addOption(outputOption);
            commands.push_back(FeatureCommand{std::move(spec), feature});
        }
    }
    return commands;
}

// The lexer sees the candidate specs along with the words. Short options are then replaced by
// their full names so that later steps meet one spelling: an Option token "-o" leaves as
// "-output", while a token of another type keeps its text.
std::vector<Token> Framework::tokenize(int count, const char* const* arguments, std::vector<FeatureCommand> commands) {
    CLI_LOG_SCOPE("cli::framework::Framework::tokenize");
    Lexer lexer(commands);
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i) {
        words.emplace_back(arguments[i] != nullptr ? arguments[i] : "");
    }
    std::vector<Token> tokens = lexer.tokenize(words);
    static const std::pair<const char*, const char*> aliases[] = {
        {"-a", "-all"},       {"-d", "-display"}, {"-w", "-wait"},   {"-f", "-force"},   {"-help", "-help"},
        {"-h", "-help"},      {"-output", "-output"}, {"-o", "-output"}, {"-x", "-examine"},
    };
    for (Token& token : tokens) {
        if (token.type != TokenType::Option) {
            continue;
        }
        for (const auto& [typed, name] : aliases) {
            if (token.text == typed) {
                token.text = name;
                break;
            }
        }
    }
    return tokens;
}

std::string Framework::tokenArrayToString(std::vector<Token> tokens) {
    CLI_LOG_SCOPE("cli::framework::Framework::tokenArrayToString");
    std::string text;
    for (const Token& token : tokens) {
        text += token.text + "[" + tokenTypeToString(token.type) + "] ";
    }
    return text;
}

// Relies on the found marks in the candidates, so it has to run after the parse. Removed commands
// are appended from last to first: if three candidates all lack a target, the third is remembered
// first.
void Framework::filterIncompleteCommands(TokenType kind, std::vector<FeatureCommand>& candidates) {
    CLI_LOG_SCOPE("cli::framework::Framework::filterIncompleteCommands");
    // Going from the back, an erase moves only entries that were already checked. An empty list
    // ends at once, because the test sees 0 before the decrement.
    for (std::size_t i = candidates.size(); i-- > 0;) {
        const CommandSpec& spec = candidates[i].spec;
        for (const CommandPart& part : partsOfKind(spec, kind)) {
            if (part.required && !part.found) {
                logLine(tokenTypeToString(kind), " '", part.name, "' required, but not found?");
                logLine("Removing: ", spec.asStr());
                // spec refers into the vector, so it is logged and copied before the erase. The
                // break is needed as well, since the loop is walking the parts of the entry just
                // removed; it also keeps a command with two missing parts from being remembered
                // twice.
                incompleteCommands.push_back(spec);
                candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
}

std::unique_ptr<ResultBase> Framework::execute(const std::vector<std::string>& arguments) {
    CLI_LOG_SCOPE("cli::framework::Framework::execute");
    std::vector<const char*> pointers;
    pointers.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        // The pointers borrow the strings of the caller's vector, which stays alive during the
        // nested call.
        pointers.push_back(argument.c_str());
    }
    return execute(static_cast<int>(pointers.size()), pointers.data());
}

std::unique_ptr<ResultBase> Framework::execute(int count, const char* const* arguments) {
    CLI_LOG_SCOPE("cli::framework::Framework::execute");
    if (count < 1) {
        // No arguments: the general help, without lexing or parsing.
        ParsedCommand parsed;
        // HelpFeature::run lists the commands only under this name, and it ignores the empty spec.
        parsed.name = "help";
        HelpFeature help;
        CommandSpec spec;
        return help.run(spec, parsed);
    }

    // The list is kept after an execution for getIncompleteCommands, so leftovers of the previous
    // command line would otherwise be suggested for this one.
    incompleteCommands.clear();
    {
        Logger& logger = Logger::instance();
        if (logger.accepts(logger.getLevel())) {
            logger << "Executing: ";
            for (int i = 0; i < count; ++i) {
                logger << (arguments[i] != nullptr ? arguments[i] : "") << " ";
            }
        }
        logger.flush();
    }

    std::vector<FeatureCommand> candidates = buildCommands();
    logLine("Commands to consider: ", candidates.size());

    const std::vector<Token> tokens = tokenize(count, arguments, candidates);
    // Checked first so that the token text is put together only when the logger accepts it.
    if (Logger::instance().accepts(Logger::instance().getLevel())) {
        logLine("Tokenized input is: ", tokenArrayToString(tokens));
    }

    Parser parser;
    // The parser gets this very vector and not a copy, so the filters below see what it leaves.
    parser.setCandidates(&candidates);
    std::unique_ptr<ResultBase> result = parser.parse(tokens);
    logLine("Commands left after Parser filtered: ", candidates.size());

    // A result from the parser skips the filtering and running and goes straight to the output
    // option at the end.
    if (!result) {
        if (hasHelpOption(count, arguments)) {
            // Asking for a command's help must not fail on the parts the help is about.
            if (candidates.size() < 2) {
                logLine("Command filtering check skipped due to help option: ", candidates.size());
            } else {
                // Several candidates are still told apart by their required targets, but a missing
                // property or option removes nothing here.
                filterIncompleteCommands(TokenType::Target, candidates);
            }
        } else {
            if (candidates.size() > 1) {
                // The order does not affect which commands survive. It decides the sequence in
                // which rejected commands are remembered and conflicting ones are logged.
                std::stable_sort(candidates.begin(), candidates.end(),
                                 [](const FeatureCommand& a, const FeatureCommand& b) {
                                     return optionsBefore(a.spec, b.spec);
                                 });
            }
            // A command leaves in the first pass it fails, so one lacking both a target and a
            // property is remembered once, among the target failures.
            filterIncompleteCommands(TokenType::Target, candidates);
            logLine("Commands left after checking required targets: ", candidates.size());
            filterIncompleteCommands(TokenType::Property, candidates);
            logLine("Commands left after checking required properties: ", candidates.size());
            filterIncompleteCommands(TokenType::Option, candidates);
            logLine("Commands left after checking required options: ", candidates.size());
        }

        if (candidates.size() == 1) {
            const ParsedCommand parsed = parser.getParsedCommand();
            if (parsed.options.count(helpOption.name) == 0) {
                result = runFeature(candidates.front().feature, candidates, parsed);
            } else {
                // This feature lives only for the block; the help result holds its own copy of the
                // spec and may outlive it.
                HelpFeature help(candidates.front().spec);
                result = runFeature(&help, candidates, parsed);
            }
            // Has to leave here, because the output option below is set on an existing result.
            if (!result) {
                return nullptr;
            }
        } else if (candidates.empty()) {
            std::vector<CommandSpec> offered;
            for (const CommandSpec& spec : incompleteCommands) {
                // The same condition as in the help listing: a command without the help option is
                // not suggested, so the offered list may be empty.
                if (commandHasHelpOption(spec)) {
                    offered.push_back(spec);
                }
            }
            auto error = std::make_unique<ParseErrorResult>();
            error->setPotentialCommands(std::move(offered));
            result = std::move(error);
        } else {
            result = std::make_unique<ErrorResult>(
                1,
                "The command list had more than one after filtering. This means that there might be more than one "
                "CommandSpec with the same required syntax.",
                std::string());
            Logger& logger = Logger::instance();
            if (logger.accepts(logger.getLevel())) {
                logger << "The conflicting commands are: ";
                for (const FeatureCommand& candidate : candidates) {
                    logger << "\"" << candidate.spec.asStr() << "\" ";
                }
            }
            logger.flush();
        }
    }

    // Reached by errors and feature results alike, so each gets the parsed options. The options
    // are moved last, after the command has run.
    result->setOutputOption(std::move(parser.getParsedCommand().options));
    return result;
}

// Expects at least one candidate and uses the first. The first failing check ends the call, so the
// feature runs only after all four passed. The value checks also apply when help is shown: a
// property without its required value gives the error instead of the help.
std::unique_ptr<ResultBase> Framework::runFeature(FeatureBase* feature, const std::vector<FeatureCommand>& candidates,
                                                  const ParsedCommand& parsed) {
    CLI_LOG_SCOPE("cli::framework::Framework::runFeature");
    const CommandSpec& spec = candidates.front().spec;
    logLine("Executing: ", spec.asStr());
    if (auto error = feature->validate(spec, parsed)) {
        return error;
    }
    if (auto error = checkPartValues(spec.options, parsed.options, TokenType::Option)) {
        return error;
    }
    if (auto error = checkPartValues(spec.targets, parsed.targets, TokenType::Target)) {
        return error;
    }
    if (auto error = checkPartValues(spec.properties, parsed.properties, TokenType::Property)) {
        return error;
    }
    return feature->run(spec, parsed);
}

// Compares whole arguments before any lexing, so "-HELP" counts and "-helpme" does not.
bool hasHelpOption(int count, const char* const* arguments) {
    CLI_LOG_SCOPE("cli::framework::hasHelpOption");
    for (int i = 0; i < count; ++i) {
        const std::string argument = arguments[i] != nullptr ? arguments[i] : "";
        if (stringsIEqual(argument, "-help") || stringsIEqual(argument, "-h")) {
            return true;
        }
    }
    return false;
}

// Walks the declared parts, so a given name that the spec lacks goes unnoticed here. A declared
// part that was not given is skipped, since required parts are the business of the filters. An
// empty value fails valueRequired, and a non-empty one fails noValue.
std::unique_ptr<ResultBase> checkPartValues(const std::vector<CommandPart>& parts,
                                            const std::map<std::string, std::string>& given, TokenType kind) {
    CLI_LOG_SCOPE("cli::framework::checkPartValues");
    for (const CommandPart& part : parts) {
        const auto entry = given.find(part.name);
        if (entry == given.end()) {
            continue;
        }
        if (part.valueRequired && entry->second.empty()) {
            return std::make_unique<SyntaxErrorMissingValueResult>(kind, part.name);
        }
        if (part.noValue && !entry->second.empty()) {
            return std::make_unique<SyntaxErrorBadValueResult>(kind, part.name, entry->second);
        }
    }
    return nullptr;
}

bool compareCommandsByOptions(CommandSpec a, CommandSpec b) {
    CLI_LOG_SCOPE("cli::framework::compareCommandsByOptions");
    return optionsBefore(a, b);
}

// "show" goes before "showall" because the four common characters agree and 4 < 7. Names that
// differ only in case count as equal, so a stable sort keeps their order.
bool compareCommandsByName(CommandSpec a, CommandSpec b) {
    CLI_LOG_SCOPE("cli::framework::compareCommandsByName");
    const int order = compareLowered(a.name, b.name);
    if (order != 0) {
        return order < 0;
    }
    return a.name.size() < b.name.size();
}

bool commandHasHelpOption(CommandSpec spec) {
    CLI_LOG_SCOPE("cli::framework::commandHasHelpOption");
    for (const CommandPart& part : spec.options) {
        // An exact comparison with the declared name, unlike the case-blind search in the raw
        // arguments.
        if (part.name == helpOption.name) {
            return true;
        }
    }
    return false;
}

}  // namespace cli::framework
