#include <boost/multiprecision/cpp_int.hpp>
#include <array>
#include <cstdint>
#include <memory>
#include <map>
#include <string>

#include "dravo/commands/nvme/Command.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_CommandsEffects.h"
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

// The vendor read's entry in the Commands Supported and Effects log (admin opcode C2h).
constexpr std::uint32_t kEffectsLogBytes = 4096;
constexpr std::uint32_t kVendorReadEffectsOffset = 0xC2 * 4;
constexpr std::uint32_t kCommandSupported = 0x00000001;  // CSUPP
// LBCC, NCC, NIC, CCC and the three CSE bits: a read that changes anything is not sent.
constexpr std::uint32_t kAnySideEffect = 0x0007001E;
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

// Whether the Commands Supported and Effects log says the vendor read is supported and free of
// side effects; only then is it sent to a drive that no rule knows.
bool vendorReadIsSafe(core::Device& device)
{
    const std::shared_ptr<core::Device> unowned(&device, [](core::Device*) {});
    nvme_get_log::NVMeGetLog_CommandsEffects log(unowned, core::AttributeCollection());
    log.sendCommand();
    if (!(log.getStatus() == core::statuses::success())) {
        return false;
    }
    const core::Payload payload = log.getPayload();
    DRAVO_LOG(info) << "Returned Payload of size: " << payload.size();
    if (payload.data() == nullptr || payload.size() < kEffectsLogBytes) {
        return false;
    }
    const auto* bytes = payload.safeCast<const std::array<std::uint8_t, 4>*>(kVendorReadEffectsOffset);
    const std::uint32_t entry = static_cast<std::uint32_t>((*bytes)[0]) | (static_cast<std::uint32_t>((*bytes)[1]) << 8) |
                                (static_cast<std::uint32_t>((*bytes)[2]) << 16) |
                                (static_cast<std::uint32_t>((*bytes)[3]) << 24);
    DRAVO_LOG(info) << "VU_READ_COMMAND Effects: 0x" << core::strings::toHex(entry, 5);
    return (entry & kCommandSupported) != 0 && (entry & kAnySideEffect) == 0;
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
