/*
 * Logs that the command is unavailable on Windows and returns with the marketing string unchanged,
 * whatever the device is.
 */
#include "dravo/core/Logging.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

void UpdateMarketingStringForReSKU(core::Device& /*device*/, std::string& /*marketingString*/)
{
    DRAVO_LOG(info) << "Re-SKU Command not supported on Windows";
}

}  // namespace dravo::features::product_identifiers::quarnell_ssd
