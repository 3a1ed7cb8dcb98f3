// The endurance estimate against the simulated SATA drive: its refusals, the formula and the
// reset through the SMART facade.
#include <gtest/gtest.h>

#include <string>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/features/endurance_analyzer/EnduranceAnalyzer.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "tests/features/AtaRig.h"

namespace endurance_analyzer_test_file {

using dravo::core::Status;
using dravo::features::endurance_analyzer::EnduranceAnalyzer;
using nlohmann::json;
namespace coreattrs = dravo::core::attributes;
namespace products = dravo::features::product_identifiers::products;

// Puts the given SMART attributes on a simulated drive, under health.smartAttributes. The row
// without a timer relies on passing an array that leaves E3 and E4 out.
json workload(const json& attributes)
{
    return featuretest::ataMachine(featuretest::ataDrive(1000215216, {{"health", {{"smartAttributes", attributes}}}}));
}

// E2 holds the wear in units of 1/1024 per cent and E4 the minutes it took, so counters(1024, 60)
// is one per cent in an hour. E3 stays at 30 throughout.
json counters(std::uint64_t wear, std::uint64_t minutes)
{
    return json::array({{{"id", 0xE2}, {"raw", wear}}, {{"id", 0xE3}, {"raw", 30}}, {{"id", 0xE4}, {"raw", minutes}}});
}

struct Rig : featuretest::AtaRig {
    explicit Rig(const json& document) : AtaRig(document)
    {
        device->setAttributeBoolean(coreattrs::SMARTEnabled(), true);
    }
};

// The estimate is minutes * 100 / per cent worn, turned into years. 1024 is 1 per cent, so 60
// minutes give 6000 minutes, about 0.0114 years; 65536 is 64 per cent and gives 93.75 minutes.
// Zero minutes are a valid 0.0, while zero wear is refused, as it would be the divisor. A raw
// value of 65535 marks counters just reset; 65536 counts as wear again.
TEST(EnduranceAnalyzer, LifespanFromTheTimedWorkload)
{
    struct Case {
        const char* name;
        json attributes;
        Status expected;
        double years;  // written only on success
    } cases[] = {
        {"one per cent in an hour", counters(1024, 60), Status(), 6000.0 / 525948.766},
        {"above the reset marker", counters(65536, 60), Status(), (60 * 100.0 / 64.0) / 525948.766},
        {"no time measured", counters(1024, 0), Status(), 0.0},
        {"no wear", counters(0, 60), Status(10, 74, ""), -1},
        {"counters just reset", counters(65535, 60), Status(10, 75, ""), -1},
        {"no timer attribute", json::array({{{"id", 0xE2}, {"raw", 1024}}}), Status(10, 3, ""), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(workload(c.attributes));
        EnduranceAnalyzer analyzer(rig.device);
        // No row expects a negative estimate on success, so a -1 that survives shows that a
        // refused call left the caller's variable alone.
        double years = -1;
        EXPECT_EQ(analyzer.getLifespan(years), c.expected);
        EXPECT_DOUBLE_EQ(years, c.years);
        // The analyzer also keeps the result of its last call, which must agree with what that
        // call returned.
        EXPECT_EQ(analyzer.getStatus(), c.expected);
    }
}

// The RAID row also has an error string and still gives 11, not 2, so RAID is judged first. The
// firmware rows fit a text comparison of what follows the first four characters with 02M0: 02L9
// sorts before it, 02M1 and a lone 1 after it. AB has nothing there to compare and is refused.
TEST(EnduranceAnalyzer, DrivesItRefuses)
{
    struct Case {
        const char* name;
        std::string product, firmware, errorText;
        bool quarnell, raid;
        Status expected;
    } cases[] = {
        {"RAID before the error string", "Gorvaine", "QN10", "FAILED", true, true, Status(10, 11, "")},
        {"a foreign drive", "Gorvaine", "QN10", "", false, false, Status(10, 1, "")},
        {"a failed self-check", "Gorvaine", "QN10", "FAILED", true, false, Status(10, 2, "")},
        {"a generation without it", products::VolkettSLC, "QN10", "", true, false, Status(10, 3, "")},
        {"the product compared with case", "volkett", "QN10", "", true, false, Status()},
        {"Enbrick before 02M0", products::Enbrick, "ABCD02L9", "", true, false, Status(10, 63, "")},
        {"Enbrick at 02M0", products::Enbrick, "ABCD02M0", "", true, false, Status()},
        {"Enbrick after 02M0", products::Enbrick, "ABCD02M1", "", true, false, Status()},
        {"Enbrick on a later line", products::Enbrick, "ABCD1", "", true, false, Status()},
        {"Enbrick with a revision too short to compare", products::Enbrick, "AB", "", true, false, Status(10, 63, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(workload(counters(1024, 60)));
        rig.device->setAttributeString(coreattrs::Product(), c.product);
        rig.device->setAttributeString(coreattrs::Firmware(), c.firmware);
        rig.device->setAttributeString(coreattrs::ErrorString(), c.errorText);
        rig.device->setAttributeBoolean(coreattrs::Quarnell(), c.quarnell);
        rig.device->setAttributeBoolean(coreattrs::RAID(), c.raid);
        EnduranceAnalyzer analyzer(rig.device);
        EXPECT_EQ(analyzer.canRun(), c.expected);
        if (c.expected != Status()) {
            // Clears the record of commands, so that sent() below shows only what getLifespan
            // does: a refused drive must get no command.
            rig.forget();
            double years = -1;
            EXPECT_EQ(analyzer.getLifespan(years), c.expected);
            EXPECT_EQ(years, -1);
            EXPECT_TRUE(rig.sent().empty());
        }
    }
}

TEST(EnduranceAnalyzer, ResetStartsANewPeriod)
{
    Rig rig(workload(counters(1024, 60)));
    EnduranceAnalyzer analyzer(rig.device);
    ASSERT_EQ(analyzer.reset(), Status());
    double years = -1;
    // The counters the rig starts with would give an estimate, so code 75 shows that the reset
    // reached the drive and the marker is read back.
    EXPECT_EQ(analyzer.getLifespan(years), Status(10, 75, ""));
    EXPECT_EQ(years, -1);
}

}  // namespace endurance_analyzer_test_file
