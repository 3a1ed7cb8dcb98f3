// The NVMe log pages against a simulated controller: the UUID index choice, the Get Log Page
// encoding, short and failed reads, the marketing and commands-effects renderings, files and
// the registry.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dravo/commands/nvme/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_get_log/LogPageRegistry.h"
#include "dravo/features/nvme_get_log/NVMeGetLog.h"
#include "dravo/features/nvme_get_log/NVMeGetLogMarketingDescription.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_CommandsEffects.h"
#include "platform/sim/drives/NvmeController.h"
#include "tests/features/NvmeControllerRig.h"
#include "tests/support/DeviceDoubles.h"
#include "tests/support/SimMachine.h"

namespace nvme_get_log_test_file {

using namespace dravo;
using core::Status;
using featuretest::NvmeControllerRig;
using features::nvme_get_log::NVMeGetLog;
using features::nvme_get_log::NVMeGetLog_CommandsEffects;
using features::nvme_get_log::NVMeGetLogMarketingDescription;
namespace logattrs = features::nvme_get_log::attributes;
namespace coreattrs = core::attributes;

const Status SUCCESS = core::statuses::success();
// The UUID that the marketing page selects by in these tests. Lists that hold it before any empty
// entry give the page an index, and lists without it end in invalidLogId when the drive supports
// UUIDs.
const std::string VENDOR_UUID = "b2bbf6874165aaaaad431bc16e581996";
const std::string OTHER_UUID = "0123456789abcdef0123456789abcdef";
const std::string THIRD_UUID = "fedcba9876543210fedcba9876543210";
constexpr std::uint8_t GET_LOG_PAGE = 0x02, IDENTIFY = 0x06;

// Builds the controller profile. The two assignments come after the caller's nvme object is
// stored, so a "uuids" or "marketingName" in that object is overwritten. Some tests pass an empty
// list just to get the 25-character marketing name onto the page.
nlohmann::json withUuids(const std::vector<std::string>& uuids, const nlohmann::json& nvme = nlohmann::json::object())
{
    nlohmann::json profile = {{"nvme", nvme}};
    profile["nvme"]["uuids"] = uuids;
    profile["nvme"]["marketingName"] = "Orvik Quarnell 870 Series";
    return profile;
}

std::string hexOf(const std::string& text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned so that a byte of 0x80 or more cannot become a negative index
    // into the digits. 'O' is 0x4F and gives "4f".
    for (unsigned char c : text) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

TEST(LogPageUuidIndex, ChoiceByPageKindUuidListAndRequest)
{
    struct Case {
        const char* what;
        bool uuidSupported;
        std::vector<std::string> uuids;
        bool vendorPage;
        nlohmann::json request;     // page attributes: {"UUIDIndex": n} and/or {"file": ...}
        Status result;
        int identifies;             // UUID List reads before the Get Log Page
        // Zero and absent differ here: 0 means that the command goes out with no UUID chosen,
        // absent means that the page must fail before sending it.
        std::optional<std::uint32_t> cdw14;  // absent: no Get Log Page sent
    };
    const Status invalidLogId = features::statuses::invalidLogId();
    // Indices count from 1, so a list of OTHER, VENDOR gives 2, and VENDOR, OTHER, VENDOR gives 3
    // because the last match is taken. The list is read twice when the page has to choose an index
    // and then check it, and once when the request already names one. It is not read at all
    // without UUID support or when the request names a file.
    const Case cases[] = {
        {"standard page on a UUID drive", true, {OTHER_UUID, VENDOR_UUID}, false, {}, SUCCESS, 2, 0},
        {"vendor page, its UUID second in the list", true, {OTHER_UUID, VENDOR_UUID}, true, {}, SUCCESS, 2, 2},
        {"vendor page, a later duplicate wins", true, {VENDOR_UUID, OTHER_UUID, VENDOR_UUID}, true, {}, SUCCESS, 2, 3},
        {"vendor page, its UUID absent", true, {OTHER_UUID}, true, {}, invalidLogId, 2, {}},
        {"vendor page without UUID support", false, {OTHER_UUID, VENDOR_UUID}, true, {}, SUCCESS, 0, 0},
        {"an index given without UUID support", false, {}, false, {{"UUIDIndex", 1}}, invalidLogId, 0, {}},
        {"an index given that names the page's UUID", true, {OTHER_UUID, VENDOR_UUID}, true, {{"UUIDIndex", 2}},
         SUCCESS, 1, 2},
        {"an index given that names another UUID", true, {OTHER_UUID, VENDOR_UUID}, true, {{"UUIDIndex", 1}},
         invalidLogId, 1, {}},
        {"file skips choice and check", true, {OTHER_UUID, VENDOR_UUID}, true, {{"file", "x.bin"}}, SUCCESS, 0, 0},
        {"file keeps a given index", true, {OTHER_UUID, VENDOR_UUID}, true, {{"file", "x.bin"}, {"UUIDIndex", 2}},
         SUCCESS, 0, 2},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case keeps the counts of sent commands from carrying over.
        NvmeControllerRig rig(withUuids(c.uuids), {{"UUIDSupported", c.uuidSupported}});
        core::AttributeCollection request;
        // A request written as {} is a null json value, for which contains returns false. Neither
        // attribute is then set, and the page has to pick the index itself.
        if (c.request.contains("UUIDIndex")) {
            request.setUInt8(logattrs::UUIDIndex(), c.request["UUIDIndex"].get<std::uint8_t>());
        }
        if (c.request.contains("file")) request.setString(logattrs::file(), c.request["file"].get<std::string>());
        std::unique_ptr<NVMeGetLog> page;
        // The marketing page is log 0xDD, in the vendor range, and the commands effects page is
        // the standard log 0x05. Both run through the same sendCommand of the base type, so the
        // cases differ only in how the index is chosen.
        if (c.vendorPage) {
            page = std::make_unique<NVMeGetLogMarketingDescription>(rig.device, request);
        } else {
            page = std::make_unique<NVMeGetLog_CommandsEffects>(rig.device, request);
        }
        EXPECT_EQ(page->sendCommand(), c.result) << c.what;
        EXPECT_EQ(rig.link->sentWithOpcode(IDENTIFY).size(), static_cast<std::size_t>(c.identifies)) << c.what;
        for (const auto& identify : rig.link->sentWithOpcode(IDENTIFY)) {
            // 0x17 in the low byte asks Identify for the UUID List. The count above covers
            // Identify commands of every kind, so one sent for another purpose would fail here.
            EXPECT_EQ(identify.cdw10() & 0xFF, 0x17u) << c.what;
        }
        const auto reads = rig.link->sentWithOpcode(GET_LOG_PAGE);
        // This has to be a fatal check, because reads[0] is used right after it. A failure ends
        // the whole test, and the remaining cases do not run.
        ASSERT_EQ(reads.size(), c.cdw14 ? 1u : 0u) << c.what;
        if (c.cdw14) {
            EXPECT_EQ(reads[0].cdw14(), *c.cdw14) << c.what;
        }
    }
}

TEST(LogPageUuidIndex, ListEndsAtTheFirstEmptyEntryAndAnUnreadableListLeavesTheZeroUuid)
{
    // The third entry empty: the vendor UUID behind it has no index.
    NvmeControllerRig gap(withUuids({OTHER_UUID, THIRD_UUID, std::string(32, '0'), VENDOR_UUID}),
                          {{"UUIDSupported", true}});
    // The vendor UUID is the fourth entry, but the empty third one ends the list, so no match is
    // found. The index attribute then holds 255, which marks that no index fits.
    NVMeGetLogMarketingDescription hidden(gap.device, {});
    EXPECT_EQ(hidden.canRun(), features::statuses::invalidLogId());
    EXPECT_EQ(hidden.attributes.getUInt8(logattrs::UUIDIndex()), 255);

    // A controller that refuses the UUID List: standard pages still go under index 0.
    NvmeControllerRig refusing(nlohmann::json::object(), {{"UUIDSupported", true}});
    NVMeGetLog_CommandsEffects effects(refusing.device, {});
    EXPECT_EQ(effects.sendCommand(), SUCCESS);
    // With only the zero UUID left from the failed read, a standard page still matches and is
    // sent, while a vendor page finds nothing to match and is refused.
    NVMeGetLogMarketingDescription vendor(refusing.device, {});
    EXPECT_EQ(vendor.sendCommand(), features::statuses::invalidLogId());

    // A drive not of the brand fails on that, after the index was chosen and kept.
    NvmeControllerRig foreign(withUuids({VENDOR_UUID}), {{"UUIDSupported", true}, {"Quarnell", false}});
    NVMeGetLogMarketingDescription page(foreign.device, {});
    EXPECT_EQ(page.sendCommand(), features::statuses::notQuarnellSsd());
    EXPECT_EQ(page.attributes.getUInt8(logattrs::UUIDIndex()), 1);
    EXPECT_TRUE(foreign.link->sentWithOpcode(GET_LOG_PAGE).empty());
}

TEST(LogPageCommand, DwordsAndNamespaceFromTheAttributes)
{
    struct Case {
        const char* what;
        std::function<void(core::AttributeCollection&)> fill;
        // When absent, the device has no NamespaceId attribute, and a namespace specific request
        // then carries namespace 0.
        std::optional<std::uint32_t> deviceNsid;
        std::uint32_t nsid, cdw10, cdw11, cdw12, cdw13, cdw14;
        bool uuidSupported = false;
    };
    const Case cases[] = {
        {"defaults: all namespaces, one dword", [](core::AttributeCollection&) {}, 7, 0xFFFFFFFFu, 0x00000042u, 0, 0,
         0, 0},
        {"every field",
         [](core::AttributeCollection& a) {
             // The count 0x12345 is split: 0x2345 goes to the top half of cdw10 and 0x0001 to the
             // low half of cdw11, below the specific id 0xBEEF. The 0xFF in cdw10 is the retain
             // bit at bit 15 plus seven bits of the log specific field. The offset puts its low
             // dword, 8, in cdw12 and its high dword, 5, in cdw13. Index 0x85 is cut to seven
             // bits, giving 5, and the file attribute keeps that index from being checked against
             // a UUID List.
             a.setUInt32(logattrs::NumDWORDs(), 0x12345);
             a.setUInt8(logattrs::LogSpecificField(), 0xFF);
             a.setBoolean(logattrs::RetainAsynchronousEvent(), true);
             a.setUInt16(logattrs::LogSpecificId(), 0xBEEF);
             a.setUInt64(logattrs::LogPageOffset(), 0x0000000500000008ULL);
             a.setUInt8(logattrs::UUIDIndex(), 0x85);
             a.setString(logattrs::file(), "x");
         },
         7, 0xFFFFFFFFu, 0x2345FF42u, 0xBEEF0001u, 8, 5, 5, true},
        {"namespace specific", [](core::AttributeCollection& a) { a.setBoolean(logattrs::NamespaceSpecific(), true); },
         7, 7, 0x42u, 0, 0, 0, 0},
        {"namespace specific on a drive without one",
         [](core::AttributeCollection& a) { a.setBoolean(logattrs::NamespaceSpecific(), true); }, {}, 0, 0x42u, 0, 0,
         0, 0},
    };
    for (const Case& c : cases) {
        auto path = std::make_shared<dravo::testsupport::ScriptedCommandPath>();
        auto device = std::make_shared<core::Device>();
        device->addCommandPath(path);
        device->setCommandSet(core::commandset::NVME, "scripted");
        device->setAttributeBoolean(coreattrs::Quarnell(), true);
        if (c.deviceNsid) device->setAttributeUInt32(coreattrs::NamespaceId(), *c.deviceNsid);
        device->setAttributeBoolean(coreattrs::UUIDSupported(), c.uuidSupported);
        core::AttributeCollection request;
        c.fill(request);
        // The count of 0 given here is just a default. A NumDWORDs in the request replaces it, as
        // the "every field" case shows.
        NVMeGetLog page(device, 0x42, 0, "", request);
        // The returned status is left alone, since this test is about the command that reached the
        // path and not about its answer.
        page.sendCommand();
        ASSERT_EQ(path->script->sent.size(), 1u) << c.what;
        // A cast to a reference throws std::bad_cast when the recorded command is not an NVMe one,
        // so the test cannot go on with a wrong type.
        const auto& sent = dynamic_cast<const commands::nvme::Command&>(*path->script->sent[0].command);
        const commands::nvme::SubmissionQueueEntry& e = sent.submissionEntry;
        EXPECT_EQ(e.cdw0 & 0xFF, 0x02u) << c.what;
        EXPECT_EQ(e.nsid, c.nsid) << c.what;
        EXPECT_EQ(e.cdw10, c.cdw10) << c.what;
        EXPECT_EQ(e.cdw11, c.cdw11) << c.what;
        EXPECT_EQ(e.cdw12, c.cdw12) << c.what;
        EXPECT_EQ(e.cdw13, c.cdw13) << c.what;
        EXPECT_EQ(e.cdw14, c.cdw14) << c.what;
        EXPECT_EQ(e.cdw15, 0u) << c.what;
        // The count is zero-based, so 0 means one dword, or 4 bytes, and 0x12345 means 298264
        // bytes. The 64-bit type keeps the + 1 and the multiplication from wrapping.
        const std::uint64_t numd = request.getUInt32(logattrs::NumDWORDs());
        EXPECT_EQ(sent.transferBytes, (numd + 1) * 4) << c.what;
    }
}

TEST(LogPageCommand, LengthsBeyondThirtyTwoBitsAreRefusedUnsent)
{
    // The byte length is (count + 1) * 4. For 0x3FFFFFFE that is 0xFFFFFFFC, the largest multiple
    // of four that fits in 32 bits, and one more gives 0x100000000. For 0xFFFFFFFF the + 1 would
    // itself wrap to 0 in 32-bit arithmetic and look like an empty read.
    for (const auto& [numd, sent] : {std::pair<std::uint32_t, bool>{0x3FFFFFFE, true}, {0x3FFFFFFF, false},
                                     {0xFFFFFFFF, false}}) {
        auto path = std::make_shared<dravo::testsupport::ScriptedCommandPath>();
        auto device = std::make_shared<core::Device>();
        device->addCommandPath(path);
        device->setCommandSet(core::commandset::NVME, "scripted");
        device->setAttributeBoolean(coreattrs::Quarnell(), true);
        NVMeGetLog page(device, 0x02, numd, "SmartHealthInfo", {});
        const Status status = page.sendCommand();
        EXPECT_EQ(path->script->sent.size(), sent ? 1u : 0u) << numd;
        if (!sent) {
            EXPECT_EQ(status, core::statuses::invalidArguments()) << numd;
        }
    }
}

TEST(LogPageCommand, ShortAndFailedReadsKeepThePreviousPage)
{
    NvmeControllerRig rig(withUuids({}));
    NVMeGetLogMarketingDescription page(rig.device, {});
    int reports = 0;
    // The callback takes its context as an integer, so the counter's address is passed that way
    // and cast back inside. The counter must stay alive through the sendCommand calls below.
    page.callbackContext = reinterpret_cast<std::uint64_t>(&reports);
    page.statusCallback = [](std::uint64_t context, const Status&) { ++*reinterpret_cast<int*>(context); };
    ASSERT_EQ(page.sendCommand(), SUCCESS);
    EXPECT_EQ(reports, 2);  // canRun, then the read
    ASSERT_EQ(page.getPayload().size(), 512u);
    // The checks against this copy compare buffer addresses, not contents. They show that a failed
    // read leaves the page holding the very same buffer instead of an equal or refilled one.
    const core::Payload first = page.getPayload();

    // The page asks for 512 bytes, so 100 returned bytes make the transfer short even though the
    // command itself goes through.
    rig.link->returnedBytes = 100;
    EXPECT_EQ(page.sendCommand(), core::statuses::shortIoData());
    EXPECT_EQ(page.getStatus(), core::statuses::shortIoData());
    EXPECT_EQ(page.getPayload().data(), first.data());

    // The drive's own status, not the path's "NVMe command reported a problem".
    rig.link->returnedBytes.reset();
    // Fails one Get Log Page for log 0xDD with status code type 1 and status code 0x09, which NVMe
    // defines as Invalid Log Page. The code has to come out unchanged in the status that
    // sendCommand returns.
    sim::drives::FaultSpec invalidLogPage;
    invalidLogPage.opcode = 0x02;
    invalidLogPage.subcode = 0xDD;
    invalidLogPage.times = 1;
    invalidLogPage.sct = 1;
    invalidLogPage.sc = 0x09;
    rig.link->controller->faults().add(invalidLogPage);
    const Status refused = page.sendCommand();
    EXPECT_EQ(refused.category, 22);
    EXPECT_EQ(refused.code, 0x09);
    EXPECT_EQ(page.getPayload().data(), first.data());
}

// Serves pageHex as log 0xDD and returns the text that the page renders from it. The checks here
// are the non-fatal kind because gtest allows ASSERT macros only in functions that return void.
std::string marketingString(const std::string& pageHex)
{
    NvmeControllerRig rig(nlohmann::json{{"logs", {{"0xDD", pageHex}}}});
    NVMeGetLogMarketingDescription page(rig.device, {});
    EXPECT_EQ(page.sendCommand(), SUCCESS);
    auto xml = page.toXmlObject();
    EXPECT_EQ(xml->attribute("name"), "Marketing Description Log");
    EXPECT_EQ(xml->attribute("key"), "Marketing Description Log");
    // Returning a marker avoids indexing an empty list, and the marker matches none of the
    // expected strings, so the caller's comparison fails too.
    if (xml->properties.size() != 1) return "<no property>";
    EXPECT_EQ(xml->properties[0]->attribute("name"), "Marketing String");
    return xml->properties[0]->attribute("value");
}

TEST(MarketingDescription, TextUpToTheFirstNulMadePrintable)
{
    const std::string name = "Orvik Quarnell 870 Series";
    // Each byte takes two hex digits, so the 25-character name is followed by 2 * 487 zeros to
    // fill the 512-byte page.
    EXPECT_EQ(marketingString(hexOf(name) + std::string(2 * (512 - name.size()), '0')), name);
    // A NUL in the first byte ends the text at once, even though the name stands right behind it.
    EXPECT_EQ(marketingString("00" + hexOf(name) + std::string(2 * (511 - name.size()), '0')), "");
    // A page with no NUL at all must stop at its 512th byte and not read on past the buffer.
    EXPECT_EQ(marketingString(hexOf(std::string(512, 'Q'))), std::string(512, 'Q'));
    // The bytes 0x01, 0x1B and 0x7F are dropped, not replaced by another character. The "[2J" that
    // followed the escape byte is printable and stays.
    EXPECT_EQ(marketingString(hexOf("Orvik\x01\x1b[2J Quarnell\x7f") + std::string(2 * 490, '0')),
              "Orvik[2J Quarnell");

    NvmeControllerRig rig;
    NVMeGetLogMarketingDescription unread(rig.device, {});
    auto xml = unread.toXmlObject();
    EXPECT_EQ(xml->attribute("name"), "Marketing Description Log");
    EXPECT_TRUE(xml->properties.empty());
}

// The three lists run in parallel: index i in each belongs to the same child object, in the order
// in which the page rendered them.
struct Rendered {
    std::vector<std::string> names;
    std::vector<std::size_t> propertyCounts;
    std::vector<std::vector<std::pair<std::string, std::string>>> properties;
};

// Names and values are copied out as strings, so the result stays valid after the rig, page and
// XML tree of this call are gone.
Rendered renderEffects(const nlohmann::json& profile, const nlohmann::json& flags = nlohmann::json::object())
{
    NvmeControllerRig rig(profile, flags);
    NVMeGetLog_CommandsEffects page(rig.device, {});
    EXPECT_EQ(page.sendCommand(), SUCCESS);
    auto xml = page.toXmlObject();
    EXPECT_EQ(xml->attribute("name"), "Commands Effects Log (Log ID = 5)");
    Rendered out;
    for (const auto& child : xml->objects) {
        out.names.push_back(child->attribute("name"));
        out.propertyCounts.push_back(child->properties.size());
        std::vector<std::pair<std::string, std::string>> props;
        for (const auto& p : child->properties) props.emplace_back(p->attribute("name"), p->attribute("value"));
        out.properties.push_back(props);
    }
    return out;
}

// Builds a 4096-byte effects page from byte offsets, not opcodes. Each opcode has a 4-byte entry,
// with admin commands from offset 0 and I/O commands from 1024, so admin opcode 0xC2 is at 776. An
// offset must leave room for 4 bytes, because memcpy does not check.
std::string effectsPage(std::initializer_list<std::pair<std::size_t, std::uint32_t>> entries)
{
    std::vector<std::uint8_t> bytes(4096, 0);
    for (const auto& [offset, value] : entries) std::memcpy(bytes.data() + offset, &value, 4);
    std::string hex;
    static const char* digits = "0123456789abcdef";
    for (std::uint8_t b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

TEST(CommandsEffects, OneObjectPerSupportedOpcodeWithTheFieldsTheDriveDefines)
{
    // In a page of zeros no entry has its supported bit set, so no object is rendered.
    EXPECT_TRUE(renderEffects({{"logs", {{"0x05", effectsPage({})}}}}).names.empty());

    // Bit 0 marks a command as supported and bits 18:16 hold the submission and execution value.
    // Entry 0xC2 has the value 1 and entry 0xFF has every bit up to 25 set. Entry 0x10 has bit 0
    // clear and must not appear. Offset 1032 is 1024 + 4 * 2, which is I/O opcode 2 with the value
    // 5.
    const auto page = effectsPage({{4 * 0xC2, 0x00010001}, {4 * 0xFF, 0x03FFFFFF}, {4 * 0x10, 0x10}, {1032, 0x00050001}});
    struct Case {
        bool nvme14, enhancements;
        std::size_t properties;
    };
    // Six properties are always there. NVMe 1.4 adds the UUID selection one and the enhancements
    // add the six scopes, which makes 6 + 1 + 6 = 13 with both.
    for (const Case& c : {Case{false, false, 6}, Case{true, false, 7}, Case{false, true, 12}, Case{true, true, 13}}) {
        const Rendered r = renderEffects({{"logs", {{"0x05", page}}}},
                                         {{"NVMe1Point4OrGreater", c.nvme14},
                                          {"SupportCommandEffectsLogEnhancements", c.enhancements}});
        ASSERT_EQ(r.names, (std::vector<std::string>{"Admin Command 194 (0xC2)", "Admin Command 255 (0xFF)",
                                                     "I/O Command 2 (0x02)"}));
        for (std::size_t count : r.propertyCounts) EXPECT_EQ(count, c.properties);
    }
    const Rendered all = renderEffects({{"logs", {{"0x05", page}}}},
                                       {{"NVMe1Point4OrGreater", true}, {"SupportCommandEffectsLogEnhancements", true}});
    using Props = std::vector<std::pair<std::string, std::string>>;
    // The entry is 0x00010001, so bit 0 gives "Command Supported" its 1 and bit 16 gives the
    // execution field its 1. The full list also fixes the order of the properties.
    EXPECT_EQ(all.properties[0], (Props{{"Command Supported", "1"},
                                        {"Logical Block Content Change", "0"},
                                        {"Namespace Capability Change", "0"},
                                        {"Namespace Inventory Change", "0"},
                                        {"Controller Capability Change", "0"},
                                        {"Command Submission and Execution", "1"},
                                        {"UUID Selection Supported", "0"},
                                        {"Namespace Scope", "0"},
                                        {"Controller Scope", "0"},
                                        {"NVM Set Scope", "0"},
                                        {"Endurance Group Scope", "0"},
                                        {"Domain Scope", "0"},
                                        {"NVM Subsystem Scope", "0"}}));
    // With all bits set, a one-bit field reads 1 and the three-bit execution field reads 7, which
    // shows that each field is masked to its own width.
    for (const auto& [name, value] : all.properties[1]) EXPECT_EQ(value, name == "Command Submission and Execution" ? "7" : "1");
    EXPECT_EQ(all.properties[2][5], (std::pair<std::string, std::string>{"Command Submission and Execution", "5"}));

    // A short page renders nothing.
    NvmeControllerRig rig;
    // The page is (1023 + 1) * 4 = 4096 bytes long, so this is one byte too few.
    rig.link->returnedBytes = 4095;
    NVMeGetLog_CommandsEffects shortPage(rig.device, {});
    EXPECT_EQ(shortPage.sendCommand(), core::statuses::shortIoData());
    EXPECT_TRUE(shortPage.toXmlObject()->objects.empty());
}

TEST(LogPageFile, RawBytesIntoPlainFilesOnly)
{
    ::testsupport::TempDir dir;
    NvmeControllerRig rig(withUuids({}));
    NVMeGetLogMarketingDescription page(rig.device, {});
    const Status failed = features::statuses::failedToWriteFile();
    EXPECT_EQ(page.writeToFile(dir.file("before.bin")), failed);  // nothing read yet
    ASSERT_EQ(page.sendCommand(), SUCCESS);

    ::testsupport::writeFile(dir.file("old.bin"), std::string(2000, 'x'));
    // The old file is longer than the 512-byte page. The size check below shows that it was
    // truncated and not just overwritten at the start.
    EXPECT_EQ(page.writeToFile(dir.file("old.bin")), SUCCESS);
    const std::string written = ::testsupport::readFile(dir.file("old.bin"));
    ASSERT_EQ(written.size(), 512u);
    EXPECT_EQ(written.substr(0, 25), "Orvik Quarnell 870 Series");

    // Opening a FIFO for writing blocks until a reader appears, so a page that opened this one
    // without checking its type first would hang the test.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    // The backslash names would be ordinary file names on a POSIX system, so it is their spelling
    // that gets them refused. A write to /dev/null would appear to work and lose the data. The
    // last path fails because its directory does not exist.
    for (const std::string& refused : {dir.path(), dir.file("pipe"), std::string("/dev/null"), std::string("/dev"),
                                       std::string("\\\\.\\PhysicalDrive0"), std::string("\\\\?\\C:\\log.bin"),
                                       dir.file("missing/x.bin")}) {
        EXPECT_EQ(page.writeToFile(refused), failed) << refused;
    }
    EXPECT_EQ(page.getStatus(), SUCCESS);  // writing does not touch the page's status
}

TEST(LogPageRegistry, EveryPageUnderItsNameAndTheLastRegistrationWins)
{
    auto device = std::make_shared<core::Device>();
    struct Case {
        const char* key;
        std::uint8_t logId;
        std::uint32_t numDwords;
    };
    auto& registry = features::nvme_get_log::getLogPageRegistry();
    for (const Case& c : {Case{"MarketingDescription", 0xDD, 127}, Case{"CommandEffectsLog", 0x05, 1023}}) {
        ASSERT_EQ(registry.count(c.key), 1u) << c.key;
        // any_cast by value throws unless the stored type is exactly LogPageCreator, so this also
        // pins the type that the registry holds.
        auto create = boost::any_cast<features::nvme_get_log::LogPageCreator>(registry.at(c.key));
        auto page = create(device, {});
        ASSERT_NE(page, nullptr) << c.key;
        EXPECT_EQ(page->attributes.getString(logattrs::LogName()), c.key);
        EXPECT_EQ(page->attributes.getUInt8(logattrs::LogId()), c.logId);
        EXPECT_EQ(page->attributes.getUInt32(logattrs::NumDWORDs()), c.numDwords);
    }
    // Keys are compared with regard to case.
    EXPECT_EQ(registry.count("marketingdescription"), 0u);

    // The registry is shared by the whole process, so the original entry is copied here and put
    // back at the end. Otherwise later tests would get the effects page under the marketing name.
    // A fatal assertion placed in between would skip the restore.
    const boost::any kept = registry.at("MarketingDescription");
    features::nvme_get_log::registerLogPage("MarketingDescription", &NVMeGetLog_CommandsEffects::create);
    auto replaced = boost::any_cast<features::nvme_get_log::LogPageCreator>(registry.at("MarketingDescription"))(device, {});
    EXPECT_NE(dynamic_cast<NVMeGetLog_CommandsEffects*>(replaced.get()), nullptr);
    registry["MarketingDescription"] = kept;
}

TEST(LogPageBase, PayloadRenderingAndTheUuidsOfStandardAndVendorPages)
{
    NvmeControllerRig rig(withUuids({}));
    // A count of 3 asks for four dwords, which is why the rendered size below is 16 bytes.
    NVMeGetLog page(rig.device, 0xDD, 3, "Raw", {});
    EXPECT_TRUE(page.uuidSelector.uuids.empty());  // a vendor identifier gets no zero UUID
    auto empty = page.toXmlObject();
    EXPECT_TRUE(empty->attribute("name").empty());
    EXPECT_TRUE(empty->properties.empty());
    ASSERT_EQ(page.sendCommand(), SUCCESS);
    auto xml = page.toXmlObject();
    // The base type renders its own fixed name, not the "Raw" given to the constructor, and does
    // so only once a page has been read.
    EXPECT_EQ(xml->attribute("name"), "NVMeGetLog");
    EXPECT_EQ(xml->attribute("key"), "NVMeGetLog");
    ASSERT_EQ(xml->properties.size(), 1u);
    // These are the first 16 bytes of the marketing name, "Orvik Quarnell 8", in uppercase hex.
    EXPECT_EQ(xml->properties[0]->attribute("value"), "4F7276696B20517561726E656C6C2038");
    EXPECT_EQ(xml->properties[0]->attribute("size"), "16");

    // 0xBF is the last identifier below the vendor range, which starts at 0xC0, so it still gets
    // the zero UUID.
    NVMeGetLog standard(rig.device, 0xBF, 0, "", {});
    EXPECT_EQ(standard.uuidSelector.uuids.size(), 1u);
    EXPECT_TRUE(standard.uuidSelector.uuids[0].isZero());
}

}  // namespace nvme_get_log_test_file
