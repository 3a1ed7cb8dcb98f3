#pragma once

namespace dravo::core {
class DeviceManager;
}

namespace dravo::testsupport {

// Configures a fresh manager the way the updater's tool feature does right after creating it:
// identification on, then the product identifier, the "DiskDrives" finder (logical-device scan
// on) and the extensions "CSMI", "LSI::Win" and "NVME", in that order, as far as those classes
// are built.
void configureLikeUpdater(core::DeviceManager& manager);

}  // namespace dravo::testsupport
