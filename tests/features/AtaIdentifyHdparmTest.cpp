// The rendered IDENTIFY DEVICE data of drives found by discovery, checked against hdparm's
// reading of the same 512 bytes: every field both show must agree. Our side is read from the
// rendered tree only; hdparm's lines are parsed, never decoded by us.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/Identify.h"
#include "tests/features/AtaRig.h"
#include "tests/features/SctRig.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace ata_identify_hdparm_test_file {

using dravo::core::xml::XmlObject;
using nlohmann::json;

// The rendering as a lookup: word object values and bit properties by name.
struct Rendered {
    explicit Rendered(const XmlObject& top)
    {
        for (const auto& word : top.objects) {
            const std::string name = word->getAttribute("name");
            values[name] = word->getAttribute("value");
            for (const auto& bit : word->properties) bits[name + "/" + bit->getAttribute("name")] = bit->getAttribute("value");
        }
    }
    std::uint64_t number(const std::string& word) const { return std::stoull(values.at(word), nullptr, 16); }
    unsigned bit(const std::string& word, const std::string& field) const
    {
        return static_cast<unsigned>(std::stoul(bits.at(word + "/" + field), nullptr, 16));
    }
    std::map<std::string, std::string> values, bits;
};

std::string trim(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t");
    const auto b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// hdparm's output as lines, and the text after "label:" on the first line that has it.
struct Hdparm {
    explicit Hdparm(const std::string& out) : text(out)
    {
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::string after(const std::string& label) const
    {
        for (const auto& line : lines) {
            const auto at = line.find(label);
            if (at != std::string::npos) return trim(line.substr(at + label.size()));
        }
        return "(no line " + label + ")";
    }
    bool has(const std::string& part) const { return text.find(part) != std::string::npos; }
    // A feature line of "Commands/features": "   *\tname" or "    \tname".
    bool listed(const std::string& name) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return trim(l).find(name) != std::string::npos && l.find('\t') != std::string::npos; });
    }
    std::string text;
    std::vector<std::string> lines;
};

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Each row: one field both show, our value and hdparm's as texts that must be equal.
void crossCheck(const Rendered& ours, const Hdparm& theirs)
{
    const unsigned logical = ours.bit("Word 106", "Bit 12") ? static_cast<unsigned>(ours.number("Word 117-118") * 2) : 512u;
    const unsigned physical = ours.bit("Word 106", "Bit 13") ? logical << ours.bit("Word 106", "Bit 3:0") : logical;
    const std::map<unsigned, std::string> formFactors = {
        {1, "5.25 inch"}, {2, "3.5 inch"}, {3, "2.5 inch"}, {4, "1.8 inch"}, {5, "less than 1.8 inch"}};
    auto yes = [](bool b) { return std::string(b ? "yes" : "no"); };
    struct Row {
        const char* field;
        std::string ours, theirs;
    };
    std::vector<Row> rows = {
        {"model", ours.values.at("Word 27-46"), theirs.after("Model Number:")},
        {"serial", ours.values.at("Word 10-19"), theirs.after("Serial Number:")},
        {"firmware", ours.values.at("Word 23-26"), theirs.after("Firmware Revision:")},
        {"LBA sectors", std::to_string(ours.number("Word 60-61")), theirs.after("LBA    user addressable sectors:")},
        {"LBA48 sectors", std::to_string(ours.number("Word 100-103")), theirs.after("LBA48  user addressable sectors:")},
        {"logical sector size", std::to_string(logical) + " bytes", theirs.after("Logical  Sector size:")},
        {"physical sector size", std::to_string(physical) + " bytes", theirs.after("Physical Sector size:")},
        {"queue depth", std::to_string(ours.bit("Word 75", "Bit 4:0") + 1), theirs.after("Queue depth:")},
        {"form factor", formFactors.count(ours.bit("Word 168", "Bit 3:0")) ? formFactors.at(ours.bit("Word 168", "Bit 3:0")) : "(none)",
         theirs.has("Form Factor:") ? theirs.after("Form Factor:") : "(none)"},
        {"solid state", yes(ours.number("Word 217") == 1), yes(theirs.after("Nominal Media Rotation Rate:") == "Solid State Device")},
        {"TRIM", yes(ours.bit("Word 169", "Bit 0")), yes(theirs.listed("Data Set Management TRIM supported"))},
        {"security supported", yes(ours.bit("Word 128", "Bit 0")), yes(theirs.has("Security: \n\t\tsupported"))},
        {"security frozen", yes(ours.bit("Word 128", "Bit 3")), yes(theirs.has("\t\tfrozen"))},
        {"SCT transport", yes(ours.bit("Word 206", "Bit 0")), yes(theirs.listed("SMART Command Transport (SCT) feature set"))},
        {"SCT write same", yes(ours.bit("Word 206", "Bit 2")), yes(theirs.listed("SCT Write Same (AC2)"))},
        {"SCT error recovery", yes(ours.bit("Word 206", "Bit 3")), yes(theirs.listed("SCT Error Recovery Control (AC3)"))},
        {"SCT feature control", yes(ours.bit("Word 206", "Bit 4")), yes(theirs.listed("SCT Features Control (AC4)"))},
        {"SCT data tables", yes(ours.bit("Word 206", "Bit 5")), yes(theirs.listed("SCT Data Tables (AC5)"))},
        {"checksum", "correct", theirs.after("Checksum:")},
    };
    if (ours.bit("Word 84", "Bit 8")) {
        rows.push_back({"WWN", lower(ours.values.at("Word 108-111")), theirs.after("Logical Unit WWN Device Identifier:")});
    }
    // The transport list (word 222) as names, in bit order.
    if (ours.bit("Word 222", "Bit 15:12") == 1) {
        const std::vector<std::pair<const char*, const char*>> transports = {
            {"Bit 0", "ATA8-AST"},        {"Bit 1", "SATA 1.0a"},    {"Bit 2", "SATA II Extensions"},
            {"Bit 3", "SATA Rev 2.5"},    {"Bit 4", "SATA Rev 2.6"}, {"Bit 5", "SATA Rev 3.0"}};
        std::string list = "Serial";
        for (const auto& [bit, name] : transports)
            if (ours.bit("Word 222", bit)) list += std::string(", ") + name;
        const std::string listed = theirs.after("Transport:");
        rows.push_back({"transport", list, listed.substr(0, list.size())});
    }
    // Supported major versions (word 80), from ATA-5 on, as hdparm numbers them.
    std::string versions;
    for (int v = 14; v >= 5; --v)
        if (ours.bit("Word 80", "Bit " + std::to_string(v))) versions += std::to_string(v) + " ";
    rows.push_back({"major versions", trim(versions), theirs.after("Supported:")});
    for (const Row& row : rows) EXPECT_EQ(row.ours, row.theirs) << row.field;
}

// Every drive discovery gives the ATA command set; at least `expectedDrives` of them.
void checkEveryAtaDrive(const json& doc, std::size_t expectedDrives)
{
    if (!sim::drives::test::toolAvailable("hdparm")) GTEST_SKIP() << "hdparm is not installed";
    ::testsupport::InstalledMachine machine(doc);
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    std::size_t checked = 0;
    for (const auto& device : manager.devices) {
        if (!device->supportsCommandSet("ATA")) continue;
        SCOPED_TRACE(device->getAttributeString(dravo::core::attributes::SerialNumber()));
        dravo::features::identify::Identify facade(device, {});
        ASSERT_EQ(facade.identify(), dravo::core::Status());
        const auto top = facade.toXmlObject();
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(top->objects.size(), 98u);
        const auto& data = facade.implementation()->getIdentifyData();
        const std::vector<std::uint8_t> bytes(data.data(), data.data() + data.size());
        crossCheck(Rendered(*top), Hdparm(sim::drives::test::hdparmIdentify(bytes)));
        ++checked;
    }
    EXPECT_GE(checked, expectedDrives);
}

TEST(AtaIdentifyHdparm, DrivesOfTheBuiltInMachine)
{
    // The maker's SATA drive and the foreign one behind the inbox stack; the one behind the
    // chipset RAID driver is reached without an ATA path.
    checkEveryAtaDrive(json::parse(sim::Machine::builtInDocument()), 2);
}

TEST(AtaIdentifyHdparm, Gen3DriveWithSecurityAndLargeSectors)
{
    json drive = featuretest::sctDrive({{"wwn", "0x5002B1A000C0FFEE"},
                                        {"physicalSectorSize", 4096},
                                        {"features", {{"security", true}}},
                                        {"sct", {{"dataTables", false}}}});
    checkEveryAtaDrive(featuretest::ataMachine(drive), 1);
}

}  // namespace ata_identify_hdparm_test_file
