#pragma once

namespace dravo::core {
class DeviceManager;
}

namespace dravo::testsupport {

// Configures a fresh manager exactly as the updater's tool feature does right after creating
// it: identification on, the product identifier, the "DiskDrives" finder (logical-device scan
// on) and the extensions "CSMI", "LSI::Win" (given the adapter library when it lies beside the
// program) and "NVME".
void configureLikeUpdater(core::DeviceManager& manager);

}  // namespace dravo::testsupport
