/*
 * Reads the SMART data and threshold sectors of an ATA drive and turns them into one record per
 * attribute. readSmart sends the two commands and keeps the raw sectors in attributeData and
 * thresholdData; the getters send nothing and work from those two payloads, so before a successful
 * read they return nothing. The list and the single lookup share decode, which pairs the two
 * sectors entry by entry and sets the Pass or Fail verdict. canRun guards both the read and the
 * timed-workload reset.
 */
#include "dravo/features/smart/AtaSMART.h"

#include <cstdint>

#include "dravo/commands/ata/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/features/smart/AtaAttributeNames.h"
#include "dravo/features/standbyimmediate/StandbyImmediate.h"

namespace dravo::features::smart {

namespace {

namespace coreattrs = core::attributes;
namespace products = product_identifiers::products;

// The 30 entries of 12 bytes follow a 2-byte header, so the table ends at byte 2 + 30 * 12 = 362.
constexpr unsigned ENTRIES = 30;
constexpr unsigned ENTRY_BYTES = 12;
constexpr unsigned FIRST_ENTRY = 2;
// The attribute table ends here; a sector shorter than this cannot hold all 30 entries.
constexpr unsigned TABLE_END = FIRST_ENTRY + ENTRIES * ENTRY_BYTES;
// Goes into the LBA low register, where SMART EXECUTE OFF-LINE IMMEDIATE takes its subcommand.
constexpr std::uint8_t RESET_TIMED_WORKLOAD = 0x40;

core::Status smartNotEnabled() { return core::Status(10, 60, "SMART is not enabled."); }

// Starts at the last byte and shifts it upwards, so the bytes 34h 12h give 1234h. The caller must
// make sure that `count` bytes exist; beyond eight, the highest ones would be shifted out.
std::uint64_t littleEndian(const std::uint8_t* bytes, unsigned count)
{
    std::uint64_t n = 0;
    for (unsigned i = count; i-- > 0;) n = (n << 8) | bytes[i];
    return n;
}

// Tells whether a sector was kept at all. Whether it is long enough for the table is a separate
// test in decode.
bool holds(const core::Payload& payload) { return payload.data() != nullptr && payload.size() > 0; }

}  // namespace

AtaSMART::AtaSMART(std::shared_ptr<core::Device> device) : SMARTInterface(std::move(device)) {}

AtaSMART::~AtaSMART() = default;

// The first obstacle found decides the status, so the order of the tests is the order of
// precedence. With no obstacle the default-constructed status stands, and callers compare it with
// success().
core::Status AtaSMART::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result;
    if (device->getAttributeBoolean(coreattrs::RAID())) {
        result = statuses::raidVolumeNotAllowed();
    } else if (!device->supportsCommandSet(core::commandset::ATA) &&
               !device->supportsCommandSet(core::commandset::SMART)) {
        // Either command set is enough; the drive is refused when it has neither.
        result = core::statuses::commandSetNotSupported();
    } else if (device->getAttributeBoolean(coreattrs::Quarnell()) &&
               !device->getAttributeString(coreattrs::ErrorString()).empty()) {
        result = statuses::disabledLogicalState();
    } else if (!device->getAttributeBoolean(coreattrs::SMARTEnabled())) {
        result = smartNotEnabled();
    }
    // The outcome is reported here, success included, which is why readSmart can return a refusal
    // without reporting it again.
    reportStatus(result);
    logStatus(result, false);
    return result;
}

// Each payload is replaced after its own command succeeds. If the data command fails, the
// thresholds are not requested and both payloads keep what an earlier read left in them.
core::Status AtaSMART::readSmart()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result != core::statuses::success()) {
        return result;
    }
    std::unique_ptr<commands::ata::Command> readData;
    std::unique_ptr<commands::ata::Command> readThresholds;
    // A drive that supports both command sets takes this branch. Both pairs of commands share a
    // base class, so the sending code below is the same for either.
    if (device->supportsCommandSet(core::commandset::SMART)) {
        readData = std::make_unique<commands::smart::SMARTReadData>();
        readThresholds = std::make_unique<commands::smart::SMARTReadThresholds>();
    } else {
        readData = std::make_unique<commands::ata::SMARTReadData>();
        readThresholds = std::make_unique<commands::ata::SMARTReadThresholds>();
        // Some controllers keep a PIO error from an earlier command until a DMA command runs.
        DRAVO_LOG(debug) << "Attempting ReadDMA first to clear potential PIO errors";
        // One block at LBA 0 is enough, because the transfer itself is what matters. Its result is
        // dropped, so a failed probe does not stop the SMART read.
        commands::ata::ReadDMA probe;
        probe.currentTaskFile.sectorCount = 1;
        probe.transferBlocks = 1;
        probe.lba = 0;
        device->sendCommand(probe);
    }
    DRAVO_LOG(info) << "Send ATA SMART read data command";
    core::CommandResult data = device->sendCommand(*readData);
    result = data.getStatus();
    if (result == core::statuses::success()) {
        attributeData = data.getOutputPayload();
        DRAVO_LOG(info) << "Send ATA Thresholds data command";
        core::CommandResult thresholds = device->sendCommand(*readThresholds);
        result = thresholds.getStatus();
        if (result == core::statuses::success()) {
            thresholdData = thresholds.getOutputPayload();
        } else {
            // Thresholds kept from an earlier read belong to other data: pairing them with the
            // new sector could judge an attribute by the wrong limit.
            thresholdData = core::Payload();
        }
    }
    return result;
}

SmartAttributeList AtaSMART::getSmartAttributes()
{
    DRAVO_FUNCTION_TRACE();
    return decode(nullptr);
}

// decode compares identifiers as exact text, so `id` needs the two-digit form that toHex produces,
// such as "B8". The result is null when no entry matches.
std::unique_ptr<SmartAttributeRecord> AtaSMART::getSmartAttribute(const std::string& id)
{
    DRAVO_FUNCTION_TRACE();
    SmartAttributeList found = decode(&id);
    return takeFirstWithId(found, id);
}

// Every record, or only the first whose identifier is `only`: each record carries a copy of the
// drive's attributes, and the health metrics look up one identifier at a time.
SmartAttributeList AtaSMART::decode(const std::string* only)
{
    SmartAttributeList list;
    // A missing sector is an ordinary state, before the first read or after a failed threshold
    // command, so it gives an empty list without an error in the log.
    if (!holds(attributeData) || !holds(thresholdData)) {
        return list;
    }
    if (attributeData.size() < TABLE_END || thresholdData.size() < TABLE_END) {
        DRAVO_LOG(error) << "The SMART sectors hold " << attributeData.size() << " and " << thresholdData.size()
                         << " bytes, too few for the attribute table.";
        return list;
    }
    DRAVO_LOG(info) << "SMART Read Data dn Threshold successful.";
    const core::AttributeCollection& deviceAttributes = device->getAttributes();
    const std::string product = deviceAttributes.getString(coreattrs::Product());
    // On these products the timed-workload entries E2, E3 and E4 are left out. The test comes
    // before the `only` filter, so a lookup of "E2" finds nothing there either.
    const bool dropsTimedWorkload = product == products::Volkett || product == products::VolkettSLC;
    const bool lsi = deviceAttributes.getBoolean(coreattrs::LSI());
    const core::Attribute worst("Worst", "Worst", core::attribute_types::uint32());
    const core::Attribute flagsWord("Status", "Status", core::attribute_types::uint32());
    for (unsigned i = 0; i < ENTRIES; ++i) {
        // Entry 0 starts at byte 2, entry 1 at byte 14 and entry 29 at byte 350, whose last byte
        // is 361, just inside TABLE_END.
        const std::uint8_t* entry = attributeData.data() + FIRST_ENTRY + ENTRY_BYTES * i;
        const std::uint8_t identifier = entry[0];
        // A zero identifier ends the table; entries after it are not looked at.
        if (identifier == 0) {
            break;
        }
        const std::string id = core::strings::toHex(identifier, 2);
        if (dropsTimedWorkload && (id == "E2" || id == "E3" || id == "E4")) {
            continue;
        }
        if (only != nullptr && id != *only) {
            continue;
        }
        // Within an entry, byte 0 is the identifier, bytes 1 and 2 the flags, byte 3 the current
        // value, byte 4 the worst value and bytes 5 to 10 the raw value, low byte first.
        const auto flags = static_cast<std::uint16_t>(littleEndian(entry + 1, 2));
        const std::uint8_t current = entry[3];
        // The LSI firmware uses the upper raw bytes of power-on hours for something else.
        const std::uint64_t raw = littleEndian(entry + 5, lsi && id == "09" ? 4 : 6);
        // The limit is byte 1 of the threshold entry at the same position, so the pairing rests on
        // both sectors listing the attributes in the same order.
        const std::uint8_t threshold = thresholdData.data()[FIRST_ENTRY + ENTRY_BYTES * i + 1];
        // Flag bit 0 marks a pre-failure attribute, whose threshold counts as a failure limit. B8
        // is judged even when that bit is clear.
        const bool judged = (flags & 0x0001) != 0 || id == "B8";
        auto record = std::make_unique<SmartAttributeRecord>(id, deviceAttributes);
        record->setValue(attributes::ID(), id);
        record->setValue(attributes::Description(), getAtaAttributeName(deviceAttributes, id));
        record->setUInt64(attributes::Raw(), raw);
        record->setUInt32(attributes::Normalized(), current);
        record->setUInt32(worst, entry[4]);
        record->setUInt32(flagsWord, flags);
        record->setUInt32(attributes::Threshold(), threshold);
        // Reaching the limit already fails: a judged attribute at 10 with threshold 10 is "Fail",
        // at 11 it is "Pass". An attribute that is not judged passes at any value.
        record->setValue(attributes::Action(), judged && current <= threshold ? "Fail" : "Pass");
        list.push_back(std::move(record));
        if (only != nullptr) {
            break;
        }
    }
    return list;
}

// The steps form a chain in which each runs after the one before succeeded, so the returned status
// is that of the last step tried.
core::Status AtaSMART::resetTimedWorkloadAttributes()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result == core::statuses::success()) {
        commands::ata::SMARTExecuteOfflineImmediate reset;
        reset.currentTaskFile.lbaLow = RESET_TIMED_WORKLOAD;
        reset.currentTaskFile.device = 0x40;
        result = device->sendCommand(reset).getStatus();
    }
    if (result == core::statuses::success()) {
        DRAVO_LOG(debug) << "Executing standby immediate.";
        // The status of the standby replaces that of the reset, so success means that both
        // commands went through.
        standby_immediate::StandbyImmediate standby(device);
        result = standby.sendCommand();
    }
    reportStatus(result);
    logStatus(result, false);
    return result;
}

// Hands out the undecoded sectors. A sector that is not held gets no key, so callers should test
// for the key instead of expecting an empty payload.
SmartPayloads AtaSMART::getSmartPayloads()
{
    SmartPayloads payloads;
    if (holds(attributeData)) payloads["SMART_Attributes"] = attributeData;
    if (holds(thresholdData)) payloads["SMART_Thresholds"] = thresholdData;
    return payloads;
}

}  // namespace dravo::features::smart
