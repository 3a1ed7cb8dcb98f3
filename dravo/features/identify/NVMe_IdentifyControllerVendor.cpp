// Bytes 3072-4095 of Identify Controller: filled by the maker's own NVMe drives, by the bridged
// drives of one family and by one family built for one OEM, each in its own layout.
#include <array>

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/NVMeIdentifyDecoders.h"
#include "dravo/features/identify/NVMeIdentifyFieldTable.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::identify::nvme::identifyController {

namespace {

using namespace rendering;
namespace vocabulary = product_identifiers;

// Offsets count from the start of the Identify page, not from byte 3072, and match the numbers
// used in the tables. The failure mode string covers 3076 + 20 - 1 = 3095, so the next table can
// begin at byte 3096.
constexpr std::uint32_t STRIPE_SIZE_OFFSET = 3075;
constexpr std::uint32_t FAILURE_MODE_OFFSET = 3076;
constexpr std::uint32_t FAILURE_MODE_LENGTH = 20;

constexpr std::array MAKER_LINK_AND_SECURITY{
    field("Byte 3096", "Current PCIe Link Speed", Form::Dec, 3096, 1),
    field("Byte 3097", "Negotiated PCIe Link Width", Form::Dec, 3097, 1),
    field("Byte 3098", "Security Capabilities", Form::Dec, 3098, 1),
    field("Byte 3099", "Security Status", Form::Dec, 3099, 1),
    field("Byte 3100-3107", "Bootloader Revision", Form::Text, 3100, 8),
};

// The rows follow byte order but leave gaps, such as 3845-3903 and 3915-3935. Bytes in those gaps
// do not appear in the output.
constexpr std::array BRIDGE{
    field("Byte 3840", "Bridge Current Temp", Form::Hex, 3840, 1),
    field("Byte 3841", "Bridge Over Temp Last", Form::Hex, 3841, 1),
    field("Byte 3842", "Bridge Over Temp Life", Form::Hex, 3842, 1),
    field("Byte 3843", "Bridge Min Temp Life", Form::Hex, 3843, 1),
    field("Byte 3844", "Bridge Max Temp Life", Form::Hex, 3844, 1),
    field("Byte 3904", "Bridge EEPROM Version", Form::Hex, 3904, 1),
    field("Byte 3905-3912", "Core Firmware Revision", Form::Text, 3905, 8),
    field("Byte 3913-3914", "Bridge EEPROM Device ID", Form::Hex, 3913, 2),
    field("Byte 3936", "This Port Current Link Speed", Form::Hex, 3936, 1),
    field("Byte 3937", "This Port Negotiated Link Width", Form::Hex, 3937, 1),
    field("Byte 3938", "Other Port Current Link Speed", Form::Hex, 3938, 1),
    field("Byte 3939", "Other Port Negotiated Link Width", Form::Hex, 3939, 1),
    field("Byte 3940", "Background Link Speed", Form::Hex, 3940, 1),
    field("Byte 3941", "Background Link Width", Form::Hex, 3941, 1),
};

// These rows start at 3108, right after the Bootloader Revision (3100 + 8). The two layouts do not
// overlap, so one drive can show both.
constexpr std::array OEM_IDENTITY{
    field("Byte 3108-3109", "Vendor ID", Form::Hex, 3108, 2),
    field("Byte 3110-3111", "Device ID", Form::Hex, 3110, 2),
    field("Byte 3112-3113", "Subsystem Vendor ID", Form::Hex, 3112, 2),
    field(" Byte 3114-3115", "Subsystem ID", Form::Hex, 3114, 2),
    field("Byte 3116-3123", "Nethravo Part Number", Form::Text, 3116, 8),
    field("Byte 3124-3139", "Nethravo Model Number", Form::Text, 3124, 16),
};

// The raw value is the index into TEXTS. From 1 upward each step doubles the size, so 1 gives 8
// KiB, 3 gives 32 KiB and 5 gives 128 KiB.
std::string stripeText(std::uint8_t value)
{
    static constexpr const char* TEXTS[] = {"Driver assisted striping not supported by FW", "8 KiB of user data",
                                            "16 KiB of user data",  "32 KiB of user data",
                                            "64 KiB of user data",  "128 KiB of user data"};
    // The bound comes from the array itself, so 6 and above give "Unknown" and a text added at the
    // end is picked up without another change. The number is passed along in either case.
    return coded(dec(value), value < std::size(TEXTS) ? TEXTS[value] : "Unknown");
}

// The two fields that need wording of their own are added by hand before the table, which keeps
// the output in byte order: 3075, 3076-3095, then 3096 onward.
void appendMakerBlock(core::xml::XmlObject& root, const core::Payload& data)
{
    addField(root, "Byte 3075", "Stripe Size",
             stripeText(static_cast<std::uint8_t>(readLe(data, STRIPE_SIZE_OFFSET, 1))));
    // The drive leaves the failure mode blank while nothing has failed.
    std::string failure = text(data, FAILURE_MODE_OFFSET, FAILURE_MODE_LENGTH);
    addField(root, "Byte 3076-3095", "Standardized Failure Mode String", failure.empty() ? "Healthy" : failure);
    // The vendor tables name no revision gate, so a default Revision is passed and the drive's
    // NVMe version is not looked up.
    emitRows(root, data, MAKER_LINK_AND_SECURITY, Revision{});
}

}  // namespace

// The three tests are independent rather than an else chain: a drive gets each block whose test it
// passes, in this order, and root stays unchanged when none match.
void appendVendorArea(core::xml::XmlObject& root, const core::Payload& data,
                      const core::AttributeCollection& deviceAttributes)
{
    if (deviceAttributes.getBoolean(core::attributes::QuarnellNVMe())) {
        appendMakerBlock(root, data);
    }
    const std::string product = deviceAttributes.getString(core::attributes::Product());
    // The bridged products are compared by their full names, while the OEM test below accepts a
    // product name that merely contains the family name.
    if (product == vocabulary::products::Buvrane || product == vocabulary::products::MordaneDP) {
        emitRows(root, data, BRIDGE, Revision{});
    }
    // Family and OEM must both match, so a drive of the same family with another OEM value does
    // not get these rows.
    if (core::strings::contains(product, vocabulary::products::Mordane, true) &&
        deviceAttributes.getString(core::attributes::OEM()) == vocabulary::oems::Nethravo) {
        emitRows(root, data, OEM_IDENTITY, Revision{});
    }
}

}  // namespace dravo::features::identify::nvme::identifyController
