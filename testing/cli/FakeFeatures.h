#pragma once

// Features shaped like the program's own commands, for driving the command-line framework end
// to end: the suites of tests/cli and the command-line fuzzer both run them (library
// vantrel_cli_fakes).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dravo/interfaces/cli/cliframework/CommandSpec.h"
#include "dravo/interfaces/cli/cliframework/FeatureBase.h"
#include "dravo/interfaces/cli/cliframework/Framework.h"
#include "pemlox/OptionRecords.h"

namespace cli::framework::testing {

CommandPart part(std::string name, std::string valueText, bool valueRequired, std::string help,
                 std::string alias = "", bool noValue = false, bool required = false);

// The program's own records of the parts only its tool feature declares.
using pemlox::ssd::logTarget;
using pemlox::ssd::sourceOption;
using pemlox::ssd::ssdTarget;
inline const CommandPart& powerOption = pemlox::ssd::allowPowerTransitionsOption;

CommandSpec showSpec();
CommandSpec loadSpec();
CommandSpec versionSpec();
// A command with a required target and a required property, to show what "-help" spares.
CommandSpec setSlotSpec();

// Answers every command with a text naming the command and what was parsed, so a test sees
// exactly which command ran with which values.
class FakeFeature : public FeatureBase {
public:
    FakeFeature(std::string featureName, std::vector<CommandSpec> featureSpecs);

    std::unique_ptr<ResultBase> run(const CommandSpec& spec, const ParsedCommand& parsed) override;
    void getPaths(std::vector<CommandSpec>& paths) override;

    static std::string describe(const ParsedCommand& parsed);

    std::string name;
    std::vector<CommandSpec> specs;
    bool returnNothing = false;
    int runs = 0;
};

// Candidates as the framework builds them, without any registry.
std::vector<FeatureCommand> candidatesOf(const std::vector<CommandSpec>& specs, FeatureBase* feature = nullptr);

std::vector<std::string> synopses(const std::vector<CommandSpec>& specs);

// Empties the process-wide registry for one test and leaves it empty afterwards.
class RegistryGuard {
public:
    RegistryGuard() { Framework::getInstance().clearFeatureList(); }
    ~RegistryGuard() { Framework::getInstance().clearFeatureList(); }
    RegistryGuard(const RegistryGuard&) = delete;
    RegistryGuard& operator=(const RegistryGuard&) = delete;
};

}  // namespace cli::framework::testing
