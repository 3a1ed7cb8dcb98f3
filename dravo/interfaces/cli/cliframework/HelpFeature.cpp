/*
 * Provides the built-in help command and the help shown for a single command. One object registers
 * itself with the framework during static initialisation and supplies the spec of the help
 * command; temporary ones carry the spec of the command to explain. When run, the parsed command
 * name decides between them: "help" collects, sorts and filters the commands of the registered
 * features, while another name yields just the stored spec. Either way the outcome is a result
 * object that holds the chosen specs, and the formatting is left to it.
 */
#include "dravo/interfaces/cli/cliframework/HelpFeature.h"

#include <algorithm>

#include "dravo/interfaces/cli/cliframework/Framework.h"
#include "dravo/interfaces/cli/cliframework/HelpResult.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"

namespace cli::framework {

namespace {

// Objects of one source file are initialised in the order they stand, so this one is complete
// before its address is registered.
HelpFeature registeredHelpFeature;
// The help command exists before main runs, whatever the program registers later.
const bool helpFeatureRegistered = Framework::getInstance().registerFeature("HelpFeature", &registeredHelpFeature);

}  // namespace

HelpFeature::HelpFeature() : name("Help") {}

HelpFeature::HelpFeature(const CommandSpec& commandSpec) : spec(commandSpec) {
    CLI_LOG_SCOPE("cli::framework::HelpFeature::HelpFeature");
}

HelpFeature::~HelpFeature() = default;

void HelpFeature::getPaths(std::vector<CommandSpec>& paths) {
    CLI_LOG_SCOPE("cli::framework::HelpFeature::getPaths");
    CommandSpec help(0, "Help", "help",
                     "Retrieve a list of supported commands. Filter the results by providing a specific verb or "
                     "command name. By default, if the filter is specific enough to indicate a single command, "
                     "detailed help will be displayed for that command.");
    // run looks up its filters under the names of these same two parts.
    help.addProperty(nameProperty);
    help.addProperty(verbProperty);
    paths.push_back(std::move(help));
}

// Lowers only the command name, so the caller must pass a lowered filter. "set" matches "Reset".
bool HelpFeature::matchCommandName(const std::string& filter, const CommandSpec& command) {
    CLI_LOG_SCOPE("cli::framework::HelpFeature::matchCommandName");
    return toLower(command.name).find(filter) != std::string::npos;
}

std::unique_ptr<ResultBase> HelpFeature::run(const CommandSpec& /*spec*/, const ParsedCommand& parsedCommand) {
    CLI_LOG_SCOPE("cli::framework::HelpFeature::run");
    (void)helpFeatureRegistered;
    auto result = std::make_unique<HelpResult>();
    if (parsedCommand.name != "help") {
        result->push_back(spec);
        return result;
    }
    const auto& properties = parsedCommand.properties;
    const auto verbEntry = properties.find(verbProperty.name);
    // A missing property and an empty value both give an empty filter, which lets every verb
    // through.
    const std::string verbFilter = verbEntry != properties.end() ? toLower(verbEntry->second) : std::string();
    const auto nameEntry = properties.find(nameProperty.name);
    const std::string nameFilter = nameEntry != properties.end() ? toLower(nameEntry->second) : std::string();

    std::vector<FeatureCommand> commands = Framework::getInstance().buildCommands();
    // Being stable, the sort keeps commands of the same name in registry order.
    if (commands.size() > 1) {
        std::stable_sort(commands.begin(), commands.end(), [](const FeatureCommand& a, const FeatureCommand& b) {
            return compareCommandsByName(a.spec, b.spec);
        });
    }
    for (const FeatureCommand& command : commands) {
        // The verb has to match as a whole, whereas a part of the name is enough.
        if (!verbFilter.empty() && verbFilter != toLower(command.spec.verb)) {
            continue;
        }
        if (!nameFilter.empty() && !matchCommandName(nameFilter, command.spec)) {
            continue;
        }
        // Stands before the full-name check, so a command without the help option stays hidden
        // even when its name is typed in full.
        if (!commandHasHelpOption(command.spec)) {
            continue;
        }
        if (!nameFilter.empty() && nameFilter == toLower(command.spec.name)) {
            // A name typed in full means that command alone, even where other names contain it.
            auto exact = std::make_unique<HelpResult>();
            exact->push_back(command.spec);
            return exact;
        }
        result->push_back(command.spec);
    }
    return result;
}

}  // namespace cli::framework
