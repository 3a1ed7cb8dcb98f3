/*
 * Supplies the SCT profile of the simulated SATA drive and turns the machine's journal back into
 * records that tests can compare. The table generators serve twice: sctDrive stores their bytes as
 * hex in the profile, and tests call them again to compute what a read must return.
 */
#include "tests/features/SctRig.h"

#include "platform/sim/drives/Wire.h"
#include "tests/features/AtaRig.h"

namespace featuretest {

using nlohmann::json;

namespace {

// Returns the text between "name=" and the next space, or up to the end if no space follows. A
// missing name gives an empty string.
std::string field(const std::string& detail, const std::string& name)
{
    const auto at = detail.find(name + "=");
    if (at == std::string::npos) return {};
    const auto start = at + name.size() + 1;
    return detail.substr(start, detail.find(' ', start) - start);
}

}  // namespace

std::vector<SctRecord> sctRecords(const sim::Machine& machine)
{
    std::vector<SctRecord> out;
    for (const auto& entry : machine.journal()) {
        if (entry.action != "sct") continue;
        const auto r = sim::drives::parseHex(field(entry.detail, "registers"));
        // at() throws when an entry holds fewer than seven register bytes.
        SctRecord record{r.at(0), r.at(1), r.at(2), r.at(3), r.at(4), r.at(5), r.at(6), {}};
        record.keySector = sim::drives::parseHex(field(entry.detail, "data"));
        out.push_back(record);
    }
    return out;
}

std::vector<std::uint8_t> latencyTable(std::uint16_t seed)
{
    std::vector<std::uint8_t> t(480, 0);
    t[0] = 1;  // major version
    t[2] = 2;  // minor version
    for (unsigned i = 0; i < 119; ++i) {
        // With seed 5 and i = 1 this is 0x50108, stored low byte first as 08 01 05 00 at offset 8.
        const std::uint32_t bucket = seed * 0x10000u + i * 0x0101u + 7;
        for (unsigned b = 0; b < 4; ++b) t[4 + 4 * i + b] = static_cast<std::uint8_t>(bucket >> (8 * b));
    }
    // Must run after the loop above, whose last eight buckets occupy these same bytes, 448 to 479.
    for (unsigned i = 0; i < 32; ++i) t[448 + i] = static_cast<std::uint8_t>(0xF0 ^ i);
    return t;
}

// Each sector starts with its own number, low byte first: sector 300 begins 2C 01. Two bytes are
// needed because the profile's table has 600 sectors.
std::vector<std::uint8_t> numberedSectors(unsigned sectors)
{
    std::vector<std::uint8_t> b(sectors * 512u, 0xA5);
    for (unsigned i = 0; i < sectors; ++i) {
        b[i * 512u] = static_cast<std::uint8_t>(i);
        b[i * 512u + 1] = static_cast<std::uint8_t>(i >> 8);
    }
    return b;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) { return sim::drives::toHex(bytes); }

json sctDrive(const json& extra)
{
    json drive = ataDrive(1000215216,
                          {{"model", "ORVIK SSDGV1080GA"},
                           {"sct",
                            {{"features", {{"0xD001", 1}, {"0xD003", 4500}, {"0xD004", 3200}, {"0xD804", 0}}},
                             {"tables",
                              {{"0xC005", hexOf(latencyTable(5))},
                               {"0xC006", hexOf(latencyTable(6))},
                               {"0xC0FF", hexOf(numberedSectors(600))}}}}}});
    // A merge patch replaces single nested keys and keeps their neighbours, but replaces arrays
    // whole.
    drive.merge_patch(extra);
    return drive;
}

}  // namespace featuretest
