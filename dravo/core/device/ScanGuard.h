#pragma once

#include <functional>
#include <string>

namespace dravo::core {

// Runs one step of discovery or identification (a finder's or extension's scan, one device's
// set-up, one identify). A drive or driver that answers with garbage can make a decoder throw
// (a Status from a payload access, a range error from a typed cast); that one drive must not
// take every other drive of the machine out of the list, so the throw is logged at error,
// naming the step, and goes no further. Returns false when the step threw.
bool runGuarded(const std::string& what, const std::function<void()>& step);

}  // namespace dravo::core
