// Identify of every CNS through the updater's scan of a simulated machine: what each renders
// from the drive's profile, which CNS values each driver carries, and hostile answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/identify/NVMeIdentify.h"
#include "tests/nvme_identify/IdentifyFixture.h"
#include "tests/nvme_identify/IdentifyMachine.h"

namespace identify_end_to_end_test_file {

using namespace identifyfixture;
using identifymachine::identify;
using identifymachine::ScannedMachine;
using P = std::vector<std::pair<std::string, std::string>>;
namespace core = dravo::core;

// Holds one simulated machine for the whole suite, because installing and scanning it is the
// costly step and the tests only send Identify requests to it. The two accessors look a drive up
// by serial and return null when the scan did not produce it, so each test checks the pointer
// before using it.
class IdentifyEndToEnd : public ::testing::Test {
protected:
    // GoogleTest calls this once before the suite's first test and the teardown once after its
    // last, so the pointer is valid only while these tests run. A test that changed the machine
    // would change it for the tests after it; one that needs another profile should build its own
    // ScannedMachine, as the hostile-answer test does.
    static void SetUpTestSuite() { scanned = new ScannedMachine(); }
    static void TearDownTestSuite()
    {
        delete scanned;
        scanned = nullptr;
    }
    static std::shared_ptr<core::Device> miniport() { return scanned->device(identifymachine::MINIPORT_SERIAL); }
    static std::shared_ptr<core::Device> inbox() { return scanned->device(identifymachine::INBOX_SERIAL); }
    static ScannedMachine* scanned;
};
ScannedMachine* IdentifyEndToEnd::scanned = nullptr;

// Walks the maker's drive through the CNS values one by one and compares each tree with the JSON
// in miniportDrive. Changing a number in that profile means changing the matching expectation
// here.
TEST_F(IdentifyEndToEnd, EveryCnsRendersWhatTheProfileHolds)
{
    auto device = miniport();
    ASSERT_NE(device, nullptr);
    // The profile's OACS of 0x008E has bit 3 set, which is Namespace Management in NVMe. Checking
    // the attribute first makes a wrong scan fail here and not later in the list checks that
    // involve unattached namespaces.
    ASSERT_TRUE(device->getAttributeBoolean(core::attributes::NamespaceManagementSupported()));

    auto ns = identify(device, 0x00, 1);
    ASSERT_EQ(ns.status, core::statuses::success());
    EXPECT_EQ(attr(*ns.tree, "name"), "Identify Namespace");
    // Sizes are rendered as decimal block counts: blocks, capacityBlocks and usedBlocks of
    // namespace 1, in that order.
    EXPECT_EQ(attr(*child(*ns.tree, "Byte 0-7"), "value"), "2000000000");
    EXPECT_EQ(attr(*child(*ns.tree, "Byte 8-15"), "value"), "1900000000");
    EXPECT_EQ(attr(*child(*ns.tree, "Byte 16-23"), "value"), "1000");
    // The identifiers keep the byte order of the profile's hex text. Only the case changes and 0x
    // is put in front.
    EXPECT_EQ(attr(*child(*ns.tree, "Byte 120-127"), "value"), "0x00A075013C5D0001");
    EXPECT_EQ(attr(*child(*ns.tree, "Byte 104-119"), "value"), "0x00112233445566778899AABBCCDDEEFF");
    // The detached namespace still reads through CNS 11h.
    EXPECT_EQ(attr(*child(*identify(device, 0x00, 2).tree, "Byte 0-7"), "value"), "1000000");

    // No namespace identifier is passed, so the request carries none at all, which is different
    // from carrying zero.
    auto controller = identify(device, 0x01);
    ASSERT_EQ(controller.status, core::statuses::success());
    EXPECT_EQ(attr(*child(*controller.tree, "Byte 4-23"), "value"), identifymachine::MINIPORT_SERIAL);
    EXPECT_EQ(attr(*child(*controller.tree, "Byte 24-63"), "value"), "ORVIK SLDZK2T0");
    // The version is printed without padding, so the profile's 0x00010400 loses its three leading
    // zeros.
    EXPECT_EQ(attr(*child(*controller.tree, "Byte 80-83"), "value"), "0x10400");
    // The maker's vendor area follows what product identification made of the drive.
    EXPECT_EQ(child(*controller.tree, "Byte 3075") != nullptr,
              device->getAttributeBoolean(core::attributes::QuarnellNVMe()));

    // Each row's title must appear as both the name and the key of the tree. Namespace 1 lists
    // controller 5 through sharedWith besides the drive's own controller 1, while namespace 2 is
    // unattached and so has a count of 0 and no identifiers. The subsystem list joins controllers
    // 1 and 3 with that same 5, giving three entries in ascending order.
    const struct {
        std::uint8_t cns;
        std::optional<std::uint32_t> nsid;
        const char* title;
        P properties;
    } lists[] = {
        {0x02, std::nullopt, "Attached Namespace IDs", {{"Namespace ID", "1"}}},
        {0x10, std::nullopt, "Allocated Namespace IDs", {{"Namespace ID", "1"}, {"Namespace ID", "2"}}},
        {0x12, 1, "Attached Controllers",
         {{"Number of Controller Entries", "2"}, {"Controller ID", "1"}, {"Controller ID", "5"}}},
        {0x12, 2, "Attached Controllers", {{"Number of Controller Entries", "0"}}},
        {0x13, std::nullopt, "All Controllers",
         {{"Number of Controller Entries", "3"}, {"Controller ID", "1"}, {"Controller ID", "3"}, {"Controller ID", "5"}}},
    };
    for (const auto& list : lists) {
        // Two rows share the title Attached Controllers, so the trace alone does not tell
        // namespace 1 from namespace 2; the compared properties do.
        SCOPED_TRACE(list.title);
        auto rendered = identify(device, list.cns, list.nsid);
        ASSERT_EQ(rendered.status, core::statuses::success());
        EXPECT_EQ(attr(*rendered.tree, "name"), list.title);
        EXPECT_EQ(attr(*rendered.tree, "key"), list.title);
        EXPECT_EQ(properties(*rendered.tree), list.properties);
    }

    auto descriptors = identify(device, 0x03, 1);
    ASSERT_EQ(descriptors.status, core::statuses::success());
    std::vector<std::string> types, ids;
    // The identifier is taken as the last property and not by name, because its name depends on
    // its length: 8 bytes give Byte 4-11 and 16 bytes give Byte 4-19.
    for (const auto& d : descriptors.tree->objects) {
        types.push_back(property(*d, "Byte 0"));
        ids.push_back(d->properties.back()->getAttribute("value"));
    }
    // A fourth descriptor follows the three from the profile and its type renders as Reserved. Its
    // identifier is collected too, but only the first three are compared below.
    EXPECT_EQ(types, (std::vector<std::string>{"IEEE Extended Unique Identifier", "Namespace Globally Unique Identifier",
                                               "Namespace UUID", "Reserved"}));
    EXPECT_EQ(ids[0], "0x00A075013C5D0001");
    EXPECT_EQ(ids[1], "0x00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(ids[2], "0xF0E0D0C0B0A090807060504030201000");

    // Capability fields are bare hexadecimal without 0x, so a PORTID of 0x10 reads 10 and a VQFRT
    // of 0x40 reads 40. A CRT of 3 sets both low bits.
    auto primary = identify(device, 0x14);
    ASSERT_EQ(primary.status, core::statuses::success());
    EXPECT_EQ(attr(*child(*primary.tree, "Byte 0-1"), "value"), "1");
    EXPECT_EQ(attr(*child(*primary.tree, "Byte 2-3"), "value"), "10");
    EXPECT_EQ(attr(*child(*primary.tree, "Byte 32-35"), "value"), "40");
    EXPECT_EQ(properties(*child(*primary.tree, "Byte 4")), (P{{"Bit 7:2", "0x0"}, {"Bit 1", "1"}, {"Bit 0", "1"}}));

    auto secondary = identify(device, 0x15);
    ASSERT_EQ(secondary.status, core::statuses::success());
    EXPECT_EQ(attr(*child(*secondary.tree, "Byte 0"), "value"), "2");
    // Two header objects come before the entries, so the profile's two secondary controllers are
    // objects 2 and 3. The first has SCID 3 and is online through SCS 1; the second is recognised
    // by its VFN of 2 in bytes 8-9.
    ASSERT_EQ(secondary.tree->objects.size(), 4u);
    EXPECT_EQ(attr(*child(*secondary.tree->objects[2], "Byte 0-1"), "value"), "3");
    EXPECT_EQ(property(*child(*secondary.tree->objects[2], "Byte 4"), "Bit 0"), "1");
    EXPECT_EQ(attr(*child(*secondary.tree->objects[3], "Byte 8-9"), "value"), "2");

    auto uuids = identify(device, 0x17);
    ASSERT_EQ(uuids.status, core::statuses::success());
    EXPECT_EQ(objectNames(*uuids.tree),
              (std::vector<std::string>{"Byte 0-31", "UUID List Entry 1", "UUID List Entry 2"}));
    // Object 0 is the list header, so entry n sits at index n. UUIDs are printed in stored order
    // without 0x, unlike the namespace identifiers above.
    EXPECT_EQ(property(*uuids.tree->objects[2], "Byte 16-31"), "B2BBF6874165AAAAAD431BC16E581996");
}

// Separates two kinds of refusal: a command that reached the controller and was rejected there,
// and a CNS that the inbox driver's path does not carry. They return different statuses, and both
// still hand back a tree that can be rendered.
TEST_F(IdentifyEndToEnd, RefusalsComeBackAsThePathGaveThem)
{
    // CNS 05h passes the feature's check; the controller answers Invalid Field in Command.
    auto device = miniport();
    ASSERT_NE(device, nullptr);
    auto unknown = identify(device, 0x05);
    EXPECT_EQ(unknown.status, core::statuses::nvmeCommandProblem());
    EXPECT_EQ(text(*unknown.tree), "<Object></Object>");

    auto other = inbox();
    ASSERT_NE(other, nullptr);
    // Confirms that the drive is really on the inbox path. Without this the refusals below could
    // come from some other path and prove nothing about this one.
    ASSERT_TRUE(other->getAttributeBoolean(core::attributes::IsCommandPathNVMeMSFT()));
    auto controller = identify(other, 0x01);
    ASSERT_EQ(controller.status, core::statuses::success());
    EXPECT_EQ(attr(*child(*controller.tree, "Byte 4-23"), "value"), identifymachine::INBOX_SERIAL);
    auto ns = identify(other, 0x00, 1);
    ASSERT_EQ(ns.status, core::statuses::success());
    // The inbox profile lists no namespaces, so the size of namespace 1 comes from its
    // capacityBlocks.
    EXPECT_EQ(attr(*child(*ns.tree, "Byte 0-7"), "value"), "1953525168");
    for (std::uint8_t cns : {0x02, 0x17}) {
        auto refused = identify(other, cns);
        EXPECT_EQ(refused.status, core::statuses::unsupportedIdentifyCns()) << int(cns);
        // Only children and properties are checked for emptiness. The root may still carry
        // attributes, as the title check after the loop shows for CNS 02h.
        EXPECT_TRUE(refused.tree->objects.empty() && refused.tree->properties.empty());
    }
    // A list that never arrived keeps its title.
    EXPECT_EQ(attr(*identify(other, 0x02).tree, "name"), "Attached Namespace IDs");
}

// Builds the NVMe feature directly and renders it without calling identify, so the expected names
// can only come from the CNS in the request. CNS 00h stays nameless because its title is added
// when a full page is decoded, and the same holds for 17h.
TEST_F(IdentifyEndToEnd, TheFeatureRendersByItsCnsAlsoBeforeAnyIdentify)
{
    namespace idattrs = dravo::features::identify::attributes;
    const struct {
        std::uint8_t cns;
        const char* name;
    } cases[] = {{0x00, ""}, {0x02, "Attached Namespace IDs"}, {0x10, "Allocated Namespace IDs"},
                 {0x12, "Attached Controllers"}, {0x13, "All Controllers"}, {0x03, "Namespace Identification Descriptors"},
                 {0x17, ""}, {0x05, ""}};
    for (const auto& c : cases) {
        core::AttributeCollection request;
        request.setUInt8(idattrs::ControllerNamespaceStructure(), c.cns);
        dravo::features::identify::nvme::Identify feature(miniport(), request);
        auto tree = feature.toXmlObject();
        EXPECT_EQ(attr(*tree, "name"), c.name) << int(c.cns);
        EXPECT_TRUE(tree->objects.empty() && tree->properties.empty());
    }
}

// Replaces the drive's answers with full pages whose counts and lengths claim more than a page can
// hold, and checks that each walk stops at the data's end or at the stated count, whichever comes
// first.
TEST(IdentifyHostileAnswers, RenderBoundedWithoutReadingPastThePage)
{
    using nlohmann::json;
    // Recorded pages are hex text with two characters per byte, so 4096 bytes take 8192 characters
    // and each byte offset below is multiplied by 2.
    std::string descriptors(4096 * 2, '0');
    // Each descriptor is a 4-byte header plus an identifier of FFh, or 255, bytes, which makes
    // 259. Fifteen of them end at byte 3885, where the next one is placed.
    for (int i = 0; i < 15; ++i) descriptors.replace(259 * 2 * i, 4, "01ff");
    descriptors.replace(259 * 2 * 15, 4, "02c8");          // ends at byte 4089
    descriptors.replace(4089 * 2, 4, "0310");              // would end at 4109
    std::string controllers(4096 * 2, '0');
    controllers.replace(0, 4, "0200");                     // count 2
    // Slots start at byte 2, which is character 4, and each takes two bytes. Five hold controller
    // 9, but the count of 2 must keep the last three out.
    for (int i = 0; i < 5; ++i) controllers.replace(4 + 4 * i, 4, "0900");
    // Filling with the letter a makes each byte AAh, so no entry looks empty and only the count or
    // the page's end can stop the walk.
    std::string secondary(4096 * 2, 'a');
    secondary.replace(0, 2, "c8");                         // 200 entries named, room for 127
    std::string uuids(4096 * 2, '0');
    // The UUID is the second half of a 32-byte entry, and entries start at byte 32. The last one
    // begins at 48 + 32 * 126 = 4080 and ends exactly at 4096, so no empty UUID ends the list.
    for (int i = 0; i < 127; ++i) uuids.replace((48 + 32 * i) * 2, 32, "2b1a0000000000000000000000000001");
    // NPSS counts from zero, so 255 claims 256 power states, while the controller structure has
    // room for 32 descriptors.
    json drive = identifymachine::miniportDrive(json{{"identifyFields", {{"NPSS", 255}}}});
    // Answers are keyed by CNS. 01h is not among them, so the controller page still comes from the
    // profile and its NPSS override.
    drive["recorded"] = {{"identify", {{"0x03", descriptors}, {"0x12", controllers}, {"0x15", secondary}, {"0x17", uuids}}}};
    ScannedMachine scanned(identifymachine::machine(drive));
    auto device = scanned.device(identifymachine::MINIPORT_SERIAL);
    ASSERT_NE(device, nullptr);

    std::size_t states = 0;
    auto controller = identify(device, 0x01);
    // Matching at position 0 counts only descriptions that begin with the prefix, not those that
    // merely mention a power state.
    for (const auto& o : controller.tree->objects)
        states += attr(*o, "description").rfind("Power State ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(states, 32u);
    EXPECT_EQ(identify(device, 0x03, 1).tree->objects.size(), 16u);
    EXPECT_EQ(properties(*identify(device, 0x12, 1).tree),
              (P{{"Number of Controller Entries", "2"}, {"Controller ID", "9"}, {"Controller ID", "9"}}));
    EXPECT_EQ(identify(device, 0x15).tree->objects.size(), 2u + 127u);
    auto list = identify(device, 0x17);
    ASSERT_EQ(list.tree->objects.size(), 128u);
    // The same UUID was written to all 127 entries, so comparing the last with the first shows
    // that the last was read whole, up to the final byte.
    EXPECT_EQ(property(*list.tree->objects[127], "Byte 16-31"), property(*list.tree->objects[1], "Byte 16-31"));
}

}  // namespace identify_end_to_end_test_file
