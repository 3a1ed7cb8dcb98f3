#pragma once

#include <memory>
#include <string>

#include "dravo/core/Status.h"
#include "dravo/core/device/ProductIdentifier.h"

namespace dravo::core {
class Device;
}

namespace dravo::features::product_identifiers::quarnell_ssd {

// The maker's product identifier: turns a drive's raw identity into the product attributes
// (Quarnell, Product, ProductFamily, OEM, protocol, form factor, the feature flags) and the
// native capacity. It keeps no state: every identify works on the device's attributes as they
// are then, so identifying a drive again repeats every step.
class ProductIdentifier : public core::ProductIdentifier {
public:
    ProductIdentifier();
    ~ProductIdentifier() override;

    // The status of the capacity step; every product attribute is written whatever it is.
    core::Status identify(core::Device& device) override;
    std::unique_ptr<core::ProductIdentifier> clone() const override;
    void copyFrom(const core::ProductIdentifier& other) override;
    virtual void copyFrom(const ProductIdentifier& other);

    // Client drives that no rule names: the product from their vendor data page.
    void detectClientSSDs(core::Device& device);
    // Drives that no rule names, by the product-line code inside an 18-character serial.
    void detectSerialNumber(core::Device& device);
};

// A re-SKU rewrites the marketing string on the drive; Windows offers no way to send it.
void UpdateMarketingStringForReSKU(core::Device& device, std::string& marketingString);

// NativeMaxLBA, CurrentPercent, PercentOverProvisioned and Capacity; the status of the native
// maximum LBA read.
core::Status updateCapacity(core::Device& device);

}  // namespace dravo::features::product_identifiers::quarnell_ssd
