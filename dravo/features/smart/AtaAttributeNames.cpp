// The attribute names as one table: each row has its identifier, the names that depend on the
// drive (tried in order, the first whose condition holds wins) and the name otherwise.
#include "dravo/features/smart/AtaAttributeNames.h"

#include <map>
#include <vector>

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::smart {

namespace {

namespace products = product_identifiers::products;
namespace oems = product_identifiers::oems;

struct Drive {
    std::string oem;
    std::string product;
    bool gen3;
    bool nvme;
};

// One condition: every part that is set must hold.
struct When {
    bool gen3 = false;
    bool nvme = false;
    const std::string* oem = nullptr;
    const std::string* notOem = nullptr;
    const std::string* productIs = nullptr;   // ignoring case
    const std::string* productHas = nullptr;  // case-sensitive substring

    bool holds(const Drive& d) const
    {
        return (!gen3 || d.gen3) && (!nvme || d.nvme) && (!oem || d.oem == *oem) && (!notOem || d.oem != *notOem) &&
               (!productIs || core::strings::equals(d.product, *productIs, true)) &&
               (!productHas || d.product.find(*productHas) != std::string::npos);
    }
};

struct Variant {
    When when;
    const char* name;
};

struct Row {
    std::vector<Variant> variants;
    const char* otherwise;
};

When gen3Oem(const std::string& oem) { return When{.gen3 = true, .oem = &oem}; }
When nvmeOnly() { return When{.nvme = true}; }
When nvmeOem(const std::string& oem) { return When{.nvme = true, .oem = &oem}; }
When productIs(const std::string& product) { return When{.productIs = &product}; }
When productHas(const std::string& product) { return When{.productHas = &product}; }

// Built on first use: the vocabulary is itself built during static initialisation.
const std::map<std::string, Row>& table()
{
    static const std::map<std::string, Row> rows = [] {
        const std::string& vaskerin = oems::Vaskerin;
        const std::string& pruvelle = oems::Pruvelle;
        const std::string& fenwaze = oems::Fenwaze;
        const std::string& kestova = oems::Kestova;
        const std::string& refresh = products::TovrinPlusRefresh;
        std::map<std::string, Row> t = {
            {"01", {{{gen3Oem(vaskerin), "Raw Read Error Rate"}, {gen3Oem(pruvelle), "Raw Read Error Count"}}, "Vendor Specific"}},
            {"02", {{}, "Throughput Performance"}},
            {"03", {{}, "Spin Up Time"}},
            {"04", {{}, "Start/Stop Count"}},
            {"05", {{{gen3Oem(pruvelle), "Reallocated Flash Block Count"}}, "Re-allocated Sector Count"}},
            {"06", {{}, "Read Channel Margin"}},
            {"07", {{}, "Seek Error Rate"}},
            {"08", {{}, "Seek Time Performance"}},
            {"09", {{}, "Power-On Hours Count"}},
            {"0A", {{}, "Spin Retry Count"}},
            {"0B", {{}, "Recalibration Retries"}},
            {"0C", {{}, "Power Cycle Count"}},
            {"0D", {{{gen3Oem(vaskerin), "ECC Rate"}, {nvmeOem(fenwaze), "ECC Rate"}}, "Vendor Specific"}},
            {"0E", {{{gen3Oem(pruvelle), "Device Capacity"}}, "Unknown"}},
            {"0F", {{{gen3Oem(pruvelle), "User Capacity"}}, "Unknown"}},
            {"10", {{{gen3Oem(pruvelle), "Spare Blocks Available"}}, "Unknown"}},
            {"11", {{{gen3Oem(pruvelle), "Remaining Spare Blocks"}}, "Unknown"}},
            {"A9", {{}, "Vendor Specific"}},
            {"AA", {{}, "Available Reserved Space"}},
            {"AB", {{}, "Program Fail Count"}},
            {"AC", {{{gen3Oem(pruvelle), "Total Block Erase Failure"}}, "Erase Fail Count"}},
            {"AD", {{{gen3Oem(pruvelle), "Per Block Max Erase Count"}, {nvmeOnly(), "Wear Leveling Count"}}, "Vendor Specific"}},
            {"AE", {{{When{.nvme = true, .notOem = &fenwaze}, "Vendor Specific"}}, "Unexpected Power Loss Count"}},
            {"AF", {{{gen3Oem(pruvelle), "Average Erase Count"}}, "Power Loss Protection Failure"}},
            {"B0", {{{gen3Oem(pruvelle), "Power Loss Protection Error"}}, "Unknown"}},
            {"B1", {{}, "Wear Range Delta"}},
            {"B3", {{{gen3Oem(vaskerin), "Used reserved block count (total)"}}, "Vendor Specific"}},
            {"B4", {{{gen3Oem(vaskerin), "Unused Reserved block count (total)"}}, "Vendor Specific"}},
            {"B5", {{{gen3Oem(vaskerin), "Program fail count (total)"}, {gen3Oem(pruvelle), "Total Block Program Failure"}}, "Vendor Specific"}},
            {"B6", {{{gen3Oem(vaskerin), "Erase fail count (total)"}}, "Vendor Specific"}},
            {"B7", {{}, "SATA Downshift Count"}},
            {"B8", {{}, "End-to-End Error Detection Count"}},
            {"BB", {{}, "Uncorrectable Error Count"}},
            {"BC", {{}, "Vendor Specific"}},
            {"BE", {{}, "Case Temperature"}},
            {"BF", {{}, "Shock Sense Count"}},
            {"C0", {{}, "Unsafe Shutdown Count"}},
            {"C1", {{}, "Load/Unload Cycle"}},
            {"C2", {{}, "Temperature"}},
            {"C3", {{{gen3Oem(vaskerin), "Uncorrectable Error Count"}}, "Vendor Specific"}},
            {"C4", {{}, "Vendor Specific"}},
            {"C5", {{}, "Pending Sector Count"}},
            {"C6", {{{gen3Oem(vaskerin), "Offline Scan Uncorrectable LBA Count"}, {gen3Oem(pruvelle), "Offline Uncorrectable Error Count"}}, "Vendor Specific"}},
            {"C7", {{}, "CRC Error Count"}},
            {"C8", {{}, "Write Error Rate"}},
            {"C9", {{{gen3Oem(vaskerin), "Volatile Memory Backup Source Failure"}}, "Vendor Specific"}},
            {"CA", {{{gen3Oem(vaskerin), "Exception Mode Status (Read-only mode)"}, {gen3Oem(pruvelle), "Percentage of Drive Life Used"}}, "Data Address Mark Errors"}},
            {"CB", {{}, "Run Out Cancel"}},
            {"CC", {{}, "Soft ECC Correction"}},
            {"CD", {{}, "Thermal Asperity Rate (TAR)"}},
            {"CE", {{}, "Flying Height"}},
            {"CF", {{}, "Spin High Current"}},
            {"D0", {{}, "Spin Buzz"}},
            {"D1", {{}, "Offline Seek Performance"}},
            {"DC", {{}, "Disk Shift"}},
            {"DD", {{}, "G-Sense Error Rate"}},
            {"DE", {{}, "Loaded Hours"}},
            {"DF", {{}, "Load/Unload Retry Count"}},
            {"E0", {{}, "Load Friction"}},
            {"E1", {{}, "Host Writes"}},
            {"E2", {{}, "Timed Workload - Media Wear"}},
            {"E3", {{}, "Timed Workload - Host Read/Write Ratio"}},
            {"E4", {{}, "Timed Workload Timer"}},
            {"E5", {{{productIs(refresh), "Read Commands In Flight Count"}}, "Erase Count"}},
            {"E6", {{{productIs(refresh), "Write Commands In Flight Count"}}, "GMR Head Amplitude"}},
            {"E7", {{}, "Vendor Specific"}},
            {"E8", {{}, "Available Reserved Space"}},
            {"E9", {{{gen3Oem(vaskerin), "Number of write count"}}, "Media Wearout Indicator"}},
            {"EA", {{{gen3Oem(pruvelle), "Total Host Bytes Read"}}, "Thermal Throttle Status"}},
            {"EB", {{{gen3Oem(pruvelle), "Total Host Bytes/Sectors Written"}}, "Power Loss Protection Failure"}},
            {"ED", {{}, "Vendor Specific"}},
            {"F0", {{{nvmeOnly(), "Retry Buffer Overflow Count"}}, "Vendor Specific"}},
            {"F1", {{{gen3Oem(pruvelle), "Total Nand Bytes/Sectors Written"}}, "Total LBAs Written"}},
            {"F2", {{}, "Total LBAs Read"}},
            {"F3", {{{nvmeOnly(), "PLI Lock Loss Count"}}, "Vendor Specific"}},
            {"F4", {{{nvmeOnly(), "NAND Bytes Written"}}, "Vendor Specific"}},
            {"F5", {{{gen3Oem(vaskerin), "Percent Drive Life Remaining"}, {nvmeOnly(), "Host Bytes Written"}}, "Vendor Specific"}},
            {"F6", {{{nvmeOnly(), "System Area Life Remaining"}}, "Vendor Specific"}},
            {"F7", {{{nvmeOem(fenwaze), "Media Error Count"}}, "Vendor Specific"}},
            {"F8", {{{nvmeOem(fenwaze), "NAND Bytes Read"}, {When{.oem = &kestova, .productHas = &refresh}, "NAND Bytes Read"}}, "Vendor Specific"}},
            {"F9", {{{nvmeOnly(), "Firmware Downgrades"}}, "Total NAND Writes"}},
            {"FA", {{{nvmeOnly(), "Host Read Collision Count"}}, "Read Error Retry Rate"}},
            {"FB", {{{nvmeOnly(), "Host Write Collision Count"}}, "Unknown"}},
            {"FC", {{{productHas(refresh), "XOR Pass Count"}}, "Vendor Specific"}},
            {"FD", {{{productHas(refresh), "XOR Fail Count"}}, "Vendor Specific"}},
            {"FE", {{{productHas(refresh), "XOR Invoked Count"}}, "Vendor Specific"}},
        };
        return t;
    }();
    return rows;
}

}  // namespace

std::string getAtaAttributeName(const core::AttributeCollection& deviceAttributes, const std::string& identifier)
{
    namespace coreattrs = core::attributes;
    const Drive drive{deviceAttributes.getString(coreattrs::OEM()), deviceAttributes.getString(coreattrs::Product()),
                      deviceAttributes.getBoolean(coreattrs::QuarnellGen3SATA()),
                      deviceAttributes.getBoolean(coreattrs::QuarnellNVMe())};
    if (identifier.size() != 2) {
        return "Unknown";
    }
    const auto row = table().find(identifier);
    if (row == table().end()) {
        return "Unknown";
    }
    for (const Variant& variant : row->second.variants) {
        if (variant.when.holds(drive)) {
            return variant.name;
        }
    }
    return row->second.otherwise;
}

}  // namespace dravo::features::smart
