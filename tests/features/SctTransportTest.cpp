// The SCT transport against the simulated SATA drive: the key sector, the chunked data reads
// from log E1h, the refusals; a scripted path for what the simulated driver never does (a
// short chunk, an answer without registers).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dravo/commands/ata/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/features/sct/SCT.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "tests/features/AtaRig.h"
#include "tests/features/SctRig.h"
#include "tests/support/DeviceDoubles.h"
#include "tests/support/LogCapture.h"

namespace sct_transport_test_file {

using dravo::core::Status;
using dravo::features::sct::SCT;
using featuretest::AtaRig;
using featuretest::SctRecord;
using nlohmann::json;
namespace attrs = dravo::core::attributes;
namespace sctattrs = dravo::features::sct::attributes;

// An SCT that asks the drive for table C0FFh: 600 numbered sectors wait in log E1h.
void askForNumberedTable(SCT& sct)
{
    // Fills the words of the key sector: word 0 takes the action code, word 1 the function code,
    // and word 2 the table number from parameter bytes 0 and 1, low byte first, so FFh and C0h
    // give C0FFh. The sector count is left to the caller, as the cases differ in it.
    sct.setActionCode(5);
    sct.setFunctionCode(1);
    *sct.parameters.at(0) = 0xFF;
    *sct.parameters.at(1) = 0xC0;
}

// Picks out the log reads by their SMART feature D5h; the key-sector write carries D6h and drops
// out. The journal's order is kept, so entry i is the i-th chunk.
std::vector<SctRecord> reads(const std::vector<SctRecord>& records)
{
    std::vector<SctRecord> out;
    for (const auto& r : records)
        if (r.features == 0xD5) out.push_back(r);
    return out;
}

// Decodes the little-endian index that numberedSectors puts in front of a sector: 599 is stored as
// 57h 02h. Nothing here checks the length, so assert data.size() before calling it.
unsigned sectorIndex(const dravo::core::Payload& data, unsigned sector)
{
    return data.data()[sector * 512] | (data.data()[sector * 512 + 1] << 8);
}

TEST(SctTransport, KeySectorThenDataInChunks)
{
    // An empty `sectors` or `transferSize` means the setter is not called at all, which is a
    // different input from setting 0. `chunks` lists the expected sector counts of the reads in
    // order, and its sum is also the expected amount of data.
    struct Case {
        const char* name;
        std::optional<std::uint32_t> sectors;
        std::optional<std::uint8_t> transferSize;
        std::vector<unsigned> chunks;
        std::uint32_t sectorSize = 512;
    } cases[] = {
        {"no Sectors", std::nullopt, std::nullopt, {}},
        {"Sectors 0", 0, std::nullopt, {}},
        {"one sector", 1, std::nullopt, {1}},
        {"300 sectors", 300, std::nullopt, {255, 45}},
        {"600 sectors", 600, std::nullopt, {255, 255, 90}},
        {"transfer size 16", 40, 16, {16, 16, 8}},
        {"transfer size 0 counts as none", 40, 0, {40}},
        {"a 4 KiB-sector drive still moves 512-byte log sectors", 3, std::nullopt, {3}, 4096},
    };
    // A rig per case keeps the journal to one exchange, so record 0 is the key sector and the
    // records after it are the chunks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtaRig rig(featuretest::ataMachine(featuretest::sctDrive({{"logicalSectorSize", c.sectorSize}})));
        // The sector size goes both into the simulated drive and onto the device, so that the 4096
        // case would show a transport that sized its log reads by the attribute.
        rig.device->setAttributeUInt32(attrs::SectorSize(), c.sectorSize);
        SCT sct(rig.device);
        askForNumberedTable(sct);
        if (c.sectors) sct.setSectors(*c.sectors);
        if (c.transferSize) sct.attributes.setUInt8(sctattrs::TransferSize(), *c.transferSize);
        // The capture has to exist before sendSCT, because the remaining-sector messages checked
        // below are logged during the loop.
        dravo::testsupport::LogCapture log;
        ASSERT_EQ(sct.sendSCT(), Status());

        const auto records = featuretest::sctRecords(*rig.machine);
        // One key-sector write plus one read per chunk: 600 sectors make 1 + 3 = 4 records, and no
        // sectors make 1. The assertion comes before the indexing that relies on it.
        ASSERT_EQ(records.size(), c.chunks.size() + 1);
        const SctRecord& key = records[0];
        // SMART WRITE LOG (B0h with feature D6h) of one sector to log E0h; 4Fh and C2h are the
        // signature that SMART commands carry in LBA mid and high.
        EXPECT_EQ(std::vector<int>({key.features, key.count, key.lbaLow, key.lbaMid, key.lbaHigh, key.command}),
                  std::vector<int>({0xD6, 0x01, 0xE0, 0x4F, 0xC2, 0xB0}));
        ASSERT_EQ(key.keySector.size(), 512u);
        EXPECT_EQ(key.word(0), 5u);
        EXPECT_EQ(key.word(1), 1u);
        EXPECT_EQ(key.word(2), 0xC0FFu);
        const auto dataReads = reads(records);
        unsigned total = 0;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(dataReads[i].lbaLow, 0xE1);
            EXPECT_EQ(dataReads[i].count, c.chunks[i]);
            // `total` still excludes the current chunk here, so the message expected is the count
            // before the read: 600, 345 and 90 for the 600-sector case.
            EXPECT_EQ(log.hasMessageContaining("Sectors remaining = " + std::to_string(c.sectors.value_or(0) - total)),
                      true);
            total += c.chunks[i];
        }
        // Log sectors stay 512 bytes whatever the drive's logical sector is: the 4 KiB case ends
        // with 3 * 512 = 1536 bytes.
        ASSERT_EQ(sct.data.size(), total * 512);
        // The run of indexes must continue over the chunk borders. In the 600-sector case sector
        // 255 is the first of the second read, so a chunk stored at a wrong offset breaks the
        // match there.
        for (unsigned s = 0; s < total; ++s) ASSERT_EQ(sectorIndex(sct.data, s), s) << "sector " << s;
    }
}

TEST(SctTransport, FailedSecondChunkKeepsTheFirst)
{
    // The fault lets one log read pass and fails the next one, once. With 300 sectors that is the
    // 45-sector chunk after the 255-sector one; a repeated read would succeed and show up as a
    // third record.
    json drive = featuretest::sctDrive(
        {{"faults", {{{"opcode", "0xB0"}, {"subcode", "0xD5"}, {"after", 1}, {"times", 1}}}}});
    AtaRig rig(featuretest::ataMachine(drive));
    SCT sct(rig.device);
    askForNumberedTable(sct);
    sct.setSectors(300);
    const Status status = sct.sendSCT();
    EXPECT_EQ(status.code, 10) << status.toString();
    EXPECT_EQ(reads(featuretest::sctRecords(*rig.machine)).size(), 2u) << "no read after the failed one";
    // The buffer has the full requested size even after the failure: sectors 0 to 254 hold data
    // and 255 to 299 read as zero. A caller has to look at the status, since the size does not
    // tell how much arrived.
    ASSERT_EQ(sct.data.size(), 300u * 512);
    EXPECT_EQ(sectorIndex(sct.data, 254), 254u);
    for (unsigned s = 255; s < 300; ++s) ASSERT_EQ(sectorIndex(sct.data, s), 0u) << "sector " << s;
}

TEST(SctTransport, ReturnedValueIsCountThenLbaLow)
{
    AtaRig rig(featuretest::ataMachine(featuretest::sctDrive()));
    SCT sct(rig.device);
    // Error recovery control: set the read timer to 1234h, then read it back.
    sct.setActionCode(3);
    // Function 1 sets a timer and function 2 returns it. The parameter bytes start at word 2, so
    // bytes 0 and 1 select the timer (1, read) and bytes 2 and 3 make word 3, 34h and 12h giving
    // 1234h.
    sct.setFunctionCode(1);
    *sct.parameters.at(0) = 1;
    *sct.parameters.at(2) = 0x34;
    *sct.parameters.at(3) = 0x12;
    ASSERT_EQ(sct.sendSCT(), Status());
    // The parameters are deliberately not set again: the second exchange needs the timer selection
    // in word 2, which has to survive the first one.
    sct.setFunctionCode(2);
    ASSERT_EQ(sct.sendSCT(), Status());
    EXPECT_EQ(sct.returnedValue, 0x1234);
    // Neither exchange asks for sectors, so there is one record for each and index 1 is the second
    // key sector.
    EXPECT_EQ(featuretest::sctRecords(*rig.machine)[1].word(3), 0x1234u) << "parameters kept between exchanges";

    // An aborted key sector leaves the value and the data as they were.
    sct.setActionCode(0x77);
    // The drive does not accept action 77h, and the refusal arrives as code 10, the same code as
    // the injected read fault above.
    EXPECT_EQ(sct.sendSCT().code, 10);
    EXPECT_EQ(sct.returnedValue, 0x1234);
}

TEST(SctTransport, RefusalsSendNothing)
{
    struct Case {
        const char* name;
        // The pointer is passed by reference so that a case can put another device in its place as
        // well as change attributes on the one it gets.
        void (*prepare)(std::shared_ptr<dravo::core::Device>&);
        Status expected;
    } cases[] = {
        {"not the maker's", [](auto& d) { d->setAttributeBoolean(attrs::Quarnell(), false); },
         dravo::features::statuses::notQuarnellSsd()},
        {"a RAID volume", [](auto& d) { d->setAttributeBoolean(attrs::RAID(), true); },
         dravo::features::statuses::raidVolumeNotAllowed()},
        {"a disabled logical state", [](auto& d) { d->setAttributeString(attrs::ErrorString(), "locked"); },
         dravo::features::statuses::disabledLogicalState()},
        {"no ATA command set",
         [](auto& d) {
             // A bare device has no ATA command set. The maker attribute is set on it again
             // because without it the refusal expected would be the one for another maker's drive.
             d = std::make_shared<dravo::core::Device>();
             d->setAttributeBoolean(attrs::Quarnell(), true);
         },
         dravo::core::statuses::commandSetNotSupported()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtaRig rig(featuretest::ataMachine(featuretest::sctDrive()));
        auto device = rig.device;
        c.prepare(device);
        SCT sct(device);
        askForNumberedTable(sct);
        sct.setSectors(1);
        EXPECT_EQ(sct.sendSCT(), c.expected);
        EXPECT_TRUE(rig.sent().empty());
        // The refusal must be both returned and kept, so that a caller who asks getStatus later
        // sees the same outcome.
        EXPECT_EQ(sct.getStatus(), c.expected);
    }
}

// The device on a scripted path: the key-sector write answers `write`, the reads `chunks`.
struct ScriptedSct {
    // The path shares `script` with the test, which can therefore fill in the answers after
    // construction. The name given to setCommandSet has to be the one the path was created with.
    ScriptedSct()
    {
        device->setAttributeBoolean(attrs::Quarnell(), true);
        device->addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("scripted", nullptr, script));
        device->setCommandSet("ATA", "scripted");
    }
    static dravo::core::CommandResult answered(std::uint32_t bytes, bool registers = true)
    {
        dravo::core::CommandResult r;
        r.outputPayload = dravo::core::Payload(bytes);
        // The pattern runs from 1 to 251 and starts over, so it never holds a zero and a byte that
        // did not arrive can be told from one that did.
        for (std::uint32_t i = 0; i < bytes; ++i) r.outputPayload.data()[i] = static_cast<std::uint8_t>(i % 251 + 1);
        if (registers) {
            dravo::protocol_results::ata::ProtocolResult tf;
            // A count of 02h would show in returnedValue if it were taken over. The command
            // register of an answer holds the ATA status, and 50h is ready with the error bit
            // clear.
            tf.currentTaskFile.sectorCount = 0x02;
            tf.currentTaskFile.command = 0x50;
            r.setProtocolResult(tf);
        }
        return r;
    }
    std::shared_ptr<dravo::testsupport::PathScript> script = std::make_shared<dravo::testsupport::PathScript>();
    std::shared_ptr<dravo::core::Device> device = std::make_shared<dravo::core::Device>();
};

TEST(SctTransport, ShortChunkAndMissingRegisters)
{
    {
        SCOPED_TRACE("a chunk shorter than its sectors");
        ScriptedSct rig;
        // The answers serve the key-sector write, the first read and one spare. Three sectors at
        // two per transfer need reads of 1024 and 512 bytes; the first brings 612, so the spare
        // must stay unused.
        rig.script->results = {ScriptedSct::answered(512), ScriptedSct::answered(512 + 100), ScriptedSct::answered(512)};
        SCT sct(rig.device);
        sct.setSectors(3);
        sct.attributes.setUInt8(sctattrs::TransferSize(), 2);
        EXPECT_EQ(sct.sendSCT(), dravo::core::statuses::shortIoData());
        EXPECT_EQ(rig.script->sentCount(), 2u) << "the loop ends at the short chunk";
        ASSERT_EQ(sct.data.size(), 3u * 512);
        // Byte 611 is the last of the 612 that arrived: 611 % 251 + 1 = 110. Byte 612 is the first
        // that did not, and reads as zero.
        EXPECT_EQ(sct.data.data()[611], 611 % 251 + 1) << "what arrived is kept";
        EXPECT_EQ(sct.data.data()[612], 0);
    }
    {
        SCOPED_TRACE("a write answered without registers");
        ScriptedSct rig;
        rig.script->results = {ScriptedSct::answered(512, false)};
        SCT sct(rig.device);
        // A marker value, so that the check below can tell an untouched field from one overwritten
        // with zero.
        sct.returnedValue = 0x0BAD;
        sct.setSectors(1);
        const Status status = sct.sendSCT();
        EXPECT_EQ(status.code, 48);
        EXPECT_EQ(status.category, 0);
        EXPECT_EQ(sct.returnedValue, 0x0BAD);
        EXPECT_EQ(rig.script->sentCount(), 1u) << "no data read";
    }
}

}  // namespace sct_transport_test_file
