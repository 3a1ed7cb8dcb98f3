/*
 * Collects SMART records of an NVMe drive from two log pages: the vendor attribute page and, when
 * an option asks for it, the standard health page. Each page has its own log object that sends the
 * command and keeps the payload, so readSmart must run before the getters have anything to decode.
 * The vendor log parses its own page, while appendHealthRecords walks the table from healthRows to
 * decode the other. In the combined list vendor records come first, and the single lookup keeps
 * that order.
 */
#include "dravo/features/smart/NVMeSMART.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

#include "dravo/commands/nvme/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_SMARTAttribute.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_SMARTHealthLog.h"

namespace dravo::features::smart {

namespace {

namespace coreattrs = core::attributes;
namespace logattrs = nvme_get_log::attributes;

// The smallest payload that appendHealthRecords accepts. The row offsets are read without further
// checks, so this size has to cover the whole table.
constexpr std::uint32_t HEALTH_PAGE_BYTES = nvme_get_log::NVMeGetLog_SMARTHealthLog::PAGE_BYTES;
// One data unit of the health page is 1000 blocks of 512 bytes.
constexpr std::uint64_t BYTES_PER_DATA_UNIT = 512000;
// Sent as the feature identifier in command dword 10 of Set Features.
constexpr std::uint32_t RESET_TIMED_WORKLOAD_FEATURE = 0xD5;

// The NVMe version a drive must report before a row gives a record, since later versions added
// fields to the page.
enum class Gate { None, V12, V13OrV14, V14 };
enum class Width { Byte, Word, Dword, Qword };
// A Pass row reports a value and cannot fail. A FailWhenSet row fails as soon as its bit, or one
// of its masked bits, is set.
enum class Verdict { Pass, FailWhenSet };

// One record of the SMART / Health page. A bit-count row counts the set bits of `mask`; a bit
// row reads one bit; any other row reads a field of `width` at `offset`.
struct HealthRow {
    // Most field rows use 0xFF plus the byte offset: offset 3 gives 0x102 and offset 216 gives
    // 0x1D7. Rows for single warning bits are numbered from 0x300 instead.
    unsigned id;
    unsigned offset;
    // Read for plain fields; bit and bit-count rows take the single byte at `offset` whatever
    // stands here.
    Width width;
    // A function instead of a finished attribute, so the descriptor is made when a record is
    // built.
    std::function<core::Attribute()> descriptor;
    Gate gate;
    Verdict verdict = Verdict::Pass;
    // Tested before `bit`: a row with a nonzero mask is a bit-count row even if a bit is given
    // too.
    std::uint8_t mask = 0;   // bit-count rows: the bits counted
    // The marker for "no bit" is -1 because 0 is a real bit number.
    int bit = -1;            // bit rows: the bit read
    bool bytes = false;      // data-unit rows also get "Raw (Bytes)"
};

// Makes the descriptor for rows that have no ready-made one in logattrs. The type comes as a
// function and is called here.
core::Attribute inPlace(const char* name, const char* displayName, std::string (*type)())
{
    return core::Attribute(name, displayName, type());
}

// The table is built once, on first use, and shared by all later calls. Its order is the order of
// the health records in the list.
const std::vector<HealthRow>& healthRows()
{
    using A = core::Attribute;
    static const std::vector<HealthRow> rows = [] {
        // Mask 0x0D of row 0x105 covers bits 0, 2 and 3, the same bits that rows 0x308, 0x309 and
        // 0x30A report one by one; change them together. The Qword counters lie 16 bytes apart,
        // and the low 8 bytes of each are read.
        std::vector<HealthRow> r = {
            {0x102, 3, Width::Byte, logattrs::AvailableSpare, Gate::None},
            {0x104, 5, Width::Byte, logattrs::PercentageUsed, Gate::None},
            {0x105, 6, Width::Byte,
             [] { return inPlace("EnduranceGroupCriticalWarningSummary", "Endurance Group Critical Warning Summary",
                                 core::attribute_types::uint8); },
             Gate::V14, Verdict::FailWhenSet, 0x0D},
            {0x308, 6, Width::Byte,
             [] { return inPlace("EnduranceGroupAvailSpareCapacityThresholdWarning",
                                 "The available spare capacity of one or more Endurance Groups has fallen below the "
                                 "threshold.",
                                 core::attribute_types::boolean); },
             Gate::V14, Verdict::FailWhenSet, 0, 0},
            {0x309, 6, Width::Byte,
             [] { return inPlace("EnduranceGroupReliabilityWarning",
                                 "The reliability of one or more Endurance Groups has been degraded",
                                 core::attribute_types::boolean); },
             Gate::V14, Verdict::FailWhenSet, 0, 2},
            {0x30A, 6, Width::Byte,
             [] { return inPlace("EnduranceGroupReadOnlyWarning",
                                 "The namespaces in one or more Endurance Groups have been placed in read only mode",
                                 core::attribute_types::boolean); },
             Gate::V14, Verdict::FailWhenSet, 0, 3},
            {0x11F, 32, Width::Qword, logattrs::DataUnitsRead, Gate::None, Verdict::Pass, 0, -1, true},
            {0x12F, 48, Width::Qword, logattrs::DataUnitsWritten, Gate::None, Verdict::Pass, 0, -1, true},
            {0x13F, 64, Width::Qword, logattrs::HostReadCommands, Gate::None},
            {0x14F, 80, Width::Qword, logattrs::HostWriteCommands, Gate::None},
            {0x15F, 96, Width::Qword, logattrs::ControllerBusyTime, Gate::None},
            {0x16F, 112, Width::Qword, logattrs::PowerCycles, Gate::None},
            {0x17F, 128, Width::Qword, logattrs::PowerOnHours, Gate::None},
            {0x18F, 144, Width::Qword, logattrs::UnsafeShutdowns, Gate::None},
            {0x19F, 160, Width::Qword, logattrs::MediaErrors, Gate::None},
            {0x1AF, 176, Width::Qword, logattrs::NumErrorInfoLogEntries, Gate::None},
            {0x1BF, 192, Width::Dword, logattrs::WarningCompositeTemperatureTime, Gate::V12},
            {0x1C3, 196, Width::Dword, logattrs::CriticalCompositeTemperatureTime, Gate::V12},
        };
        const std::vector<std::function<A()>> sensors = {
            logattrs::TemperatureSensor1, logattrs::TemperatureSensor2, logattrs::TemperatureSensor3,
            logattrs::TemperatureSensor4, logattrs::TemperatureSensor5, logattrs::TemperatureSensor6,
            logattrs::TemperatureSensor7, logattrs::TemperatureSensor8};
        // Sensor fields are two bytes each from offset 200. The first gets identifier 0x1C7 at
        // offset 200, the eighth 0x1D5 at offset 214, so the order of `sensors` decides which
        // field each name receives.
        for (unsigned i = 0; i < sensors.size(); ++i) {
            r.push_back({0xFF + 200 + 2 * i, 200 + 2 * i, Width::Word, sensors[i], Gate::None});
        }
        r.push_back({0x1D7, 216, Width::Dword, logattrs::ThermalManagementTemperature1TransitionCount, Gate::V13OrV14});
        r.push_back({0x1DB, 220, Width::Dword, logattrs::ThermalManagementTemperature2TransitionCount, Gate::V13OrV14});
        r.push_back({0x1DF, 224, Width::Dword, logattrs::TotalTimeForThermalManagementTemperature1, Gate::V13OrV14});
        r.push_back({0x1E3, 228, Width::Dword, logattrs::TotalTimeForThermalManagementTemperature2, Gate::V13OrV14});
        // Mask 0x1F counts the five warning bits that the rows below report singly. A warning byte
        // of 09h gives a count of 2 here and also fails rows 0x300 and 0x303.
        r.push_back({0xFF, 0, Width::Byte, logattrs::CriticalWarnings, Gate::None, Verdict::FailWhenSet, 0x1F});
        r.push_back({0x300, 0, Width::Byte, logattrs::AvailableSpareWarning, Gate::None, Verdict::FailWhenSet, 0, 0});
        r.push_back({0x301, 0, Width::Byte, logattrs::TemperatureWarning, Gate::None, Verdict::FailWhenSet, 0, 1});
        r.push_back({0x302, 0, Width::Byte, logattrs::ReliabilityWarning, Gate::None, Verdict::FailWhenSet, 0, 2});
        r.push_back({0x303, 0, Width::Byte, logattrs::ReadOnlyWarning, Gate::None, Verdict::FailWhenSet, 0, 3});
        r.push_back({0x304, 0, Width::Byte, logattrs::VolatileMemoryWarning, Gate::None, Verdict::FailWhenSet, 0, 4});
        return r;
    }();
    return rows;
}

std::uint64_t littleEndian(const std::uint8_t* bytes, unsigned count)
{
    std::uint64_t n = 0;
    for (unsigned i = count; i-- > 0;) n = (n << 8) | bytes[i];
    return n;
}

// Gives littleEndian its byte count. The largest is 8, which just fills the 64-bit result.
unsigned widthBytes(Width width)
{
    switch (width) {
        case Width::Byte: return 1;
        case Width::Word: return 2;
        case Width::Dword: return 4;
        case Width::Qword: return 8;
    }
    return 1;
}

}  // namespace

// The base class is initialised first and takes the pointer out of the parameter, which is empty
// afterwards. The logs must therefore be given `this->device`; a plain `device` here would name
// the emptied parameter.
NVMeSMART::NVMeSMART(std::shared_ptr<core::Device> device)
    : SMARTInterface(std::move(device)),
      vendorAttributeLog(
          std::make_unique<nvme_get_log::NVMeGetLog_SMARTAttribute>(this->device, core::AttributeCollection())),
      healthLog(std::make_unique<nvme_get_log::NVMeGetLog_SMARTHealthLog>(this->device, core::AttributeCollection()))
{
}

// Defined here because the header merely forward-declares the log classes, and a unique_ptr needs
// the complete type to delete its object.
NVMeSMART::~NVMeSMART()
{
    healthLog.reset();
    vendorAttributeLog.reset();
}

// Before `::` the name `attributes` is looked up as a namespace or type, so the first use is the
// object and the second the namespace.
bool NVMeSMART::includesHealthLog() const { return attributes.getBoolean(attributes::IncludeNVMeSmartHealthLog()); }

// One readable page is enough. The vendor log is asked first; if it refuses, the health log
// decides when it was requested, otherwise the vendor's refusal is returned.
core::Status NVMeSMART::canRun()
{
    if (!device->getAttributeBoolean(coreattrs::QuarnellNVMe()) && !includesHealthLog()) {
        return statuses::featureNotSupportedByDrive();
    }
    const core::Status vendor = vendorAttributeLog->canRun();
    if (vendor == core::statuses::success()) {
        return vendor;
    }
    if (includesHealthLog()) {
        return healthLog->canRun();
    }
    return vendor;
}

core::Status NVMeSMART::readSmart()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result != core::statuses::success()) {
        return result;
    }
    // A drive of another maker gets this far through the health log option, and the vendor command
    // is not sent to it.
    if (device->getAttributeBoolean(coreattrs::QuarnellNVMe())) {
        result = vendorAttributeLog->sendCommand();
        // A failed vendor read ends the method, so the health page is not requested after it.
        if (result != core::statuses::success()) {
            return result;
        }
    }
    if (includesHealthLog()) {
        result = healthLog->sendCommand();
    }
    return result;
}

// Vendor records go in before health records. getSmartAttribute searches in the same order, so
// both agree on which record comes first for an identifier.
SmartAttributeList NVMeSMART::getSmartAttributes()
{
    DRAVO_FUNCTION_TRACE();
    SmartAttributeList list = vendorAttributeLog->parseAttributes();
    appendHealthRecords(list);
    return list;
}

std::unique_ptr<SmartAttributeRecord> NVMeSMART::getSmartAttribute(const std::string& id)
{
    DRAVO_FUNCTION_TRACE();
    // The first record of that identifier in the order of the whole list: the maker's page
    // first, then the health records, built only when the page lacks it.
    SmartAttributeList found = vendorAttributeLog->parseAttributes(&id);
    // A null record means that the vendor page lacks the identifier, and the search goes on in the
    // health records.
    if (auto record = takeFirstWithId(found, id)) {
        return record;
    }
    SmartAttributeList health;
    appendHealthRecords(health);
    return takeFirstWithId(health, id);
}

// Appends to `list` and leaves the records already in it alone. It adds nothing when the health
// page was not read, so callers need not check the option first.
void NVMeSMART::appendHealthRecords(SmartAttributeList& list) const
{
    const core::Payload& page = healthLog->getPayload();
    // A short page yields no records at all instead of a partial list; the last row reads up to
    // byte 231.
    if (page.data() == nullptr || page.size() < HEALTH_PAGE_BYTES) {
        return;
    }
    const std::uint8_t* bytes = page.data();
    const core::AttributeCollection& deviceAttributes = device->getAttributes();
    const bool v12 = deviceAttributes.getBoolean(coreattrs::NVMe1Point2OrGreater());
    const bool v13 = deviceAttributes.getBoolean(coreattrs::NVMe1Point3OrGreater());
    const bool v14 = deviceAttributes.getBoolean(coreattrs::NVMe1Point4OrGreater());
    // The versions come in as parameters, so the lambda captures nothing. V13OrV14 accepts either
    // flag, so a drive with just the 1.4 flag set still gets those rows.
    auto open = [](Gate gate, bool v12, bool v13, bool v14) {
        switch (gate) {
            case Gate::None: return true;
            case Gate::V12: return v12;
            case Gate::V13OrV14: return v13 || v14;
            case Gate::V14: return v14;
        }
        return false;
    };
    // Fills the part common to all health records. The caller still has to set the raw value and
    // the action before adding the record to the list.
    auto start = [&](unsigned id, const core::Attribute& descriptor) {
        const std::string text = core::strings::toHex(static_cast<std::uint32_t>(id), 2);
        auto record = std::make_unique<SmartAttributeRecord>(text, deviceAttributes);
        record->setValue(attributes::ID(), text);
        record->setValue(attributes::Description(), descriptor.getDisplayName());
        return record;
    };

    // The composite temperature comes first, signed: a drive below 273 K reads below 0 °C
    // instead of as a four-billion-degree wrap.
    {
        auto record = start(0x100, logattrs::Temperature());
        // Bytes 1 and 2 hold kelvins. The cast to a signed type comes before the subtraction: 300
        // gives 27, and 263 gives -10.
        const std::int64_t celsius = static_cast<std::int64_t>(littleEndian(bytes + 1, 2)) - 273;
        // Raw is declared with a signed type here because the setter takes an unsigned number: -10
        // travels as its two's complement bit pattern, and the type tells readers to take it as
        // signed.
        record->setUInt64(core::Attribute("Raw", "Raw", core::attribute_types::sint64()),
                          static_cast<std::uint64_t>(celsius));
        record->setValue(core::Attribute("Units", "Units", core::attribute_types::string()), "degree C");
        record->setValue(attributes::Action(), "Pass");
        list.push_back(std::move(record));
    }
    for (const HealthRow& row : healthRows()) {
        if (!open(row.gate, v12, v13, v14)) {
            continue;
        }
        auto record = start(row.id, row.descriptor());
        bool failing = false;
        // With 05h in byte 6 and mask 0x0D two bits remain, so the raw value is 2 and the row
        // fails. With 02h none remains and it passes.
        if (row.mask != 0) {
            const auto count = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(bytes[row.offset] & row.mask)));
            record->setUInt8(attributes::Raw(), count);
            failing = count != 0;
        } else if (row.bit >= 0) {
            const auto set = static_cast<std::uint8_t>((bytes[row.offset] >> row.bit) & 1);
            record->setUInt8(attributes::Raw(), set);
            failing = set != 0;
        } else {
            const std::uint64_t value = littleEndian(bytes + row.offset, widthBytes(row.width));
            record->setUInt64(attributes::Raw(), value);
            // The spare threshold sits in byte 4, next to the value. It is attached for
            // information: this row has the Pass verdict, and a low spare shows up as a failure in
            // row 0x300.
            if (row.id == 0x102) {
                record->setUInt64(attributes::Threshold(), bytes[4]);
            }
            if (row.bytes) {
                // Three units give 1,536,000 bytes. A plain 64-bit multiplication would wrap from
                // about 3.6 * 10^13 units on.
                record->setUInt64(attributes::RawBytes(), saturatingProduct(value, BYTES_PER_DATA_UNIT));
            }
        }
        // `failing` can be set in the bit and bit-count branches alone, so a plain field passes
        // whatever its value.
        record->setValue(attributes::Action(), row.verdict == Verdict::FailWhenSet && failing ? "Fail" : "Pass");
        list.push_back(std::move(record));
    }
}

// The whole reset is one Set Features command with the value 1 in dword 11; unlike the ATA reset,
// no standby follows.
core::Status NVMeSMART::resetTimedWorkloadAttributes()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result == core::statuses::success()) {
        commands::nvme::SetFeatures reset;
        reset.submissionEntry.cdw10 = RESET_TIMED_WORKLOAD_FEATURE;
        reset.submissionEntry.cdw11 = 1;
        result = device->sendCommand(reset).getStatus();
    }
    // canRun makes no report of its own in this class, so a refusal is reported here along with
    // the outcome of the command.
    reportStatus(result);
    logStatus(result, false);
    return result;
}

// Each page appears under its key once its log object holds data, so the map can have none, one or
// both.
SmartPayloads NVMeSMART::getSmartPayloads()
{
    SmartPayloads payloads;
    if (vendorAttributeLog->getPayload().data() != nullptr) payloads["SMART_Attributes"] = vendorAttributeLog->getPayload();
    if (healthLog->getPayload().data() != nullptr) payloads["SMART_Health"] = healthLog->getPayload();
    return payloads;
}

}  // namespace dravo::features::smart
