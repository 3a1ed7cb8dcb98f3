#include "tests/support/UpdaterConfiguration.h"

#include "pemlox/OrvikSSDFeature.h"

namespace dravo::testsupport {

// The program's own configuration, so that the tests' managers cannot drift from it.
void configureLikeUpdater(core::DeviceManager& manager) { pemlox::ssd::configureDeviceManager(manager); }

}  // namespace dravo::testsupport
