// Field offsets checked from both sides against a table written here from the NVMe base
// specification's layouts: each field gets a value of its own in the drive's profile; the
// simulated controller must put it at the field's bytes, and the decoder object named by that
// byte range must carry it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/identify/NVMeIdentify.h"
#include "tests/nvme_identify/IdentifyFixture.h"
#include "tests/nvme_identify/IdentifyMachine.h"

namespace offset_cross_check_test_file {

using namespace identifyfixture;
using nlohmann::json;

enum class Kind { Number, Text, Bytes, BareHex };

struct StandardField {
    const char* name;
    std::uint32_t first;
    std::uint32_t length;
    bool since10;  // present in NVMe 1.0
    std::uint64_t value;
    const char* text = "";
    Kind kind = Kind::Number;
};

// Identify Controller, bytes 0-1023.
const std::vector<StandardField> CONTROLLER{
    {"VID", 0, 2, true, 0x1D2E},
    {"SSVID", 2, 2, true, 0x1D2F},
    {"SN", 4, 20, true, 0, identifymachine::MINIPORT_SERIAL, Kind::Text},
    {"MN", 24, 40, true, 0, "ORVIK SLDZK2T0", Kind::Text},
    {"FR", 64, 8, true, 0, "QZ97X3", Kind::Text},
    {"RAB", 72, 1, true, 0x03},
    {"IEEE", 73, 3, true, 0x5CD2E4, "", Kind::Bytes},
    {"CMIC", 76, 1, true, 0x05},
    {"MDTS", 77, 1, true, 0x07},
    {"CNTLID", 78, 2, false, 0x0001},
    {"VER", 80, 4, false, 0x00010400},
    {"RTD3R", 84, 4, false, 0x0007A120},
    {"RTD3E", 88, 4, false, 0x000F4241},
    {"OAES", 92, 4, false, 0x00000300},
    {"CTRATT", 96, 4, false, 0x00000283},
    {"RRLS", 100, 2, false, 0x0011},
    {"CNTRLTYPE", 111, 1, false, 0x01},
    {"FGUID", 112, 16, false, 0x0A0B0C0D0E0F1011},
    {"CRDT1", 128, 2, false, 0x0012},
    {"CRDT2", 130, 2, false, 0x0013},
    {"CRDT3", 132, 2, false, 0x0014},
    {"NVMSR", 253, 1, false, 0x01},
    {"VWCI", 254, 1, false, 0x85},
    {"MEC", 255, 1, false, 0x02},
    {"OACS", 256, 2, true, 0x00AE},
    {"ACL", 258, 1, true, 0x04},
    {"AERL", 259, 1, true, 0x06},
    {"FRMW", 260, 1, true, 0x17},
    {"LPA", 261, 1, true, 0x0E},
    {"ELPE", 262, 1, true, 0x3E},
    {"NPSS", 263, 1, true, 0x1F},
    {"AVSCC", 264, 1, true, 0x01},
    {"APSTA", 265, 1, false, 0x01},
    {"WCTEMP", 266, 2, false, 0x0157},
    {"CCTEMP", 268, 2, false, 0x0163},
    {"MTFA", 270, 2, false, 0x0015},
    {"HMPRE", 272, 4, false, 0x00008000},
    {"HMMIN", 276, 4, false, 0x00002000},
    {"TNVMCAP", 280, 16, false, 0x000001D1C0BEB000},
    {"UNVMCAP", 296, 16, false, 0x0000000000100000},
    {"RPMBS", 312, 4, false, 0x01020019},
    {"EDSTT", 316, 2, false, 0x0016},
    {"DSTO", 318, 1, false, 0x01},
    {"FWUG", 319, 1, false, 0x08},
    {"KAS", 320, 2, false, 0x0017},
    {"HCTMA", 322, 2, false, 0x0001},
    {"MNTMT", 324, 2, false, 0x0111},
    {"MXTMT", 326, 2, false, 0x0150},
    {"SANICAP", 328, 4, false, 0x60000003},
    {"HMMINDS", 332, 4, false, 0x00000018},
    {"HMMAXD", 336, 2, false, 0x0019},
    {"NSETIDMAX", 338, 2, false, 0x001A},
    {"ENDGIDMAX", 340, 2, false, 0x001B},
    {"ANATT", 342, 1, false, 0x1C},
    {"ANACAP", 343, 1, false, 0x47},
    {"ANAGRPMAX", 344, 4, false, 0x0000001D},
    {"NANAGRPID", 348, 4, false, 0x0000001E},
    {"PELS", 352, 4, false, 0x0000001F},
    {"SQES", 512, 1, true, 0x66},
    {"CQES", 513, 1, true, 0x44},
    {"MAXCMD", 514, 2, false, 0x0100},
    {"NN", 516, 4, true, 0x00000020},
    {"ONCS", 520, 2, true, 0x005F},
    {"FUSES", 522, 2, true, 0x0001},
    {"FNA", 524, 1, true, 0x05},
    {"VWC", 525, 1, true, 0x07},
    {"AWUN", 526, 2, true, 0x0021},
    {"AWUPF", 528, 2, true, 0x0022},
    {"NVSCC", 530, 1, true, 0x01},
    {"NWPC", 531, 1, false, 0x07},
    {"ACWU", 532, 2, false, 0x0023},
    {"SGLS", 536, 4, false, 0x00370005},
    {"MNAN", 540, 4, false, 0x00000024},
    {"SUBNQN", 768, 256, false, 0, "nqn.2026-12.com.orvik:nvme:qnzk970", Kind::Text},
};

// A power state descriptor: the standard's bit ranges of the 256-bit entry.
struct StandardBits {
    const char* name;
    unsigned high;
    unsigned low;
    bool since10;
};
const std::vector<StandardBits> POWER_STATE{
    {"MP", 15, 0, true},       {"MXPS", 24, 24, false},   {"NOPS", 25, 25, false},   {"ENLAT", 63, 32, true},
    {"EXLAT", 95, 64, true},   {"RRT", 100, 96, true},    {"RRL", 108, 104, true},   {"RWT", 116, 112, true},
    {"RWL", 124, 120, true},   {"IDLP", 143, 128, false}, {"IPS", 151, 150, false},  {"ACTP", 175, 160, false},
    {"APW", 178, 176, false},  {"APS", 183, 182, false},
};
std::uint64_t powerValue(unsigned state, const StandardBits& bits)
{
    const unsigned width = bits.high - bits.low + 1;
    return (state * 13u + bits.low + 1) & ((width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1));
}

// Identify Namespace, bytes 0-127 and the LBA formats.
const std::vector<StandardField> NAMESPACE_FIELDS{
    {"NSZE", 0, 8, true, 2000000000},    {"NCAP", 8, 8, true, 1900000000},     {"NUSE", 16, 8, true, 1000},
    {"NSFEAT", 24, 1, true, 0x1F},       {"NLBAF", 25, 1, true, 0x0F},         {"FLBAS", 26, 1, true, 0x10},
    {"MC", 27, 1, true, 0x03},           {"DPC", 28, 1, true, 0x1F},           {"DPS", 29, 1, true, 0x09},
    {"NMIC", 30, 1, false, 0x01, "", Kind::BareHex},
    {"RESCAP", 31, 1, false, 0xFF},      {"FPI", 32, 1, false, 0x80},          {"DLFEAT", 33, 1, false, 0x19},
    {"NAWUN", 34, 2, false, 0x0031},     {"NAWUPF", 36, 2, false, 0x0032},     {"NACWU", 38, 2, false, 0x0033},
    {"NABSN", 40, 2, false, 0x0034},     {"NABO", 42, 2, false, 0x0035},       {"NABSPF", 44, 2, false, 0x0036},
    {"NOIOB", 46, 2, false, 0x0037},     {"NVMCAP", 48, 16, false, 0x000000E8D4A51000},
    {"NPWG", 64, 2, false, 0x0038},      {"NPWA", 66, 2, false, 0x0039},       {"NPDG", 68, 2, false, 0x003A},
    {"NPDA", 70, 2, false, 0x003B},      {"NOWS", 72, 2, false, 0x003C},       {"ANAGRPID", 92, 4, false, 0x0000003D},
    {"NSATTR", 99, 1, false, 0x01},      {"NVMSETID", 100, 2, false, 0x003E},  {"ENDGID", 102, 2, false, 0x003F},
    {"NGUID", 104, 16, false, 0, "00112233445566778899AABBCCDDEEFF", Kind::Bytes},
    {"EUI64", 120, 8, false, 0, "00A075013C5D0001", Kind::Bytes},
};

std::string rangeName(std::uint32_t first, std::uint32_t length)
{
    return length == 1 ? "Byte " + std::to_string(first)
                       : "Byte " + std::to_string(first) + "-" + std::to_string(first + length - 1);
}

std::uint64_t number(const std::string& rendered, Kind kind)
{
    std::string digits = rendered.rfind("0x", 0) == 0 ? rendered.substr(2) : rendered;
    const bool hexadecimal = rendered.rfind("0x", 0) == 0 || kind == Kind::BareHex;
    if (hexadecimal && digits.size() > 16) digits = digits.substr(digits.size() - 16);  // a 16-byte field: low word
    return std::stoull(digits, nullptr, hexadecimal ? 16 : 10);
}

std::uint64_t rawLe(const dravo::core::Payload& data, std::uint32_t offset, std::uint32_t length)
{
    std::uint64_t v = 0;
    for (std::uint32_t i = length > 8 ? 8 : length; i > 0; --i) v = (v << 8) | data.data()[offset + i - 1];
    return v;
}

// The field's value as the standard stores it, and as the decoder must show it.
void checkField(const dravo::core::xml::XmlObject& root, const dravo::core::Payload& raw, const StandardField& f,
                bool shown)
{
    SCOPED_TRACE(f.name);
    const std::string stored = dravo::core::strings::bytesToHex(raw.data() + f.first, f.length);
    switch (f.kind) {
        case Kind::Text: EXPECT_EQ(dravo::core::strings::makePrintable(std::string(reinterpret_cast<const char*>(raw.data() + f.first), f.length)), f.text); break;
        case Kind::Bytes:
            if (*f.text) {
                EXPECT_EQ(stored, f.text);
            } else {
                EXPECT_EQ(rawLe(raw, f.first, f.length), f.value);
            }
            break;
        default:
            EXPECT_EQ(rawLe(raw, f.first, f.length), f.value);
            if (f.length > 8) {
                EXPECT_EQ(rawLe(raw, f.first + 8, 8), 0u);
            }
            break;
    }
    const auto* object = child(root, rangeName(f.first, f.length));
    if (!shown) {
        EXPECT_TRUE(object == nullptr || attr(*object, "description") == "Reserved");
        return;
    }
    ASSERT_NE(object, nullptr);
    const std::string value = attr(*object, "value");
    switch (f.kind) {
        case Kind::Text: EXPECT_EQ(value, f.text); break;
        case Kind::Bytes: EXPECT_EQ(value, "0x" + stored); break;
        default: EXPECT_EQ(number(value, f.kind), f.value); break;
    }
}

json controllerProfile(std::uint32_t version)
{
    json fields = json::object();
    for (const auto& f : CONTROLLER) {
        if (f.kind == Kind::Text) fields[f.name] = f.text;
        else fields[f.name] = std::string(f.name) == "VER" ? version : f.value;
    }
    json states = json::array();
    for (unsigned s = 0; s < 32; ++s) {
        json state = json::object();
        for (const auto& bits : POWER_STATE) state[bits.name] = powerValue(s, bits);
        states.push_back(state);
    }
    return {{"identifyFields", fields}, {"powerStates", states}};
}

std::string namespaceBytes()
{
    dravo::core::Payload page(4096);
    for (const auto& f : NAMESPACE_FIELDS) {
        if (f.kind == Kind::Bytes) {
            auto bytes = dravo::core::strings::hexToPayload(f.text);
            std::copy(bytes.data(), bytes.data() + bytes.size(), page.data() + f.first);
        } else {
            for (std::uint32_t i = 0; i < f.length && i < 8; ++i) page.data()[f.first + i] = static_cast<std::uint8_t>(f.value >> (8 * i));
        }
    }
    // Sixteen LBA formats of 512-byte data with distinct metadata sizes and performance.
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint32_t word = (i & 3) << 24 | 9u << 16 | (8 * i);
        for (std::uint32_t b = 0; b < 4; ++b) page.data()[128 + 4 * i + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    return dravo::core::strings::bytesToHex(page);
}

struct Read {
    dravo::core::Payload raw;
    std::unique_ptr<dravo::core::xml::XmlObject> tree;
};

Read read(const std::shared_ptr<dravo::core::Device>& device, std::uint8_t cns, std::uint32_t nsid)
{
    namespace idattrs = dravo::features::identify::attributes;
    dravo::core::AttributeCollection request;
    request.setUInt8(idattrs::ControllerNamespaceStructure(), cns);
    request.setUInt32(idattrs::NamespaceId(), nsid);
    dravo::features::identify::nvme::Identify feature(device, request);
    EXPECT_EQ(feature.identify(), dravo::core::statuses::success());
    return {feature.getIdentifyData(), feature.toXmlObject()};
}

TEST(IdentifyOffsets, ControllerAndPowerStatesAtTheStandardsBytes)
{
    for (std::uint32_t version : {0x00010400u, 0x00010000u}) {
        SCOPED_TRACE(version);
        const bool all = version == 0x00010400u;
        json drive = identifymachine::miniportDrive(controllerProfile(version));
        identifymachine::ScannedMachine scanned(identifymachine::machine(drive));
        auto device = scanned.device(identifymachine::MINIPORT_SERIAL);
        ASSERT_NE(device, nullptr);
        Read controller = read(device, 0x01, 0);
        ASSERT_GE(controller.raw.size(), 4096u);
        for (const auto& f : CONTROLLER) {
            if (std::string(f.name) == "VER") continue;  // the revision under test, checked by the gates
            checkField(*controller.tree, controller.raw, f, all || f.since10);
        }
        for (unsigned s = 0; s < 32; ++s) {
            const std::uint32_t start = 2048 + 32 * s;
            const auto* descriptor = child(*controller.tree, rangeName(start, 32));
            ASSERT_NE(descriptor, nullptr) << s;
            for (const auto& bits : POWER_STATE) {
                SCOPED_TRACE(bits.name);
                const std::uint64_t expected = powerValue(s, bits);
                // The raw bits at the standard's position in the 256-bit descriptor.
                std::uint64_t rawBits = 0;
                for (unsigned bit = bits.high + 1; bit-- > bits.low;)
                    rawBits = (rawBits << 1) | ((controller.raw.data()[start + bit / 8] >> (bit % 8)) & 1u);
                EXPECT_EQ(rawBits, expected);
                const std::string name = bits.high == bits.low ? "Bit " + std::to_string(bits.high)
                                                               : "Bit " + std::to_string(bits.high) + ":" + std::to_string(bits.low);
                const std::string value = property(*descriptor, name);
                if (all || bits.since10) {
                    EXPECT_EQ(number(value, Kind::Number), expected);
                } else {
                    EXPECT_EQ(value, "<none>");
                }
            }
        }
    }
}

TEST(IdentifyOffsets, NamespaceAtTheStandardsBytes)
{
    for (std::uint32_t version : {0x00010400u, 0x00010000u}) {
        SCOPED_TRACE(version);
        const bool all = version == 0x00010400u;
        json drive = identifymachine::miniportDrive(json{{"version", version}});
        drive["recorded"] = {{"identifyNamespace", {{"1", namespaceBytes()}}}};
        identifymachine::ScannedMachine scanned(identifymachine::machine(drive));
        auto device = scanned.device(identifymachine::MINIPORT_SERIAL);
        ASSERT_NE(device, nullptr);
        Read ns = read(device, 0x11, 1);
        ASSERT_GE(ns.raw.size(), 4096u);
        for (const auto& f : NAMESPACE_FIELDS) checkField(*ns.tree, ns.raw, f, all || f.since10);
        for (std::uint32_t i = 0; i < 16; ++i) {
            const auto* format = child(*ns.tree, rangeName(128 + 4 * i, 4));
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(number(property(*format, "Bit 15:0"), Kind::Number), 8 * i);
            EXPECT_EQ(number(property(*format, "Bit 23:16"), Kind::Number), 9u);
            EXPECT_EQ(property(*format, "Bit 25:24").substr(0, 3), "0x" + std::to_string(i & 3));
        }
    }
}

// The namespace model of the simulator: its own fields at the standard's bytes.
TEST(IdentifyOffsets, SimulatedNamespaceFieldsAtTheStandardsBytes)
{
    identifymachine::ScannedMachine scanned;
    auto device = scanned.device(identifymachine::MINIPORT_SERIAL);
    ASSERT_NE(device, nullptr);
    Read ns = read(device, 0x11, 1);
    const StandardField profileFields[] = {
        {"NSZE", 0, 8, true, 2000000000},
        {"NCAP", 8, 8, true, 1900000000},
        {"NUSE", 16, 8, true, 1000},
        {"NGUID", 104, 16, false, 0, "00112233445566778899AABBCCDDEEFF", Kind::Bytes},
        {"EUI64", 120, 8, false, 0, "00A075013C5D0001", Kind::Bytes},
    };
    for (const auto& f : profileFields) checkField(*ns.tree, ns.raw, f, true);
}

}  // namespace offset_cross_check_test_file
