/*
 * Switches and queries latency tracking on SATA drives through an SCT feature code, and turns the
 * read or write statistics table into an XML tree or a raw payload. Both statistics paths, parse
 * and getBinary, pass canRun and then readTable, which hands over exactly STATISTICS_BYTES or
 * nothing. render walks GROUPS over those bytes, so the offsets there and STATISTICS_BYTES have to
 * agree. No state is kept between calls: each builds its own feature control or data table object.
 */
#include "dravo/features/latency_tracking/ATALatencyTracking.h"

#include <array>
#include <cstring>
#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/features/sct/DataTable.h"
#include "dravo/features/sct/FeatureControl.h"

namespace dravo::features::latency_tracking {

namespace {

namespace products = product_identifiers::products;
using feature_control = sct::feature_control::FeatureControl;

// offset counts bytes from the start of the statistics, version fields included. The groups lie
// back to back: Group 1 starts at 4, 4 + 32 * 4 = 132 starts Group 2, and the last ends at 368 +
// 28 * 4 = 480, which is STATISTICS_BYTES. A changed offset or count must keep this chain, or
// buckets are read from the wrong place.
struct Group {
    const char* name;
    const char* details;
    std::uint32_t offset;
    std::uint32_t buckets;
};

// The four groups of the table, in table order.
constexpr std::array<Group, 4> GROUPS = {{
    {"Group 1", "Range is 0-1ms. Step is 32us. Bucket size is 4 bytes. Total 32 buckets.", 4, 32},
    {"Group 2", "Range is 1-32ms. Step is 1ms. Bucket size is 4 bytes. Total 31 buckets.", 132, 31},
    {"Group 3", "Range is 32ms-260ms. Step is 8ms. Bucket size is 4 bytes. Total 28 buckets.", 256, 28},
    {"Group 4", "Range is 260ms-2s. Step is 65ms. Bucket size is 4 bytes. Total 28 buckets.", 368, 28},
}};

// Folds the bytes from last to first, so the first ends up lowest: width 2 over the bytes 02 01
// gives 0x01, then 0x0102. The result does not depend on the host's byte order. width may be at
// most 4, or the highest bytes are shifted out.
std::uint32_t littleEndian(const std::uint8_t* bytes, std::uint32_t width)
{
    std::uint32_t value = 0;
    // The test comes before the decrement, so i runs from width - 1 down to 0 and the body never
    // sees a wrapped index.
    for (std::uint32_t i = width; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

// A property with exactly "name" and "value", the value as it stands.
void addValue(core::xml::XmlObject& object, const std::string& name, const std::string& value)
{
    auto property = std::make_unique<core::xml::XmlProperty>();
    property->attribute(core::xml::NAME) = name;
    property->attribute(core::xml::VALUE) = value;
    object.properties.push_back(std::move(property));
}

// Does no size check of its own: statistics must hold STATISTICS_BYTES, which parse tests before
// calling.
void render(const core::Payload& statistics, bool reads, core::xml::XmlObject& object)
{
    const std::uint8_t* bytes = statistics.data();
    object.attribute(core::xml::NAME) =
        reads ? "Latency Statistics For Read Commands" : "Latency Statistics For Write Commands";
    addValue(object, "Major Version", core::strings::toString(littleEndian(bytes, 2)));
    addValue(object, "Minor Version", core::strings::toString(littleEndian(bytes + 2, 2)));
    for (const Group& group : GROUPS) addValue(object, std::string(group.name) + " Details", group.details);
    for (const Group& group : GROUPS) {
        auto child = std::make_unique<core::xml::XmlObject>();
        child->attribute(core::xml::NAME) = group.name;
        child->attribute(core::xml::KEY) = group.name;
        for (std::uint32_t k = 0; k < group.buckets; ++k) {
            // Labels count from 1 while offsets count from 0: in Group 2, k = 0 is Bucket 1 at
            // byte 132 and k = 30 is Bucket 31 at byte 252.
            addValue(*child, "Bucket " + core::strings::toString(k + 1),
                     core::strings::toString(littleEndian(bytes + group.offset + 4 * k, 4)));
        }
        object.objects.push_back(std::move(child));
    }
}

}  // namespace

ATALatencyTracking::ATALatencyTracking(std::shared_ptr<core::Device> device)
    : LatencyTrackingInterface(std::move(device))
{
}

ATALatencyTracking::~ATALatencyTracking() = default;

// The SCT check goes first and its failure is returned unchanged. The product name is consulted
// only after that, and one matching product line is enough.
core::Status ATALatencyTracking::canRun()
{
    core::Status result = feature_control(device, FEATURE_CODE).canRun();
    if (result != core::statuses::success()) return result;
    const std::string product = device->getAttributeString(core::attributes::Product());
    for (const std::string* line : {&products::Marnock3, &products::Marnock10, &products::MarnockSEL95,
                                    &products::MarnockSEHD}) {
        if (core::strings::contains(product, *line, true)) return result;
    }
    return statuses::featureNotSupportedByDrive();
}

// Only a state of exactly 1 counts as on. On a failure enabled keeps the caller's value.
core::Status ATALatencyTracking::isEnabled(bool& enabled)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result != core::statuses::success()) return result;
    std::uint16_t state = 0;
    result = feature_control(device, FEATURE_CODE).readValue(state);
    if (result == core::statuses::success()) enabled = state == 1;
    return result;
}

core::Status ATALatencyTracking::setLatencyTracking(bool on)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    // The feature is written only after a passed check, but either outcome is reported below.
    if (result == core::statuses::success()) result = feature_control(device, FEATURE_CODE).setValue(on ? 1 : 0);
    reportStatus(result);
    return result;
}

core::Status ATALatencyTracking::readTable(bool reads, core::Payload& statistics)
{
    sct::data_table::DataTable table(device);
    table.setTableId(reads ? READ_TABLE : WRITE_TABLE);
    core::Status result = table.canRun();
    if (result == core::statuses::success()) result = table.readDataTable();
    if (result != core::statuses::success()) return result;
    const core::Payload& data = table.sct.data;
    // A successful read without data is still a success, with statistics left as the caller passed
    // it. Callers therefore pass an empty payload and look at its size.
    if (data.size() == 0) return result;
    if (data.size() < STATISTICS_BYTES) {
        DRAVO_LOG(error) << "The latency table holds " << data.size() << " bytes, fewer than " << STATISTICS_BYTES;
        return core::statuses::shortIoData();
    }
    // Anything the table holds past the first STATISTICS_BYTES is cut off here.
    statistics = core::Payload(data.data(), STATISTICS_BYTES);
    return result;
}

core::Status ATALatencyTracking::parse(bool reads, std::unique_ptr<core::xml::XmlObject>& out)
{
    DRAVO_FUNCTION_TRACE();
    auto object = std::make_unique<core::xml::XmlObject>();
    core::Status result = canRun();
    if (result == core::statuses::success()) {
        core::Payload statistics;
        result = readTable(reads, statistics);
        // The size test catches the successful but empty read, which would otherwise have render
        // read from an empty payload.
        if (result == core::statuses::success() && statistics.size() == STATISTICS_BYTES) {
            render(statistics, reads, *object);
        }
    }
    reportStatus(result);
    out = std::move(object);
    return result;
}

core::Status ATALatencyTracking::getBinary(bool reads, core::Payload& out)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    // Cleared before the status test, so a refused drive does not leave an earlier table in the
    // caller's payload.
    out = core::Payload();
    if (result != core::statuses::success()) return result;
    core::Payload statistics;
    result = readTable(reads, statistics);
    if (result == core::statuses::success()) out = statistics;
    return result;
}

core::Status ATALatencyTracking::parseReadLatency(std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t)
{
    return parse(true, out);
}

core::Status ATALatencyTracking::parseWriteLatency(std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t)
{
    return parse(false, out);
}

core::Status ATALatencyTracking::getReadLatencyBinary(core::Payload& out) { return getBinary(true, out); }

core::Status ATALatencyTracking::getWriteLatencyBinary(core::Payload& out) { return getBinary(false, out); }

}  // namespace dravo::features::latency_tracking
