/*
 * Sends a SCSI command through the LSI library's pass-through block and judges the outcome from
 * the library's code and the returned sense bytes. sendCommand works out the transfer length,
 * refuses what the block cannot hold, copies the CDB and outgoing data in, sends the block, and
 * keeps the sense area in the result whatever the code says. summarizeSense reduces either sense
 * format to a few fields, which isProblem uses to set the status. test reads the same sense area
 * back out of the result and applies a stricter rule of its own.
 */
#include "dravo/command_paths/common/scsi/command_path_scsi_lsi/CommandPath_SCSI_LSI.h"
#include "dravo/core/StatusCategories.h"

#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/command_paths/common/lsi/LsiPathSupport.h"
#include "dravo/command_paths/common/nvme/NvmeTransferLength.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/scsi/ProtocolResult.h"

namespace dravo::command_paths::scsi::lsi {

namespace {

namespace adapter = connections::common::lsi;
namespace lsi = support::lsi;

constexpr std::uint8_t WRITE_BUFFER = 0x3B;

// On this path only current errors in fixed format count; NO SENSE with ASC 06h, and ABORTED
// COMMAND with an additional code, are problems, RECOVERED ERROR never is.
bool isProblem(const SenseSummary& s)
{
    // Deferred errors (0x71), descriptor sense (0x72, 0x73) and a sense area left at zero all end
    // here as no problem. With 0x70, key 5 falls through to the last line and is a problem, while
    // key 1 is not.
    if (s.responseCode != 0x70) return false;
    if (s.senseKey == 0x00) return s.asc == 0x06;
    if (s.senseKey == 0x0B) return s.asc != 0x00;
    return s.senseKey != 0x01;
}

}  // namespace

// The buffer must hold at least 14 bytes, because the fixed layout is read up to byte 13. A
// response code other than 0x72 or 0x73, zero included, is read as fixed format.
SenseSummary summarizeSense(const std::uint8_t* sense)
{
    SenseSummary s;
    // The top bit is the VALID flag and not part of the code: 0xF0 and 0x70 both give 0x70.
    s.responseCode = sense[0] & 0x7F;
    if (s.responseCode == 0x72 || s.responseCode == 0x73) {
        s.senseKey = sense[1] & 0x0F;
        s.asc = sense[2];
        s.ascq = sense[3];
    } else {
        // The upper half of this byte holds the filemark, end-of-medium and length flags, so the
        // mask keeps the key alone: 0x25 gives key 5.
        s.senseKey = sense[2] & 0x0F;
        s.asc = sense[12];
        s.ascq = sense[13];
    }
    s.additionalLength = sense[7];
    return s;
}

const std::string CommandPath::NAME = names::SCSI_LSI;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection) : core::CommandPath(std::move(connection), NAME)
{
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    auto copy = std::make_unique<CommandPath>(connection);
    copy->copyFrom(*this);
    return copy;
}

void CommandPath::copyFrom(const CommandPath& other)
{
    core::CommandPath::copyFrom(other);
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection& deviceAttributes)
{
    core::CommandResult result;
    DRAVO_LOG(debug) << "Sending command: " << command.toString();
    const auto* scsi = dynamic_cast<const commands::scsi::Command*>(&command);
    if (command.getCommandSet() != core::commandset::SCSI || scsi == nullptr) {
        DRAVO_LOG(error) << "A non-SCSI command was sent.";
        result.setStatus(core::Status(20, "Unsupported command. Only SCSI commands are supported by this CommandPath."));
        return result;
    }
    const std::uint32_t sector = support::sectorSize(deviceAttributes);
    // A block count takes precedence, and transferBytes counts when there are no blocks. The count
    // is widened before multiplying so that the product is formed in 64 bits: 8 blocks of 512
    // bytes give 4096.
    std::uint64_t wanted = scsi->transferBlocks != 0 ? static_cast<std::uint64_t>(scsi->transferBlocks) * sector
                                                     : scsi->transferBytes;
    if (wanted > 0xFFFFFFFFull) {
        DRAVO_LOG(warning) << "The SCSI command wants to send more than 0xFFFFFFFFF bytes of data. Chopping it down";
    }
    const auto length = static_cast<std::uint32_t>(wanted);
    // The CDB field runs from offset 12 to the sense area at 28, so a 17th byte would land in the
    // sense data. The check also keeps the length within the single byte of CDB_LENGTH.
    if (scsi->cdb.size() > block::MAX_CDB) {
        DRAVO_LOG(error) << "CDB is too large (" << scsi->cdb.size() << "). Only room for " << block::MAX_CDB;
        result.setStatus(core::Status(29, "The CDB is too large for this CommandPath."));
        return result;
    }
    // The block's size field is 32 bits wide.
    if (length > 0xFFFFFFFFu - block::DATA) {
        DRAVO_LOG(error) << "A transfer of " << length << " bytes does not fit one library request.";
        result.setStatus(core::statuses::invalidArguments());
        return result;
    }
    result.setCommand(command);
    result.inputPayload = payload;
    // The size test has to come before the read of byte 0, since an empty CDB has no opcode to
    // look at.
    const bool firmwareChunk = scsi->dataOut && scsi->cdb.size() > 0 && scsi->cdb.data()[0] == WRITE_BUFFER;
    if (firmwareChunk && !support::firmwareChunkFits(payload, length)) {
        result.setStatus(core::statuses::invalidArguments());
        return result;
    }

    core::Payload buffer(block::DATA + length);
    lsi::put16(buffer, block::DEVICE, static_cast<std::uint16_t>(lsi::deviceIdOf(deviceAttributes) & 0xFFu));
    lsi::put16(buffer, block::ONE, 1);
    // dataOut wins if both flags are set; 1 is out, 2 is in and 0 is no data.
    buffer.data()[block::DIRECTION] = scsi->dataOut ? 1 : scsi->dataIn ? 2 : 0;
    lsi::put16(buffer, block::TIMEOUT, static_cast<std::uint16_t>(core::timeoutToSeconds(timeout)));
    buffer.data()[block::CDB_LENGTH] = static_cast<std::uint8_t>(scsi->cdb.size());
    if (scsi->cdb.size() > 0) {
        std::memcpy(buffer.data() + block::CDB, scsi->cdb.data(), scsi->cdb.size());
    }
    lsi::put32(buffer, block::DATA_LENGTH, length);
    if (scsi->dataOut) {
        lsi::copyDataOut(payload, buffer, block::DATA, length);
    }

    result.startTime = support::now();
    const std::int32_t code =
        lsi::sendPassThrough(lsi::entryPointOf(connection.get()), adapter::SL_SCSI_PASSTHRU, deviceAttributes, buffer);
    support::stampEnd(result);

    // Attached before the code is judged, so a caller can look at the sense bytes even when the
    // library reports a failure. test depends on finding them here.
    protocol_results::scsi::ProtocolResult protocolResult;
    protocolResult.sense = core::Payload(buffer.data() + block::SENSE, block::SENSE_LENGTH);
    result.setProtocolResult(protocolResult);
    DRAVO_LOG(debug) << protocolResult.toString();

    core::Status status;
    // The library's code comes first; the sense bytes are judged when the library itself reports
    // success.
    if (code != 0) {
        status = core::Status(core::categories::LSI_RETURN_CODE, code, "LSI failured reported.");
        DRAVO_LOG(error) << "LSI failure reported: " << code;
    } else {
        const SenseSummary sense = summarizeSense(buffer.data() + block::SENSE);
        if (isProblem(sense)) {
            status = core::Status(11, "SCSI command reported a problem.");
            DRAVO_LOG(error) << "Sense error. Response Code = " << static_cast<unsigned>(sense.responseCode)
                             << ". Sense Key = " << static_cast<unsigned>(sense.senseKey) << ".";
        }
    }
    if (status == core::statuses::success()) {
        if (scsi->dataIn) {
            // Unlike on the NVMe path, a short read is no error here: the output payload is made
            // as long as the reported length and the status stays a success.
            const std::uint32_t returned = lsi::reportedLength(buffer, block::DATA_LENGTH, length);
            result.outputPayload = core::Payload(buffer.data() + block::DATA, returned);
        }
        DRAVO_LOG(debug) << "No error detected when sending command";
    }
    result.setStatus(status);
    return result;
}

bool CommandPath::test(const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    const commands::scsi::RequestSense requestSense;
    const core::CommandResult result = sendCommand(requestSense, core::Payload(), deviceAttributes);
    bool passed = result.getStatus() == core::statuses::success();
    // The sense judged here is the block's own sense area, not the data that REQUEST SENSE
    // returned in outputPayload.
    const auto* sense = dynamic_cast<const protocol_results::scsi::ProtocolResult*>(result.protocolResult.get());
    // The size must be confirmed before summarizeSense, which indexes the bytes without a check of
    // its own.
    passed = passed && sense != nullptr && sense->sense.size() >= block::SENSE_LENGTH;
    if (passed) {
        const SenseSummary s = summarizeSense(sense->sense.data());
        // Stricter than isProblem, which lets descriptor and deferred sense pass. A response code
        // of 0x72 with key 5 is a success for sendCommand but fails the test, and 0x71 or 0x73
        // fails with any key.
        passed = (s.responseCode == 0 || s.responseCode == 0x70 || s.responseCode == 0x72) &&
                 (s.senseKey == 0 || s.senseKey == 1);
    }
    DRAVO_LOG(debug) << "Test result: " << (passed ? "True" : "False");
    return passed;
}

}  // namespace dravo::command_paths::scsi::lsi
