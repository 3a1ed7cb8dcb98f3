#pragma once

namespace cli::framework {

// Width of the console window on standard output as right minus left column (one less than
// the visible columns); 0 when there is no console, as when the output is redirected.
int consoleWindowWidth();

}  // namespace cli::framework
