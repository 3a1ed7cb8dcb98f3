/*
 * Validates the options shared by the framework's commands: -all, -display, -help and -output.
 * validate returns null when it finds nothing wrong, otherwise an error result for the first rule
 * broken. The accepted output formats come from the command's own spec, so commands can differ in
 * what they offer.
 */
#include "dravo/interfaces/cli/cliframework/FeatureBase.h"

#include <boost/regex.hpp>
#include <string>

#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"

namespace cli::framework {

FeatureBase::~FeatureBase() = default;

namespace {

// The accepted words of the command's own -output record, or none when it declares no -output.
std::vector<std::string> outputWords(const CommandSpec& spec) {
    std::vector<std::string> words;
    for (const CommandPart& part : spec.options) {
        if (part.name == outputOption.name) {
            // Blanks, commas, semicolons and bars separate words, so "text|nvmxml|json" yields
            // three. The pattern is static so that it is compiled only once.
            static const boost::regex word("[^ ,;|]+");
            for (boost::sregex_iterator it(part.valueText.begin(), part.valueText.end(), word), end; it != end;
                 ++it) {
                words.push_back(it->str());
            }
            break;
        }
    }
    return words;
}

}  // namespace

std::unique_ptr<ResultBase> FeatureBase::validate(const CommandSpec& spec, const ParsedCommand& parsedCommand) {
    CLI_LOG_SCOPE("cli::framework::FeatureBase::validate");
    const auto& options = parsedCommand.options;
    // Lookups use the full names, hyphen included, so the parser must file options under those; an
    // entry under the alias "-a" would go unnoticed.
    const auto all = options.find(allOption.name);
    const auto display = options.find(displayOption.name);
    if (all != options.end() && display != options.end()) {
        return std::make_unique<SyntaxErrorResult>("Options 'all' and 'display' cannot be used together.");
    }
    if (all != options.end() && !all->second.empty()) {
        return std::make_unique<SyntaxErrorUnexpectedValueResult>("all");
    }
    if (display != options.end() && display->second.empty()) {
        return std::make_unique<SyntaxErrorMissingValueResult>(TokenType::Option, "display");
    }
    const auto help = options.find(helpOption.name);
    if (help != options.end() && !help->second.empty()) {
        return std::make_unique<SyntaxErrorUnexpectedValueResult>("help");
    }
    const auto output = options.find(outputOption.name);
    if (output != options.end()) {
        // A command that declares no -output yields no words, so the option is then refused. An
        // empty value is refused too, since no word is empty.
        const std::vector<std::string> words = outputWords(spec);
        std::string expected;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (stringsIEqual(output->second, words[i])) {
                // A match ends the whole validation, so a check added below this block would be
                // skipped whenever -output is valid.
                return nullptr;
            }
            expected += "'" + words[i] + "'";
            // Counts the words still to come in order to pick the separator: with three words the
            // text becomes "'text', 'nvmxml' or 'json'".
            const std::size_t following = words.size() - i - 1;
            if (following >= 2) {
                expected += ", ";
            } else if (following == 1) {
                expected += " or ";
            }
        }
        return std::make_unique<SyntaxErrorResult>(
            formatString("Option '%s' expects %s.", outputOption.name.c_str(), expected.c_str()));
    }
    return nullptr;
}

}  // namespace cli::framework
