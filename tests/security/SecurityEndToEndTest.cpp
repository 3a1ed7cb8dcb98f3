// The machine file's four TCG drives found by discovery as the updater configures it: each
// reads the Level 0 Discovery and the MSID its profile holds, over the road its stack gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>
#include <string>

#include <nlohmann/json.hpp>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/security/Level0Discovery.h"
#include "tests/security/SecurityRig.h"

namespace security_end_to_end_test_file {

using nlohmann::json;
namespace security = dravo::security;

json machineFile() {
    std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/tests/machines/tcg.json");
    return json::parse(in);
}

TEST(SecurityEndToEnd, EveryStackReadsItsDrivesDiscoveryAndMsid) {
    const json doc = machineFile();
    securitytest::SecurityRig rig(doc);
    ASSERT_EQ(rig.manager.devices.size(), doc["disks"].size());
    for (std::size_t index = 0; index < doc["disks"].size(); ++index) {
        const json& drive = doc["disks"][index]["drive"];
        const std::string serial = drive["serial"];
        SCOPED_TRACE(serial);
        rig.device = rig.manager.findDeviceBySerialNumber(serial);
        ASSERT_TRUE(rig.device);
        rig.context = std::make_shared<security::TCGContext>();
        rig.context->workPacket = rig.work.packet();
        rig.rebuild();
        rig.tper(index).forget();
        ASSERT_TRUE(rig.discover());

        const json& tcg = drive["tcg"];
        const auto& discovery = rig.context->level0Discovery;
        const uint32_t ssc = tcg["ssc"] == "opal2" ? 0x0203 : tcg["ssc"] == "enterprise" ? 0x0100 : 0x0303;
        ASSERT_NE(discovery.FindDescriptor(ssc), nullptr);
        const auto& selected = discovery.sscDescriptor;
        ASSERT_GE(selected.size(), 6u);
        EXPECT_EQ((*selected.at(0) << 8) | *selected.at(1), ssc);
        EXPECT_EQ((*selected.at(4) << 8) | *selected.at(5), tcg["baseComId"].get<int>());
        EXPECT_EQ(discovery.FindDescriptor(0x0402) != nullptr, tcg.value("blockSid", true));
        EXPECT_EQ(rig.methods->IsLockingSPActivated(), tcg.value("lockingEnabled", false));

        uint8_t protocols[512] = {};
        ASSERT_EQ(rig.transport->SecurityReceive(protocols, 0x00, 0x0000, 1), 0);
        const std::vector<uint8_t> list(protocols + 8, protocols + 8 + protocols[7]);
        EXPECT_EQ(std::find(list.begin(), list.end(), 0xEE) != list.end(), tcg.value("ieee1667", false));

        security::Credential credential;
        ASSERT_TRUE(rig.methods->ReadMSID(credential));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(credential.pin), credential.pinLength),
                  tcg["msid"].get<std::string>());
        EXPECT_EQ(rig.context->comId, tcg["baseComId"].get<int>());
        // The drive's own TPer answered: discovery (two reads), StartSession, Get, End of Session.
        const auto& tper = rig.tper(index);
        EXPECT_FALSE(tper.sessionOpen());
        ASSERT_EQ(tper.calls().size(), 3u);
        EXPECT_TRUE(tper.calls()[2].endOfSession);
        EXPECT_EQ(tper.exchanges().size(), 2u + 3u * 2u);
    }
}

}  // namespace security_end_to_end_test_file
