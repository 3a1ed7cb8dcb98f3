// Namespace management on the maker's drive behind the inbox driver of a Windows PE machine:
// the checks before anything is sent, the commands as the driver and the drive receive them,
// the timeout around them, and the drive's answers in words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/features/namespace_management/NamespaceManagement.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "tests/nvme_namespaces/NamespaceRig.h"

namespace namespace_management_test_file {

using dravo::core::AttributeCollection;
using dravo::core::Status;
using dravo::features::namespace_management::NamespaceManagement;
using nlohmann::json;
namespace attrs = dravo::core::attributes;
namespace nsattrs = dravo::features::namespace_management::attributes;
namespace maxattrs = dravo::features::max_address::attributes;

// Every status the feature reports through its callback.
struct Recorder {
    std::vector<Status> seen;
    static void record(std::uint64_t context, const Status& status)
    {
        reinterpret_cast<Recorder*>(context)->seen.push_back(status);
    }
    void listenTo(NamespaceManagement& feature)
    {
        feature.callbackContext = reinterpret_cast<std::uint64_t>(this);
        feature.statusCallback = &Recorder::record;
    }
};

AttributeCollection createRequest(std::uint64_t size)
{
    AttributeCollection request;
    request.setUInt64(nsattrs::Size(), size);
    return request;
}

AttributeCollection namespaceRequest(std::uint32_t nsid)
{
    AttributeCollection request;
    request.setUInt32(attrs::NamespaceId(), nsid);
    return request;
}

TEST(NamespaceManagementChecks, InOrderEachRefusalSendsNothing)
{
    // The drive starts failing every check; each row mends the one that answered, so the next
    // check in order must answer.
    nstest::InboxRig rig(false);
    auto& d = *rig.device;
    d.setAttributeBoolean(attrs::RAID(), true);
    d.setAttributeBoolean(attrs::RAIDMember(), true);
    d.setAttributeBoolean(attrs::Quarnell(), false);
    d.setAttributeString(attrs::ErrorString(), "SELF TEST FAILED");
    d.setAttributeBoolean(attrs::NamespaceManagementSupported(), false);
    d.setAttributeString(attrs::Product(), "MordaneRefresh");
    struct Row {
        int code;
        std::function<void()> mend;
    } rows[] = {
        {11, [&] { d.setAttributeBoolean(attrs::RAID(), false); }},
        {12, [&] { d.setAttributeBoolean(attrs::RAIDMember(), false); }},
        {1, [&] { d.setAttributeBoolean(attrs::Quarnell(), true); }},
        {165, [&] { d.setAttributeBoolean(attrs::IsCommandPathNVMeMSFT(), false); }},
        {2, [&] { d.setAttributeString(attrs::ErrorString(), ""); }},
        {3, [&] { d.setAttributeBoolean(attrs::NamespaceManagementSupported(), true); }},
        {216, [&] { d.setAttributeString(attrs::Product(), "mordanerefresh"); }},
        {216, [&] { d.setAttributeString(attrs::Product(), "Saldrick"); }},
    };
    AttributeCollection request = createRequest(1000);
    request.setUInt8(nsattrs::MultiPathIoCapabilities(), 1);
    for (auto& row : rows) {
        SCOPED_TRACE(row.code);
        NamespaceManagement feature(rig.device, request);
        Recorder recorder;
        recorder.listenTo(feature);
        EXPECT_EQ(feature.canRun().code, row.code);
        EXPECT_EQ(feature.createNamespace().code, row.code);
        EXPECT_EQ(feature.canRun().category, 10);
        ASSERT_EQ(recorder.seen.size(), 1u) << "canRun alone reports nothing";
        EXPECT_EQ(recorder.seen[0].code, row.code);
        EXPECT_EQ(feature.getStatus().code, row.code);
        row.mend();
    }
    EXPECT_TRUE(rig.protocolCommands().empty());
    EXPECT_EQ(NamespaceManagement(rig.device, request).canRun(), Status()) << "another product";
}

TEST(NamespaceManagementChecks, TheInboxDriverPassesOnWindowsPe)
{
    nstest::InboxRig rig(true);
    NamespaceManagement feature(rig.device, namespaceRequest(1));
    EXPECT_EQ(feature.canRun(), Status());
    EXPECT_EQ(feature.detachNamespace(), Status());
    EXPECT_EQ(rig.protocolCommands().size(), 1u);
}

TEST(NamespaceManagementInput, RefusedBeforeAnythingIsSent)
{
    nstest::InboxRig rig(true);
    auto capacityAbove = [] {
        AttributeCollection r = createRequest(1000);
        r.setUInt64(maxattrs::Capacity(), 1001);
        return r;
    };
    struct Case {
        const char* what;
        AttributeCollection request;
        bool raid;  // a drive whose checks fail: shows whether the input check comes first
        std::function<Status(NamespaceManagement&)> run;
        int code;
    } cases[] = {
        {"create without a size, checks not run", AttributeCollection(), true,
         [](NamespaceManagement& f) { return f.createNamespace(); }, 78},
        {"delete without an id, after the checks", AttributeCollection(), true,
         [](NamespaceManagement& f) { return f.deleteNamespace(); }, 11},
        {"delete without an id", AttributeCollection(), false,
         [](NamespaceManagement& f) { return f.deleteNamespace(); }, 76},
        {"attach without an id, before the checks", AttributeCollection(), true,
         [](NamespaceManagement& f) { return f.attachNamespace(); }, 76},
        {"detach without a controller", namespaceRequest(1), true,
         [](NamespaceManagement& f) {
             f.attributes.remove(attrs::NVMeControllerID());
             return f.detachNamespace();
         },
         77},
        {"capacity above size", capacityAbove(), false, [](NamespaceManagement& f) { return f.createNamespace(); },
         237},
        {"delete with a capacity above an absent size",
         [] {
             AttributeCollection r = namespaceRequest(1);
             r.setUInt64(maxattrs::Capacity(), 1);
             return r;
         }(),
         false, [](NamespaceManagement& f) { return f.deleteNamespace(); }, 237},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.device->setAttributeBoolean(attrs::RAID(), c.raid);
        NamespaceManagement feature(rig.device, c.request);
        Recorder recorder;
        recorder.listenTo(feature);
        EXPECT_EQ(c.run(feature).code, c.code);
        ASSERT_EQ(recorder.seen.size(), 1u);
        EXPECT_EQ(recorder.seen[0].code, c.code);
    }
    EXPECT_TRUE(rig.protocolCommands().empty());
    NamespaceManagement equal(rig.device, [] {
        AttributeCollection r = createRequest(1000);
        r.setUInt64(maxattrs::Capacity(), 1000);
        return r;
    }());
    EXPECT_EQ(equal.createNamespace(), Status()) << "equal values pass";
}

std::uint64_t le(const std::vector<BYTE>& data, std::size_t offset, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(data.at(offset + i)) << (8 * i);
    return value;
}

TEST(NamespaceManagementEncoding, CreateAsTheDriveReadsIt)
{
    struct Case {
        const char* what;
        std::uint64_t size;
        std::optional<std::uint64_t> capacity;
        std::uint64_t expectedCapacity;
        bool accepted;
    } cases[] = {
        {"capacity absent: NCAP is the size", 1000, std::nullopt, 1000, true},
        {"capacity given (thin)", 1000, 600, 600, true},
        {"size 0 is sent as it is", 0, std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nstest::InboxRig rig(true, {{"nvme", {{"thinProvisioning", true}}}});
        const std::int32_t before = rig.device->getTimeout();
        AttributeCollection request = createRequest(c.size);
        if (c.capacity) request.setUInt64(maxattrs::Capacity(), *c.capacity);
        request.setUInt8(nsattrs::LBAFormat(), 1);
        request.setUInt8(nsattrs::ProtectionInformation(), 0x09);
        request.setUInt8(nsattrs::MultiPathIoCapabilities(), 1);
        NamespaceManagement feature(rig.device, request);
        const Status status = feature.createNamespace();
        EXPECT_EQ(status == Status(), c.accepted) << status.toString();
        const auto sent = rig.protocolCommands();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["Opcode"], 0x0Du);
        EXPECT_EQ(sent[0]["NSID"], 0u);
        EXPECT_EQ(sent[0]["CDW10"], 0u);
        EXPECT_EQ(sent[0]["TimeOut"], 1800u);
        ASSERT_EQ(sent[0].data.size(), 4096u);
        EXPECT_EQ(le(sent[0].data, 0, 8), c.size);
        EXPECT_EQ(le(sent[0].data, 8, 8), c.expectedCapacity);
        EXPECT_EQ(sent[0].data[26], 1);
        EXPECT_EQ(sent[0].data[29], 0x09);
        EXPECT_EQ(sent[0].data[30], 1);
        EXPECT_EQ(rig.device->getTimeout(), before);
        if (c.accepted) {
            EXPECT_EQ(feature.attributes.getUInt32(attrs::NamespaceId()), 2u) << "the assigned id";
        }
    }
}

TEST(NamespaceManagementEncoding, DeleteAttachDetachAndTheirTimeouts)
{
    nstest::InboxRig rig(true);
    const std::int32_t before = rig.device->getTimeout();
    NamespaceManagement feature(rig.device, namespaceRequest(1));
    EXPECT_EQ(feature.detachNamespace(), Status());
    EXPECT_EQ(feature.attachNamespace(), Status());
    EXPECT_EQ(feature.detachNamespace(), Status());
    EXPECT_EQ(feature.deleteNamespace(), Status());
    EXPECT_EQ(feature.deleteNamespace().code, 80) << "a failure restores the timeout as well";
    const auto sent = rig.protocolCommands();
    ASSERT_EQ(sent.size(), 5u);
    const struct {
        std::uint64_t opcode, sel, timeout;
    } expected[] = {{0x15, 1, static_cast<std::uint64_t>(before)},
                    {0x15, 0, static_cast<std::uint64_t>(before)},
                    {0x15, 1, static_cast<std::uint64_t>(before)},
                    {0x0D, 1, 1800},
                    {0x0D, 1, 1800}};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i]["Opcode"], expected[i].opcode);
        EXPECT_EQ(sent[i]["NSID"], 1u);
        EXPECT_EQ(sent[i]["CDW10"], expected[i].sel);
        EXPECT_EQ(sent[i]["TimeOut"], expected[i].timeout);
        ASSERT_EQ(sent[i].data.size(), 4096u) << "host data goes with every command";
        if (expected[i].opcode == 0x15) {
            EXPECT_EQ(le(sent[i].data, 0, 2), 1u);
            EXPECT_EQ(le(sent[i].data, 2, 2), 1u);
            EXPECT_TRUE(std::all_of(sent[i].data.begin() + 4, sent[i].data.end(), [](BYTE b) { return b == 0; }));
        }
    }
    EXPECT_EQ(rig.device->getTimeout(), before);
}

TEST(NamespaceManagementEncoding, TheControllerIdDefaultsToTheDrives)
{
    nstest::InboxRig rig(true);
    rig.device->setAttributeUInt16(attrs::NVMeControllerID(), 7);
    EXPECT_EQ(NamespaceManagement(rig.device, AttributeCollection()).attributes.getUInt16(attrs::NVMeControllerID()), 7u);
    AttributeCollection own;
    own.setUInt16(attrs::NVMeControllerID(), 9);
    EXPECT_EQ(NamespaceManagement(rig.device, own).attributes.getUInt16(attrs::NVMeControllerID()), 9u);
    rig.device->getAttributes().remove(attrs::NVMeControllerID());
    NamespaceManagement none(rig.device, AttributeCollection());
    ASSERT_TRUE(none.attributes.contains(attrs::NVMeControllerID()));
    EXPECT_EQ(none.attributes.getUInt16(attrs::NVMeControllerID()), 0u);
}

// The translation alone, on completions built here.
struct Translator : NamespaceManagement {
    using NamespaceManagement::NamespaceManagement;
    using NamespaceManagement::parseNamespaceManagementCompletionEntry;
};

dravo::core::CommandResult answered(std::uint8_t sct, std::uint8_t sc)
{
    dravo::core::CommandResult result;
    result.setStatus(Status(23, 99, "the path's own status"));
    dravo::protocol_results::nvme::ProtocolResult completion;
    completion.completion = dravo::core::Payload(16);
    const std::uint16_t field = static_cast<std::uint16_t>((sc << 1) | (sct << 9) | 0x8000);
    std::memcpy(completion.completion.data() + 14, &field, 2);
    result.setProtocolResult(completion);
    return result;
}

TEST(NamespaceManagementCompletion, EveryRowAndTheRest)
{
    nstest::InboxRig rig(true);
    Translator translator(rig.device, AttributeCollection());
    const struct {
        std::uint8_t sct, sc;
        int code;
        const char* message;
    } rows[] = {
        {0, 0x0B, 80, "Invalid namespace ID given."},
        {1, 0x0A, 81, "The LBA Format specified is not supported."},
        {1, 0x15, 82, "More free space is required to create the namespace."},
        {1, 0x16, 83, "The number of namespaces supported has been exceeded."},
        {1, 0x1B, 84, "Thin provisioning is not supported by the controller."},
        {1, 0x18, 85, "The specified controller is already attached to the given namespace."},
        {1, 0x19, 86,
         "Could not attach the given controller. The specified namespace is private and is already attached to one "
         "controller."},
        {1, 0x1A, 87, "The specified controller is not attached to the given namespace."},
        {1, 0x1C, 88, "The controller list provided is invalid."},
        {1, 0x20, 261, "The command is prohibited while the namespace is write protected."},
        {1, 0x24, 262, "The specified ANA Group Identifier (ANAGRPID) is not supported."},
        {1, 0x25, 263, "The controller is not attached to the namespace as a result of an ANA condition."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        const Status status = translator.parseNamespaceManagementCompletionEntry(answered(row.sct, row.sc));
        EXPECT_EQ(status.category, 10);
        EXPECT_EQ(status.code, row.code);
        EXPECT_EQ(status.message, row.message);
    }
    for (const auto& [sct, sc] : {std::pair<std::uint8_t, std::uint8_t>{0, 0x06}, {1, 0x0B}, {2, 0x0B}, {0, 0}}) {
        SCOPED_TRACE(sc);
        const Status kept = translator.parseNamespaceManagementCompletionEntry(answered(sct, sc));
        EXPECT_EQ(kept.code, 99);
        EXPECT_EQ(kept.message, "the path's own status");
    }
    dravo::core::CommandResult noCompletion;
    noCompletion.setStatus(Status(1, 5, "Access is denied."));
    EXPECT_EQ(translator.parseNamespaceManagementCompletionEntry(noCompletion), Status(1, 5, ""));
}

TEST(NamespaceManagementCompletion, AFaultOfTheDriveReachesTheCaller)
{
    nstest::InboxRig rig(true, {{"faults", {{{"opcode", "0x15"}, {"sct", 1}, {"sc", "0x20"}}}}});
    NamespaceManagement feature(rig.device, namespaceRequest(1));
    Recorder recorder;
    recorder.listenTo(feature);
    const Status status = feature.detachNamespace();
    EXPECT_EQ(status.code, 261);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].code, 261);
}

}  // namespace namespace_management_test_file
