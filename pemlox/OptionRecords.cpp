#include "pemlox/OptionRecords.h"

namespace pemlox::ssd {

using cli::framework::CommandPart;

// Fields: name, required, valueText, valueRequired, help, alias, noValue, found.
const CommandPart ssdTarget{"-ssd", false, "Index|SerialNumber", false, "Device index or serial number", "", false,
                            false};
const CommandPart logTarget{"-log", false, "Filename", true, "A filename is required.", "", false, false};
const CommandPart sourceOption{"-source", false, "path", true, "Path to the source file.", "", false, false};
const CommandPart allowPowerTransitionsOption{"-AllowPowerTransitions", false, "", false,
                                              "Allow Host Power transition.", "-p", true, false};

}  // namespace pemlox::ssd
