#pragma once

// Features shaped like the program's own commands, for driving the framework end to end.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dravo/interfaces/cli/cliframework/CommandSpec.h"
#include "dravo/interfaces/cli/cliframework/FeatureBase.h"
#include "dravo/interfaces/cli/cliframework/Framework.h"
#include "dravo/interfaces/cli/cliframework/HelpFeature.h"
#include "dravo/interfaces/cli/cliframework/SimpleResult.h"
#include "dravo/interfaces/cli/cliframework/ConsoleWidth.h"
#include "pemlox/OptionRecords.h"
#ifndef _WIN32
#include "platform/sim/Sim.h"
#endif

namespace cli::framework::testing {

inline CommandPart part(std::string name, std::string valueText, bool valueRequired, std::string help,
                        std::string alias = "", bool noValue = false, bool required = false) {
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

// The program's own records of the parts only its tool feature declares.
using pemlox::ssd::logTarget;
using pemlox::ssd::sourceOption;
using pemlox::ssd::ssdTarget;
inline const CommandPart& powerOption = pemlox::ssd::allowPowerTransitionsOption;

inline CommandSpec showSpec() {
    CommandSpec spec(0, "QuarnellSSD", "show", "Get a list of Quarnell SSDs attached to a system.");
    spec.addOption(helpOption);
    spec.addTarget(ssdTarget);
    spec.addTarget(logTarget);
    return spec;
}

inline CommandSpec loadSpec() {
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

inline CommandSpec versionSpec() {
    CommandSpec spec(0, "Version", "version", "Show tool version information.");
    spec.addOption(allOption);
    spec.addOption(displayOption);
    return spec;
}

// A command with a required target and a required property, to show what "-help" spares.
inline CommandSpec setSlotSpec() {
    CommandSpec spec(0, "SetSlot", "set", "Select the firmware slot.");
    spec.addOption(helpOption);
    spec.addTarget(part("-ssd", "Index", true, "Drive", "", false, true));
    spec.addProperty(part("Slot", "1|2", true, "Slot", "", false, true));
    return spec;
}

// Answers every command with a text naming the command and what was parsed, so a test sees
// exactly which command ran with which values.
class FakeFeature : public FeatureBase {
public:
    FakeFeature(std::string featureName, std::vector<CommandSpec> featureSpecs)
        : name(std::move(featureName)), specs(std::move(featureSpecs)) {}

    std::unique_ptr<ResultBase> run(const CommandSpec& spec, const ParsedCommand& parsed) override {
        ++runs;
        if (returnNothing) {
            return nullptr;
        }
        return std::make_unique<SimpleResult>("ran " + name + ":" + std::to_string(spec.id) + " " + describe(parsed));
    }

    void getPaths(std::vector<CommandSpec>& paths) override { paths.insert(paths.end(), specs.begin(), specs.end()); }

    static std::string describe(const ParsedCommand& parsed) {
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

    std::string name;
    std::vector<CommandSpec> specs;
    bool returnNothing = false;
    int runs = 0;
};

// Candidates as the framework builds them, without any registry.
inline std::vector<FeatureCommand> candidatesOf(const std::vector<CommandSpec>& specs, FeatureBase* feature = nullptr) {
    std::vector<FeatureCommand> commands;
    for (CommandSpec spec : specs) {
        spec.addOption(outputOption);
        commands.push_back(FeatureCommand{spec, feature});
    }
    return commands;
}

inline std::vector<std::string> synopses(const std::vector<CommandSpec>& specs) {
    std::vector<std::string> out;
    for (const CommandSpec& spec : specs) {
        out.push_back(spec.asStr());
    }
    return out;
}

// Empties the process-wide registry for one test and leaves it empty afterwards.
class RegistryGuard {
public:
    RegistryGuard() { Framework::getInstance().clearFeatureList(); }
    ~RegistryGuard() { Framework::getInstance().clearFeatureList(); }
    RegistryGuard(const RegistryGuard&) = delete;
    RegistryGuard& operator=(const RegistryGuard&) = delete;
};

// The help feature and three fakes shaped like the program's features, registered for one test
// on a one-column console: help is indented but never cut, wherever the tests run.
class RegisteredFeatures : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        // Windows has no console to set: its suites run with their output redirected, and
        // redirected output has no window, so help is cut to no width, as on one column.
        ASSERT_EQ(consoleWindowWidth(), 0) << "run the suite with its standard output redirected";
#else
        sim::setConsoleSize(std::make_pair(1, 25));
#endif
        Framework& framework = Framework::getInstance();
        framework.registerFeature("HelpFeature", &help);
        framework.registerFeature("QuarnellSSD", &tool);
        framework.registerFeature("Version", &version);
        framework.registerFeature("Edition", &edition);
    }
    void TearDown() override {
#ifndef _WIN32
        sim::setConsoleSize(std::nullopt);
#endif
    }

    static std::unique_ptr<ResultBase> execute(const std::vector<std::string>& arguments) {
        return Framework::getInstance().execute(arguments);
    }

    RegistryGuard guard;
    HelpFeature help;
    FakeFeature tool{"QuarnellSSD", {showSpec(), loadSpec()}};
    FakeFeature version{"Version", {versionSpec()}};
    FakeFeature edition{"Edition", {setSlotSpec()}};
};

}  // namespace cli::framework::testing
