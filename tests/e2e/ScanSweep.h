// The scan-fault sweep: every kind of request the scan makes that the simulated machine can fail
// (the device-installer and configuration-manager calls, an open and a device request without a
// path and on each port of the machine, each CSMI control code, each command of the adapter
// library), failed once, twice and for good, on one road of tests/machines per machine file.
// Each cell is one `load -force`, several run side by side.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace scansweep {

struct Road {
    const char* machine;
    bool lsi = false;
};

// Every cell of the road's sweep that breaks the rule: a drive listed twice, or a run that ends
// with 0 while a drive of the maker is left out or not updated as the unfaulted run updates
// it, or that ends otherwise without saying what went wrong; each entry names the cell and what
// the run printed. The unfaulted run is judged the same way, and gives the firmware each drive
// of the maker must run after a faulted run that ends with 0.
std::vector<std::string> brokenCells(const std::vector<Road>& roads);

}  // namespace scansweep
