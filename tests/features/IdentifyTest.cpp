// The identify family: the NVMe identify's defaults, CNS switch and gates, the namespace list
// and total capacity read from a simulated controller, the ATA probe, and the facade.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/ATAIdentify.h"
#include "dravo/features/identify/Identify.h"
#include "dravo/features/identify/NVMeIdentify.h"
#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/DriveProfile.h"
#include "tests/features/NvmeControllerRig.h"
#include "tests/support/DeviceDoubles.h"

namespace identify_test_file {

using namespace dravo;
using core::Status;
using featuretest::NvmeControllerRig;
namespace coreattrs = core::attributes;
namespace idattrs = features::identify::attributes;
namespace nvmeid = features::identify::nvme;

const Status SUCCESS = core::statuses::success();
const Status NOT_SUPPORTED = core::statuses::commandSetNotSupported();
// In NVMe this namespace identifier addresses all namespaces at once.
constexpr std::uint32_t ALL = 0xFFFFFFFFu;

// A value that is not given is left out of the collection instead of being stored as 0. The
// constructor defaults depend on that difference: a given namespace 0 stays 0, while a missing one
// may become the drive's namespace or ALL.
core::AttributeCollection request(std::optional<std::uint8_t> cns, std::optional<std::uint32_t> nsid)
{
    core::AttributeCollection attributes;
    if (cns) attributes.setUInt8(idattrs::ControllerNamespaceStructure(), *cns);
    if (nsid) attributes.setUInt32(idattrs::NamespaceId(), *nsid);
    return attributes;
}

// A device with a scripted path under the given command sets.
struct ScriptedDevice {
    // The script and the device are built by their member initialisers before this body runs. The
    // path is registered under the same name that the command sets refer to, so commands for each
    // given set end up in the script.
    explicit ScriptedDevice(std::initializer_list<std::string> sets)
    {
        device->addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("scripted", nullptr, script));
        for (const auto& set : sets) device->setCommandSet(set, "scripted");
    }
    // Answers are queued, one for each command expected, so they must be added in the order in
    // which the commands will go out and before the call under test.
    void answer(const Status& status, const core::Payload& data = core::Payload())
    {
        core::CommandResult result;
        result.status = status;
        result.outputPayload = data;
        script->results.push_back(result);
    }
    // The names come in sending order, which lets a test compare the whole sequence with one
    // expectation.
    std::vector<std::string> sentNames() const
    {
        std::vector<std::string> names;
        for (const auto& sent : script->sent) names.push_back(sent.command->getName());
        return names;
    }

    // Shared with the command path, so answers added later reach it and the commands it records
    // can be read here.
    std::shared_ptr<dravo::testsupport::PathScript> script = std::make_shared<dravo::testsupport::PathScript>();
    std::shared_ptr<core::Device> device = std::make_shared<core::Device>();
};

TEST(NvmeIdentify, ConstructorDefaultsOfCnsAndNamespace)
{
    struct Case {
        const char* what;
        // Empty means that the device has no namespace attribute, which is a separate case from
        // one that holds 0, though both lead to ALL.
        std::optional<std::uint32_t> deviceNsid;
        std::optional<std::uint8_t> cns;
        std::optional<std::uint32_t> nsid;
        std::uint8_t wantCns;
        std::uint32_t wantNsid;
    };
    const Case cases[] = {
        {"nothing given, drive namespace 5", 5, {}, {}, 0x00, 5},
        {"nothing given, drive namespace 0", 0, {}, {}, 0x00, ALL},
        {"nothing given, no drive namespace", {}, {}, {}, 0x00, ALL},
        {"active list starts at 0", 5, 0x02, {}, 0x02, 0},
        {"allocated list starts at 0", 5, 0x10, {}, 0x10, 0},
        {"controller takes the drive's namespace", 5, 0x01, {}, 0x01, 5},
        {"a given namespace stays", 5, 0x03, 0, 0x03, 0},
        {"a given namespace stays for a list too", 5, 0x10, 9, 0x10, 9},
    };
    for (const Case& c : cases) {
        auto device = std::make_shared<core::Device>();
        if (c.deviceNsid) device->setAttributeUInt32(coreattrs::NamespaceId(), *c.deviceNsid);
        // The defaults are filled in by the constructor, so they can be read without sending
        // anything. With drive namespace 5 and nothing given the result is CNS 00h for namespace
        // 5. For the lists 02h and 10h it is 0, because such a list returns the identifiers above
        // the given one and a start at 5 would skip the first five.
        nvmeid::Identify identify(device, request(c.cns, c.nsid));
        EXPECT_EQ(identify.attributes.getUInt8(idattrs::ControllerNamespaceStructure()), c.wantCns) << c.what;
        EXPECT_EQ(identify.attributes.getUInt32(idattrs::NamespaceId()), c.wantNsid) << c.what;
    }
}

TEST(NvmeIdentify, AllocatedNamespaceSwitchOnlyWhereTheDriverCarriesIt)
{
    struct Case {
        const char* what;
        bool namespaceManagement;
        bool inboxDriver;
        std::uint32_t nsid;
        std::uint8_t sentCns;
    };
    const Case cases[] = {
        {"management, namespace 1, full driver", true, false, 1, 0x11},
        {"inbox driver", true, true, 1, 0x00},
        {"all namespaces", true, false, ALL, 0x00},
        {"no namespace management", false, false, 1, 0x00},
    };
    for (const Case& c : cases) {
        // Bit 3 of OACS stands for namespace management: it is set in 0x000E and clear in 0x0006.
        // The simulated controller and the device flag are kept in step, so the controller can
        // answer whichever CNS the feature chooses.
        NvmeControllerRig rig({{"nvme", {{"oacs", c.namespaceManagement ? "0x000E" : "0x0006"}, {"maxNamespaces", 2}}}},
                              {{"NamespaceManagementSupported", c.namespaceManagement},
                               {"IsCommandPathNVMeMSFT", c.inboxDriver}});
        nvmeid::Identify identify(rig.device, request(0x00, c.nsid));
        ASSERT_EQ(identify.identify(), SUCCESS) << c.what;
        // One command in total: the CNS is switched before sending and not tried again after a
        // failure.
        ASSERT_EQ(rig.link->sent.size(), 1u) << c.what;
        // The CNS occupies the low byte of CDW10. With management, a full driver and namespace 1
        // the requested 00h goes out as 11h; in the other rows it stays 00h.
        EXPECT_EQ(rig.link->sent[0].cdw10() & 0xFF, c.sentCns) << c.what;
        EXPECT_EQ(rig.link->sent[0].nsid, c.nsid) << c.what;
        // The switch stays in the request, so a later rendering decodes what was read.
        EXPECT_EQ(identify.attributes.getUInt8(idattrs::ControllerNamespaceStructure()), c.sentCns) << c.what;
        EXPECT_EQ(identify.getIdentifyData().size(), 4096u) << c.what;
    }
}

TEST(NvmeIdentify, CnsGatesRefuseWithoutSendingAnything)
{
    struct Case {
        std::uint8_t cns;
        const char* flag;  // the device flag that lets it through; "" for none needed
    };
    const Case cases[] = {
        {0x02, "NVMe1Point2OrGreater"},       {0x03, "NVMe1Point3OrGreater"},
        {0x14, "NVMe1Point3OrGreater"},       {0x15, "NVMe1Point3OrGreater"},
        {0x10, "NamespaceManagementSupported"}, {0x12, "NamespaceManagementSupported"},
        {0x13, "NamespaceManagementSupported"}, {0x17, ""},
        {0x05, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "CNS " << int(c.cns));
        for (bool flagSet : {false, true}) {
            nlohmann::json flags = nlohmann::json::object();
            // An empty name means that no flag is needed. The device then stays bare in both
            // passes, and both must let the command through.
            if (*c.flag) flags[c.flag] = flagSet;
            NvmeControllerRig rig({}, flags);
            nvmeid::Identify identify(rig.device, request(c.cns, 0));
            const bool allowed = flagSet || !*c.flag;
            // The same gate is asked twice, once directly and once through identify, so the two
            // cannot drift apart.
            EXPECT_EQ(identify.canRun() == SUCCESS, allowed);
            const Status status = identify.identify();
            // For an allowed CNS just the sending is checked, not the status, since the simulated
            // controller may still refuse a structure it does not provide.
            EXPECT_EQ(rig.link->sent.size(), allowed ? 1u : 0u);
            if (!allowed) {
                EXPECT_EQ(status, NOT_SUPPORTED);
                EXPECT_EQ(identify.getIdentifyData().size(), 0u);
            }
        }
    }
    auto noNvme = std::make_shared<core::Device>();
    // CNS 01h needs none of the flags in the table, so the refusal here comes from the missing
    // NVMe command set.
    EXPECT_EQ(nvmeid::Identify(noNvme, request(0x01, 0)).identify(), NOT_SUPPORTED);
}

TEST(NvmeIdentify, NamespaceListFromTheControllerAndKeptOnFailure)
{
    NvmeControllerRig rig({{"nvme",
                            {{"oacs", "0x000E"},
                             {"maxNamespaces", 8},
                             {"namespaces",
                              {{{"nsid", 1}, {"blocks", 1000}, {"lbaSize", 512}},
                               {{"nsid", 3}, {"blocks", 2000}, {"lbaSize", 512}, {"attached", false}},
                               {{"nsid", 6}, {"blocks", 3000}, {"lbaSize", 4096}}}}}}},
                          {{"NamespaceManagementSupported", true}});
    // The stale entry must be gone after a successful read, which shows that the list is replaced
    // and not appended to.
    std::vector<std::uint32_t> list{99};
    ASSERT_EQ(nvmeid::getActiveNamespacesList(rig.device, list), SUCCESS);
    // The allocated list: the detached namespace 3 is in it.
    EXPECT_EQ(list, (std::vector<std::uint32_t>{1, 3, 6}));
    ASSERT_EQ(rig.link->sent.size(), 1u);
    // Despite its name the function asks for CNS 10h, the allocated namespaces, and starts at
    // namespace 0 so that no identifier is skipped.
    EXPECT_EQ(rig.link->sent[0].cdw10() & 0xFF, 0x10u);
    EXPECT_EQ(rig.link->sent[0].nsid, 0u);

    NvmeControllerRig unmanaged;
    std::vector<std::uint32_t> kept{7};
    // Without the device flag the CNS gate refuses before anything is sent, and the caller's list
    // keeps its old content.
    EXPECT_EQ(nvmeid::getActiveNamespacesList(unmanaged.device, kept), NOT_SUPPORTED);
    EXPECT_EQ(kept, std::vector<std::uint32_t>{7});
    EXPECT_TRUE(unmanaged.link->sent.empty());

    // The controller refuses the list when it has no namespace management of its own.
    NvmeControllerRig refusing({}, {{"NamespaceManagementSupported", true}});
    // Here the device flag opens the gate, so the refusal comes from the controller; the caller's
    // list must survive that as well.
    EXPECT_NE(nvmeid::getActiveNamespacesList(refusing.device, kept), SUCCESS);
    EXPECT_EQ(kept, std::vector<std::uint32_t>{7});
}

TEST(NvmeIdentify, NamespaceListStopsAtTheFirstZeroAndAtTheEndOfThePage)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> entries;  // written from byte 0, the rest of 4096 bytes zero
        std::uint32_t size;
        std::size_t wantCount;
        std::uint32_t wantLast;
    };
    // 1024 identifiers of 4 bytes fill the 4096-byte page exactly, so no zero marks the end and
    // the reader has to stop by size.
    std::vector<std::uint32_t> full(1024);
    for (std::uint32_t i = 0; i < 1024; ++i) full[i] = i + 1;
    const Case cases[] = {
        {"1, 2, 0, 7", {1, 2, 0, 7}, 4096, 2, 2},
        {"a page without a zero", full, 4096, 1024, 1024},
        {"short data", {1, 2}, 4095, 0, 0},
    };
    for (const Case& c : cases) {
        ScriptedDevice drive({core::commandset::NVME});
        // CNS 10h is gated by this flag; without it the scripted answer would never be fetched.
        drive.device->setAttributeBoolean(coreattrs::NamespaceManagementSupported(), true);
        core::Payload data(c.size);
        // The smaller size bounds the copy. The short case copies 8 bytes into a payload of 4095,
        // and the full case copies 4 * 1024 = 4096 bytes.
        std::memcpy(data.data(), c.entries.data(), std::min<std::size_t>(c.size, 4 * c.entries.size()));
        drive.answer(SUCCESS, data);
        std::vector<std::uint32_t> list{42};
        // One byte less than a page still counts as success but yields an empty list, even though
        // two identifiers could be read from it. The 42 put in beforehand must be gone in each
        // case.
        ASSERT_EQ(nvmeid::getActiveNamespacesList(drive.device, list), SUCCESS) << c.what;
        ASSERT_EQ(list.size(), c.wantCount) << c.what;
        if (!list.empty()) {
            EXPECT_EQ(list.back(), c.wantLast) << c.what;
        }
    }
}

TEST(NvmeIdentify, TotalCapacityIn128BitsOnlyFromNvme12On)
{
    // The controller reports TNVMCAP with namespace management (OACS bit 3).
    NvmeControllerRig rig({{"nvme", {{"oacs", "0x000E"}, {"totalCapacityBytes", 1024209543168ULL}}}},
                          {{"NVMe1Point2OrGreater", true}});
    // A start value that no case expects, so an untouched output can be told from one set to zero.
    core::uint128 capacity = 5;
    ASSERT_EQ(nvmeid::readNamespaceTotalNVMCapacity(rig.device, capacity), SUCCESS);
    EXPECT_TRUE(capacity == 1024209543168ULL);
    ASSERT_EQ(rig.link->sent.size(), 1u);
    // The total capacity is part of the controller structure, CNS 01h, which belongs to no
    // namespace; hence namespace 0.
    EXPECT_EQ(rig.link->sent[0].cdw10() & 0xFF, 0x01u);
    EXPECT_EQ(rig.link->sent[0].nsid, 0u);

    NvmeControllerRig older(nlohmann::json{{"nvme", {{"oacs", "0x000E"}, {"totalCapacityBytes", 1024209543168ULL}}}});
    capacity = 5;
    // Without the 1.2 flag the controller's number is ignored, although it is the same as above.
    // The call succeeds and sets the capacity to 0, so a caller cannot tell an old drive from a
    // zero capacity by the status.
    ASSERT_EQ(nvmeid::readNamespaceTotalNVMCapacity(older.device, capacity), SUCCESS);
    EXPECT_TRUE(capacity == 0);

    // Above 2^64: bytes 280-287 all FFh, byte 288 01h.
    ScriptedDevice big({core::commandset::NVME});
    big.device->setAttributeBoolean(coreattrs::NVMe1Point2OrGreater(), true);
    core::Payload data(4096);
    // TNVMCAP is a 16-byte little-endian number at bytes 280 to 295. The lower eight bytes of FFh
    // give 2^64 - 1 and the 01h at byte 288 adds 2^64, together 2^65 - 1. Reading just 64 bits
    // would lose the upper part.
    std::memset(data.data() + 280, 0xFF, 8);
    data.data()[288] = 0x01;
    big.answer(SUCCESS, data);
    ASSERT_EQ(nvmeid::readNamespaceTotalNVMCapacity(big.device, capacity), SUCCESS);
    EXPECT_TRUE(capacity == ((static_cast<core::uint128>(1) << 65) - 1));

    ScriptedDevice failing({core::commandset::NVME});
    failing.answer(Status(1, 1117, "The request could not be performed because of an I/O device error."));
    capacity = 5;
    // This device has no 1.2 flag either, yet the failure is returned, so the identify is sent
    // before the version matters. On a failure the output is left alone, unlike the zero for an
    // older drive.
    EXPECT_NE(nvmeid::readNamespaceTotalNVMCapacity(failing.device, capacity), SUCCESS);
    EXPECT_TRUE(capacity == 5);
}

// IDENTIFY DEVICE data as a simulated SATA drive builds it, with its checksum.
core::Payload driveIdentifyData(bool badChecksum = false)
{
    sim::drives::DriveProfile profile;
    profile.protocol = sim::drives::Protocol::Ata;
    profile.model = "ORVIK QN545 SATA 512GB";
    profile.serial = "QN545T000001";
    profile.firmware = "QN10";
    profile.capacityBlocks = 1000215216;
    // Lets the same profile yield data that the drive reports as successful but whose checksum
    // does not add up.
    profile.ata.identifyBadChecksum = badChecksum;
    const auto bytes = sim::drives::AtaDrive(profile).identifyDevice();
    return core::Payload(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

TEST(AtaIdentify, ProbeOrderAndWhatCounts)
{
    const Status aborted(10, "ATA command failed.");
    struct Case {
        const char* what;
        bool csmi;
        // The last entry belongs to the identify and those before it to the power check. The
        // number of entries must therefore match the number of commands.
        std::vector<Status> answers;  // in the order the commands go out
        std::vector<std::string> sent;
        Status result;
    };
    const Case cases[] = {
        {"power check first", false, {SUCCESS, SUCCESS}, {"CheckPowerMode", "IdentifyDevice"}, SUCCESS},
        {"a failed power check does not count", false, {aborted, SUCCESS}, {"CheckPowerMode", "IdentifyDevice"},
         SUCCESS},
        {"the identify status is the answer", false, {SUCCESS, aborted}, {"CheckPowerMode", "IdentifyDevice"},
         aborted},
        {"behind CSMI only the identify", true, {SUCCESS}, {"IdentifyDevice"}, SUCCESS},
    };
    for (const Case& c : cases) {
        ScriptedDevice drive({core::commandset::ATA});
        drive.device->setAttributeBoolean(coreattrs::CSMI(), c.csmi);
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            // Just the final answer carries the 512 bytes; the power check returns no data. In the
            // CSMI row there is one answer, so index 0 already is the identify.
            const bool identify = i + 1 == c.answers.size();
            drive.answer(c.answers[i], identify ? driveIdentifyData() : core::Payload());
        }
        features::identify::ata::Identify identify(drive.device);
        // The power check's status is dropped: aborted followed by success gives success, while
        // success followed by aborted gives aborted.
        EXPECT_EQ(identify.identify(), c.result) << c.what;
        EXPECT_EQ(drive.sentNames(), c.sent) << c.what;
        // The data stays even when the identify failed; callers look at the status first.
        EXPECT_EQ(identify.getIdentifyData().size(), 512u) << c.what;
    }
}

TEST(AtaIdentify, RefusalsSendNothingAndBadDataIsNotSuccess)
{
    // It is the presence of either attribute that leads to the refusal, not its value: CNS 00h
    // alone is refused just like namespace 1 alone.
    for (const auto& attributes : {request(0x00, {}), request({}, 1)}) {
        ScriptedDevice drive({core::commandset::ATA});
        features::identify::ata::Identify identify(drive.device, attributes);
        EXPECT_EQ(identify.identify(), features::statuses::featureNotSupportedByDrive());
        EXPECT_TRUE(drive.script->sent.empty());
    }
    ScriptedDevice nvmeOnly({core::commandset::NVME});
    EXPECT_EQ(features::identify::ata::Identify(nvmeOnly.device).identify(), NOT_SUPPORTED);
    EXPECT_TRUE(nvmeOnly.script->sent.empty());

    ScriptedDevice broken({core::commandset::ATA});
    // Answers the power check, so that the damaged data goes to the identify that follows.
    broken.answer(SUCCESS);
    broken.answer(SUCCESS, driveIdentifyData(true));
    features::identify::ata::Identify identify(broken.device);
    // The drive reported success, but the checksum of the data fails, and that turns the result
    // into an error. The bytes remain available for a caller who wants to look at them.
    EXPECT_EQ(identify.identify(), features::statuses::failedToRetrieveData());
    EXPECT_EQ(identify.getIdentifyData().size(), 512u);
}

// The context holds the address of the test's counter as an integer, so it must point to an int
// that outlives the calls.
void countStatus(std::uint64_t context, const Status&) { ++*reinterpret_cast<int*>(context); }

TEST(IdentifyFacade, NvmeDriveExposesTheUuidListOfItsImplementation)
{
    NvmeControllerRig rig(
        nlohmann::json{{"nvme", {{"ctratt", "0x200"}, {"uuids", {"b2bbf6874165aaaaad431bc16e581996"}}}}});
    features::identify::Identify facade(rig.device, request(0x17, 0));
    EXPECT_EQ(facade.getStatus(), SUCCESS);
    // The cast proves which implementation was chosen; the checks below then go through the common
    // interface.
    ASSERT_NE(dynamic_cast<nvmeid::Identify*>(facade.implementation()), nullptr);
    // The implementation got the request unchanged: no default was needed.
    EXPECT_EQ(facade.implementation()->attributes.getUInt8(idattrs::ControllerNamespaceStructure()), 0x17);
    EXPECT_EQ(facade.implementation()->attributes.getUInt32(idattrs::NamespaceId()), 0u);

    int reports = 0;
    // Set after construction, so the count covers the operation and not the selection in the
    // constructor.
    facade.callbackContext = reinterpret_cast<std::uint64_t>(&reports);
    facade.statusCallback = countStatus;
    ASSERT_EQ(facade.identify(), SUCCESS);
    EXPECT_EQ(reports, 2);  // the facade's canRun, then the operation
    const core::Payload& list = facade.implementation()->getIdentifyData();
    ASSERT_EQ(list.size(), 4096u);
    // Entries of a UUID list are 32 bytes long and the first 32 bytes of the page are reserved.
    // The first entry begins at byte 32 and its UUID 16 bytes later, so it covers bytes 48 to 63,
    // in the order in which the profile writes it.
    EXPECT_EQ(list.data()[48], 0xB2);
    EXPECT_EQ(list.data()[63], 0x96);
    // The facade does not copy the data into its own buffer. A caller has to go through
    // implementation() to reach it.
    EXPECT_EQ(facade.getIdentifyData().size(), 0u);
}

TEST(IdentifyFacade, SelectionByCommandSets)
{
    ScriptedDevice both({core::commandset::ATA, core::commandset::NVME});
    features::identify::Identify ata(both.device, {});
    // A drive with both command sets gets the ATA implementation, the same order as in the other
    // facades.
    EXPECT_NE(dynamic_cast<features::identify::ata::Identify*>(ata.implementation()), nullptr);

    ScriptedDevice neither({core::commandset::SCSI});
    features::identify::Identify none(neither.device, request(0x01, 0));
    // The constructor does not throw when no implementation fits. The outcome is kept as the
    // status, and later calls answer the same.
    EXPECT_EQ(none.getStatus(), NOT_SUPPORTED);
    EXPECT_EQ(none.implementation(), nullptr);
    EXPECT_EQ(none.canRun(), NOT_SUPPORTED);
    EXPECT_EQ(none.identify(), NOT_SUPPORTED);
    EXPECT_TRUE(neither.script->sent.empty());
    auto empty = none.toXmlObject();
    // Without an implementation a caller still gets an element to work with, just one with no
    // content.
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->properties.empty() && empty->objects.empty() && empty->lists.empty());
}

}  // namespace identify_test_file
