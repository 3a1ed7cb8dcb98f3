/*
 * Answers health requests for NVMe drives from three sources: the SMART health log page, a
 * temperature statistics page and the vendor's SMART attributes. The constructor ties each
 * property to a source, a position and a conversion; getHealthProperties reads the three sources
 * and then runs the requested rows. Fields are reached through bounds-checked accessors, so a page
 * that is absent or short costs just the properties stored there. The critical warning bits are
 * both properties and, in the order they were registered, inputs to the device status.
 */
#include "dravo/features/health_metrics/HealthMetrics_NVMe.h"

#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_SMARTHealthLog.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_TempStatistics.h"
#include "dravo/features/smart/NVMeSMART.h"

namespace dravo::features::health_metrics {

namespace {

namespace coreattrs = core::attributes;
namespace hm = attributes;
using core::Attribute;

// Putting the number together byte by byte works at odd offsets, such as the temperature's at 1,
// and on hosts of either byte order. The bytes 2Ch 01h give 012Ch, or 300. The count may be at
// most 8, or the first shifts fall off the top.
std::uint64_t littleEndian(const std::uint8_t* bytes, unsigned count)
{
    std::uint64_t n = 0;
    for (unsigned i = count; i-- > 0;) n = (n << 8) | bytes[i];
    return n;
}

}  // namespace

// The health page's counters are 128 bits wide, more than an integer here can hold, so they are
// read as two halves and returned as hex text. The caller must supply 16 readable bytes.
std::string counterText(const std::uint8_t* field)
{
    const std::uint64_t low = littleEndian(field, 8);
    const std::uint64_t high = littleEndian(field + 8, 8);
    // With a nonzero high half the low half is written with 16 digits, so its leading zeros
    // survive: 1 and 2Ah give 0x1000000000000002A, where unpadded halves would read 0x12A.
    return "0x" + core::strings::toHex(high, 0) + core::strings::toHex(low, high == 0 ? 0 : 16);
}

// The parameter is already moved into the base class when the pages and smart are built, so they
// take the pointer from this->device.
HealthMetrics_NVMe::HealthMetrics_NVMe(std::shared_ptr<core::Device> device)
    : HealthMetricsInterface(std::move(device)),
      healthPage(std::make_unique<nvme_get_log::NVMeGetLog_SMARTHealthLog>(this->device, core::AttributeCollection())),
      temperaturePage(
          std::make_unique<nvme_get_log::NVMeGetLog_TempStatistics>(this->device, core::AttributeCollection())),
      smart(std::make_unique<smart::NVMeSMART>(this->device))
{
    // A field the page does not hold reads "Property not found" rather than bytes past its end.
    auto health = [this](const Attribute& descriptor, std::uint32_t offset, std::uint32_t width,
                         std::function<void(Attribute&, const std::uint8_t*)> store) {
        // The row outlives this constructor call, so what it needs is captured by value. The field
        // is looked up again at each run, because the page's contents change with every read.
        table[descriptor] = [this, descriptor, offset, width, store](Attribute& e) {
            e = descriptor;
            const std::uint8_t* field = healthField(offset, width);
            if (!field) return false;
            store(e, field);
            return true;
        };
    };
    auto counter = [&](const Attribute& descriptor, std::uint32_t offset) {
        health(descriptor, offset, 16, [](Attribute& a, const std::uint8_t* f) { a.setString(counterText(f)); });
    };
    // Statistics are 8-byte numbers from the temperature page, unlike the 16-byte counters of the
    // health page, and are stored as integers.
    auto statistic = [this](const Attribute& descriptor, std::uint32_t offset) {
        table[descriptor] = [this, descriptor, offset](Attribute& e) {
            e = descriptor;
            const std::uint8_t* field = temperatureField(offset);
            if (!field) return false;
            e.setUInt64(littleEndian(field, 8));
            return true;
        };
    };
    auto vendor = [this](const Attribute& descriptor, const char* id, std::function<void(Attribute&, std::uint64_t)> store) {
        table[descriptor] = [this, descriptor, id, store](Attribute& e) {
            e = descriptor;
            const auto record = smart->getSmartAttribute(id);
            if (!record) return false;
            store(e, record->attributes.getUInt64(smart::attributes::Raw()));
            return true;
        };
    };
    // Each warning goes into the table and into the warnings list together, so getDeviceStatus can
    // look it up with at() without risk of a missing key. The bit number is captured by value,
    // since it must last beyond this call.
    auto bit = [&](const Attribute& descriptor, unsigned n) {
        health(descriptor, 0, 1, [n](Attribute& a, const std::uint8_t* f) { a.setUInt8((f[0] >> n) & 1); });
        warnings.push_back(descriptor);
    };

    // The page gives kelvin: 300 becomes 27 °C. The subtraction is signed, so 263 gives -10,
    // stored as FFFFFFF6h in the unsigned field.
    health(hm::Temperature(), 1, 2, [](Attribute& a, const std::uint8_t* f) {
        a.setUInt32(static_cast<std::uint32_t>(static_cast<std::int32_t>(littleEndian(f, 2)) - 273));
    });
    health(hm::AvailableSpare(), 3, 1, [](Attribute& a, const std::uint8_t* f) { a.setUInt8(f[0]); });
    health(nvme_get_log::attributes::PercentageUsed(), 5, 1, [](Attribute& a, const std::uint8_t* f) { a.setUInt8(f[0]); });
    counter(hm::PowerCycles(), 112);
    counter(hm::PowerOnHours(), 128);
    counter(hm::UnsafeShutdowns(), 144);
    counter(hm::MediaErrors(), 160);
    counter(hm::ErrorInfoLogEntries(), 176);
    statistic(hm::HighestLifetimeTemperature(), 24);
    statistic(hm::LowestLifetimeTemperature(), 32);
    statistic(hm::SpecifiedPCBMaxOperatingTemp(), 80);
    statistic(hm::SpecifiedPCBMinOperatingTemp(), 96);
    vendor(hm::ProgramFailCount(), "AB", [](Attribute& a, std::uint64_t n) { a.setUInt64(n); });
    vendor(hm::EraseFailCount(), "AC", [](Attribute& a, std::uint64_t n) { a.setUInt64(n); });
    // The raw value of AD carries three 16-bit counts, with the minimum lowest, the maximum above
    // it and the average in bits 32-47. The casts cut away the neighbouring counts.
    vendor(hm::AverageNandEraseCycles(), "AD", [](Attribute& a, std::uint64_t n) { a.setUInt16(static_cast<std::uint16_t>(n >> 32)); });
    vendor(hm::MinNandEraseCycles(), "AD", [](Attribute& a, std::uint64_t n) { a.setUInt16(static_cast<std::uint16_t>(n)); });
    vendor(hm::MaxNandEraseCycles(), "AD", [](Attribute& a, std::uint64_t n) { a.setUInt16(static_cast<std::uint16_t>(n >> 16)); });
    vendor(hm::EndToEndErrorDetectionCount(), "B8", [](Attribute& a, std::uint64_t n) { a.setUInt64(n); });
    vendor(hm::CrcErrorCount(), "C7", [](Attribute& a, std::uint64_t n) { a.setUInt64(n); });
    // Status is the low byte of EA and the count is the next 24 bits: 0301h reads as status 1 and
    // count 3.
    vendor(hm::ThermalThrottleStatus(), "EA", [](Attribute& a, std::uint64_t n) { a.setUInt64(n & 0xFF); });
    vendor(hm::ThermalThrottleCount(), "EA",
           [](Attribute& a, std::uint64_t n) { a.setUInt32(static_cast<std::uint32_t>((n >> 8) & 0xFFFFFF)); });
    table[coreattrs::DeviceStatus()] = [this](Attribute& e) { return getDeviceStatus(e); };
    table[hm::EnduranceAnalyzer()] = [this](Attribute& e) { return getEnduranceAnalyzer(e); };
    // The order of these calls is the order of precedence in the device status. With a warning
    // byte of 0Ch, bits 2 and 3 are set and ReliabilityDegraded is the one named.
    bit(hm::AvailableSpareBelowThreshold(), 0);
    bit(hm::TemperatureThresholdExceeded(), 1);
    bit(hm::ReliabilityDegraded(), 2);
    bit(hm::ReadOnlyMode(), 3);
    bit(hm::MemoryBackupDeviceFailed(), 4);
}

HealthMetrics_NVMe::~HealthMetrics_NVMe()
{
    // The rows use the pages and smart through this, so they are dropped before the objects they
    // read.
    table.clear();
    smart.reset();
    temperaturePage.reset();
    healthPage.reset();
}

const std::uint8_t* HealthMetrics_NVMe::healthField(std::uint32_t offset, std::uint32_t width) const
{
    const core::Payload& page = healthPage->getPayload();
    // The last byte of the field must lie within the page: the counter at 176 needs a page of at
    // least 192 bytes.
    if (page.data() == nullptr || page.size() < offset + width) return nullptr;
    return page.data() + offset;
}

const std::uint8_t* HealthMetrics_NVMe::temperatureField(std::uint32_t offset) const
{
    const core::Payload& page = temperaturePage->getPayload();
    // The fixed width is 8 bytes, so the statistic at 96 needs a page of at least 104 bytes.
    if (page.data() == nullptr || page.size() < offset + 8) return nullptr;
    return page.data() + offset;
}

core::Status HealthMetrics_NVMe::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result;
    if (!device->supportsCommandSet(core::commandset::NVME)) {
        result = core::statuses::commandSetNotSupported();
    }
    reportStatus(result);
    logStatus(result);
    return result;
}

core::Status HealthMetrics_NVMe::getHealthProperties(core::AttributeCollection& properties)
{
    DRAVO_FUNCTION_TRACE();
    const core::Status result = canRun();
    // Done whatever canRun returned, so an empty request still gains its property names.
    requestAll(properties, table);
    if (result == core::statuses::success()) {
        // Each source may fail on its own; its entries then have nothing to read.
        healthPage->sendCommand();
        temperaturePage->sendCommand();
        smart->readSmart();
        // This has to follow the three reads: the rows send nothing for these sources, they just
        // look at what was last fetched.
        fill(properties, table);
    }
    reportStatus(result);
    logStatus(result);
    return result;
}

bool HealthMetrics_NVMe::getDeviceStatus(Attribute& status)
{
    // Set first as the text that remains when no later check finds a problem.
    status.setString(device->getAttributeString(coreattrs::DeviceStatus()));
    const std::string errorText = device->getAttributeString(coreattrs::ErrorString());
    if (!errorText.empty()) {
        status.setString(errorText);
        return true;
    }
    for (const Attribute& warning : warnings) {
        Attribute scratch;
        // A row that returns false, because the health page is missing, is passed over and does
        // not count as a warning.
        if (table.at(warning)(scratch) && scratch.getUInt32() == 1) {
            status.setString(warning.getDisplayName());
            return true;
        }
    }
    // Reached only without an error string or a raised warning, so those take precedence over a
    // used-up endurance estimate.
    wornOut(status);
    return true;
}

}  // namespace dravo::features::health_metrics
