#pragma once

#include <string>

#include "dravo/core/Status.h"
#include "dravo/interfaces/cli/cliframework/CommandSpec.h"

// The command-line parts that only the tool feature declares.
namespace pemlox::ssd {

extern const cli::framework::CommandPart ssdTarget;
extern const cli::framework::CommandPart logTarget;
extern const cli::framework::CommandPart sourceOption;
extern const cli::framework::CommandPart allowPowerTransitionsOption;

// A numeric property of load: the values its help lists ("'1|2|3'") are the only ones taken,
// and any other is refused with its status before a drive is asked anything.
struct NumericProperty {
    const char* name;
    const char* valueText;
    const char* help;
    dravo::core::Status (*refusal)();

    // Whether the text is one of the listed values: decimal digits only, compared as a number
    // at its full width, so that no sign, other base or wrap-around can reach another value.
    bool lists(const std::string& value) const;
};

extern const NumericProperty slotProperty;
extern const NumericProperty actionProperty;

}  // namespace pemlox::ssd
