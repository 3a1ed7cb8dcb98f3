// Get/Set Features rules of the simulated NVMe controller beyond the value records: the scope of
// the NSID, temperature thresholds per sensor, the interrupt vector and power state bounds, LBA
// range entries, the timestamp on the machine's clock, saved values across a reload, short
// data, and the OCP cloud features of a profile marked OCP.
#include <gtest/gtest.h>

#include <memory>

#include "platform/sim/Sim.h"
#include "platform/sim/drives/NvmeController.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace nvme_feature_rules_test_file {

constexpr const char* kProfile = R"({
  "protocol": "NVMe", "model": "ORVIK QN880 NVMe 2TB", "serial": "QN880T000001", "firmware": "QN88",
  "capacityBlocks": 3907029168, "firmwareFamily": "QN880",
  "health": {"temperatureC": 40, "temperatureSensorsC": [41, 42]},
  "nvme": {"oncs": "0x0054", "namespaces": [{"nsid": 1, "blocks": 3907029168, "lbaSize": 512}],
           "powerStates": [{"MP": 600}, {"MP": 400}, {"MP": 200}]}
})";

struct Controller {
    Controller() : Controller(nlohmann::json::object()) {}
    explicit Controller(const nlohmann::json& patch) {
        nlohmann::json j = nlohmann::json::parse(kProfile);
        j.merge_patch(patch);
        profile = j;
        n = std::make_unique<NvmeController>(DriveProfile::fromJson(j));
    }
    NvmeResult get(uint8_t fid, uint32_t cdw11 = 0, uint8_t sel = 0, uint32_t nsid = 0, Bytes* data = nullptr) {
        NvmeCommand c;
        c.opcode = 0x0A;
        c.nsid = nsid;
        c.cdw[0] = fid | (static_cast<uint32_t>(sel) << 8);
        c.cdw[1] = cdw11;
        Bytes scratch(4096);
        return n->submitAdmin(c, data ? *data : scratch);
    }
    NvmeResult set(uint8_t fid, uint32_t cdw11, bool save = false, uint32_t nsid = 0, Bytes data = Bytes(4096)) {
        NvmeCommand c;
        c.opcode = 0x09;
        c.nsid = nsid;
        c.cdw[0] = fid | (save ? 0x80000000u : 0u);
        c.cdw[1] = cdw11;
        return n->submitAdmin(c, data);
    }
    nlohmann::json profile;
    std::unique_ptr<NvmeController> n;
};

void expectStatus(const NvmeResult& r, uint8_t sct, uint8_t sc) {
    EXPECT_EQ(r.cqe.sct(), sct);
    EXPECT_EQ(r.cqe.sc(), sc);
}

TEST(NvmeFeatureRules, NamespaceScopeOfGetAndSet) {
    Controller c;
    expectStatus(c.set(0x08, 0x0101, false, 1), nvme::kSctCommandSpecific, nvme::kScFeatureNotNamespaceSpecific);
    EXPECT_TRUE(c.set(0x08, 0x0101, false, 0xFFFFFFFF).ok());
    EXPECT_EQ(c.get(0x08, 0, 0, 7).cqe.dw0, 0x0101u) << "a Get ignores the NSID of a controller-wide feature";
    EXPECT_TRUE(c.set(0x05, 30, false, 1).ok());
    expectStatus(c.set(0x05, 30, false, 2), nvme::kSctGeneric, nvme::kScInvalidNamespace);
    expectStatus(c.get(0x05, 0, 0, 9), nvme::kSctGeneric, nvme::kScInvalidNamespace);
    EXPECT_EQ(c.get(0x05, 0, 3).cqe.dw0, 0x7u) << "saveable, namespace specific, changeable";
    EXPECT_EQ(c.get(0x05, 0, 0, 1).cqe.dw0, 30u);
}

TEST(NvmeFeatureRules, BoundsOfPowerStateAndInterruptVector) {
    Controller c;
    struct Case {
        uint8_t fid;
        uint32_t cdw11;
        bool ok;
    } cases[] = {
        {0x02, 2, true},  {0x02, 3, false},          // three power states: 0-2
        {0x02, 0xE2, true},                          // the workload hint is no state
        {0x09, 0, true},  {0x09, 64, true}, {0x09, 65, false},  // the admin vector and 64 completion queues
    };
    for (const auto& k : cases) {
        const NvmeResult r = c.set(k.fid, k.cdw11);
        EXPECT_EQ(r.ok(), k.ok) << std::hex << int(k.fid) << " " << k.cdw11;
        if (!k.ok) {
            expectStatus(r, nvme::kSctGeneric, nvme::kScInvalidField);
        }
    }
    EXPECT_EQ(c.get(0x02).cqe.dw0, 0xE2u);
}

TEST(NvmeFeatureRules, TemperatureThresholdsPerSensorAndKind) {
    Controller c;
    auto cdw11 = [](uint16_t kelvin, uint8_t tmpsel, uint8_t thsel) {
        return kelvin | (static_cast<uint32_t>(tmpsel) << 16) | (static_cast<uint32_t>(thsel) << 20);
    };
    ASSERT_TRUE(c.set(0x04, cdw11(350, 1, 0)).ok());
    ASSERT_TRUE(c.set(0x04, cdw11(260, 2, 1)).ok());
    ASSERT_TRUE(c.set(0x04, cdw11(270, 0, 1)).ok());
    EXPECT_EQ(c.get(0x04, cdw11(0, 1, 0)).cqe.dw0 & 0xFFFF, 350u);
    EXPECT_EQ(c.get(0x04, cdw11(0, 2, 1)).cqe.dw0 & 0xFFFF, 260u);
    EXPECT_EQ(c.get(0x04, cdw11(0, 0, 1)).cqe.dw0 & 0xFFFF, 270u);
    EXPECT_EQ(c.get(0x04, cdw11(0, 2, 0)).cqe.dw0 & 0xFFFF, 343u) << "untouched sensors keep the default";
    EXPECT_EQ(c.get(0x04).cqe.dw0, 343u) << "the composite's over threshold is its own";
    ASSERT_TRUE(c.set(0x04, cdw11(330, 0xF, 0)).ok());
    for (uint8_t sensor : {0, 1, 8}) EXPECT_EQ(c.get(0x04, cdw11(0, sensor, 0)).cqe.dw0 & 0xFFFF, 330u) << int(sensor);
    for (uint32_t bad : {cdw11(300, 9, 0), cdw11(300, 0xE, 0), cdw11(300, 0, 2)}) {
        expectStatus(c.set(0x04, bad), nvme::kSctGeneric, nvme::kScInvalidField);
        expectStatus(c.get(0x04, bad), nvme::kSctGeneric, nvme::kScInvalidField);
    }
    // All sensors at once is for a Set only.
    expectStatus(c.get(0x04, cdw11(0, 0xF, 0)), nvme::kSctGeneric, nvme::kScInvalidField);
}

TEST(NvmeFeatureRules, LbaRangeEntries) {
    Controller c;
    Bytes data(4096);
    EXPECT_EQ(c.get(0x03, 0, 0, 1, &data).cqe.dw0, 0u) << "one range";
    EXPECT_EQ(getLe(data, 24, 8), 3907029167u) << "over the whole namespace";
    Bytes two(4096);
    two[0] = 0x01;
    two[64] = 0x02;
    two[128] = 0x03;  // past the announced count: not kept
    ASSERT_TRUE(c.set(0x03, 1, false, 1, two).ok());
    Bytes back(4096);
    EXPECT_EQ(c.get(0x03, 0, 0, 1, &back).cqe.dw0, 1u);
    EXPECT_EQ(back[0], 0x01);
    EXPECT_EQ(back[64], 0x02);
    EXPECT_EQ(back[128], 0x00);
    // Four entries announced, two sent.
    expectStatus(c.set(0x03, 3, false, 1, Bytes(128)), nvme::kSctGeneric, nvme::kScInvalidField);
    expectStatus(c.set(0x03, 0, true, 1), nvme::kSctCommandSpecific, nvme::kScFeatureNotSaveable);
}

TEST(NvmeFeatureRules, TimestampRunsOnTheMachineClock) {
    auto clock = std::make_shared<sim::ManualClock>();
    sim::setClock(clock);
    Controller c;
    auto read = [&](uint64_t& ms, uint8_t& origin) {
        Bytes data(8);
        ASSERT_TRUE(c.get(0x0E, 0, 0, 0, &data).ok());
        ms = getLe(data, 0, 6);
        origin = (data[6] >> 1) & 7;
    };
    uint64_t ms = 0;
    uint8_t origin = 9;
    clock->advance(2500000000ull);
    read(ms, origin);
    EXPECT_EQ(ms, 2500u);
    EXPECT_EQ(origin, 0) << "counted from the reset";
    Bytes host(8);
    putLe(host, 0, 1700000000000ull, 6);
    ASSERT_TRUE(c.set(0x0E, 0, false, 0, host).ok());
    clock->advance(40000000);
    read(ms, origin);
    EXPECT_EQ(ms, 1700000000040ull);
    EXPECT_EQ(origin, 1) << "set by the host";
    c.n->reset(ResetKind::Controller);
    clock->advance(7000000);
    read(ms, origin);
    EXPECT_EQ(ms, 7u);
    EXPECT_EQ(origin, 0);
    expectStatus(c.set(0x0E, 0, false, 0, Bytes(7)), nvme::kSctGeneric, nvme::kScInvalidField);
    sim::setClock(nullptr);

    Controller without(nlohmann::json{{"nvme", {{"oncs", "0x0014"}}}});
    expectStatus(without.get(0x0E), nvme::kSctGeneric, nvme::kScInvalidField);
    expectStatus(without.set(0x0E, 0), nvme::kSctGeneric, nvme::kScInvalidField);
}

TEST(NvmeFeatureRules, SavedValuesSurviveAReloadAndShortDataStops) {
    Controller c;
    ASSERT_TRUE(c.set(0x08, 0x0A05, true).ok());
    ASSERT_TRUE(c.set(0x08, 0x0101).ok());
    nlohmann::json j = c.profile;
    j["state"] = c.n->state().toJson();
    NvmeController reloaded(DriveProfile::fromJson(j));
    Bytes b(16);
    NvmeCommand get;
    get.opcode = 0x0A;
    get.cdw[0] = 0x08;
    EXPECT_EQ(reloaded.submitAdmin(get, b).cqe.dw0, 0x0A05u) << "current is the saved value";
    get.cdw[0] = 0x08 | (1u << 8);
    EXPECT_EQ(reloaded.submitAdmin(get, b).cqe.dw0, 0u) << "default";

    Bytes three(4096);
    three[64] = 0x02;
    three[128] = 0x03;
    ASSERT_TRUE(c.set(0x03, 2, false, 1, three).ok());
    FaultSpec shortData;
    shortData.opcode = 0x0A;
    shortData.subcode = 0x03;
    shortData.action = FaultAction::Short;
    shortData.bytes = 100;
    c.n->faults().add(shortData);
    Bytes data(4096);
    const NvmeResult r = c.get(0x03, 0, 0, 1, &data);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.cqe.dw0, 2u) << "the count still says three";
    EXPECT_EQ(r.bytesTransferred, 100u);
    EXPECT_EQ(data[64], 0x02);
    EXPECT_EQ(data[128], 0x00) << "the third entry never arrived";
}

TEST(NvmeFeatureRules, OcpFeaturesOnlyOnAMarkedProfile) {
    Controller ocp(nlohmann::json{{"nvme", {{"vid", "0x2B1A"}, {"ocp", {{"firmwareUpdateHistory", 3}, {"pcieCorrectableErrors", 12}}}}}});
    struct Case {
        uint8_t fid;
        uint32_t cdw11;
        uint32_t reads;  // DW0 after the Set
    } sets[] = {
        {0xC2, 0x80000000u, 2}, {0xC2, 0x40000000u, 1}, {0xC4, 0x80000000u, 1}, {0xC4, 0, 0},
        {0xC6, 0x001E0000u, 30}, {0xC7, 0x19, 25},
    };
    for (const auto& s : sets) {
        ASSERT_TRUE(ocp.set(s.fid, s.cdw11, true).ok()) << std::hex << int(s.fid);
        EXPECT_EQ(ocp.get(s.fid).cqe.dw0, s.reads) << std::hex << int(s.fid);
        EXPECT_EQ(ocp.get(s.fid, 0, 2).cqe.dw0, s.reads) << "saved";
        EXPECT_EQ(ocp.get(s.fid, 0, 3).cqe.dw0, 5u) << "saveable and changeable";
    }
    for (uint32_t bad : {0u, 0xC0000000u}) expectStatus(ocp.set(0xC2, bad), nvme::kSctGeneric, nvme::kScInvalidField);
    expectStatus(ocp.set(0xC7, 0x80), nvme::kSctGeneric, nvme::kScInvalidField);
    EXPECT_EQ(ocp.get(0xC2).cqe.dw1, 0u) << "not the vendor native max LBA";

    ASSERT_TRUE(ocp.set(0xC3, 0x80000000u).ok());
    EXPECT_EQ(ocp.n->ocpPcieCorrectableErrors(), 0u);
    EXPECT_EQ(ocp.n->ocpFirmwareUpdateHistory(), 3u);
    ASSERT_TRUE(ocp.set(0xC1, 0x80000000u).ok());
    EXPECT_EQ(ocp.n->ocpFirmwareUpdateHistory(), 0u);
    nlohmann::json j = ocp.profile;
    j["state"] = ocp.n->state().toJson();
    EXPECT_EQ(NvmeController(DriveProfile::fromJson(j)).ocpPcieCorrectableErrors(), 0u) << "a clear persists";

    Bytes entries(4096);
    entries[0] = 1;
    entries[2] = 5;
    entries[32] = 1;
    entries[34] = 0x0A;
    ASSERT_TRUE(ocp.set(0xC0, 2, false, 0, entries).ok());
    Bytes back(4096);
    EXPECT_EQ(ocp.get(0xC0, 0, 0, 0, &back).cqe.dw0, 2u);
    EXPECT_EQ(back[34], 0x0A);

    Controller plain(nlohmann::json{{"nvme", {{"vid", "0x2B1A"}}}});
    for (uint8_t fid : {0xC0, 0xC3, 0xC4, 0xC7}) expectStatus(plain.get(fid), nvme::kSctGeneric, nvme::kScInvalidField);
    Bytes native(4096);
    ASSERT_TRUE(plain.get(0xC2, 0, 0, 0, &native).ok());
    EXPECT_EQ(getLe(native, 0, 8), 3907029167u) << "C2h stays the vendor native max LBA";
}

}  // namespace nvme_feature_rules_test_file
}  // namespace sim::drives
