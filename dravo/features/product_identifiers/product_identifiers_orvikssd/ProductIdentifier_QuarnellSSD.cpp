/*
 * Turns a drive's raw identity into product attributes in one ordered pass, with the device's
 * attributes carrying results from step to step. The identify method first completes serial, model
 * and firmware, lets the rules name a product, falls back to detection, and then looks that name
 * up in membership lists that switch features on. The vendor bytes and the marketing name page are
 * read only under conditions set by earlier steps, so the order of the steps matters. Capacity
 * comes near the end, and its status becomes the result.
 */
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/nvme_get_log/NVMeGetLogMarketingDescription.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRules.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

namespace {

namespace attributes = core::attributes;

const std::string kDefaultFamily = "Orvik SSD";
const std::string kBrandWord = "ORVIK";
const std::string kOpalReady = " Opal Ready";
const std::string kNoOpal = " No Opal";

// Equal to BusTypeNvme in the Windows STORAGE_BUS_TYPE enumeration; identify uses it to recognise
// an NVMe drive whose protocol is still blank.
constexpr int kNvmeBusType = 17;
// Smallest payload on which the fixed offsets below may be used. The highest byte touched is 929,
// the second half of the word at 928, so a payload that passes this check covers every read.
constexpr std::uint32_t kVendorAreaSize = 1024;
constexpr std::uint64_t kGibibyte = 1073741824;

using ProductList = std::initializer_list<const std::string*>;

// Compares string contents through the pointers, so the lists copy no strings. A braced list
// written in a call lives only until that full expression ends, so it must not be stored for
// later.
bool inList(const std::string& product, ProductList list)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string* member) { return *member == product; });
}

// Membership matters beyond the SMI attribute: an SMI drive is not asked for its marketing page,
// and from NVMe 1.2 on it gets the EDrive check. Whole names are compared, so a variant such as
// Pellworth540 needs its own entry.
bool isSmiProduct(const std::string& p)
{
    return inList(p, {&products::Moravel, &products::Moravel600, &products::MoravelE, &products::MoravelDC,
                      &products::Pellworth, &products::Pellworth540, &products::PellworthBinary,
                      &products::PellworthBinary540, &products::PellworthDC, &products::PellworthE,
                      &products::PellworthRefresh, &products::Tamberlo, &products::Tamberlo545, &products::TamberloDC,
                      &products::TamberloE, &products::Quadrell, &products::Quadrell760, &products::QuadrellE,
                      &products::QuadrellDC, &products::Saldrick, &products::SaldrickRefresh, &products::Trelmoss,
                      &products::Vardeck, &products::Tindrel});
}

// Pellworth is listed but Pellworth540 is not, so the latter gets no suffix. PellworthE is absent
// too: identify gives it both feature flags in a separate branch and adds nothing to its family.
bool isOpalSuffixProduct(const std::string& p)
{
    return inList(p, {&products::Coldivar, &products::Ristavel, &products::RistavelRefresh, &products::Pellworth,
                      &products::PellworthBinary, &products::Moravel, &products::Tamberlo});
}

// Asked only inside the isOpalSuffixProduct branch, and all four names are in that list as well. A
// product added here alone would change nothing.
bool isRemoteSecureEraseProduct(const std::string& p)
{
    return inList(p, {&products::Ristavel, &products::RistavelRefresh, &products::Pellworth,
                      &products::PellworthBinary});
}

// The first two names match as substrings, so a product whose name merely contains one of them
// counts, while the names in the list must be equal.
bool isGen3SataProduct(const std::string& p)
{
    return core::strings::contains(p, products::Quenwick, true) || core::strings::contains(p, products::Gorvaine, true) ||
           inList(p, {&products::Selvatch, &products::Marnock10, &products::Marnock3, &products::MarnockSEL95,
                      &products::MarnockSEL95E, &products::MarnockSEHD, &products::Harvosk, &products::HarvoskM2,
                      &products::Straveny, &products::StravenyRefresh, &products::StravenyRefreshRefresh});
}

bool isTelemetryLogProduct(const std::string& p)
{
    return inList(p, {&products::Straveny, &products::StravenyRefresh, &products::StravenyRefreshRefresh});
}

// Shares no entry with isSmiProduct. A product left out of this list gets QuarnellNVMe set to
// false and its vendor bytes are not decoded by writeVendorIdentity.
bool isNvmeProduct(const std::string& p)
{
    return inList(p, {&products::Pasquor, &products::Kemvarro, &products::Wistrane, &products::WistraneRefresh,
                      &products::Drusal, &products::PasquorX8, &products::Buvrane, &products::Mordane7MM,
                      &products::MordaneM2, &products::MordaneX8, &products::MordaneRefresh, &products::Mordane,
                      &products::MordaneDP, &products::MordaneRefreshQLC, &products::MordaneRefreshM2,
                      &products::MordaneRefreshDP, &products::MordaneRefreshQLC16kIU, &products::MordaneRefreshRefresh,
                      &products::Quelvanta, &products::Remsly, &products::TovrinPlus, &products::TovrinPlusQLC,
                      &products::TovrinPlusDP, &products::TovrinPlusRefresh, &products::TovrinPlusRefresh3,
                      &products::TovrinPlusRRREE, &products::TovrinPlusRefreshQLC, &products::TovrinPlusRefreshQLCZNS,
                      &products::TovrinPlusRefreshQLCPDP, &products::TovrinPlusRR, &products::TovrinPlusRRQLC,
                      &products::TovrinPlusRRREE8k});
}

// These products report their own layout in the vendor area when built for this customer.
bool isVendorDataException(const std::string& p)
{
    // Counts only together with the Vaskerin OEM, and all four names are also in isNvmeProduct,
    // the branch where the answer is used. A Drusal drive of another OEM still has its vendor
    // bytes decoded.
    return inList(p, {&products::PasquorX8, &products::Pasquor, &products::Kemvarro, &products::Drusal});
}

bool isDualPortProduct(const std::string& p)
{
    return inList(p, {&products::Buvrane, &products::MordaneDP, &products::MordaneRefreshDP});
}

// Takes exactly length bytes, so a zero byte inside the field does not end the text but goes on to
// makePrintable. The caller must have checked that offset plus length fits the area.
std::string printableText(const core::Payload& area, std::uint32_t offset, std::uint32_t length)
{
    return core::strings::makePrintable(std::string(reinterpret_cast<const char*>(area.data() + offset), length));
}

// The lower offset holds the low byte: 0x20 followed by 0x01 gives 0x0120. Reads two bytes, so
// offset + 1 must be inside the area as well.
std::uint16_t littleEndianWord(const core::Payload& area, std::uint32_t offset)
{
    return static_cast<std::uint16_t>(area.data()[offset] | (area.data()[offset + 1] << 8));
}

// Serial number, model number and firmware as the operating system's own descriptor reports
// them, for drives whose protocol path left one of them empty. Only those three reach the
// device: the copy and whatever else the system identifier wrote are dropped.
void fillIdentityFromSystem(core::Device& device, bool serialEmpty, bool modelEmpty, bool firmwareEmpty)
{
    protocol_identifiers::system::ProtocolIdentifier system;
    core::Device copy(device);
    if (!(system.identify(copy) == core::statuses::success())) {
        return;
    }
    if (serialEmpty) {
        device.setAttributeString(attributes::SerialNumber(), copy.getAttributeString(attributes::SerialNumber()));
    }
    if (modelEmpty) {
        device.setAttributeString(attributes::ModelNumber(), copy.getAttributeString(attributes::ModelNumber()));
    }
    if (firmwareEmpty) {
        device.setAttributeString(attributes::Firmware(), copy.getAttributeString(attributes::Firmware()));
    }
}

// The drive's own marketing name (log page DDh) in place of the default one. The page is
// drive data: only its printable characters reach the attribute.
void readMarketingDescription(core::Device& device)
{
    // The command takes a shared pointer, but the device belongs to the caller, so the deleter
    // does nothing. The pointer must not outlive this call, which holds here because page is a
    // local.
    const std::shared_ptr<core::Device> unowned(&device, [](core::Device*) {});
    nvme_get_log::NVMeGetLogMarketingDescription page(unowned, core::AttributeCollection());
    if (!(page.sendCommand() == core::statuses::success())) {
        return;
    }
    const core::Payload& payload = page.getPayload();
    if (payload.data() == nullptr) {
        return;
    }
    device.setAttributeString(attributes::ProductFamily(),
                              core::strings::makePrintable(core::strings::fromBuffer(payload.data(), payload.size())));
}

void writeVendorIdentity(core::Device& device, const core::Payload& area)
{
    device.setAttributeString(attributes::ErrorString(), printableText(area, 5, 16));
    device.setAttributeString(attributes::Bootloader(), printableText(area, 28, 8));
    device.setAttributeUInt16(attributes::PCILinkGenSpeed(), area.data()[24]);
    device.setAttributeUInt16(attributes::PCILinkWidth(), area.data()[25]);
    device.setAttributeBoolean(attributes::DynamicNamespaceSupported(), (area.data()[112] & 0x01) != 0);
    // The byte counts gibibytes, with 0 taken as 1: a value of 4 gives 4294967296 bytes. The cast
    // comes before the multiplication, so even 255 fits without overflow.
    const std::uint8_t granularity = area.data()[113];
    device.setAttributeUInt64(attributes::DynamicNamespaceGranularity(),
                              static_cast<std::uint64_t>(granularity == 0 ? 1 : granularity) * kGibibyte);
}

// Bytes 864 to 869 hold three pairs of speed then width, for this port, the other port and the
// background link. The caller has already checked the size.
void writePortLinks(core::Device& device, const core::Payload& area)
{
    device.setAttributeUInt8(attributes::PCILinkGenSpeedThis(), area.data()[864]);
    device.setAttributeUInt8(attributes::PCILinkWidthThis(), area.data()[865]);
    device.setAttributeUInt8(attributes::PCILinkGenSpeedOther(), area.data()[866]);
    device.setAttributeUInt8(attributes::PCILinkWidthOther(), area.data()[867]);
    device.setAttributeUInt8(attributes::PCILinkGenSpeedBackground(), area.data()[868]);
    device.setAttributeUInt8(attributes::PCILinkWidthBackground(), area.data()[869]);
}

// A volume counts as the maker's when every member is; Quarnell says whether any member is.
// A volume whose members are unknown is not claimed as the maker's.
void writeRaidMembership(core::Device& device)
{
    const auto& members = device.getMemberDevices();
    bool all = !members.empty();
    bool any = false;
    // The loop goes on after a foreign or null member because a later one can still set any. Two
    // Quarnell members and one other give QuarnellRAID false and Quarnell true.
    for (const auto& member : members) {
        if (!member || !member->getAttributeBoolean(attributes::Quarnell())) {
            all = false;
        } else {
            any = true;
        }
    }
    device.setAttributeBoolean(attributes::QuarnellRAID(), all);
    device.setAttributeBoolean(attributes::Quarnell(), any);
}

}  // namespace

ProductIdentifier::ProductIdentifier() = default;
ProductIdentifier::~ProductIdentifier() = default;

std::unique_ptr<core::ProductIdentifier> ProductIdentifier::clone() const
{
    auto copy = std::make_unique<ProductIdentifier>();
    copy->copyFrom(*this);
    return copy;
}

void ProductIdentifier::copyFrom(const core::ProductIdentifier& other)
{
    core::ProductIdentifier::copyFrom(other);
}

void ProductIdentifier::copyFrom(const ProductIdentifier& other)
{
    core::ProductIdentifier::copyFrom(other);
}

core::Status ProductIdentifier::identify(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    // Taken before the system fallback runs and not refreshed, so serial stays empty for a drive
    // whose serial was filled in afterwards. The two detection checks below depend on that.
    const std::string serial = device.getAttributeString(attributes::SerialNumber());
    const std::string model = device.getAttributeString(attributes::ModelNumber());
    const std::string firmware = device.getAttributeString(attributes::Firmware());
    if (serial.empty() || model.empty() || firmware.empty()) {
        fillIdentityFromSystem(device, serial.empty(), model.empty(), firmware.empty());
    }

    applyProductRules(*this, device);

    std::string product = device.getAttributeString(attributes::Product());
    device.setAttributeBoolean(attributes::SMI(), isSmiProduct(product));

    // The detections below ask the drive itself; a serial filled in from the system's
    // descriptor belongs to a drive whose own path could not say, so they stay out of it.
    if (product.empty() && !serial.empty()) {
        detectClientSSDs(device);
    }
    // Read again because a name found by detectClientSSDs arrives through the attribute and must
    // keep detectSerialNumber from running.
    product = device.getAttributeString(attributes::Product());
    if (product.empty() && !serial.empty()) {
        detectSerialNumber(device);
    }
    DRAVO_LOG(info) << "Product = " << product;
    DRAVO_LOG(info) << "Serial Number = " << serial;

    const bool smi = device.getAttributeBoolean(attributes::SMI());
    std::string family = device.getAttributeString(attributes::ProductFamily());
    UpdateMarketingStringForReSKU(device, family);

    // Only the generic family text is replaced, so a more specific family from a rule survives. If
    // the page cannot be read, the generic text simply stays.
    if (device.getAttributeBoolean(attributes::Quarnell()) && !smi && device.supportsCommandSet("NVME") &&
        family == kDefaultFamily) {
        readMarketingDescription(device);
    }

    // The suffix follows the drive's TCG support, not its model text: "Orvik SSD Pellworth P3
    // Series" becomes "Orvik SSD Pellworth P3 Series No Opal" when TCGSupported is false.
    if (isOpalSuffixProduct(product)) {
        const std::string suffix = device.getAttributeBoolean(attributes::TCGSupported()) ? kOpalReady : kNoOpal;
        device.setAttributeString(attributes::ProductFamily(),
                                  device.getAttributeString(attributes::ProductFamily()) + suffix);
        device.setAttributeBoolean(attributes::DigitalFenceSupported(), true);
        if (isRemoteSecureEraseProduct(product)) {
            device.setAttributeBoolean(attributes::RemoteSecureEraseSupported(), true);
        }
    }
    if (product == products::PellworthE) {
        device.setAttributeBoolean(attributes::DigitalFenceSupported(), true);
        device.setAttributeBoolean(attributes::RemoteSecureEraseSupported(), true);
    }

    const bool raid = device.getAttributeBoolean(attributes::RAID());
    if (!device.getAttributeBoolean(attributes::Quarnell())) {
        // Reads the model from the device instead of the local copy, since fillIdentityFromSystem
        // may have supplied it in the meantime.
        if (core::strings::contains(device.getAttributeString(attributes::ModelNumber()), kBrandWord, true) && !raid) {
            device.setAttributeBoolean(attributes::Quarnell(), true);
            device.setAttributeString(attributes::ProductFamily(), kDefaultFamily);
        }
    } else if (!raid && device.getAttributeString(attributes::ProductFamily()).empty()) {
        device.setAttributeString(attributes::ProductFamily(), kDefaultFamily);
    }
    // A volume is not a single product, so both names go. The local product keeps its value and
    // still drives the flags below.
    if (raid) {
        device.removeAttribute(attributes::Product());
        device.removeAttribute(attributes::ProductFamily());
    }

    const std::string storedFamily = device.getAttributeString(attributes::ProductFamily());
    if (!storedFamily.empty()) {
        // When there is no zero character, find returns npos and substr keeps the whole text.
        device.setAttributeString(attributes::ProductFamily(), storedFamily.substr(0, storedFamily.find('\0')));
    }

    if (device.getAttributeBoolean(attributes::Quarnell()) &&
        device.getAttributeInt32(attributes::BusType()) == kNvmeBusType &&
        device.getAttributeString(attributes::ProductProtocol()).empty()) {
        device.setAttributeString(attributes::ProductProtocol(), protocols::NVME);
    }

    // Written as true or false for each drive, unlike TelemetryLogSupported below, which is only
    // ever raised and otherwise keeps its earlier value.
    device.setAttributeBoolean(attributes::QuarnellGen3SATA(), isGen3SataProduct(product));
    if (isTelemetryLogProduct(product)) {
        device.setAttributeBoolean(attributes::TelemetryLogSupported(), true);
    }
    const bool nvmeProduct = isNvmeProduct(product);
    device.setAttributeBoolean(attributes::QuarnellNVMe(), nvmeProduct);

    // The reference in area may point into vendorArea, so that local has to stay in scope for as
    // long as area is read.
    const core::Attribute vendorArea = device.getAttribute(attributes::VendorUniqueIdentifyPayload());
    const core::Payload& area = vendorArea.getValue();
    const bool areaUsable = area.data() != nullptr && area.size() >= kVendorAreaSize;

    if (nvmeProduct) {
        device.setAttributeBoolean(attributes::SMARTEnabled(), true);
        const bool exception =
            device.getAttributeString(attributes::OEM()) == oems::Vaskerin && isVendorDataException(product);
        if (!exception && areaUsable) {
            writeVendorIdentity(device, area);
        }
    }
    // Runs after the vendor bytes were decoded, so the empty ErrorString here replaces one written
    // by writeVendorIdentity.
    if (smi && device.getAttributeBoolean(attributes::NVMe1Point2OrGreater())) {
        device.setAttributeBoolean(attributes::SMARTEnabled(), true);
        device.setAttributeString(attributes::ErrorString(), "");
        if (areaUsable) {
            // Tests bit 5 of the word at 928: 0x0120 has it set, 0x0100 does not.
            device.setAttributeBoolean(attributes::EDriveSupported(), (littleEndianWord(area, 928) & 0x0020) != 0);
        }
    }
    const bool dualPort = isDualPortProduct(product);
    device.setAttributeBoolean(attributes::IsDualPort(), dualPort);
    if (dualPort && areaUsable) {
        writePortLinks(device, area);
    }

    // The status is held back instead of returned at once, so the RAID and clean-up steps still
    // run when the capacity read fails.
    const core::Status status = updateCapacity(device);

    if (raid) {
        writeRaidMembership(device);
    }
    // Tests presence, not value: a Quarnell attribute that is false still displaces Orvik. It has
    // to follow writeRaidMembership, which writes Quarnell and QuarnellRAID for volumes.
    if (device.hasAttribute(attributes::Orvik()) && device.hasAttribute(attributes::Quarnell())) {
        device.removeAttribute(attributes::Orvik());
    }
    if (device.hasAttribute(attributes::OrvikRAID()) && device.hasAttribute(attributes::QuarnellRAID())) {
        device.removeAttribute(attributes::OrvikRAID());
    }
    return status;
}

}  // namespace dravo::features::product_identifiers::quarnell_ssd
