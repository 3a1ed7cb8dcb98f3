// The decoding of the latency statistics pages: each version's counters as data (where they
// lie, how many, how wide, how they are named), walked by one routine.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_get_log/LogPageXml.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_LatencyTracking.h"

namespace dravo::features::nvme_get_log {

namespace latency_decoding_detail {

constexpr int EDGE_BUCKETS = 1216;

// How the counters of a run are named.
enum class Naming {
    Numbered,  // "Bucket " and the bucket number
    Edges,     // "Bucket l, lower - upper unit", the log-linear scale of versions 4.1 to 4.9
    Fixed,     // the run's one counter carries the run's own name
};

struct CounterRun {
    const char* object;  // the child object the counters go into; nullptr: the page object itself
    bool keyed;          // the child object carries "key" as well as "name"
    const char* name;    // the property name of a Fixed run
    std::uint32_t offset;
    std::uint32_t count;
    std::uint32_t width;  // bytes of each counter
    int firstNumber;
    Naming naming;
};

struct Average {
    std::uint32_t offset = 0;  // 0: the version has none
    const char* name = nullptr;
    std::uint16_t fromMinor = 0;  // decoded only from this minor version on
    const char* object = nullptr;
};

struct VersionLayout {
    std::uint32_t length;
    const char* shortText;  // the debug text for a page shorter than `length`
    bool groupText;         // shows "Latency Bucket Details"
    std::vector<std::pair<const char*, const char*>> details;
    std::vector<CounterRun> runs;
    Average average;
};

const VersionLayout& version40()
{
    static const VersionLayout layout{
        392,
        "Not enough data for version 4.0. Size: ",
        false,
        {{"Group 1 Details", "Range is 0-1ms. Step is 32us. Bucket size is 4 bytes. Total 32 buckets."},
         {"Group 2 Details", "Range is 1-32ms. Step is 1ms. Bucket size is 4 bytes. Total 31 buckets."},
         {"Group 3 Details", "Range is 32ms-1s. Step is 32ms. Bucket size is 4 bytes. Total 31 buckets."},
         {"Group 4 Details", "Range is 1s-2s (specifically 1024ms-2047ms)."},
         {"Group 5 Details", "Range is 2s-4s (specifically 2048ms-4095ms)."},
         {"Group 6 Details", "Range 4s+ (specifically 4096ms+)."}},
        {{"Group 1", true, nullptr, 4, 32, 4, 1, Naming::Numbered},
         {"Group 2", true, nullptr, 132, 31, 4, 1, Naming::Numbered},
         {"Group 3", true, nullptr, 256, 31, 4, 1, Naming::Numbered},
         {nullptr, false, "Group 4 Bucket", 380, 1, 4, 0, Naming::Fixed},
         {nullptr, false, "Group 5 Bucket", 384, 1, 4, 0, Naming::Fixed},
         {nullptr, false, "Group 6 Bucket", 388, 1, 4, 0, Naming::Fixed}},
        {}};
    return layout;
}

const VersionLayout& version4x()
{
    static const VersionLayout layout{4876,
                                      "Not enough data for version 4.1 - 4.8. Size: ",
                                      true,
                                      {},
                                      {{"Buckets", false, nullptr, 4, EDGE_BUCKETS, 4, 1, Naming::Edges}},
                                      {4868, "Average latency statistics", 8, "Buckets"}};
    return layout;
}

const VersionLayout& version1000()
{
    static const VersionLayout layout{76,
                                      "Not enough data for version 1000. Size: ",
                                      true,
                                      {},
                                      {{nullptr, false, nullptr, 4, 8, 8, 0, Naming::Numbered}},
                                      {68, "Average Latency", 0, nullptr}};
    return layout;
}

const VersionLayout* layoutOf(std::uint16_t major, std::uint16_t minor)
{
    if (major == 4 && minor >= 1 && minor <= 9) return &version4x();
    if (major == 4 && minor == 0) return &version40();
    if (major == 1000 && minor == 0) return &version1000();
    return nullptr;
}

std::uint64_t readLe(const core::Payload& page, std::uint32_t offset, std::uint32_t width)
{
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint64_t>(page.data()[offset + i]) << (8 * i);
    }
    return value;
}

std::string counterText(std::uint64_t value, std::uint32_t width)
{
    return width == 4 ? core::strings::toString(static_cast<std::uint32_t>(value)) : core::strings::toString(value);
}

std::string fixed4(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// The names of the log-linear buckets: 1 µs wide up to bucket 127; from 128 on every run of 64
// buckets doubles the step, and its first bucket is three quarters of the new step wide.
std::vector<std::string> edgeBucketNames(int count)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    std::uint32_t step = 1;
    double upper = 0;
    for (int l = 1; l <= count; ++l) {
        const double lower = upper;
        std::uint32_t width = step;
        if (l >= 128 && l % 64 == 0) {
            step *= 2;
            width = static_cast<std::uint32_t>(std::ceil(3.0f * 0.25f * static_cast<float>(step)));
        }
        upper = lower + width;
        double divisor = 1;
        if (lower > 0) {
            divisor = std::pow(1000.0, std::floor(std::log(lower) / std::log(1000.0)));
        }
        const char* unit = divisor >= 1000000 ? "s" : divisor >= 1000 ? "ms" : "us";
        names.push_back("Bucket " + core::strings::toString(static_cast<std::int32_t>(l)) + ", " +
                        fixed4(lower / divisor) + " - " + fixed4(upper / divisor) + " " + unit);
    }
    return names;
}

core::xml::XmlObject& childObject(core::xml::XmlObject& result, const char* name, bool keyed)
{
    for (auto& object : result.objects) {
        if (object->getAttribute("name") == name) return *object;
    }
    auto object = keyed ? namedObject(name) : core::xml::createObject();
    if (!keyed) object->attribute("name") = name;
    result.objects.push_back(std::move(object));
    return *result.objects.back();
}

void appendStatus(core::xml::XmlObject& result)
{
    result.objects.push_back(core::xml::convert::statusToXml(statuses::failedToRetrieveData()));
}

}  // namespace latency_decoding_detail

std::unique_ptr<core::xml::XmlObject> NVMeGetLog_LatencyTracking::toXmlObject()
{
    DRAVO_FUNCTION_TRACE();
    using namespace latency_decoding_detail;
    auto result = core::xml::createObject();
    result->attribute("name") = statisticsTitle;
    if (payload.data() == nullptr || payload.size() < 4) {
        appendStatus(*result);
        return result;
    }
    const auto major = static_cast<std::uint16_t>(readLe(payload, 0, 2));
    const auto minor = static_cast<std::uint16_t>(readLe(payload, 2, 2));
    addValue(*result, "Major Version", core::strings::toString(major));
    addValue(*result, "Minor Version", core::strings::toString(minor));
    const VersionLayout* layout = layoutOf(major, minor);
    if (layout == nullptr) {
        addValue(*result, "Latency Statistics", "Has not been implemented yet for this version");
        return result;
    }
    if (payload.size() < layout->length) {
        DRAVO_LOG(debug) << layout->shortText << payload.size();
        appendStatus(*result);
        return result;
    }
    if (layout->groupText) {
        const auto group = latencyStatsGroupNames.find(attributes.getUInt8(nvme_get_log::attributes::LogSpecificField()));
        addValue(*result, "Latency Bucket Details", group != latencyStatsGroupNames.end() ? group->second : "Unknown");
    }
    for (const auto& [name, value] : layout->details) {
        addValue(*result, name, value);
    }
    for (const CounterRun& run : layout->runs) {
        core::xml::XmlObject& target = run.object != nullptr ? childObject(*result, run.object, run.keyed) : *result;
        const std::vector<std::string> edges =
            run.naming == Naming::Edges ? edgeBucketNames(static_cast<int>(run.count)) : std::vector<std::string>{};
        for (std::uint32_t i = 0; i < run.count; ++i) {
            const std::string value = counterText(readLe(payload, run.offset + run.width * i, run.width), run.width);
            std::string name;
            switch (run.naming) {
                case Naming::Numbered:
                    name = "Bucket " + core::strings::toString(static_cast<std::int32_t>(run.firstNumber + static_cast<int>(i)));
                    break;
                case Naming::Edges: name = edges[i]; break;
                case Naming::Fixed: name = run.name; break;
            }
            addValue(target, name, value);
        }
    }
    const Average& average = layout->average;
    if (average.offset != 0 && minor >= average.fromMinor) {
        core::xml::XmlObject& target = average.object != nullptr ? childObject(*result, average.object, false) : *result;
        addValue(target, average.name, core::strings::toString(readLe(payload, average.offset, 8)));
    }
    return result;
}

}  // namespace dravo::features::nvme_get_log
