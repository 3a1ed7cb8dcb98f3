// The controller's namespace create options and refusals beyond the basics, and the maker's
// latency pages: where each version puts a bucket's count, and which reads are refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/NvmeController.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace nvme_namespace_options_test_file {

using nlohmann::json;

DriveProfile profile(const json& nvme)
{
    json drive = {{"protocol", "NVMe"},
                  {"model", "ORVIK QN760"},
                  {"serial", "QN760S000031"},
                  {"firmware", "QN20"},
                  {"capacityBlocks", 2000000},
                  {"nvme",
                   {{"vid", "0x2B1A"},
                    {"oacs", "0x000E"},
                    {"maxNamespaces", 4},
                    {"controllerId", 1},
                    {"totalCapacityBytes", 1024000000},
                    {"namespaces", {{{"nsid", 1}, {"blocks", 1000}, {"sharedWith", {2}}}}}}}};
    drive["nvme"].merge_patch(nvme);
    return DriveProfile::fromJson(drive);
}

NvmeCommand command(uint8_t opcode, uint32_t cdw10, uint32_t nsid = 0)
{
    NvmeCommand c;
    c.opcode = opcode;
    c.nsid = nsid;
    c.cdw[0] = cdw10;
    return c;
}

Bytes hostData(uint64_t nsze, uint64_t ncap, uint8_t dps = 0, uint8_t nmic = 0)
{
    Bytes b(4096, 0);
    putLe(b, 0, nsze, 8);
    putLe(b, 8, ncap, 8);
    b[29] = dps;
    b[30] = nmic;
    return b;
}

TEST(NvmeNamespaceOptions, CreateKeepsWhatItReadsAndRefusesThinWithoutSupport)
{
    NvmeController n(profile({{"assignNsid", 3}}));
    Bytes thin = hostData(1000, 500);
    NvmeResult refused = n.submitAdmin(command(0x0D, 0), thin);
    EXPECT_EQ(refused.cqe.sct(), nvme::kSctCommandSpecific);
    EXPECT_EQ(refused.cqe.sc(), 0x1B);
    Bytes whole = hostData(1000, 1000, 0x01, 0x01);
    NvmeResult made = n.submitAdmin(command(0x0D, 0), whole);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made.cqe.dw0, 3u) << "the chosen identifier";
    const Bytes id = n.identifyNamespace(3);
    EXPECT_EQ(id[29], 0x01);
    EXPECT_EQ(id[30], 0x01);
    EXPECT_EQ(n.submitAdmin(command(0x0D, 0), whole).cqe.dw0, 2u) << "taken: the lowest free one";

    NvmeController thinDrive(profile({{"thinProvisioning", true}}));
    EXPECT_TRUE(thinDrive.submitAdmin(command(0x0D, 0), thin).ok());
}

TEST(NvmeNamespaceOptions, APrivateNamespaceHeldElsewhereIsNotAttached)
{
    NvmeController n(profile(json::object()));
    Bytes list(4096, 0);
    putLe(list, 0, 1, 2);
    putLe(list, 2, 1, 2);
    ASSERT_TRUE(n.submitAdmin(command(0x15, 1, 1), list).ok());
    NvmeResult r = n.submitAdmin(command(0x15, 0, 1), list);
    EXPECT_EQ(r.cqe.sct(), nvme::kSctCommandSpecific);
    EXPECT_EQ(r.cqe.sc(), 0x19);
    NvmeController shared(profile({{"namespaces", {{{"nsid", 1}, {"blocks", 1000}, {"sharedWith", {2}}, {"nmic", 1}}}}}));
    ASSERT_TRUE(shared.submitAdmin(command(0x15, 1, 1), list).ok());
    EXPECT_TRUE(shared.submitAdmin(command(0x15, 0, 1), list).ok());
}

NvmeCommand latencyRead(uint8_t lid, uint8_t group, uint8_t uuidIndex)
{
    NvmeCommand c = command(0x02, lid | (static_cast<uint32_t>(group) << 8) | (1218u << 16), 0xFFFFFFFFu);
    c.cdw[4] = uuidIndex;
    return c;
}

TEST(NvmeLatencyPages, CountsAtEachVersionsPlaces)
{
    struct Case {
        uint16_t major, minor;
        uint32_t bucket;
        std::size_t offset, width;
        std::size_t average;
    } cases[] = {{4, 0, 97, 388, 4, 0}, {4, 9, 1216, 4864, 4, 4868}, {1000, 0, 7, 60, 8, 68}, {5, 0, 2, 8, 4, 4868}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        NvmeController n(profile({{"latency",
                                   {{"major", c.major},
                                    {"minor", c.minor},
                                    {"reads", {{"2", {{std::to_string(c.bucket), 77}}}}},
                                    {"writes", {{"2", {{std::to_string(c.bucket), 88}}}}},
                                    {"readAverage", 99}}}}));
        Bytes page(4876, 0xEE);
        ASSERT_TRUE(n.submitAdmin(latencyRead(0xC1, 2, 0), page).ok());
        EXPECT_EQ(getLe(page, 0, 2), c.major);
        EXPECT_EQ(getLe(page, 2, 2), c.minor);
        EXPECT_EQ(getLe(page, c.offset, c.width), 77u);
        if (c.average) {
            EXPECT_EQ(getLe(page, c.average, 8), 99u);
        }
        ASSERT_TRUE(n.submitAdmin(latencyRead(0xC2, 2, 0), page).ok());
        EXPECT_EQ(getLe(page, c.offset, c.width), 88u);
        ASSERT_TRUE(n.submitAdmin(latencyRead(0xC1, 0, 0), page).ok());
        EXPECT_EQ(getLe(page, c.offset, c.width), 0u) << "another group";
    }
}

TEST(NvmeLatencyPages, RefusedReads)
{
    const json latency = {{"major", 4}, {"minor", 1}};
    const json vendorUuid = "b2bbf6874165aaaaad431bc16e581996";
    struct Case {
        const char* what;
        json nvme;
        uint8_t group, index;
        bool ok;
    } cases[] = {
        {"no UUID list, index 0", {{"latency", latency}}, 0, 0, true},
        {"no UUID list, index 1", {{"latency", latency}}, 0, 1, false},
        {"group 4", {{"latency", latency}}, 4, 0, false},
        {"vendor UUID at 2", {{"latency", latency}, {"uuids", {"2b1a0000000000000000000000000001", vendorUuid}}}, 0, 2, true},
        {"another UUID's index", {{"latency", latency}, {"uuids", {"2b1a0000000000000000000000000001", vendorUuid}}}, 0, 1, false},
        {"index 0 with a UUID list", {{"latency", latency}, {"uuids", {vendorUuid}}}, 0, 0, false},
        {"no latency pages", json::object(), 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NvmeController n(profile(c.nvme));
        Bytes page(4876);
        NvmeResult r = n.submitAdmin(latencyRead(0xC1, c.group, c.index), page);
        EXPECT_EQ(r.ok(), c.ok) << int(r.cqe.sct()) << "/" << int(r.cqe.sc());
    }
}

}  // namespace nvme_namespace_options_test_file
}  // namespace sim::drives
