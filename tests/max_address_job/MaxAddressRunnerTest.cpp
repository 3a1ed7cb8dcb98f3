// The "Method" resize of the max address job: which request property decides, the target it
// gives, and what the drive was sent, on the simulated SATA drive (SET MAX ADDRESS EXT) and on
// an NVMe drive whose native maximum lies near 2^64 (Set Features C1h).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/MaxAddressJob.h"
#include "tests/features/AtaRig.h"
#include "tests/jobs/JobDoubles.h"
#include "tests/max_address_job/ResizeRig.h"

namespace max_address_runner_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace attrs = dravo::core::attributes;
namespace maxattrs = dravo::features::max_address::attributes;
using dravo::core::Attribute;
using dravo::core::Status;

// Runs the job's method directly and follows a target from the request property that selects it to
// the address the drive receives. Each test builds a request, calls runMethod, and compares the
// returned status, the object appended to the output and the set commands found in the drive's
// traffic. Refusals must leave that traffic without a set command. Scanned machines have their
// journal cleared first, so that only the job's commands are counted.
struct Property {
    Attribute descriptor;
    std::string text;
};

// Owns the output, so it can still be examined after the job that filled it is gone.
struct Ran {
    Status status;
    std::unique_ptr<xml::XmlObject> output;
};

// A "Method" request with the properties on the request itself, or inside its "Properties"
// object when nested.
Ran method(dravoi::MaxAddressJob& job, const std::vector<Property>& properties, bool nested = false)
{
    dravoi::createJobRequest(job.request, "MaxAddress", "Method", "");
    for (const auto& property : properties) {
        if (nested) {
            // The properties are const and shared by the caller, so the text is put into a copy of
            // the descriptor.
            Attribute valued = property.descriptor;
            valued.setValueFromString(property.text);
            dravoi::addRequestProperty(*job.request, valued);
        } else {
            dravoi::setRequestProperty(*job.request, property.descriptor, property.text);
        }
    }
    Ran ran{Status(), xml::createObject()};
    // Calls the method itself, so the type in the request does not have to be dispatched. The
    // output is created beforehand because the method appends to it.
    ran.status = job.runMethod(*ran.output);
    return ran;
}

constexpr std::uint64_t BLOCKS = 1000215216;  // native max 1000215215, 476 whole GiB
// The code, in category 10, for a target that is missing, 0 or beyond the native maximum.
constexpr int REFUSED = 42;

TEST(MaxAddressRunner, TheDecidingPropertyAndTheLbaSet)
{
    struct Case {
        const char* name;
        // Varies for one case: on 50 sectors the native maximum is 49, and 1% of it is 0.49, which
        // truncates to the refused 0.
        std::uint64_t blocks;
        std::vector<Property> properties;
        int code;
        std::optional<std::uint64_t> set;
    } cases[] = {
        {"Capacity of all whole GiB", BLOCKS, {{maxattrs::Capacity(), "476"}}, 0, 476ull * 2097152 - 1},
        {"Capacity one GiB more", BLOCKS, {{maxattrs::Capacity(), "477"}}, REFUSED, std::nullopt},
        {"Capacity 0", BLOCKS, {{maxattrs::Capacity(), "0"}}, REFUSED, std::nullopt},
        {"Percent 100 is the native maximum", BLOCKS, {{maxattrs::Percent(), "100"}}, 0, BLOCKS - 1},
        {"Percent 50 truncates", BLOCKS, {{maxattrs::Percent(), "50"}}, 0, 500107607},
        {"Percent 0", BLOCKS, {{maxattrs::Percent(), "0"}}, REFUSED, std::nullopt},
        {"Percent 101", BLOCKS, {{maxattrs::Percent(), "101"}}, REFUSED, std::nullopt},
        {"a percentage that truncates to 0", 50, {{maxattrs::Percent(), "1"}}, REFUSED, std::nullopt},
        {"Native false still selects the native maximum", BLOCKS, {{maxattrs::Native(), "false"}}, 0, BLOCKS - 1},
        {"Value as given", BLOCKS, {{maxattrs::Value(), "123456"}}, 0, 123456},
        {"Value 0", BLOCKS, {{maxattrs::Value(), "0"}}, REFUSED, std::nullopt},
        {"Capacity before Percent", BLOCKS, {{maxattrs::Percent(), "50"}, {maxattrs::Capacity(), "1"}}, 0, 2097151},
        {"Native before Value", BLOCKS, {{maxattrs::Value(), "1000"}, {maxattrs::Native(), "true"}}, 0, BLOCKS - 1},
        {"names in any case", BLOCKS, {{Attribute("vALUE", "", "uint64"), "777"}}, 0, 777},
        {"none of the four", BLOCKS, {{attrs::SerialNumber(), "QN545T000001"}}, REFUSED, std::nullopt},
    };
    // 476 GiB end at 998244351, within the native 1000215215, while 477 GiB would end at
    // 1000341503. Native counts by being present, so "false" selects it too. When two properties
    // are given, Capacity decides over Percent and Native over Value, whatever their order in the
    // request.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        featuretest::AtaRig rig(featuretest::ataMachine(featuretest::ataDrive(c.blocks)));
        // The report takes its key from the serial number and its name from the product family, so
        // both are given known values here.
        rig.device->setAttributeString(attrs::SerialNumber(), "QN545T000001");
        rig.device->setAttributeString(attrs::ProductFamily(), "Orvik Quarnell 545");
        auto job = resizerig::jobFor(rig.device);
        const Ran ran = method(*job, c.properties);
        // The category is 0 on success and 10 for a refusal; the same code must also stand in the
        // appended object.
        EXPECT_EQ(ran.status, Status(c.code == 0 ? 0 : 10, c.code, "")) << ran.status.toString();
        ASSERT_EQ(ran.output->objects.size(), 1u);
        const auto& object = *ran.output->objects[0];
        EXPECT_EQ(object.getAttribute("key"), "QN545T000001");
        EXPECT_EQ(object.getAttribute("name"), "Orvik Quarnell 545");
        const auto reported = jobs_doubles::statusOf(object);
        EXPECT_EQ(reported.code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(reported.message, "Completed successfully. Please power cycle the device.");
        }
        // An empty list is expected for a refusal, and exactly one address otherwise.
        EXPECT_EQ(resizerig::setMaxAddresses(rig), c.set ? std::vector<std::uint64_t>{*c.set} : std::vector<std::uint64_t>{});
    }
}

// The capacity of 100 would fit the drive if it were read. Nested, it goes unseen, and the request
// ends like one that names none of the four properties.
TEST(MaxAddressRunner, PropertiesInsideThePropertiesObjectAreNotRead)
{
    featuretest::AtaRig rig;
    auto job = resizerig::jobFor(rig.device);
    const Ran ran = method(*job, {{maxattrs::Capacity(), "100"}}, true);
    EXPECT_EQ(ran.status.code, REFUSED);
    // A refusal over a missing target comes only after the drive has been asked, unlike the
    // refusal for the number of drives.
    EXPECT_EQ(rig.sent().front().command, 0x27) << "the native maximum was read first";
    EXPECT_TRUE(resizerig::setMaxAddresses(rig).empty());
}

TEST(MaxAddressRunner, NoDriveOrSeveralAppendNothing)
{
    featuretest::AtaRig rig;
    // The same device listed twice still counts as several. The job wants exactly one drive and
    // answers with code 5 otherwise.
    for (const auto& drives : {std::vector<std::shared_ptr<dravo::core::Device>>{},
                               std::vector<std::shared_ptr<dravo::core::Device>>{rig.device, rig.device}}) {
        SCOPED_TRACE(drives.size());
        dravoi::MaxAddressJob job;
        job.devices = drives;
        const Ran ran = method(job, {{maxattrs::Native(), "true"}});
        EXPECT_EQ(ran.status, Status(10, 5, ""));
        EXPECT_TRUE(ran.output->objects.empty());
    }
    // Both rounds share this rig, so one check at the end covers them.
    EXPECT_TRUE(rig.sent().empty());
}

TEST(MaxAddressRunner, ANativeMaximumNearTwoToTheSixtyFourDoesNotWrap)
{
    // 2^64 - 3 x 2^20 sectors of 512 bytes: 2^43 - 2 whole GiB, which 64-bit arithmetic would
    // wrap to 2^34 - 2.
    const std::uint64_t native = 0xFFFF'FFFF'FFD0'0000ull - 1;
    // A GiB is 2^21 sectors, and 2^64 - 3 x 2^20 of them make 2^43 - 1.5 GiB, of which 2^43 - 2
    // are whole.
    const std::uint64_t wholeGiB = (1ull << 43) - 2;
    struct Case {
        const char* name;
        Property property;
        int code;
        std::optional<std::uint64_t> set;
    } cases[] = {
        {"every whole GiB", {maxattrs::Capacity(), std::to_string(wholeGiB)}, 0, (wholeGiB << 21) - 1},
        {"one GiB more", {maxattrs::Capacity(), std::to_string(wholeGiB + 1)}, REFUSED, std::nullopt},
        {"Percent 100 stays at the native maximum", {maxattrs::Percent(), "100"}, 0, native},
    };
    // One GiB more would end at 2^64 - 2^21 - 1. That still fits in 64 bits but lies 2^20 sectors
    // past the native maximum. Percent 100 tests another step, since the native maximum times 100
    // does not fit in 64 bits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The native maximum comes from the vendor entry and is far larger than the 64 GiB the
        // drive is built with.
        resizerig::Scanned scanned(resizerig::miniportMachine({resizerig::miniportDisk(resizerig::nvmeDrive(
            "QN990M000033", resizerig::MORDANE_MODEL, 64 * resizerig::GIB, 1000000,
            {{"vendor", {{"nativeMaxLba", native}}}}))}));
        auto drive = scanned.device("QN990M000033");
        ASSERT_NE(drive, nullptr);
        scanned.machine().clearJournal();
        // The job is a temporary that ends with this statement; the result keeps its own status
        // and output.
        const Ran ran = method(*resizerig::jobFor(drive), {c.property});
        EXPECT_EQ(ran.status.code, c.code) << ran.status.toString();
        std::vector<std::uint64_t> sets;
        for (const auto& command : resizerig::adminCommands(scanned.machine())) {
            // Set Features is opcode 0x09, and the feature number is the low byte of cdw10, so the
            // other bits are masked off. The address arrives in two halves, cdw11 the lower and
            // cdw12 the upper, which is widened to 64 bits before the shift by 32.
            if (command.opcode == 0x09 && (command.cdw10 & 0xFF) == 0xC1)
                sets.push_back(command.cdw11 | static_cast<std::uint64_t>(command.cdw12) << 32);
        }
        EXPECT_EQ(sets, c.set ? std::vector<std::uint64_t>{*c.set} : std::vector<std::uint64_t>{});
    }
}

}  // namespace max_address_runner_test_file
