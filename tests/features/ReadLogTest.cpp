// READ LOG EXT in chunks against the simulated SATA drive; a scripted path for what the
// simulated driver never does (a short transfer).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/commands/ata/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/features/read_log/ATAReadLog.h"
#include "tests/features/AtaRig.h"
#include "tests/support/DeviceDoubles.h"

namespace read_log_test_file {

using dravo::core::Status;
using dravo::features::read_log::ATAReadLog;
using featuretest::AtaRequest;
using featuretest::AtaRig;
using nlohmann::json;
namespace logattrs = dravo::features::read_log::attributes;

// A page whose bytes name its page number, so a misplaced page shows.
std::string pageHex(unsigned page)
{
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (int i = 0; i < 4; ++i) {
        // Alternates the low and the high byte of the page number, so page 510, which is 0x01FE,
        // becomes "FE01FE01".
        const unsigned byte = (page >> (8 * (i % 2))) & 0xFF;
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Log A0h with 600 pages, each starting with its page number twice.
json bigLogDrive()
{
    json logs = json::object();
    // The pages sit on both sides of the chunk borders: with 255 pages per command, chunks start
    // at 0, 255 and 510, and 599 is the last page. Pages not named here read as zeros.
    for (unsigned page : {0u, 1u, 254u, 255u, 256u, 509u, 510u, 599u}) logs["0xA0:" + std::to_string(page)] = pageHex(page);
    return featuretest::ataDrive(1000215216, {{"logs", logs}});
}

std::vector<AtaRequest> readLogsOnly(const std::vector<AtaRequest>& sent)
{
    std::vector<AtaRequest> out;
    for (const auto& r : sent)
        if (r.command == 0x2F) out.push_back(r);
    return out;
}

// Takes the index within the payload, not the log's page number, and joins the first two bytes low
// byte first, as pageHex wrote them. The index is not checked, so the caller must verify the
// payload size first.
unsigned pageAt(const dravo::core::Payload& payload, unsigned index)
{
    return payload.data()[index * 512] | (payload.data()[index * 512 + 1] << 8);
}

// The callback is a plain function with an integer context, so count is static and gets its object
// back from the address passed in.
struct Reports {
    int calls = 0;
    static void count(std::uint64_t context, const Status&) { ++reinterpret_cast<Reports*>(context)->calls; }
};

TEST(AtaReadLog, ChunksOfTheTransferLimitAtTheRightPages)
{
    struct Case {
        const char* name;
        unsigned first, count, perTransfer;
        std::vector<unsigned> chunks;  // pages per command
    } cases[] = {
        {"default limit", 0, 600, 0, {255, 255, 90}},
        {"one page per command across page 255", 254, 3, 1, {1, 1, 1}},
        {"no count reads one page", 0, 0, 0, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtaRig rig(featuretest::ataMachine(bigLogDrive()));
        ATAReadLog log(rig.device);
        log.setLogAddress(0xA0);
        if (c.count) log.setSectorCount(c.count);
        if (c.first) log.attributes.setUInt16(logattrs::PageNum(), static_cast<std::uint16_t>(c.first));
        if (c.perTransfer) log.attributes.setUInt8(logattrs::SectorsPerTransfer(), static_cast<std::uint8_t>(c.perTransfer));
        Reports reports;
        log.callbackContext = reinterpret_cast<std::uint64_t>(&reports);
        log.statusCallback = &Reports::count;
        ASSERT_EQ(log.sendCommand(), Status());
        EXPECT_EQ(reports.calls, 2) << "once by canRun, once at the end";

        const auto sent = rig.sent();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[0].command, 0xC8) << "the preparatory READ DMA goes first";
        EXPECT_EQ(sent[0].count, 1);
        EXPECT_EQ(sent[0].device, 0x40);
        const auto logs = readLogsOnly(sent);
        // One more than the chunks, because the log directory is read with the same command before
        // them.
        ASSERT_EQ(logs.size(), c.chunks.size() + 1);
        EXPECT_EQ(logs[0].lbaLow, 0x00) << "the directory read";
        EXPECT_EQ(logs[0].count, 1);
        unsigned page = c.first;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            const AtaRequest& r = logs[i + 1];
            EXPECT_EQ(r.lbaLow, 0xA0);
            // ATA 48-bit registers hold two bytes each, the low one in the current value and the
            // high one in the previous value. The third chunk of the first case starts at page
            // 510, or 0x1FE, so LBA mid is 0xFE and its previous value 1.
            EXPECT_EQ(r.count, c.chunks[i] & 0xFF);
            EXPECT_EQ(r.previous[1], c.chunks[i] >> 8) << "previous sector count";
            EXPECT_EQ(r.lbaMid, page & 0xFF);
            EXPECT_EQ(r.previous[3], page >> 8) << "previous LBA mid carries page bits 15:8";
            EXPECT_EQ(r.transferLength, c.chunks[i] * 512);
            page += c.chunks[i];
        }
        const unsigned total = c.count ? c.count : 1;
        ASSERT_EQ(log.payload.size(), total * 512);
        for (unsigned i = 0; i < total; ++i) {
            // The payload starts at the first page requested, so index i holds page first + i. The
            // list of named pages must stay the same as the one in bigLogDrive.
            const unsigned want = c.first + i;
            const bool named = want == 0 || want == 1 || want == 254 || want == 255 || want == 256 || want == 509 ||
                               want == 510 || want == 599;
            EXPECT_EQ(pageAt(log.payload, i), named ? want : 0u) << "page " << want;
        }
    }
}

TEST(AtaReadLog, RejectedSecondChunkKeepsTheFirst)
{
    json drive = bigLogDrive();
    // The directory read and the first chunk pass; the second chunk is aborted.
    drive["faults"] = {{{"opcode", "0x2F"}, {"after", 2}, {"times", 1}}};
    AtaRig rig(featuretest::ataMachine(drive));
    ATAReadLog log(rig.device);
    log.setLogAddress(0xA0);
    log.setSectorCount(600);
    // The payload keeps the 255 pages of the first chunk, while the status reports the failure of
    // the second. A caller has to look at both.
    const Status result = log.sendCommand();
    EXPECT_EQ(result.code, 10) << result.toString();
    EXPECT_EQ(log.getStatus(), result);
    EXPECT_EQ(readLogsOnly(rig.sent()).size(), 3u) << "no chunk after the rejected one";
    ASSERT_EQ(log.payload.size(), 255u * 512);
    EXPECT_EQ(pageAt(log.payload, 254), 254u);
}

TEST(AtaReadLog, RefusalsSendNothingAndKeepThePayload)
{
    struct Case {
        const char* name;
        bool ata;
        unsigned first, count;
        Status expected;
    } cases[] = {
        {"no ATA command set", false, 0, 1, dravo::core::statuses::commandSetNotSupported()},
        {"past the last page", true, 65000, 600, dravo::core::statuses::invalidArguments()},
        {"last page exactly", true, 65535, 1, Status()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtaRig rig;
        // Overwriting the rig's device with an empty one removes its command set and path, while
        // the simulated machine stays in place to show that nothing arrived.
        if (!c.ata) *rig.device = dravo::core::Device();
        ATAReadLog log(rig.device);
        // A 3-byte payload cannot come from a sector read, so finding it afterwards shows that the
        // refusal left the payload alone.
        log.payload = dravo::core::Payload(3);
        log.setLogAddress(0x80);  // a host log: 16 pages, so page 65535 is aborted by the drive
        log.setSectorCount(c.count);
        log.attributes.setUInt16(logattrs::PageNum(), static_cast<std::uint16_t>(c.first));
        const Status result = log.sendCommand();
        // An expected Status() means here that the page's own checks pass. The drive still rejects
        // the read, after the directory read and the log read have both been sent.
        if (c.expected == Status()) {
            EXPECT_EQ(result.code, 10) << "sent, and refused by the drive";
            EXPECT_EQ(readLogsOnly(rig.sent()).size(), 2u);
            continue;
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(rig.sent().empty());
        EXPECT_EQ(log.payload.size(), 3u);
    }
}

TEST(AtaReadLog, PpidPageAsTheProfileHasIt)
{
    const std::string ppid = "434E30584B44473132333435363738394142434445464748";  // 24 bytes
    AtaRig rig(featuretest::ataMachine(featuretest::ataDrive(1000215216, {{"logs", {{"0x9A:0", ppid}}}})));
    ATAReadLog log(rig.device);
    log.setLogAddress(0x9A);
    log.setSectorCount(1);
    ASSERT_EQ(log.sendCommand(), Status());
    ASSERT_EQ(log.payload.size(), 512u);
    // The length is given explicitly, so the comparison covers exactly the 24 bytes that the
    // profile sets.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(log.payload.data()), 24), "CN0XKDG123456789ABCDEFGH");
}

TEST(AtaReadLog, ShortChunkIsAnError)
{
    auto script = std::make_shared<dravo::testsupport::PathScript>();
    auto device = std::make_shared<dravo::core::Device>();
    device->addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("scripted", nullptr, script));
    device->setCommandSet("ATA", "scripted");
    dravo::core::CommandResult ignored;
    dravo::core::CommandResult full;
    full.outputPayload = dravo::core::Payload(2 * 512);
    dravo::core::CommandResult shortOne;
    shortOne.outputPayload = dravo::core::Payload(512 + 100);
    // The results answer the commands in order: the preparatory READ DMA, the directory read, then
    // two chunks of two sectors. The last returns 612 of 1024 bytes, and even its one complete
    // sector is dropped, which leaves the 1024 bytes of the first chunk.
    script->results = {ignored, ignored, full, shortOne};
    ATAReadLog log(device);
    log.setLogAddress(0x9A);
    log.setSectorCount(4);
    log.attributes.setUInt8(logattrs::SectorsPerTransfer(), 2);
    EXPECT_EQ(log.sendCommand(), dravo::core::statuses::shortIoData());
    EXPECT_EQ(log.payload.size(), 2u * 512) << "only whole chunks are kept";
}

}  // namespace read_log_test_file
