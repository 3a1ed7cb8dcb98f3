// The OCP cloud features: the readiness check and who records it, the clears, the Select texts
// of the four readable settings, the mode, interval and power-state setters, and the error
// injection entries.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_features/NVMeFeature_OCP.h"
#include "tests/features/NvmeControllerRig.h"
#include "tests/nvme_features/FeatureRig.h"

namespace ocp_features_test_file {

using dravo::core::Attribute;
using dravo::core::AttributeCollection;
using dravo::core::Device;
using dravo::core::Payload;
using dravo::core::Status;
using nlohmann::json;
namespace nf = dravo::features::nvme_features;
namespace attrs = dravo::core::attributes;
namespace fattrs = dravo::features::nvme_features::attributes;
namespace statuses = dravo::features::statuses;
using featuretest::NvmeControllerRig;
using featurerig::completionWith;

const json kOcpProfile = {{"nvme", {{"ocp", {{"firmwareUpdateHistory", 4}, {"pcieCorrectableErrors", 9}}}}}};

// A drive with the OCP mark on the profile and on the device.
NvmeControllerRig ocpRig() { return NvmeControllerRig(kOcpProfile, {{"OCPSupported", true}}); }

// The two clears have no constructor of their own: the job builds them so.
template <typename T>
std::unique_ptr<T> clearFeature(std::shared_ptr<Device> device, std::uint8_t fid)
{
    auto feature = std::make_unique<T>(nf::namespaceScoped, device, fid, 0x80000000u);
    feature->attributes.setUInt32(attrs::NamespaceId(), 0);
    return feature;
}

using Make = std::function<std::unique_ptr<nf::NVMeFeature>(std::shared_ptr<Device>)>;

struct Kind {
    const char* name;
    Make make;
    enum { Full, StoreOnly, Nothing, Refused } records;
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {
        {"error injection", [](auto d) { return std::make_unique<nf::NVMeFeature_OCPErrorInjection>(d); }, Kind::Full},
        {"clear history", [](auto d) { return clearFeature<nf::NVMeFeature_OCPClearFirmwareUpdateHistory>(d, 0xC1); },
         Kind::Refused},
        {"mode", [](auto d) { return std::make_unique<nf::NVMeFeature_OCPReadOnlyWriteMode>(d); }, Kind::Full},
        {"clear PCIe", [](auto d) { return clearFeature<nf::NVMeFeature_OCPClearPCIeCorrectable>(d, 0xC3); },
         Kind::StoreOnly},
        {"silo", [](auto d) { return std::make_unique<nf::NVMeFeature_OCPIEEE1667Silo>(d); }, Kind::Nothing},
        {"PLP check", [](auto d) { return std::make_unique<nf::NVMeFeature_OCPPLPCheck>(d); }, Kind::Full},
        {"power state", [](auto d) { return std::make_unique<nf::NVMeFeature_OCPDSSDPowerState>(d); }, Kind::Full},
    };
    return all;
}

TEST(OcpReadiness, EachClassOnEachDrive)
{
    struct Drive {
        const char* name;
        bool makers;
        std::optional<bool> ocp;
        Status base;   // what the base check gives
        Status ready;  // what the OCP check makes of it
    } drives[] = {
        {"OCP drive", true, true, Status(), Status()},
        {"mark false", true, false, Status(), statuses::ocpNotSupported()},
        {"no mark", true, std::nullopt, Status(), statuses::ocpNotSupported()},
        {"another maker's", false, true, statuses::notQuarnellSsd(), statuses::notQuarnellSsd()},
    };
    for (const auto& drive : drives) {
        for (const auto& kind : kinds()) {
            SCOPED_TRACE(std::string(drive.name) + ", " + kind.name);
            auto device = featurerig::makersDrive();
            device->setAttributeBoolean(attrs::Quarnell(), drive.makers);
            if (drive.ocp) device->setAttributeBoolean(attrs::OCPSupported(), *drive.ocp);
            auto feature = kind.make(device);
            featurerig::Reports reports;
            reports.listenTo(*feature);
            const Status expected = kind.records == Kind::Refused ? statuses::featureNotSupportedByDrive() : drive.ready;
            EXPECT_EQ(feature->canRun(), expected);
            if (kind.records == Kind::Nothing) {
                EXPECT_EQ(feature->getStatus(), drive.base) << "the base check's own record stands";
                EXPECT_EQ(reports.seen, std::vector<Status>{drive.base});
            } else {
                EXPECT_EQ(feature->getStatus(), expected);
                EXPECT_EQ(reports.seen, (std::vector<Status>{drive.base, expected}));
            }
        }
    }
}

TEST(OcpClears, PcieCountersClearedByExactlyOneCommand)
{
    auto rig = ocpRig();
    auto clear = clearFeature<nf::NVMeFeature_OCPClearPCIeCorrectable>(rig.device, 0xC3);
    Attribute no = fattrs::ClearCounter();
    no.setBoolean(false);
    EXPECT_EQ(clear->setProperty(no), statuses::noPropertiesSpecified());
    EXPECT_EQ(clear->setProperty(fattrs::ClearHistory()), statuses::noPropertiesSpecified());
    EXPECT_EQ(clear->getStatus(), statuses::noPropertiesSpecified());
    EXPECT_TRUE(rig.link->sent.empty());

    Attribute yes = fattrs::ClearCounter();
    yes.setBoolean(true);
    ASSERT_EQ(clear->setProperty(yes), Status());
    ASSERT_EQ(rig.link->sent.size(), 1u);
    const auto& sent = rig.link->sent[0];
    EXPECT_EQ(sent.opcode, 0x09);
    EXPECT_EQ(sent.cdw10(), 0xC3u) << "SV clear";
    EXPECT_EQ(sent.cdw11(), 0x80000000u);
    EXPECT_EQ(sent.nsid, 0u);
    EXPECT_EQ(rig.link->controller->ocpPcieCorrectableErrors(), 0u);
    EXPECT_EQ(rig.link->controller->ocpFirmwareUpdateHistory(), 4u);

    auto history = clearFeature<nf::NVMeFeature_OCPClearFirmwareUpdateHistory>(rig.device, 0xC1);
    Attribute clearHistory = fattrs::ClearHistory();
    clearHistory.setBoolean(true);
    EXPECT_EQ(history->setProperty(clearHistory), statuses::featureNotSupportedByDrive());
    EXPECT_EQ(history->setProperty(yes), statuses::noPropertiesSpecified());
    EXPECT_EQ(rig.link->sent.size(), 1u) << "the history is never cleared";
}

// ---- Select texts --------------------------------------------------------------------------

struct TextCase {
    std::uint8_t select;
    std::uint32_t dword0;
    std::optional<std::string> text;  // none: no property added
};

void checkTexts(const char* name, const Make& make, const Attribute& key, const std::vector<TextCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name) + " select " + std::to_string(c.select) + " dword0 " + std::to_string(c.dword0));
        auto feature = make(featurerig::makersDrive());
        feature->attributes.setUInt8(fattrs::Select(), c.select);
        feature->completion = completionWith(c.dword0);
        AttributeCollection properties;
        ASSERT_EQ(feature->getProperties(properties), Status());
        ASSERT_EQ(properties.contains(key), c.text.has_value());
        if (c.text) {
            EXPECT_EQ(properties.getString(key), *c.text);
        }
        auto empty = make(featurerig::makersDrive());
        AttributeCollection none;
        EXPECT_EQ(empty->getProperties(none), statuses::failedToRetrieveData());
    }
}

TEST(OcpSelectTexts, ModeSiloIntervalAndPower)
{
    checkTexts("mode", [](auto d) { return std::make_unique<nf::NVMeFeature_OCPReadOnlyWriteMode>(d); }, fattrs::Mode(),
               {{0, 1, "The device will transition to Read Only Mode(ROM) at End of Life (EOL) or on PLP failure"},
                {0, 2, "The device will transition to Write Through Mode(WTM) at End of Life(EOL) or on PLP failure"},
                {0, 9, "The device will transition to Read Only Mode(ROM) at End of Life (EOL) or on PLP failure"},
                {0, 0, "Property not found"},
                {0, 3, "Property not found"},
                {1, 1, "Read Only Mode (ROM) is the factory default"},
                {1, 2, "The Write Through Mode (WTM) is the factory default"},
                {2, 1, "Last Saved State is Read Only Mode (ROM)"},
                {2, 2, "Last Saved Stat is Write Through Mode (WTM)"},
                {3, 5, "Feature is Saveable, Changeable and not Namespace Specific."},
                {3, 4, "Property not found"},
                {7, 1, std::nullopt}});
    Attribute silo("Silo", "IEEE1667 Silo Value", "string");
    checkTexts("silo", [](auto d) { return std::make_unique<nf::NVMeFeature_OCPIEEE1667Silo>(d); }, silo,
               {{0, 0x08, "Currently Disabled"},
                {0, 0x02, "Currently Enabled"},
                {1, 0, "Disabled by Default"},
                {1, 1, "Enabled by Default"},
                {2, 0, "Saved State Disabled"},
                {2, 4, "Saved State Enabled"},
                {3, 5, "Saveable, Changeable and not Namespace Specific"},
                {3, 7, "Not Saveable or Changeable"},
                {4, 1, ""}});
    checkTexts("PLP check", [](auto d) { return std::make_unique<nf::NVMeFeature_OCPPLPCheck>(d); },
               fattrs::PLPCheckInterval(),
               {{0, 0x001E0000, "PLP Health Check is currently disabled."},
                {0, 0x1E, "PLP Health Check Interval is currently 30 minute(s)."},
                {1, 1, "PLP Health Check Interval factory default is 1 minute(s)."},
                {1, 0, "PLP Health Check Interval factory default is disabled."},
                {2, 65535, "PLP Health Check Interval saved state is 65535 minute(s)."},
                {2, 0, "PLP Health Check Interval saved state is disabled."},
                {3, 5, "This feature is saveable, changeable, and not namespace specific."},
                {3, 7, "Property not found"},
                {4, 5, std::nullopt}});
    checkTexts("power state", [](auto d) { return std::make_unique<nf::NVMeFeature_OCPDSSDPowerState>(d); },
               fattrs::DSSDPowerState(),
               {{0, 0x99, "The DSSD Power State is currently 25 watts."},
                {1, 25, "The DSSD Power State factory default is 25  watts"},
                {2, 25, "The DSSD Power State saved state is 25 watts"},
                {3, 5, "This feature is saveable, changeable, and not namespace specific."},
                {3, 4, "Property not found"},
                {6, 5, "Property not found"}});
}

// ---- Setters -------------------------------------------------------------------------------

TEST(OcpSetters, ModeAndInterval)
{
    const Status invalidMode(10, 249, "");
    struct Case {
        const char* name;
        std::function<Status(std::shared_ptr<Device>)> set;
        Status expected;
        std::optional<std::uint32_t> dword11;
        bool save;
    } cases[] = {
        {"read-only", [](auto d) { return nf::NVMeFeature_OCPReadOnlyWriteMode(d).setMode(1); }, Status(), 0x40000000u, true},
        {"write-through", [](auto d) { return nf::NVMeFeature_OCPReadOnlyWriteMode(d).setMode(2); }, Status(), 0x80000000u, true},
        {"mode 0", [](auto d) { return nf::NVMeFeature_OCPReadOnlyWriteMode(d).setMode(0); }, invalidMode, {}, false},
        {"mode 3", [](auto d) { return nf::NVMeFeature_OCPReadOnlyWriteMode(d).setMode(3); }, invalidMode, {}, false},
        {"interval 0 disables", [](auto d) { return nf::NVMeFeature_OCPPLPCheck(d).setCheckInterval(0); }, Status(), 0u, true},
        {"interval 65535", [](auto d) { return nf::NVMeFeature_OCPPLPCheck(d).setCheckInterval(65535); }, Status(),
         0xFFFF0000u, true},
        {"interval 65536", [](auto d) { return nf::NVMeFeature_OCPPLPCheck(d).setCheckInterval(65536); },
         dravo::core::statuses::invalidArguments(), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = ocpRig();
        const Status result = c.set(rig.device);
        EXPECT_EQ(result, c.expected);
        ASSERT_EQ(rig.link->sent.size(), c.dword11 ? 1u : 0u);
        if (c.dword11) {
            EXPECT_EQ(rig.link->sent[0].cdw11(), *c.dword11);
            EXPECT_EQ(rig.link->sent[0].cdw10() >> 31, c.save ? 1u : 0u);
            EXPECT_EQ(rig.link->sent[0].nsid, 0u);
        }
        if (result == dravo::core::statuses::invalidArguments()) {
            EXPECT_EQ(result.getMessage(), "Invalid arguments. Maximum allowed interval is 65535 minutes.");
        }
    }
    NvmeControllerRig plain(kOcpProfile, {{"OCPSupported", false}});
    EXPECT_EQ(nf::NVMeFeature_OCPReadOnlyWriteMode(plain.device).setMode(1), statuses::ocpNotSupported());
    EXPECT_EQ(nf::NVMeFeature_OCPPLPCheck(plain.device).setCheckInterval(5), statuses::ocpNotSupported());
    EXPECT_TRUE(plain.link->sent.empty());
}

TEST(OcpSetters, PowerStateFromText)
{
    struct Case {
        std::string text;
        std::optional<std::uint32_t> watts;  // none: refused with 36, nothing sent
    } cases[] = {
        {"19", 19}, {"0x19", 25}, {"1F", 31}, {"127", 127}, {"0", 0},
        {"128", {}}, {"200", {}}, {"abc", {}}, {"", {}}, {"12.5", {}}, {"-5", {}}, {"0x", {}},
        {"99999999999999999999999", {}}, {"0xFFFFFFFFFFFFFFFFFFFF", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        auto rig = ocpRig();
        nf::NVMeFeature_OCPDSSDPowerState feature(rig.device);
        Attribute anyKey("Whatever", "Whatever", "uint32");  // only the text counts
        anyKey.setString(c.text);
        const Status result = feature.setProperty(anyKey);
        if (!c.watts) {
            EXPECT_EQ(result, dravo::core::statuses::invalidArguments());
            EXPECT_TRUE(rig.link->sent.empty());
            continue;
        }
        ASSERT_EQ(result, Status());
        ASSERT_EQ(rig.link->sent.size(), 1u);
        EXPECT_EQ(rig.link->sent[0].cdw11(), *c.watts);
        EXPECT_EQ(rig.link->sent[0].cdw10(), 0x800000C7u) << "saved";
    }
    NvmeControllerRig plain(kOcpProfile);
    Attribute text = fattrs::DSSDPowerState();
    text.setString("abc");
    EXPECT_EQ(nf::NVMeFeature_OCPDSSDPowerState(plain.device).setProperty(text), statuses::ocpNotSupported())
        << "readiness first";
}

// ---- Error injection -----------------------------------------------------------------------

std::string valueOf(const dravo::core::xml::XmlObject& object, const std::string& name)
{
    for (const auto& p : object.properties)
        if (p->getAttributes().at("name") == name) return p->getAttributes().at("value");
    return "<absent>";
}

Payload injections(const std::vector<std::vector<std::uint8_t>>& entries, std::uint32_t bytes = 4096)
{
    Payload data(bytes);
    for (std::size_t i = 0; i < entries.size(); ++i) std::memcpy(data.data() + 32 * i, entries[i].data(), entries[i].size());
    return data;
}

TEST(OcpErrorInjection, EntriesByTypeGroup)
{
    nf::NVMeFeature_OCPErrorInjection feature(featurerig::makersDrive());
    std::vector<std::uint8_t> zoned(32, 0);
    zoned[2] = 0x0A;
    zoned[3] = 0x7F;
    zoned[4] = 0x03;
    zoned[5] = 80;
    zoned[12] = 0x01;  // zone start LBA 2^32
    std::vector<std::uint8_t> other(32, 0);
    other[2] = 0x0B;
    for (int i = 4; i < 32; ++i) other[i] = static_cast<std::uint8_t>(i);
    feature.dataBuffer = injections({{0x03, 0, 0x05, 0, 0x10, 0}, zoned, other});
    feature.completion = completionWith(0x83);  // bits 31:7 not read
    std::unique_ptr<dravo::core::xml::XmlObject> out;
    ASSERT_EQ(feature.toXmlObject(out), Status());
    ASSERT_EQ(out->objects.size(), 1u);
    const auto& info = *out->objects[0];
    EXPECT_EQ(info.getAttributes().at("key"), "Error Injection Info");
    EXPECT_EQ(valueOf(info, "Number of Error Injections "), "3");
    ASSERT_EQ(info.objects.size(), 3u);
    const auto& panic = *info.objects[0];
    EXPECT_EQ(panic.getAttributes().at("name"), "Error Injection 0");
    EXPECT_EQ(panic.properties.front()->getAttributes().size(), 2u) << "name and value only";
    EXPECT_EQ(valueOf(panic, "Error Injection Enabled"), "1");
    EXPECT_EQ(valueOf(panic, "Single Instance"), "1");
    EXPECT_EQ(valueOf(panic, "Error Injection Type"), "5 (Device Panic - DRAM Corruption Critical Path)");
    EXPECT_EQ(valueOf(panic, "Number of Reads to Trigger Device Panic"), "16");
    const auto& zone = *info.objects[1];
    EXPECT_EQ(valueOf(zone, "Error Injection Type"), "32522 (Reserved)");
    EXPECT_EQ(valueOf(zone, "ZNS Specifc Flags - Specified Zone"), "1");
    EXPECT_EQ(valueOf(zone, "ZNS Specific Flags - Capacity Threshold Valid"), "1");
    EXPECT_EQ(valueOf(zone, "Capacity Threshold"), "80");
    EXPECT_EQ(valueOf(zone, "Zone Start LBA"), "4294967296");
    const auto& raw = *info.objects[2];
    EXPECT_EQ(valueOf(raw, "Error Injection Type"), "11 (Reserved)");
    EXPECT_EQ(valueOf(raw, "Error Injection Type Specific Data"),
              "0405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    EXPECT_EQ(nf::NVMeFeature_OCPErrorInjection::getErrorTypeName(0x7F00), "Zoned Namespace - Zone Capacity Change");
    EXPECT_EQ(nf::NVMeFeature_OCPErrorInjection::getErrorTypeName(0x000A), "Device Panic - No More NAND Spares Available");
    EXPECT_EQ(nf::NVMeFeature_OCPErrorInjection::getErrorTypeName(0), "Reserved");
}

TEST(OcpErrorInjection, CountsAgainstTheDataAndTheRefusedSet)
{
    struct Case {
        const char* name;
        std::uint32_t dword0, completionBytes, dataBytes;
        Status expected;
        std::string count;  // "<absent>" when dword 0 was not read
        std::size_t entries;
    } cases[] = {
        {"count bits 6:0 only", 0x80, 16, 4096, Status(), "0", 0},
        {"three in 64 bytes", 3, 16, 64, statuses::failedToRetrieveData(), "3", 0},
        {"three in 4096 bytes", 3, 16, 4096, Status(), "3", 3},
        {"no dword 0", 3, 0, 4096, statuses::failedToRetrieveData(), "<absent>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nf::NVMeFeature_OCPErrorInjection feature(featurerig::makersDrive());
        if (c.completionBytes) feature.completion = completionWith(c.dword0, c.completionBytes);
        feature.dataBuffer = Payload(c.dataBytes);
        auto out = std::make_unique<dravo::core::xml::XmlObject>("stale", "", "");
        EXPECT_EQ(feature.toXmlObject(out), c.expected);
        ASSERT_EQ(out->objects.size(), 1u) << "the info object comes back in every case";
        EXPECT_EQ(out->getAttributes().count("name"), 0u) << "a fresh object";
        EXPECT_EQ(valueOf(*out->objects[0], "Number of Error Injections "), c.count);
        EXPECT_EQ(out->objects[0]->objects.size(), c.entries);
        if (c.entries == 3) {
            EXPECT_EQ(out->objects[0]->objects[2]->getAttributes().at("name"), "Error Injection 2");
        }
    }

    auto rig = ocpRig();
    nf::NVMeFeature_OCPErrorInjection feature(rig.device);
    featurerig::Reports reports;
    reports.listenTo(feature);
    const Status refused = feature.sendSetFeature();
    EXPECT_EQ(refused, statuses::invalidFeatureId());
    EXPECT_EQ(refused.getMessage(),
              "This feature ID cannot be used with the general Set Features command, use SetErrorInjection instead. "
              "(Kelvane help name=SetErrorInjection)");
    EXPECT_TRUE(reports.seen.empty()) << "no readiness check, nothing recorded";
    EXPECT_EQ(feature.getStatus(), Status());
    EXPECT_TRUE(rig.link->sent.empty());
}

}  // namespace ocp_features_test_file
