#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dravo/interfaces/cli/cliframework/CommandSpec.h"
#include "dravo/interfaces/cli/cliframework/FeatureBase.h"

namespace cli::framework {

// The two properties of the help command.
inline const CommandPart nameProperty{"Name", false, "name", true, "Commands to show help on.", "", false, false};
inline const CommandPart verbProperty{"verb", false, "verb", true, "Commands with verb to show help on.", "", false,
                                      false};

// The framework's own feature: "help" lists the commands that offer -help; the second form
// shows one command's full help when the selected command carries -help.
class HelpFeature : public FeatureBase {
public:
    // The registered form.
    HelpFeature();
    // The help of one command.
    explicit HelpFeature(const CommandSpec& spec);
    ~HelpFeature() override;

    std::unique_ptr<ResultBase> run(const CommandSpec& spec, const ParsedCommand& parsedCommand) override;
    void getPaths(std::vector<CommandSpec>& paths) override;

    const std::string& getName() const { return name; }

private:
    // True when the lower-cased command name holds the (lower-cased) filter.
    static bool matchCommandName(const std::string& filter, const CommandSpec& spec);

    std::string name;
    CommandSpec spec;
};

}  // namespace cli::framework
