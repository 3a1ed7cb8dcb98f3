/*
 * Works out product, product family and the Quarnell and LSI flags from an 18-character serial
 * number. detectSerialNumber cuts out the fields, treats code XA by itself because its product
 * also depends on the form factor, and looks other codes up in serialLines. A serial of another
 * length or an unlisted code leaves the attributes as they were. The capacity field is logged and
 * not stored.
 */
#include <array>
#include <string>

#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

namespace {

namespace attributes = core::attributes;

// Older drives carry their product line in the serial number: positions 2-3 the line, 12-14
// the capacity, 15 the form factor.
constexpr std::size_t kSerialLength = 18;

// The pointers refer to string literals and vocabulary objects that last as long as the program,
// so a row owns nothing. A code must have exactly two characters, or it can never equal the
// extracted field.
struct SerialLine {
    const char* code;
    const std::string* product;  // null: the line names no product
    bool lsi;
    const char* family;  // null: the marketing string is left as it is
};

// Built on the first call and shared afterwards. The row count is part of the type: with fewer
// rows than 14 the rest would have a null code, which must not be compared with a std::string.
const std::array<SerialLine, 14>& serialLines()
{
    static const std::array<SerialLine, 14> lines{{
        {"XB", &products::Enbrick, false, nullptr},
        {"XC", &products::EnbrickRefresh, false, "ORVIK SSD Brenna E2 Series"},
        {"XD", &products::Haverlune, false, "ORVIK SSD Tarvo H4 Series"},
        {"XE", &products::Boskery, false, "ORVIK SSD Vessa B3 Series"},
        {"XF", &products::Tumbrow, false, "ORVIK SSD Kaldo T2 Series"},
        {"XG", &products::Gastrove, false, "ORVIK SSD Grell G1 Series"},
        {"XH", &products::Lostravo, true, "ORVIK SSD Lumen L8 Series"},
        {"XJ", &products::Dantrevo, true, "ORVIK SSD Dunes D9 Series"},
        {"XK", &products::Wembrick, true, "ORVIK SSD Wender W6 Series"},
        {"XL", &products::Nimbrel, true, "ORVIK SSD Nessel N5 Series"},
        {"XM", &products::Ferrowin, true, "ORVIK SSD Ferro F7 Series"},
        {"XN", nullptr, true, nullptr},
        {"XP", &products::Quenwick, false, "ORVIK SSD Quill Q3 Series"},
        {"XR", &products::Gorvaine, false, "ORVIK SSD Gantry R2 Series"},
    }};
    return lines;
}

const std::string kVolkettCode = "XA";
const std::string kVolkettSlcFamily = "ORVIK SSD Vellum V1";

}  // namespace

void ProductIdentifier::detectSerialNumber(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    const std::string serial = device.getAttributeString(attributes::SerialNumber());
    // The exact length keeps the three substr calls inside the string.
    if (serial.size() != kSerialLength) {
        return;
    }
    // Positions count from zero: AAXD00000000512B00 gives code XD, capacity 512 and form factor B,
    // hence Haverlune.
    const std::string code = serial.substr(2, 2);
    const std::string capacity = serial.substr(12, 3);
    const std::string formFactor = serial.substr(15, 1);
    DRAVO_LOG(info) << "Product ID = " << code;
    DRAVO_LOG(info) << "Capacity = " << capacity;
    DRAVO_LOG(info) << "Form Factor = " << formFactor;

    if (code == kVolkettCode) {
        device.setAttributeBoolean(attributes::Quarnell(), true);
        if (formFactor == "A" || formFactor == "H" || formFactor == "K" || formFactor == "T") {
            device.setAttributeString(attributes::Product(), products::VolkettSLC);
            device.setAttributeString(attributes::ProductFamily(), kVolkettSlcFamily);
        } else {
            device.setAttributeString(attributes::Product(), products::Volkett);
        }
        return;
    }
    for (const SerialLine& line : serialLines()) {
        if (code != line.code) {
            continue;
        }
        device.setAttributeBoolean(attributes::Quarnell(), true);
        // A row with false leaves an LSI flag set earlier as it is; it does not clear it.
        if (line.lsi) {
            device.setAttributeBoolean(attributes::LSI(), true);
        }
        // Code XN has neither product nor family, so it sets the two flags and nothing else.
        if (line.product) {
            device.setAttributeString(attributes::Product(), *line.product);
        }
        if (line.family) {
            device.setAttributeString(attributes::ProductFamily(), line.family);
        }
        return;
    }
}

}  // namespace dravo::features::product_identifiers::quarnell_ssd
