// SCSI and NVMe commands built here, answered by the simulated SCSI drive, the SAT layer in
// front of an ATA drive and the NVMe controller, and the answers decoded by the results here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/commands/ata/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/Strings.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "dravo/protocol_results/scsi/ProtocolResult.h"
#include "platform/host/ImageFormat.h"
#include "platform/sim/drives/NvmeController.h"
#include "platform/sim/drives/SatLayer.h"
#include "platform/sim/drives/ScsiDrive.h"
#include "tests/commands/DriveProfiles.h"

namespace scsi_and_nvme_round_trip_test_file {

using namespace dravo;
using Bytes = std::vector<uint8_t>;

struct ScsiExchange {
    sim::drives::ScsiResult answer;
    protocol_results::scsi::ProtocolResult result;
};

// The SCSI status stays in answer only, so a test that depends on it checks it there. The caller
// sizes data beforehand for a command that transfers data.
ScsiExchange execute(sim::drives::ScsiTarget& target, const commands::scsi::Command& command, Bytes& data) {
    ScsiExchange exchange;
    exchange.answer = target.execute(std::span<const uint8_t>(command.cdb.data(), command.cdb.size()), data);
    exchange.result.sense = core::Payload(exchange.answer.sense.data(), static_cast<uint32_t>(exchange.answer.sense.size()));
    return exchange;
}

// The returned ATA registers from the ATA Status Return descriptor that follows the 8-byte
// descriptor-format header.
protocol_results::ata::ProtocolResult ataRegisters(const protocol_results::scsi::ProtocolResult& sense) {
    protocol_results::ata::ProtocolResult registers;
    // The descriptor takes 14 bytes after the header, so its last byte is 8 + 13 = 21 and 22 bytes
    // are the minimum. With shorter sense, or another code in byte 8, the registers keep their
    // defaults.
    if (sense.sense.size() >= 22 && *sense.sense.at(8) == 0x09) {
        // ATA returns the error register where features is written and status where command is
        // written, so descriptor bytes 3 and 13 go into those two fields.
        registers.currentTaskFile.features = *sense.sense.at(11);
        registers.currentTaskFile.command = *sense.sense.at(21);
    }
    return registers;
}

// The caller keeps offset + length within bytes. An all-blank field gives npos, and npos + 1 wraps
// to 0, so the result is empty. Inner blanks stay.
std::string trimmed(const Bytes& bytes, std::size_t offset, std::size_t length) {
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(SatRoundTrip, IdentifyDeviceThroughAtaPassThrough) {
    sim::drives::AtaDrive drive(dravo::testsupport::ataProfile());
    sim::drives::SatLayer sat(drive);
    auto wrapped = commands::scsi::Command::createFromATA(commands::ata::IdentifyDevice());
    ASSERT_NE(wrapped, nullptr);
    // A wrapped ATA command gives its size in blocks and leaves transferBytes at 0.
    Bytes data(wrapped->transferBlocks * 512);
    const ScsiExchange exchange = execute(sat, *wrapped, data);
    ASSERT_EQ(exchange.answer.outcome, sim::drives::Outcome::Completed);
    // CK_COND asks for the registers even on success.
    EXPECT_EQ(exchange.answer.status, sim::drives::scsi::kCheckCondition);
    const auto registers = ataRegisters(exchange.result);
    // Bit 0 of 0x50, the ATA error bit, is clear, so this check condition still decodes as
    // success.
    EXPECT_EQ(registers.currentTaskFile.command, 0x50);
    EXPECT_EQ(registers.checkErrorResult(), core::statuses::success());
    // IDENTIFY words 27 to 46 hold the model, so it starts at byte 27 * 2 = 54. ATA swaps the two
    // characters of each word, hence the swap before the compare.
    Bytes model(data.begin() + 54, data.begin() + 94);
    core::strings::swapAtaString(model.data(), 40);
    EXPECT_EQ(trimmed(model, 0, 40), dravo::testsupport::ataProfile().model);
}

TEST(SatRoundTrip, InjectedAbortFailsTheCommand) {
    sim::drives::AtaDrive drive(dravo::testsupport::ataProfile());
    sim::drives::FaultSpec fault;
    // The fault matches the ATA opcode inside the wrapper, not the SCSI opcode around it.
    fault.opcode = 0xEC;
    drive.faults().add(fault);
    sim::drives::SatLayer sat(drive);
    auto wrapped = commands::scsi::Command::createFromATA(commands::ata::IdentifyDevice());
    Bytes data(512);
    const ScsiExchange exchange = execute(sat, *wrapped, data);
    EXPECT_EQ(ataRegisters(exchange.result).checkErrorResult(), core::Status(10, ""));
}

TEST(SatRoundTrip, FortyEightBitAddressCrossesTheTranslation) {
    sim::drives::AtaDrive drive(dravo::testsupport::ataProfile(1ULL << 41));
    sim::drives::SatLayer sat(drive);
    Bytes none;
    // ATA expects READ NATIVE MAX ADDRESS EXT directly before SET MAX ADDRESS EXT, so this order
    // must stay.
    auto readMax = commands::scsi::Command::createFromATA(commands::ata::ReadNativeMaxAddressExtended());
    ASSERT_EQ(ataRegisters(execute(sat, *readMax, none).result).checkErrorResult(), core::statuses::success());

    // The value is 0x010012345678, so LBA byte 47:40 is 0x01 and losing the upper registers would
    // change the resulting capacity.
    const uint64_t lba = (1ULL << 40) | 0x0012345678ULL;
    commands::ata::SetMaxAddressExtended setMax;
    dravo::testsupport::setLba48(setMax, lba);
    auto wrapped = commands::scsi::Command::createFromATA(setMax);
    ASSERT_EQ(ataRegisters(execute(sat, *wrapped, none).result).checkErrorResult(), core::statuses::success());
    // SET MAX takes the last reachable address, so addresses 0 to lba make lba + 1 blocks.
    EXPECT_EQ(drive.accessibleCapacity(), lba + 1);
}

TEST(ScsiRoundTrip, InquiryAndCapacityMatchTheProfile) {
    sim::drives::ScsiDrive drive(dravo::testsupport::scsiProfile());
    commands::scsi::Inquiry inquiry;
    *inquiry.cdb.at(4) = 96;
    // A new Inquiry has zero for both its allocation length and its transfer size. CDB byte 4,
    // transferBytes and the buffer must agree on 96.
    inquiry.transferBytes = 96;
    Bytes data(96);
    ASSERT_TRUE(execute(drive, inquiry, data).answer.ok());
    EXPECT_EQ(trimmed(data, 8, 8), "QRNTEST");
    EXPECT_EQ(trimmed(data, 16, 16), "SAS SSD 800GB");

    commands::scsi::ReadCapacity10 capacity;
    Bytes answer(capacity.transferBytes);
    ASSERT_TRUE(execute(drive, capacity, answer).answer.ok());
    // SCSI sends both numbers high byte first: a block length of 512 arrives as 00 00 02 00. The
    // first is the last LBA, hence the capacity minus one below.
    const uint32_t lastLba = static_cast<uint32_t>(answer[0] << 24 | answer[1] << 16 | answer[2] << 8 | answer[3]);
    const uint32_t blockLength = static_cast<uint32_t>(answer[4] << 24 | answer[5] << 16 | answer[6] << 8 | answer[7]);
    EXPECT_EQ(lastLba, dravo::testsupport::scsiProfile().capacityBlocks - 1);
    EXPECT_EQ(blockLength, 512u);
}

TEST(ScsiRoundTrip, CheckConditionSensePrintsKeyAndCode) {
    sim::drives::ScsiDrive drive(dravo::testsupport::scsiProfile());
    commands::scsi::NonDataCommand unknown("Unknown");
    // NonDataCommand starts with an empty CDB, so the six bytes must exist before the opcode is
    // written.
    unknown.cdb = core::Payload(6);
    *unknown.cdb.at(0) = 0xFF;
    Bytes none;
    const ScsiExchange exchange = execute(drive, unknown, none);
    EXPECT_EQ(exchange.answer.status, sim::drives::scsi::kCheckCondition);
    const std::string text = exchange.result.toString();
    // Key 5h is Illegal Request and code 20h an invalid operation code, the standard answer to an
    // unknown opcode.
    EXPECT_NE(text.find("  Sense Key:                       0x5 (5)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Additional Sense Code:           0x20 (32)\n"), std::string::npos) << text;
}

// ---- NVMe ----

protocol_results::nvme::ProtocolResult submit(sim::drives::NvmeController& controller,
                                              const commands::nvme::Command& command, Bytes& data) {
    // The controller reads the raw submission entry, which NVMe fixes at 64 bytes. Only the
    // 16-byte completion goes into the result; data comes back through the reference.
    const auto* entry = reinterpret_cast<const uint8_t*>(&command.submissionEntry);
    const sim::drives::NvmeResult answer = controller.submitAdmin(std::span<const uint8_t>(entry, 64), data);
    const auto completion = answer.cqe.toBytes();
    protocol_results::nvme::ProtocolResult result;
    result.completion = core::Payload(completion.data(), 16);
    return result;
}

TEST(NvmeRoundTrip, IdentifyAndGetLogPage) {
    sim::drives::NvmeController controller(dravo::testsupport::nvmeProfile());
    commands::nvme::Identify identify;
    identify.setCNS(1);
    Bytes data(identify.transferBytes);
    EXPECT_EQ(submit(controller, identify, data).getStatus(), core::statuses::success());
    // Serial and model sit at bytes 4 to 23 and 24 to 63. NVMe keeps characters in order, so the
    // ATA byte swap has no place here.
    EXPECT_EQ(trimmed(data, 4, 20), dravo::testsupport::nvmeProfile().serial);
    EXPECT_EQ(trimmed(data, 24, 40), dravo::testsupport::nvmeProfile().model);

    commands::nvme::GetLogPage slots;
    // The dword count is zero-based: 127 asks for 128 dwords, and 128 * 4 = 512 bytes matches
    // transferBytes and the buffer.
    slots.submissionEntry.cdw10 = 0x03 | (127u << 16);  // firmware slot information, 128 dwords
    slots.transferBytes = 512;
    Bytes log(512);
    EXPECT_EQ(submit(controller, slots, log).getStatus(), core::statuses::success());
    // The low three bits of byte 0 give the active slot, and the revision of slot 1 starts at byte
    // 8.
    EXPECT_EQ(log[0] & 0x07, 1);
    EXPECT_EQ(trimmed(log, 8, 8), dravo::testsupport::nvmeProfile().firmware);
}

TEST(NvmeRoundTrip, InjectedActivationStatusDecodes) {
    sim::drives::NvmeController controller(dravo::testsupport::nvmeProfile());
    sim::drives::FaultSpec fault;
    fault.opcode = 0x10;
    fault.sct = 1;
    fault.sc = 0x0B;
    controller.faults().add(fault);
    commands::nvme::FirmwareCommit commit;
    // The slot and the action share cdw10. The plain assignment comes first because it would wipe
    // an action already set.
    commit.submissionEntry.cdw10 = 1;
    commit.setCommitAction(1);
    Bytes none;
    const auto result = submit(controller, commit, none);
    // Status equality ignores the message: this compare passes with an empty one although the next
    // line finds real text. The 11 is the injected 0x0B.
    EXPECT_EQ(result.getStatus(), core::Status(22, 11, ""));
    EXPECT_EQ(result.getStatus().message, "Firmware Activation Requires Conventional Reset.");
    EXPECT_NE(result.toString().find("  Status Message:     Firmware Activation Requires Conventional Reset.\n"),
              std::string::npos);
}

TEST(NvmeRoundTrip, DownloadSeriesAndCommitTakeTheImageIntoTheSlot) {
    sim::drives::NvmeController controller(dravo::testsupport::nvmeProfile());
    // At 12800 bytes the image splits into three full pieces and a last one of 512 bytes.
    Bytes image(3 * 4096 + 512);
    for (std::size_t i = fwimage::kHeaderSize; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 7);
    }
    fwimage::writeHeader(image.data(), image.size(), fwimage::Kind::Firmware, "QRN-TEST", "QN200A02", "");

    commands::nvme::FirmwareImageDownload download;
    for (std::size_t offset = 0; offset < image.size(); offset += 4096) {
        const std::size_t bytes = std::min<std::size_t>(4096, image.size() - offset);
        const auto dwords = static_cast<uint32_t>(bytes / 4);
        // The count is zero-based and the offset is in dwords. The second piece has count 1024 - 1
        // = 1023 and offset 4096 / 4 = 1024; the last has count 127. Piece sizes must therefore be
        // multiples of 4.
        download.submissionEntry.cdw10 = dwords - 1;
        download.submissionEntry.cdw11 = static_cast<uint32_t>(offset / 4);
        download.transferBytes = dwords * 4u;
        Bytes chunk(image.begin() + static_cast<std::ptrdiff_t>(offset),
                    image.begin() + static_cast<std::ptrdiff_t>(offset + bytes));
        ASSERT_EQ(submit(controller, download, chunk).getStatus(), core::statuses::success()) << offset;
    }
    commands::nvme::FirmwareCommit commit;
    commit.submissionEntry.cdw10 = 2;  // slot 2
    commit.setCommitAction(1);         // replace, activate at the next reset
    Bytes none;
    EXPECT_EQ(submit(controller, commit, none).getStatus(), core::statuses::success());
    ASSERT_EQ(controller.state().slots.size(), 2u);
    // The vector counts from 0 and NVMe slots from 1, so slot 2 is index 1, while nextSlot holds
    // the slot number itself.
    EXPECT_EQ(controller.state().slots[1], "QN200A02");
    EXPECT_EQ(controller.state().nextSlot, 2);
    // The commit only schedules the image; the old revision runs until the reset below.
    EXPECT_EQ(controller.runningFirmware(), "QN100A01");
    controller.reset(sim::drives::ResetKind::Controller);
    EXPECT_EQ(controller.runningFirmware(), "QN200A02");
}

}  // namespace scsi_and_nvme_round_trip_test_file
