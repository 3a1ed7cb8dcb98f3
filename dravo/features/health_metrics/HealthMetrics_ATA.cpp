/*
 * Answers health requests for ATA drives by mapping each property to a SMART attribute and a rule
 * for unpacking its value. The constructor builds that table once; getHealthProperties refreshes
 * the SMART data and then lets the shared fill routine run the rows that were asked for. The rows
 * read through the smart member, so the refresh has to come first. Device status is combined from
 * several sources, where the first that reports trouble decides the text, while the failure log is
 * fetched with a command of its own.
 */
#include "dravo/features/health_metrics/HealthMetrics_ATA.h"

#include <algorithm>

#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/health_metrics/HealthMetrics.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/features/read_log/ATAReadLog.h"
#include "dravo/features/smart/AtaSMART.h"

namespace dravo::features::health_metrics {

namespace {

namespace coreattrs = core::attributes;
namespace hm = attributes;
using core::Attribute;

constexpr std::uint8_t VENDOR_FAILURE_LOG = 0xB8;
constexpr std::uint32_t FAILURE_LOG_BYTES = 20;

// The cast keeps the low 16 bits, which the AD rows below rely on after shifting their field down.
void store16(Attribute& a, std::uint64_t n) { a.setUInt16(static_cast<std::uint16_t>(n)); }
void store32(Attribute& a, std::uint64_t n) { a.setUInt32(static_cast<std::uint32_t>(n)); }
void store64(Attribute& a, std::uint64_t n) { a.setUInt64(n); }

}  // namespace

// The parameter has been moved into the base class by the time smart is built, so the member is
// named through this->device; the bare name would be the emptied pointer.
HealthMetrics_ATA::HealthMetrics_ATA(std::shared_ptr<core::Device> device)
    : HealthMetricsInterface(std::move(device)), smart(std::make_unique<smart::AtaSMART>(this->device))
{
    // The row's function runs long after the constructor has returned, so descriptor, id and store
    // are captured by value. The id is kept as a bare pointer and must be a string literal; store
    // is a plain function pointer, so a lambda passed here cannot capture anything.
    auto raw = [this](const Attribute& descriptor, const char* id, void (*store)(Attribute&, std::uint64_t)) {
        table[descriptor] = [this, descriptor, id, store](Attribute& e) { return fromSmart(e, descriptor, id, store); };
    };
    // The drive's temperature attribute holds a signed 16-bit value in its low word: below 0 °C
    // it must read as the negative number, not as 65526.
    raw(hm::Temperature(), "C2", [](Attribute& a, std::uint64_t n) {
        // A low word of FFF6h becomes -10 and is stored sign-extended as FFFFFFF6h, which reads as
        // -10 again when taken as a signed 32-bit number.
        a.setUInt32(static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(n & 0xFFFF))));
    });
    raw(hm::PowerOnHours(), "09", [](Attribute& a, std::uint64_t n) { a.setString(hexCount(n)); });
    // This row takes the normalized value instead of the raw one and turns it round: 97 gives 3,
    // and 100 or more gives 0.
    table[nvme_get_log::attributes::PercentageUsed()] = [this](Attribute& e) {
        // The product decides which SMART attribute is read. It is looked up when the row runs,
        // not when the table is built.
        const bool dorvaine =
            this->device->getAttributeString(coreattrs::Product()) == product_identifiers::products::Dorvaine;
        // Wear above 100 % still reads 0 left rather than wrapping to four billion.
        return fromSmart(
            e, nvme_get_log::attributes::PercentageUsed(), dorvaine ? "E7" : "E9",
            [](Attribute& a, std::uint64_t normalized) { a.setUInt32(100 - std::min<std::uint64_t>(normalized, 100)); },
            true);
    };
    raw(hm::UnsafeShutdowns(), "C0", [](Attribute& a, std::uint64_t n) { a.setString(hexCount(n)); });
    raw(hm::ProgramFailCount(), "AB", store64);
    raw(hm::EraseFailCount(), "AC", store64);
    // Attribute AD packs three 16-bit counts: minimum in bits 0-15, maximum in bits 16-31, average
    // in bits 32-47. A raw value of 006400C80032h gives minimum 50, maximum 200 and average 100.
    raw(hm::AverageNandEraseCycles(), "AD", [](Attribute& a, std::uint64_t n) { store16(a, n >> 32); });
    raw(hm::MinNandEraseCycles(), "AD", [](Attribute& a, std::uint64_t n) { store16(a, n); });
    raw(hm::MaxNandEraseCycles(), "AD", [](Attribute& a, std::uint64_t n) { store16(a, n >> 16); });
    raw(hm::EndToEndErrorDetectionCount(), "B8", store64);
    raw(hm::CrcErrorCount(), "C7", store64);
    // Attribute EA holds the status in its low byte and the count in the 24 bits above it: 0502h
    // means status 2 and count 5.
    raw(hm::ThermalThrottleStatus(), "EA", [](Attribute& a, std::uint64_t n) { a.setUInt64(n & 0xFF); });
    raw(hm::ThermalThrottleCount(), "EA", [](Attribute& a, std::uint64_t n) { store32(a, (n >> 8) & 0xFFFFFF); });
    table[coreattrs::DeviceStatus()] = [this](Attribute& e) { return getDeviceStatus(e); };
    table[hm::EnduranceAnalyzer()] = [this](Attribute& e) { return getEnduranceAnalyzer(e); };
    table[hm::FailureLog()] = [this](Attribute& e) { return readVendorLogB8(e); };
}

HealthMetrics_ATA::~HealthMetrics_ATA()
{
    // The rows capture this and read through smart, so they go first; the members' default order
    // would destroy smart before the table. The destructor also has to be defined here, where
    // AtaSMART is a complete type, since the header only declares it.
    table.clear();
    smart.reset();
}

core::Status HealthMetrics_ATA::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result;
    if (!device->supportsCommandSet(core::commandset::ATA)) {
        result = core::statuses::commandSetNotSupported();
    }
    reportStatus(result);
    logStatus(result);
    return result;
}

core::Status HealthMetrics_ATA::getHealthProperties(core::AttributeCollection& properties)
{
    DRAVO_FUNCTION_TRACE();
    const core::Status result = canRun();
    // The request is expanded before the result is checked, so an empty one comes back with the
    // property names even if canRun failed.
    requestAll(properties, table);
    if (result == core::statuses::success()) {
        // A failed read only leaves the SMART-based entries without a source.
        smart->readSmart();
        fill(properties, table);
    }
    reportStatus(result);
    logStatus(result);
    return result;
}

bool HealthMetrics_ATA::fromSmart(Attribute& entry, const Attribute& descriptor, const std::string& id,
                                  const std::function<void(Attribute&, std::uint64_t)>& store, bool normalized)
{
    // The descriptor goes in first to give the entry its name and type. If the attribute is
    // missing, the false return makes fill replace it with the text entry.
    entry = descriptor;
    const auto record = smart->getSmartAttribute(id);
    if (!record) {
        return false;
    }
    store(entry, normalized ? record->attributes.getUInt32(smart::attributes::Normalized())
                            : record->attributes.getUInt64(smart::attributes::Raw()));
    return true;
}

bool HealthMetrics_ATA::getDeviceStatus(Attribute& status)
{
    // The identity text is the fallback; each later step overwrites it only when it has something
    // worse to say.
    status.setString(device->getAttributeString(coreattrs::DeviceStatus()));
    const std::string errorText = device->getAttributeString(coreattrs::ErrorString());
    if (!errorText.empty()) {
        status.setString(errorText);
        return true;
    }
    // A failure record that starts with "*" names the failure. The log's text here is hex
    // digits, so this never decides today; the read is kept for drives whose log says more.
    Attribute failureLog;
    // This sends its own log command, so a request for both the device status and the failure log
    // reads the log twice.
    if (readVendorLogB8(failureLog) && core::strings::startsWith(failureLog.getString(), "*", true)) {
        status.setString(failureLog.getString());
        return true;
    }
    // SMART that is off gives no attributes to judge: a drive whose health cannot be read is not
    // healthy, whatever its identity said.
    if (!device->getAttributeBoolean(coreattrs::SMARTEnabled())) {
        status.setString(smartOffValue());
        return true;
    }
    Attribute prefail;
    if (checkSmartThresholds(prefail)) {
        status.setString(prefail.getString());
        return true;
    }
    // The return value is not needed: if the drive is not worn out, the status keeps the text set
    // at the top.
    wornOut(status);
    return true;
}

bool HealthMetrics_ATA::readVendorLogB8(Attribute& entry)
{
    entry = hm::FailureLog();
    read_log::ATAReadLog log(device);
    log.setLogAddress(VENDOR_FAILURE_LOG);
    log.setSectorCount(1);
    if (log.sendCommand() != core::statuses::success()) {
        return false;
    }
    const core::Payload& page = log.payload;
    if (page.data() == nullptr) {
        return false;
    }
    // At most the first 20 bytes are shown; a shorter page gives what it has, and an empty one
    // ends in the false return below.
    const std::string text = core::strings::bytesToHex(page.data(), std::min(page.size(), FAILURE_LOG_BYTES));
    if (text.empty()) {
        return false;
    }
    entry.setString(text);
    return true;
}

bool HealthMetrics_ATA::checkSmartThresholds(Attribute& scratch)
{
    scratch = Attribute("SMARTPrefail", "SMARTPrefail", core::attribute_types::string());
    bool failing = false;
    // The loop does not stop at the first failure, so with 05 and then C5 failing the text names
    // C5.
    for (const auto& record : smart->getSmartAttributes()) {
        if (core::strings::equals(record->attributes.getString(smart::attributes::Action()), "Fail", true)) {
            scratch.setString("SMART Attribute " + record->attributes.getString(smart::attributes::ID()) + " failed.");
            failing = true;
        }
    }
    return failing;
}

}  // namespace dravo::features::health_metrics
