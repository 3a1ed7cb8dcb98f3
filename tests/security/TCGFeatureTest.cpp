// The TCG feature on a simulated TPer: the preconditions of Initialize, the sizing of the Level 0
// Discovery read, the method families, IEEE 1667, and the security state probe, which must never
// open a session.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/security/TCGFeature.h"
#include "platform/sim/inbox/Inbox.h"
#include "tests/security/SecurityRig.h"
#include "tests/support/DeviceDoubles.h"
#include "tests/support/LogCapture.h"

namespace tcg_feature_test_file {

using nlohmann::json;
using securitytest::SecurityRig;
using securitytest::Stack;
namespace security = dravo::security;

// The IF-RECVs of protocol 1 the TPer got, as allocation lengths in bytes.
std::vector<std::size_t> discoveryReads(const sim::tcg::Tper& tper) {
    std::vector<std::size_t> lengths;
    for (const auto& exchange : tper.exchanges()) {
        if (exchange.in && exchange.protocol == 1 && exchange.specific == 1) lengths.push_back(exchange.length);
    }
    return lengths;
}

// Any traffic of a session: an IF-SEND, or an IF-RECV on a ComID other than discovery's.
bool sessionTraffic(const sim::tcg::Tper& tper) {
    if (!tper.calls().empty()) return true;
    for (const auto& exchange : tper.exchanges()) {
        if (!exchange.in) return true;
        if (exchange.protocol == 1 && exchange.specific != 1) return true;
    }
    return false;
}

TEST(TCGFeatureInitialize, RefusesWithoutWorkingPathsAndSendsNothing) {
    {
        dravo::testsupport::LogCapture log;
        dravo::core::Device bare;
        security::TCGFeature feature(&bare);
        EXPECT_FALSE(feature.Initialize());
        EXPECT_TRUE(log.hasMessageContaining("Not connected to device"));
        EXPECT_EQ(feature.GetSecurityState(), "Unsupported");
    }
    {
        SecurityRig rig(Stack::Ata);
        rig.tper().forget();
        auto script = std::make_shared<dravo::testsupport::PathScript>();
        script->testAnswer = false;
        rig.device->addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("zz-broken", nullptr, script));
        dravo::testsupport::LogCapture log;
        security::TCGFeature feature(rig.device.get());
        EXPECT_FALSE(feature.Initialize());
        EXPECT_TRUE(log.hasMessageContaining("Not connected to device"));
        EXPECT_EQ(script->tests, 1);
        EXPECT_TRUE(rig.tper().exchanges().empty());
        EXPECT_TRUE(feature.methods.empty());
    }
}

TEST(TCGFeatureInitialize, ReadsTheWholeDiscoveryAndRefusesOversizedLengths) {
    struct Case {
        uint32_t length;
        bool accepted;
        int32_t blocks;
    };
    for (const Case c : {Case{508, true, 1}, Case{509, true, 2}, Case{1020, true, 2}, Case{65532, true, 128},
                         Case{65533, false, 0}, Case{0xFFFFFE00u, false, 0}, Case{0xFFFFFFFFu, false, 0}}) {
        SCOPED_TRACE(c.length);
        SecurityRig rig(Stack::NvmeMiniport, {{"level0Length", c.length}});
        rig.tper().forget();
        dravo::testsupport::LogCapture log;
        security::TCGFeature feature(rig.device.get());
        EXPECT_EQ(feature.Initialize(), c.accepted);
        const auto reads = discoveryReads(rig.tper());
        if (c.accepted) {
            EXPECT_EQ(feature.context->level0DiscoveryBlocks, c.blocks);
            ASSERT_EQ(reads.size(), 2u);
            EXPECT_EQ(reads[1], static_cast<std::size_t>(c.blocks) * 512);
        } else {
            EXPECT_EQ(reads.size(), 1u);
            EXPECT_TRUE(log.hasMessageContaining("Level 0 Discovery length too large: " + std::to_string(c.length)));
            EXPECT_TRUE(feature.methods.empty());
        }
    }
}

TEST(TCGFeatureInitialize, AFailedFirstReadLogsTheSystemText) {
    constexpr DWORD kAtaPassThroughDirect = 0x4D030;
    // Discovery and the path tests pass; the first security command fails.
    std::size_t before = 0;
    {
        SecurityRig probe(Stack::Ata);
        for (const auto& [name, path] : probe.device->getCommandPaths()) path->test(probe.device->getAttributes());
        before = sim::inbox::ioctls(*probe.machine, kAtaPassThroughDirect).size();
    }
    json doc = securitytest::tcgMachine(Stack::Ata, securitytest::tcgDrive(Stack::Ata));
    doc["faults"] = {{{"operation", "ioctl"}, {"ioctl", kAtaPassThroughDirect}, {"error", 1117}, {"after", before}}};
    SecurityRig rig(doc);
    rig.tper().forget();
    dravo::testsupport::LogCapture log;
    security::TCGFeature feature(rig.device.get());
    EXPECT_FALSE(feature.Initialize());
    EXPECT_TRUE(log.hasMessageContaining("Errored Sending initial Level 0 Discovery, OSError = " +
                                         dravo::core::getOSErrorMessage(1117)));
    EXPECT_TRUE(rig.tper().exchanges().empty());
    EXPECT_FALSE(feature.IsIEEE1667Supported());
    EXPECT_EQ(feature.GetSecurityState(), "Unsupported");
}

// An SSC descriptor of 16 data bytes with the base ComID 07FEh.
std::string sscDescriptor(const std::string& code) { return code + "1010" "07FE0001" "00000000" "00000000" "00000000"; }

TEST(TCGFeatureInitialize, AddsOneFamilyPerClassAndIeee1667) {
    for (const bool ieee1667 : {false, true}) {
        SCOPED_TRACE(ieee1667);
        SecurityRig rig(Stack::Ata, {{"descriptors", {"000110" "0C" "110000000000000000000000", sscDescriptor("0203"),
                                                      sscDescriptor("0100")}},
                                     {"ieee1667", ieee1667}});
        dravo::testsupport::LogCapture log;
        security::TCGFeature feature(rig.device.get());
        ASSERT_TRUE(feature.Initialize());
        std::vector<int> types;
        for (const auto& [type, family] : feature.methods) {
            types.push_back(type);
            EXPECT_EQ(static_cast<int>(family->GetMethodsType()), type);
        }
        EXPECT_EQ(types, ieee1667 ? std::vector<int>({0, 2, 4, 5}) : std::vector<int>({0, 2, 4}));
        EXPECT_EQ(feature.primaryMethodsType, 2);
        const auto messages = log.messages();
        const auto at = [&](const std::string& text) {
            for (std::size_t i = 0; i < messages.size(); ++i)
                if (messages[i].find(text) != std::string::npos) return static_cast<long>(i);
            return -1L;
        };
        ASSERT_GE(at("Adding methods for Opal 2"), 0);
        EXPECT_GT(at("Adding methods for Enterprise SSC"), at("Adding methods for Opal 2"));
        EXPECT_EQ(at("Adding methods for IEEE1667") >= 0, ieee1667);
        EXPECT_GE(at("Primary Methods Type: 2"), 0);
    }
}

TEST(TCGFeatureInitialize, NoSecuritySubsystemClassFailsAndLeavesNoFamily) {
    SecurityRig rig(Stack::Ata, {{"descriptors", {"000110" "0C" "110000000000000000000000"}}});
    security::TCGFeature feature(rig.device.get());
    EXPECT_FALSE(feature.Initialize());
    EXPECT_TRUE(feature.methods.empty());
    EXPECT_EQ(feature.GetSecurityState(), "Unsupported");
}

TEST(TCGFeatureAddMethods, ASecondFamilyOfATypeReplacesTheFirst) {
    SecurityRig rig(Stack::Ata);
    security::TCGFeature feature(rig.device.get());
    feature.AddMethods(nullptr);
    auto* first = new security::Methods_Opal2(feature.transport.get(), feature.context);
    auto* second = new security::Methods_Opal2(feature.transport.get(), feature.context);
    feature.AddMethods(first);
    feature.AddMethods(second);
    ASSERT_EQ(feature.methods.size(), 1u);
    EXPECT_EQ(feature.methods.at(2).get(), second);
}

TEST(TCGFeatureIeee1667, FollowsTheSupportedProtocolList) {
    struct Case {
        json tcg;
        bool expected;
    };
    for (const auto& c : {Case{{{"ieee1667", true}}, true}, Case{json::object(), false},
                          Case{{{"protocols", {0, 1}}, {"ieee1667", true}}, true}}) {
        SCOPED_TRACE(c.tcg.dump());
        SecurityRig rig(Stack::NvmeInbox, c.tcg);
        security::TCGFeature feature(rig.device.get());
        EXPECT_EQ(feature.IsIEEE1667Supported(), c.expected);
    }
}

TEST(TCGFeatureSecurityState, ReadsOnlyWhatTheTperPublishes) {
    struct Case {
        const char* label;
        json tcg;
        bool initialize;
        const char* state;
    };
    const std::vector<Case> cases = {
        {"protocol list without 02h", {{"protocols", {0, 1}}}, true, "Unsupported"},
        {"no successful Initialize", json::object(), false, "Unsupported"},
        {"locking enabled", {{"lockingEnabled", true}}, true, "Activated"},
        {"Block SID, SID Value State 1", {{"sidPin", "OWNERPIN00000001"}}, true, "Peripheral Has Owner"},
        {"Block SID, SID Value State 0", json::object(), true, "Supported"},
        {"no Block SID descriptor", {{"blockSid", false}, {"sidPin", "OWNERPIN00000001"}}, true, "Unknown"},
        {"no Block SID, factory PIN", {{"blockSid", false}}, true, "Unknown"},
    };
    for (Stack stack : {Stack::Ata, Stack::NvmeMiniport}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(securitytest::stackName(stack)) + ": " + c.label);
            SecurityRig rig(stack, c.tcg);
            rig.tper().forget();
            security::TCGFeature feature(rig.device.get());
            if (c.initialize) {
                ASSERT_TRUE(feature.Initialize());
            }
            EXPECT_EQ(feature.GetSecurityState(), c.state);
            EXPECT_FALSE(sessionTraffic(rig.tper()));
            EXPECT_EQ(rig.tper().tries(), 0u);
            EXPECT_EQ(feature.context->workPacket, nullptr);
        }
    }
}

}  // namespace tcg_feature_test_file
