#pragma once

#include <memory>
#include <vector>

#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/CommandSpec.h"
#include "dravo/interfaces/cli/cliframework/ResultBase.h"

namespace cli::framework {

// A piece of functionality reachable from the command line.
class FeatureBase {
public:
    virtual ~FeatureBase();

    // Runs the selected command; the feature tells its commands apart by spec.id. May give
    // no result when there is nothing to report.
    virtual std::unique_ptr<ResultBase> run(const CommandSpec& spec, const ParsedCommand& parsedCommand) = 0;

    // Checks the selected command before it runs: no result when it may run, else the error.
    // The default checks the standard options -all, -display, -help and -output.
    virtual std::unique_ptr<ResultBase> validate(const CommandSpec& spec, const ParsedCommand& parsedCommand);

    // Appends the feature's command specs, built afresh on every call.
    virtual void getPaths(std::vector<CommandSpec>& paths) = 0;

protected:
    FeatureBase() = default;
    FeatureBase(const FeatureBase&) = default;
    FeatureBase& operator=(const FeatureBase&) = default;
};

// One candidate of an execution: a copy of a spec and the (not owned) feature that declared it.
struct FeatureCommand {
    CommandSpec spec;
    FeatureBase* feature = nullptr;
};

}  // namespace cli::framework
