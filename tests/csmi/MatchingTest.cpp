// Matching members to the volumes of their port and preparing the volumes, over devices made in
// code and a scripted topology answer; the topology reply's checks; the attachment's copies.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/win/block/command_path_block/CommandPath_Block.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_csmi/DeviceFinderExtension_CSMI.h"
#include "tests/csmi/CsmiMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace matching_test_file {

using namespace csmitest;
namespace attrs = dravo::core::attributes;
using dravo::core::Device;
using dravo::device_finder_extensions::csmi::AttachedVolumes;
using dravo::device_finder_extensions::csmi::DeviceFinderExtension;
using dravo::device_finder_extensions::csmi::TopologyMemberModel;

// Answers every topology query with the next scripted reply (the same one again when only one
// is left) and counts the calls.
struct ScriptedUtility : dravo::core::DeviceIOControlUtility {
    std::deque<std::vector<BYTE>> replies;
    int calls = 0;
    bool deviceIoControl(HANDLE, DWORD, LPVOID, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned) override
    {
        ++calls;
        EXPECT_EQ(inSize, 12u);
        if (replies.empty()) return false;
        const auto& r = replies.front();
        std::memcpy(out, r.data(), std::min<std::size_t>(r.size(), outSize));
        *returned = static_cast<DWORD>(r.size());
        if (replies.size() > 1) replies.pop_front();
        return true;
    }
};

void put32(std::vector<BYTE>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

using Devices = std::vector<std::pair<std::uint32_t, std::string>>;  // id, model (40 bytes, no NUL if 40)

struct NodeSpec {
    NodeSpec(Devices devices, std::optional<std::uint32_t> dataLength = {})
        : devices(std::move(devices)), dataLength(dataLength) {}
    Devices devices;
    std::optional<std::uint32_t> deviceCount, dataLength, dataOffset;
};

// A topology reply: the 16-byte header, the nodes, then each node's device entries.
std::vector<BYTE> reply(const std::vector<NodeSpec>& nodes, std::optional<std::uint32_t> nodeCount = {})
{
    std::vector<BYTE> b(16 + 40 * nodes.size(), 0);
    put32(b, 8, nodeCount.value_or(static_cast<std::uint32_t>(nodes.size())));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::size_t node = 16 + 40 * i;
        const auto& n = nodes[i];
        put32(b, node + 16, n.deviceCount.value_or(static_cast<std::uint32_t>(n.devices.size())));
        put32(b, node + 20, n.dataLength.value_or(static_cast<std::uint32_t>(136 * n.devices.size())));
        put32(b, node + 24, n.dataOffset.value_or(static_cast<std::uint32_t>(b.size() - node)));
        for (const auto& [id, model] : n.devices) {
            std::vector<BYTE> e(136, 0);
            put32(e, 0, id);
            std::memcpy(&e[24], "ORVIK", 5);
            std::memcpy(&e[32], model.data(), std::min<std::size_t>(model.size(), 40));
            b.insert(b.end(), e.begin(), e.end());
        }
    }
    return b;
}

std::shared_ptr<Device> volume(int port, std::optional<int> portNumber, const std::string& serial)
{
    auto v = std::make_shared<Device>();
    v->setAttributeString(attrs::DevicePath(), "\\\\.\\PHYSICALDRIVE3");
    v->setAttributeUInt32(attrs::SCSIPortNumber(), static_cast<std::uint32_t>(port));
    if (portNumber) v->setAttributeUInt32(attrs::PortNumber(), static_cast<std::uint32_t>(*portNumber));
    v->setAttributeString(attrs::SerialNumber(), serial);
    v->setAttributeString(attrs::ModelNumber(), "RAID1 Volume");
    auto connection = std::make_shared<dravo::connections::path::Connection>("\\\\.\\PHYSICALDRIVE3");
    v->addCommandPath(std::make_shared<dravo::command_paths::block::CommandPath>(connection));
    return v;
}

std::shared_ptr<Device> member(std::uint32_t set, const std::string& volumeName, const std::string& model = "ORVIK SLDZK512G",
                               bool orvik = true, bool trim = true)
{
    auto m = std::make_shared<Device>();
    m->setAttributeUInt32(attrs::RAIDSetIndex(), set);
    m->setAttributeString(attrs::RAIDVolumeName(), volumeName);
    m->setAttributeString(attrs::ModelNumber(), model);
    m->setAttributeBoolean(attrs::Orvik(), orvik);
    if (trim) m->setAttributeBoolean(attrs::TrimSupported(), true);
    m->setAttributeUInt16(attrs::RAIDType(), 1);
    return m;
}

struct Matching : ::testing::Test {
    testsupport::InstalledMachine machine{raidMachine()};
    std::shared_ptr<dravo::connections::path::Connection> port =
        std::make_shared<dravo::connections::path::Connection>("\\\\.\\SCSI2:");
    DeviceFinderExtension extension;
    std::shared_ptr<ScriptedUtility> utility = std::make_shared<ScriptedUtility>();

    Matching() { extension.helper().utility = utility; }

    void match(dravo::core::DeviceList& devices, dravo::core::DeviceList& members)
    {
        extension.matchMembersToVolume(port, devices, members);
    }
};

TEST_F(Matching, TheLegacyRuleAndTheCandidateFilter)
{
    struct Case {
        const char* what;
        std::shared_ptr<Device> candidate;
        std::shared_ptr<Device> member;
        bool attached;
    };
    auto withAta = volume(2, 0, "Volume0");
    withAta->setCommandSet(dravo::core::commandset::ATA, "ata::msft");
    auto withoutPort = volume(2, 0, "Volume0");
    withoutPort->removeAttribute(attrs::SCSIPortNumber());
    const Case cases[] = {
        {"set index 0 against port number 0", volume(2, 0, "X"), member(0, "Y"), true},
        {"set index against another port number", volume(2, 1, "X"), member(0, "Y"), false},
        {"no port number never matches an index", volume(2, std::nullopt, "X"), member(0, "Y"), false},
        {"... but the volume name still does", volume(2, std::nullopt, "Volume0"), member(7, "Volume0"), true},
        {"an empty volume name never matches an empty serial", volume(2, std::nullopt, ""), member(7, ""), false},
        {"a volume of another port is never compared", volume(3, 0, "Volume0"), member(0, "Volume0"), false},
        {"a device without SCSI port number neither", withoutPort, member(0, "Volume0"), false},
        {"a device with an ATA command set is no volume", withAta, member(0, "Volume0"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dravo::core::DeviceList devices{c.candidate};
        dravo::core::DeviceList members{c.member};
        utility->replies = {reply({})};
        match(devices, members);
        EXPECT_EQ(c.candidate->getMemberDevices().size(), c.attached ? 1u : 0u);
        EXPECT_EQ(c.candidate->getAttributeBoolean(attrs::RAID()), c.attached);
        EXPECT_EQ(members.size(), 1u);  // matched or not, the member stays for the caller
    }
}

TEST_F(Matching, TwoVolumesOfThePortBothReceiveTheMember)
{
    auto first = volume(2, 0, "A");
    auto second = volume(2, 0, "B");
    dravo::core::DeviceList devices{first, second};
    dravo::core::DeviceList members{member(0, "")};
    match(devices, members);
    EXPECT_EQ(first->getMemberDevices().size(), 1u);
    EXPECT_EQ(second->getMemberDevices().size(), 1u);
    EXPECT_EQ(utility->calls, 0);
}

TEST_F(Matching, TheTopologyRuleTellsMembersOfOneModelApart)
{
    auto v = volume(2, std::nullopt, "NoName");
    dravo::core::DeviceList devices{v};
    dravo::core::DeviceList members{member(0, ""), member(0, ""), member(0, ""), member(0, "", "KESTREL K2")};
    utility->replies = {reply({NodeSpec({{7, "ORVIK SLDZK512G"}}), NodeSpec({{9, "ORVIK SLDZK512G"}, {11, "KESTREL K2"}})})};
    match(devices, members);
    ASSERT_EQ(v->getMemberDevices().size(), 3u);
    EXPECT_EQ(v->getMemberDevices()[0]->getAttributeUInt32(attrs::TopologyDeviceId()), 7u);
    EXPECT_EQ(v->getMemberDevices()[1]->getAttributeUInt32(attrs::TopologyDeviceId()), 9u);
    EXPECT_EQ(v->getMemberDevices()[2]->getAttributeUInt32(attrs::TopologyDeviceId()), 11u);
    // Two such devices, three such members: the third is attached nowhere.
    EXPECT_FALSE(members[2]->hasAttribute(attrs::TopologyDeviceId()));
    EXPECT_EQ(members[0]->getAttributeUInt32(attrs::TopologyDeviceId()), 7u);
    // A volume asked anew for every member that reaches the rule.
    EXPECT_EQ(utility->calls, 4);
}

TEST_F(Matching, AMemberAttachedByTheLegacyRuleHoldsDeviceIdZero)
{
    auto v = volume(2, 0, "X");
    dravo::core::DeviceList devices{v};
    dravo::core::DeviceList members{member(0, ""), member(1, "")};
    utility->replies = {reply({NodeSpec({{0, "ORVIK SLDZK512G"}, {4, "ORVIK SLDZK512G"}})})};
    match(devices, members);
    ASSERT_EQ(v->getMemberDevices().size(), 2u);
    EXPECT_EQ(members[1]->getAttributeUInt32(attrs::TopologyDeviceId()), 4u);
}

TEST_F(Matching, PreparingTheVolumes)
{
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<Device>> members;
        bool orvikRaid;
        bool trimSet;  // TrimSupported written (all members are the maker's)
        bool trim;
        bool scsiPath;
    };
    const Case cases[] = {
        {"the maker's drives with trim", {member(0, ""), member(0, "")}, true, true, true, true},
        {"the maker's drives, one without trim", {member(0, ""), member(0, "", "ORVIK SLDZK512G", true, false)}, true,
         true, false, true},
        {"one foreign drive", {member(0, ""), member(0, "", "KESTREL K2", false)}, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = volume(2, 0, "X");
        v->setAttributeBoolean(attrs::HDD(), true);
        dravo::core::DeviceList devices{v};
        dravo::core::DeviceList members(c.members.begin(), c.members.end());
        match(devices, members);
        EXPECT_TRUE(v->getAttributeBoolean(attrs::RAID()));
        EXPECT_EQ(v->getAttributeBoolean(attrs::OrvikRAID()), c.orvikRaid);
        EXPECT_EQ(v->hasAttribute(attrs::TrimSupported()), c.trimSet);
        EXPECT_EQ(v->getAttributeBoolean(attrs::TrimSupported()), c.trim);
        EXPECT_EQ(v->getAttributeBoolean(attrs::HDD()), !c.orvikRaid);
        EXPECT_EQ(v->getCommandPath(dravo::command_paths::names::SCSI_MSFT) != nullptr, c.scsiPath);
        EXPECT_EQ(v->supportsCommandSet(dravo::core::commandset::SCSI), c.scsiPath);
    }
}

TEST_F(Matching, AVolumeThatCannotBeOpenedKeepsItsFlagsWithoutAPath)
{
    auto v = volume(2, 0, "X");
    v->setAttributeString(attrs::DevicePath(), "\\\\.\\PHYSICALDRIVE9");
    dravo::core::DeviceList devices{v};
    dravo::core::DeviceList members{member(0, "")};
    dravo::testsupport::LogCapture log;
    match(devices, members);
    EXPECT_TRUE(v->getAttributeBoolean(attrs::OrvikRAID()));
    EXPECT_EQ(v->getCommandPath(dravo::command_paths::names::SCSI_MSFT), nullptr);
    EXPECT_TRUE(log.hasMessageContaining("Unable to connect to volume."));
}

struct Topology : Matching {
    std::vector<TopologyMemberModel> query(const Device& d) { return extension.helper().retrieveDeviceTopologyMemberModels(d); }
};

TEST_F(Topology, RepliesThatAreReadAndRepliesThatAreRefused)
{
    const std::string forty(40, 'M');
    auto twoNodes = reply({NodeSpec({{1, "ORVIK SLDZK512G"}}), NodeSpec({{2, "ORVIK SLDZK512G"}})});
    put32(twoNodes, 16 + 40 + 20, 136 * 5);  // the second node's data reaches past the reply
    auto shortEntries = reply({NodeSpec({{1, "A"}, {2, "B"}, {3, "C"}}, 136 * 2)});
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        std::vector<std::pair<std::uint32_t, std::string>> records;
        const char* warning;
    };
    const Case cases[] = {
        {"16 bytes and no node", reply({}), {}, ""},
        {"15 bytes", std::vector<BYTE>(15, 0), {},
         "Bytes returned is less than STORAGE_PHYSICAL_TOPOLOGY_DESCRIPTOR size! Bytes returned: 15"},
        {"more nodes than bytes", reply({}, 2), {}, "Not enough bytes for Node! Bytes returned: 16, Node Count: 2"},
        {"a second node past the end drops the first node's records too", twoNodes, {},
         "Not enough bytes for Device Data! Bytes returned: 368, Count: 1"},
        {"two devices of one node in order", reply({NodeSpec({{5, "ORVIK SLDZK512G"}, {6, " \x01\x02 "}})}),
         {{5, "ORVIK SLDZK512G"}, {6, ""}}, ""},
        {"a model of 40 characters without terminator", reply({NodeSpec({{8, forty}})}), {{8, forty}}, ""},
        {"entries beyond the stated device data are not read", shortEntries, {{1, "A"}, {2, "B"}},
         "states 3 devices but its data holds 2"},
    };
    auto v = volume(2, 0, "X");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dravo::testsupport::LogCapture log;
        utility->replies = {c.bytes};
        const auto records = query(*v);
        std::vector<std::pair<std::uint32_t, std::string>> got;
        for (const auto& r : records) got.emplace_back(r.deviceId, r.modelNumber);
        EXPECT_EQ(got, c.records);
        if (*c.warning) {
            EXPECT_TRUE(log.hasMessageContaining(c.warning));
        } else {
            for (const auto& r : log.records()) EXPECT_NE(r.severity, "warning") << r.message;
        }
    }
}

TEST_F(Topology, AVolumeWithoutABlockPathIsNotAsked)
{
    Device bare;
    dravo::testsupport::LogCapture log;
    EXPECT_TRUE(query(bare).empty());
    EXPECT_EQ(utility->calls, 0);
    EXPECT_TRUE(log.hasMessageContaining("Could not retrieve the block command path from the device"));
}

TEST_F(Topology, AttachingMembersCopiesBothWays)
{
    auto v = volume(2, 0, "VOLSERIAL");
    v->setAttributeString(attrs::DriverDescription(), "Orvik RAID");
    dravo::core::AttributeCollection partition;
    partition.setString(dravo::core::Attribute("Path", "Path", "string"), "D:");
    v->getPartitions().push_back(partition);
    auto first = member(0, "");
    first->setAttributeString(attrs::DriverVersion(), "1.0");
    auto second = member(0, "Named");
    second->setAttributeUInt16(attrs::RAIDType(), 5);
    AttachedVolumes attached;
    extension.helper().addMemberToVolume(*v, *first, attached);
    extension.helper().addMemberToVolume(*v, *second, attached);
    EXPECT_EQ(attached.size(), 1u);
    ASSERT_EQ(v->getMemberDevices().size(), 2u);
    // The copy is the member as it was when attached.
    EXPECT_EQ(v->getMemberDevices()[0]->getAttributeString(attrs::RAIDVolumeName()), "");
    EXPECT_EQ(first->getAttributeString(attrs::RAIDVolumeName()), "VOLSERIAL");
    EXPECT_EQ(first->getAttributeString(attrs::DriverDescription()), "Orvik RAID");
    EXPECT_TRUE(first->hasAttribute(attrs::DriverVersion()));
    EXPECT_EQ(first->getAttributeString(attrs::DriverVersion()), "");
    EXPECT_EQ(first->getPartitions().size(), 1u);
    // The volume ends with the last member's facts.
    EXPECT_EQ(v->getAttributes().getUInt16(attrs::RAIDType()), 5);
    EXPECT_EQ(v->getAttributeString(attrs::RAIDVolumeName()), "Named");
}

}  // namespace matching_test_file
