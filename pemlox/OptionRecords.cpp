#include "pemlox/OptionRecords.h"

#include <charconv>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <string_view>

#include "dravo/core/FeatureStatuses.h"

namespace pemlox::ssd {

namespace {

std::optional<std::uint64_t> decimal(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

using cli::framework::CommandPart;

// Fields: name, required, valueText, valueRequired, help, alias, noValue, found.
const CommandPart ssdTarget{"-ssd", false, "Index|SerialNumber", false, "Device index or serial number", "", false,
                            false};
const CommandPart logTarget{"-log", false, "Filename", true, "A filename is required.", "", false, false};
const CommandPart sourceOption{"-source", false, "path", true, "Path to the source file.", "", false, false};
const CommandPart allowPowerTransitionsOption{"-AllowPowerTransitions", false, "", false,
                                              "Allow Host Power transition.", "-p", true, false};

// The job reads both values into 8 bits, where 257 would reach the drive as slot 1: only the
// values the help lists are passed on.
const NumericProperty slotProperty{"Slot", "'1|2|3|4|5|6|7'",
                                   "Supported data type: 'Slot' - Specify the firmware slot (NVMe only).",
                                   dravo::features::statuses::invalidFirmwareSlot};
const NumericProperty actionProperty{"Action", "0|1|2|3",
                                     "Supported data type: 'Action - Specify the commit action (NVMe only).",
                                     dravo::features::statuses::invalidCommitAction};

bool NumericProperty::lists(const std::string& value) const
{
    // from_chars takes no sign, blank or base prefix for an unsigned number, and fails on a
    // number past 64 bits instead of cutting it.
    const std::optional<std::uint64_t> given = decimal(value);
    if (!given) {
        return false;
    }
    std::string_view listed = valueText;
    while (!listed.empty() && listed.front() == '\'') listed.remove_prefix(1);
    while (!listed.empty() && listed.back() == '\'') listed.remove_suffix(1);
    for (std::size_t start = 0; start <= listed.size();) {
        const std::size_t bar = std::min(listed.find('|', start), listed.size());
        if (decimal(listed.substr(start, bar - start)) == given) {
            return true;
        }
        start = bar + 1;
    }
    return false;
}

}  // namespace pemlox::ssd
