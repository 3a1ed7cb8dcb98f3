// The ATA attribute-name table: every row whose name depends on the drive, with and without
// its condition, and the identifiers that have no name.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/features/smart/AtaAttributeNames.h"

namespace ata_attribute_name_test_file {

using dravo::core::AttributeCollection;
using dravo::features::smart::getAtaAttributeName;
namespace coreattrs = dravo::core::attributes;
namespace products = dravo::features::product_identifiers::products;
namespace oems = dravo::features::product_identifiers::oems;

enum Kind { Plain, Gen3, Nvme };

AttributeCollection drive(Kind kind, const std::string& oem = "", const std::string& product = "")
{
    AttributeCollection a;
    a.setBoolean(coreattrs::QuarnellGen3SATA(), kind == Gen3);
    a.setBoolean(coreattrs::QuarnellNVMe(), kind == Nvme);
    if (!oem.empty()) a.setString(coreattrs::OEM(), oem);
    if (!product.empty()) a.setString(coreattrs::Product(), product);
    return a;
}

TEST(AtaAttributeNames, ConditionalRowsAndTheirFallbacks)
{
    const AttributeCollection plain = drive(Plain);
    const AttributeCollection vaskerin = drive(Gen3, oems::Vaskerin);
    const AttributeCollection pruvelle = drive(Gen3, oems::Pruvelle);
    const AttributeCollection nvme = drive(Nvme);
    const AttributeCollection nvmeFenwaze = drive(Nvme, oems::Fenwaze);
    const AttributeCollection refresh = drive(Plain, "", products::TovrinPlusRefresh);
    const AttributeCollection refreshLower = drive(Plain, "", "tovrin plus refresh");
    const AttributeCollection refreshKestova = drive(Plain, oems::Kestova, products::TovrinPlusRefresh);
    struct Case {
        const char* id;
        const AttributeCollection* drive;
        const char* name;
    } cases[] = {
        {"01", &vaskerin, "Raw Read Error Rate"}, {"01", &pruvelle, "Raw Read Error Count"}, {"01", &plain, "Vendor Specific"},
        {"05", &pruvelle, "Reallocated Flash Block Count"}, {"05", &plain, "Re-allocated Sector Count"},
        {"0D", &vaskerin, "ECC Rate"}, {"0D", &nvmeFenwaze, "ECC Rate"}, {"0D", &nvme, "Vendor Specific"},
        {"0E", &pruvelle, "Device Capacity"}, {"0E", &vaskerin, "Unknown"},
        {"0F", &pruvelle, "User Capacity"}, {"0F", &plain, "Unknown"},
        {"10", &pruvelle, "Spare Blocks Available"}, {"10", &plain, "Unknown"},
        {"11", &pruvelle, "Remaining Spare Blocks"}, {"11", &plain, "Unknown"},
        {"AC", &pruvelle, "Total Block Erase Failure"}, {"AC", &plain, "Erase Fail Count"},
        {"AD", &pruvelle, "Per Block Max Erase Count"}, {"AD", &nvme, "Wear Leveling Count"}, {"AD", &plain, "Vendor Specific"},
        {"AE", &nvme, "Vendor Specific"}, {"AE", &nvmeFenwaze, "Unexpected Power Loss Count"},
        {"AE", &plain, "Unexpected Power Loss Count"},
        {"AF", &pruvelle, "Average Erase Count"}, {"AF", &plain, "Power Loss Protection Failure"},
        {"B0", &pruvelle, "Power Loss Protection Error"}, {"B0", &plain, "Unknown"},
        {"B3", &vaskerin, "Used reserved block count (total)"}, {"B3", &plain, "Vendor Specific"},
        {"B4", &vaskerin, "Unused Reserved block count (total)"}, {"B4", &plain, "Vendor Specific"},
        {"B5", &vaskerin, "Program fail count (total)"}, {"B5", &pruvelle, "Total Block Program Failure"},
        {"B5", &plain, "Vendor Specific"},
        {"B6", &vaskerin, "Erase fail count (total)"}, {"B6", &plain, "Vendor Specific"},
        {"C3", &vaskerin, "Uncorrectable Error Count"}, {"C3", &plain, "Vendor Specific"},
        {"C6", &vaskerin, "Offline Scan Uncorrectable LBA Count"}, {"C6", &pruvelle, "Offline Uncorrectable Error Count"},
        {"C6", &plain, "Vendor Specific"},
        {"C9", &vaskerin, "Volatile Memory Backup Source Failure"}, {"C9", &plain, "Vendor Specific"},
        {"CA", &vaskerin, "Exception Mode Status (Read-only mode)"}, {"CA", &pruvelle, "Percentage of Drive Life Used"},
        {"CA", &plain, "Data Address Mark Errors"},
        {"E5", &refreshLower, "Read Commands In Flight Count"}, {"E5", &plain, "Erase Count"},
        {"E6", &refresh, "Write Commands In Flight Count"}, {"E6", &plain, "GMR Head Amplitude"},
        {"E9", &vaskerin, "Number of write count"}, {"E9", &plain, "Media Wearout Indicator"},
        {"EA", &pruvelle, "Total Host Bytes Read"}, {"EA", &plain, "Thermal Throttle Status"},
        {"EB", &pruvelle, "Total Host Bytes/Sectors Written"}, {"EB", &plain, "Power Loss Protection Failure"},
        {"F0", &nvme, "Retry Buffer Overflow Count"}, {"F0", &plain, "Vendor Specific"},
        {"F1", &pruvelle, "Total Nand Bytes/Sectors Written"}, {"F1", &plain, "Total LBAs Written"},
        {"F3", &nvme, "PLI Lock Loss Count"}, {"F3", &plain, "Vendor Specific"},
        {"F4", &nvme, "NAND Bytes Written"}, {"F4", &plain, "Vendor Specific"},
        {"F5", &vaskerin, "Percent Drive Life Remaining"}, {"F5", &nvme, "Host Bytes Written"}, {"F5", &plain, "Vendor Specific"},
        {"F6", &nvme, "System Area Life Remaining"}, {"F6", &plain, "Vendor Specific"},
        {"F7", &nvmeFenwaze, "Media Error Count"}, {"F7", &nvme, "Vendor Specific"},
        {"F8", &nvmeFenwaze, "NAND Bytes Read"}, {"F8", &refreshKestova, "NAND Bytes Read"}, {"F8", &refresh, "Vendor Specific"},
        {"F9", &nvme, "Firmware Downgrades"}, {"F9", &plain, "Total NAND Writes"},
        {"FA", &nvme, "Host Read Collision Count"}, {"FA", &plain, "Read Error Retry Rate"},
        {"FB", &nvme, "Host Write Collision Count"}, {"FB", &plain, "Unknown"},
        {"FC", &refresh, "XOR Pass Count"}, {"FC", &refreshLower, "Vendor Specific"},
        {"FD", &refresh, "XOR Fail Count"}, {"FD", &plain, "Vendor Specific"},
        {"FE", &refresh, "XOR Invoked Count"}, {"FE", &plain, "Vendor Specific"},
        // Rows that depend on nothing, and texts without a row.
        {"09", &nvme, "Power-On Hours Count"}, {"E2", &plain, "Timed Workload - Media Wear"},
        {"E4", &plain, "Timed Workload Timer"}, {"F2", &plain, "Total LBAs Read"},
        {"00", &plain, "Unknown"}, {"B2", &plain, "Unknown"}, {"EC", &plain, "Unknown"}, {"FF", &plain, "Unknown"},
        {"c2", &plain, "Unknown"}, {"C", &plain, "Unknown"}, {"0C2", &plain, "Unknown"}, {"", &plain, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getAtaAttributeName(*c.drive, c.id), c.name) << c.id;
    }
}

TEST(AtaAttributeNames, AnOemOfOtherCaseIsAnotherOem)
{
    std::string lower = oems::Vaskerin;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(getAtaAttributeName(drive(Gen3, lower), "01"), "Vendor Specific");
    // Gen3 alone is not enough.
    EXPECT_EQ(getAtaAttributeName(drive(Plain, oems::Vaskerin), "01"), "Vendor Specific");
}

}  // namespace ata_attribute_name_test_file
