#include "tests/support/UpdaterConfiguration.h"

#include "dravo/core/device/DeviceManager.h"

namespace dravo::testsupport {

void configureLikeUpdater(core::DeviceManager& manager)
{
    manager.identifyDevices = true;
    // The updater registers its product identifier, its finder and its extensions here, in
    // the order the comment of the declaration gives; each joins as its class is built.
}

}  // namespace dravo::testsupport
