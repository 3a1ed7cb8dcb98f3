#pragma once

#include <optional>

namespace cli::framework {

// Width of the console window on standard output as right minus left column (one less than
// the visible columns); 0 when there is no console, as when the output is redirected.
int consoleWindowWidth();

// Test seam: a width to report in place of the console's; none restores the console query.
void setConsoleWindowWidthForTesting(std::optional<int> width);

}  // namespace cli::framework
