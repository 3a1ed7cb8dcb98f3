#include "testing/cli/FakeFeatures.h"

#include <utility>

#include "dravo/interfaces/cli/cliframework/SimpleResult.h"

namespace cli::framework::testing {

CommandPart part(std::string name, std::string valueText, bool valueRequired, std::string help, std::string alias,
                 bool noValue, bool required) {
    CommandPart p;
    p.name = std::move(name);
    p.required = required;
    p.valueText = std::move(valueText);
    p.valueRequired = valueRequired;
    p.help = std::move(help);
    p.alias = std::move(alias);
    p.noValue = noValue;
    return p;
}

CommandSpec showSpec() {
    CommandSpec spec(0, "QuarnellSSD", "show", "Get a list of Quarnell SSDs attached to a system.");
    spec.addOption(helpOption);
    spec.addTarget(ssdTarget);
    spec.addTarget(logTarget);
    return spec;
}

CommandSpec loadSpec() {
    CommandSpec spec(1, "FirmwareUpdate", "load", "Update the firmware of the selected drives.");
    spec.addOption(helpOption);
    spec.addOption(forceOption);
    spec.addOption(silentOption);
    spec.addOption(sourceOption);
    spec.addOption(powerOption);
    spec.addTarget(ssdTarget);
    spec.addTarget(logTarget);
    spec.addProperty("Slot", "'1|2|3|4|5|6|7'", "Supported data type: 'Slot' - Specify the firmware slot (NVMe only).");
    spec.addProperty("Action", "0|1|2|3", "Supported data type: 'Action - Specify the commit action (NVMe only).");
    spec.addProperty("NoReset", "true|false", "Do not reset after applying the firmware update (NVMe only).");
    return spec;
}

CommandSpec versionSpec() {
    CommandSpec spec(0, "Version", "version", "Show tool version information.");
    spec.addOption(allOption);
    spec.addOption(displayOption);
    return spec;
}

CommandSpec setSlotSpec() {
    CommandSpec spec(0, "SetSlot", "set", "Select the firmware slot.");
    spec.addOption(helpOption);
    spec.addTarget(part("-ssd", "Index", true, "Drive", "", false, true));
    spec.addProperty(part("Slot", "1|2", true, "Slot", "", false, true));
    return spec;
}

FakeFeature::FakeFeature(std::string featureName, std::vector<CommandSpec> featureSpecs)
    : name(std::move(featureName)), specs(std::move(featureSpecs)) {}

std::unique_ptr<ResultBase> FakeFeature::run(const CommandSpec& spec, const ParsedCommand& parsed) {
    ++runs;
    if (returnNothing) {
        return nullptr;
    }
    return std::make_unique<SimpleResult>("ran " + name + ":" + std::to_string(spec.id) + " " + describe(parsed));
}

void FakeFeature::getPaths(std::vector<CommandSpec>& paths) { paths.insert(paths.end(), specs.begin(), specs.end()); }

std::string FakeFeature::describe(const ParsedCommand& parsed) {
    std::string text = parsed.name;
    const auto add = [&](const char* label, const std::map<std::string, std::string>& map) {
        if (map.empty()) {
            return;
        }
        text += std::string(" ") + label + "{";
        for (const auto& [key, value] : map) {
            text += key + "=" + value + ";";
        }
        text += "}";
    };
    add("o", parsed.options);
    add("t", parsed.targets);
    add("p", parsed.properties);
    return text;
}

std::vector<FeatureCommand> candidatesOf(const std::vector<CommandSpec>& specs, FeatureBase* feature) {
    std::vector<FeatureCommand> commands;
    for (CommandSpec spec : specs) {
        spec.addOption(outputOption);
        commands.push_back(FeatureCommand{spec, feature});
    }
    return commands;
}

std::vector<std::string> synopses(const std::vector<CommandSpec>& specs) {
    std::vector<std::string> out;
    for (const CommandSpec& spec : specs) {
        out.push_back(spec.asStr());
    }
    return out;
}

}  // namespace cli::framework::testing
