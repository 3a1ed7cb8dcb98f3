#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <map>
#include <string>

#include "dravo/commands/nvme/Command.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

namespace {

namespace attributes = core::attributes;
using Lookup = std::map<std::string, std::string>;

// The vendor data page of the client drives' firmware component.
constexpr std::uint32_t kVendorReadDwords = 1024;
constexpr std::uint8_t kVendorPageSelector = 0x58;
constexpr std::uint32_t kMinimumPageBytes = 512;
constexpr std::uint32_t kSignatureOffset = 160;
constexpr std::uint32_t kLineCodeOffset = 168;
constexpr std::uint32_t kRevisionOffset = 170;
constexpr std::uint32_t kConfigurationOffset = 174;
const std::string kSignature = "GwRev";
constexpr std::size_t kShortestKey = 10;

// Built on first use, after static initialisation, from the vocabulary.
const Lookup& productByLine()
{
    static const Lookup table{{client_ssds::SaldrickCode, products::Saldrick},
                              {client_ssds::SaldrickRefreshCode, client_ssds::SaldrickRefresh}};
    return table;
}

const Lookup& marketingByLine()
{
    static const Lookup table{{client_ssds::SaldrickCode, client_ssds::SaldrickMarketingName},
                              {client_ssds::SaldrickRefreshCode, client_ssds::SaldrickRefreshMarketingName}};
    return table;
}

const Lookup& oemByCode()
{
    static const Lookup table{{"1", oems::Generic},  {"2", oems::Zk},       {"3", oems::Pollimar},
                              {"5", oems::Ulvana},   {"7", oems::Vaskerin}, {"A", oems::Halbrecht}};
    return table;
}

const Lookup& formFactorByCode()
{
    static const Lookup table{{"A", form_factors::FF_2_5}, {"B", form_factors::M_2}, {"C", form_factors::SiP}};
    return table;
}

std::string lookUp(const Lookup& table, const std::string& key)
{
    const auto found = table.find(key);
    return found == table.end() ? std::string() : found->second;
}

std::string textAt(const core::Payload& page, std::uint32_t offset, std::uint32_t length)
{
    return std::string(reinterpret_cast<const char*>(page.data() + offset), length);
}

// Whether the Commands Supported and Effects log says the vendor read is supported and has no
// side effect: the page is read from every drive that carries the signature.
bool vendorReadIsSafe(core::Device& /*device*/)
{
    // The commands-effects log feature joins here once it exists.
    return false;
}

}  // namespace

void ProductIdentifier::detectClientSSDs(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    if (!device.supportsCommandSet("NVME") || !device.getAttributeBoolean(attributes::Quarnell()) ||
        !device.getAttributeBoolean(attributes::SupportCommandEffectsLog())) {
        return;
    }
    if (!vendorReadIsSafe(device)) {
        return;
    }

    commands::nvme::VUReadCommand read;
    read.setNamespaceId(device.getAttributeUInt32(attributes::NamespaceId()));
    read.setNumberOfDwords(kVendorReadDwords);
    read.setCDW12(kVendorPageSelector);
    core::CommandResult result = device.sendCommand(read);
    if (!(result.getStatus() == core::statuses::success())) {
        return;
    }
    const core::Payload page = result.getOutputPayload();
    if (page.data() == nullptr || page.size() < kMinimumPageBytes) {
        return;
    }
    if (textAt(page, kSignatureOffset, static_cast<std::uint32_t>(kSignature.size())) != kSignature) {
        return;
    }
    device.setAttributeBoolean(attributes::SMI(), true);

    const std::string revision = textAt(page, kRevisionOffset, 4);
    std::string key = textAt(page, kLineCodeOffset, 2) + textAt(page, kConfigurationOffset, 4);
    if (!device.getAttributeBoolean(attributes::NamespaceManagementSupported())) {
        // Capacities beyond 2^64 bytes are real on large drives; the product is kept exact.
        using boost::multiprecision::uint128_t;
        const uint128_t bytes = uint128_t(device.getAttributeUInt32(attributes::SectorDataSize())) *
                                (uint128_t(device.getAttributeUInt64(attributes::MaximumLBA())) + 1);
        const auto gigabytes = static_cast<std::uint64_t>(bytes.convert_to<double>() / 1000000000.0);
        if (gigabytes != 0) {
            key += "_" + core::strings::toString(gigabytes);
        }
    }
    if (key.size() < kShortestKey) {
        return;
    }

    const std::string line = key.substr(0, 2);
    const std::string product = lookUp(productByLine(), line);
    if (product.empty()) {
        return;
    }
    const std::string marketing = lookUp(marketingByLine(), line);
    const std::string oem = lookUp(oemByCode(), key.substr(3, 1));
    const std::string formFactor = lookUp(formFactorByCode(), key.substr(5, 1));

    device.setAttributeString(attributes::Product(), product);
    device.setAttributeString(attributes::GlintrowRevision(), core::strings::makePrintable(revision));
    device.setAttributeString(attributes::ConfigID(), key.substr(2));
    if (!marketing.empty()) {
        device.setAttributeString(attributes::ProductFamily(), marketing);
    }
    if (!oem.empty()) {
        device.setAttributeString(attributes::OEM(), oem);
    }
    if (!formFactor.empty()) {
        device.setAttributeString(attributes::FormFactor(), formFactor);
    }
}

}  // namespace dravo::features::product_identifiers::quarnell_ssd
