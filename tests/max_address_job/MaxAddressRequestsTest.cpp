// The max address job's "SetProperty" texts, its "GetProperties" answers, and a native read
// whose sense data came back incomplete.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dravo/commands/ata/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/MaxAddressJob.h"
#include "tests/features/AtaRig.h"
#include "tests/jobs/JobDoubles.h"
#include "tests/max_address_job/ResizeRig.h"
#include "tests/support/DeviceDoubles.h"

namespace max_address_requests_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace attrs = dravo::core::attributes;
namespace maxattrs = dravo::features::max_address::attributes;
using dravo::core::Attribute;
using dravo::core::Device;
using dravo::core::Status;

// Feeds request properties to a max address job and checks the status, the report and the commands
// that reached the drive. Simulated drives serve where the effect on a drive matters, and scripted
// paths where each command must get one chosen answer, such as a failure. Most requests go through
// run(), which acts on the request's type; the incomplete sense cases call runMethod() directly.
// The sector count here is shared by the tests, and the native maximum is one less.
constexpr std::uint64_t BLOCKS = 1000215216;

struct Ran {
    Status status;
    std::unique_ptr<xml::XmlObject> output;
};

// Stores the request in the job first, because the job reads it from there. The properties go in
// through addRequestProperty, the form that SetProperty and GetProperties requests use, and the
// report object must exist before the job runs because the job fills it by reference.
Ran run(dravoi::MaxAddressJob& job, const std::string& type, const std::vector<Attribute>& properties)
{
    dravoi::createJobRequest(job.request, "MaxAddress", type, "");
    for (const auto& property : properties) dravoi::addRequestProperty(*job.request, property);
    Ran ran{Status(), xml::createObject()};
    ran.status = job.run(*ran.output);
    return ran;
}

TEST(MaximumLbaTexts, EachTextSelectsItsPropertyOrIsRefusedUnsent)
{
    struct Case {
        const char* name;
        Attribute property;
        Status expected;
        // The address that must be set, or nothing when no set command may be sent.
        std::optional<std::uint64_t> set;
    } cases[] = {
        {"a percentage", Attribute(dravoi::MaxAddressJob::MaximumLBA(), "50%"), Status(), 500107607},
        {"a capacity", Attribute(dravoi::MaxAddressJob::MaximumLBA(), "100GB"), Status(), 100ull * 2097152 - 1},
        {"native", Attribute(dravoi::MaxAddressJob::MaximumLBA(), "native"), Status(), BLOCKS - 1},
        {"a value", Attribute(dravoi::MaxAddressJob::MaximumLBA(), "123456"), Status(), 123456},
        {"a lower-case unit", Attribute(dravoi::MaxAddressJob::MaximumLBA(), "100gb"), Status(10, 43, ""), std::nullopt},
        {"letters", Attribute(dravoi::MaxAddressJob::MaximumLBA(), "half"), Status(10, 43, ""), std::nullopt},
        {"a name in another case", Attribute(Attribute("maximumlba", "", "string"), "123456"), Status(), 123456},
        {"another name", Attribute(Attribute("MaxLBA", "Maximum LBA", "string"), "123456"), Status(10, 36, ""),
         std::nullopt},
        {"another type", Attribute(Attribute("MaximumLBA", "Maximum LBA", "uint64"), "123456"), Status(10, 36, ""),
         std::nullopt},
    };
    // 50% of 1000215215 is 500107607.5 and is cut to 500107607; 100GB is 100 x 2097152 sectors
    // less one. Code 43 refuses a text that cannot be read, with units being case sensitive. Code
    // 36 refuses a property that does not match: the name may be in any case, but the type must
    // agree, and a fitting display name does not help.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        featuretest::AtaRig rig(featuretest::ataMachine(featuretest::ataDrive(BLOCKS)));
        auto job = resizerig::jobFor(rig.device);
        const Ran ran = run(*job, dravoi::SET_PROPERTY, {c.property});
        EXPECT_EQ(ran.status, c.expected) << ran.status.toString();
        // Equality ignores the message, so the request to power cycle is checked separately.
        if (c.expected == Status()) {
            EXPECT_EQ(ran.status.message, "Completed successfully. Please power cycle the device.");
        }
        EXPECT_TRUE(ran.output->isEmpty()) << "the runner's status object stays out of the report";
        // Compares the whole list, so a second set command would fail the test as well as a wrong
        // address.
        EXPECT_EQ(resizerig::setMaxAddresses(rig), c.set ? std::vector<std::uint64_t>{*c.set} : std::vector<std::uint64_t>{});
        // These refusals rest on the request alone: not even the native maximum is read.
        if (c.expected.code == 43 || c.expected.code == 36) {
            EXPECT_TRUE(rig.sent().empty());
        }
    }
}

TEST(MaximumLbaTexts, ADriveThatDeclinesGetsTheNamespaceRunnersAnswer)
{
    // Two namespaces: the namespace road refuses, and that refusal is the answer, not 237.
    resizerig::Scanned scanned(resizerig::miniportMachine({resizerig::miniportDisk(resizerig::nvmeDrive(
        resizerig::TOVRIN_SERIAL, resizerig::TOVRIN_MODEL, 16 * resizerig::GIB, 1000,
        {{"namespaces", {{{"nsid", 1}, {"blocks", 1000}}, {{"nsid", 2}, {"blocks", 1000}}}}}))}));
    auto drive = scanned.device(resizerig::TOVRIN_SERIAL);
    ASSERT_NE(drive, nullptr);
    // Drops what the scan sent, leaving only the job's own commands to be examined.
    scanned.machine().clearJournal();
    auto job = resizerig::jobFor(drive);
    // The drive has 16 GiB, so 4GB would fit; the size is not what makes the job refuse.
    const Ran ran = run(*job, dravoi::SET_PROPERTY, {Attribute(dravoi::MaxAddressJob::MaximumLBA(), "4GB")});
    EXPECT_EQ(ran.status, Status(10, 242, "")) << ran.status.toString();
    EXPECT_TRUE(resizerig::namespaceCommands(scanned.machine()).empty());
}

// A drive of the maker behind a scripted path that answers every command with `answer`.
std::shared_ptr<Device> scriptedDrive(const std::string& commandSet, const Status& answer,
                                      std::shared_ptr<dravo::testsupport::PathScript> script, bool nvmeFamily = true)
{
    // The script is shared with the caller, who can read the sent commands from it after the run.
    // The path's name has to be the same in addCommandPath and setCommandSet for commands to
    // arrive there.
    script->defaultStatus = answer;
    auto device = std::make_shared<Device>();
    device->addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("path", nullptr, script));
    device->setCommandSet(commandSet, "path");
    device->setAttributeBoolean(attrs::Quarnell(), true);
    device->setAttributeBoolean(attrs::QuarnellNVMe(), nvmeFamily);
    return device;
}

TEST(MaxAddressGetProperties, ReadsFailuresAndSilences)
{
    featuretest::AtaRig rig(featuretest::ataMachine(featuretest::ataDrive(BLOCKS)));
    using dravo::testsupport::PathScript;
    const Status ioError(1, 1117, "The request could not be performed because of an I/O device error.");
    auto failing = scriptedDrive("ATA", ioError, std::make_shared<PathScript>());
    // An invalid field answer counts as silence, whereas the I/O error of the other failing drive
    // is reported.
    auto invalidField = scriptedDrive("NVME", Status(23, 2, "Invalid Field in Command"), std::make_shared<PathScript>());
    // Answers every command with success but lacks the family flag, so its silence comes from the
    // flag and not from a failure.
    auto notFamily = scriptedDrive("NVME", Status(), std::make_shared<PathScript>(), false);

    // An empty list of names asks for everything, and a list without the native maximum yields no
    // property. With several drives, the answers follow the order of the drives.
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<Device>> drives;
        std::vector<Attribute> names;
        // name, type, value of each reported property, in order
        std::vector<std::vector<std::string>> reported;
    } cases[] = {
        {"no names", {rig.device}, {}, {{"NativeMaxLBA", "uint64", std::to_string(BLOCKS - 1)}}},
        {"the name in lower case", {rig.device}, {Attribute("nativemaxlba", "", "string")},
         {{"NativeMaxLBA", "uint64", std::to_string(BLOCKS - 1)}}},
        {"another name only", {rig.device}, {attrs::SerialNumber()}, {}},
        {"a failed read gives its message, the silent ones nothing",
         {notFamily, failing, invalidField, rig.device},
         {},
         {{"NativeMaxLBA", "string", ioError.message}, {"NativeMaxLBA", "uint64", std::to_string(BLOCKS - 1)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dravoi::MaxAddressJob job;
        job.devices = c.drives;
        const Ran ran = run(job, dravoi::GET_PROPERTIES, c.names);
        // A drive whose read fails does not fail the job. Its message takes the place of the
        // number, and the property's type changes from uint64 to string.
        EXPECT_EQ(ran.status, Status());
        std::vector<std::vector<std::string>> reported;
        for (const auto& property : ran.output->properties) {
            reported.push_back({property->getAttribute("name"), property->getAttribute("type"),
                                property->getAttribute("value")});
        }
        EXPECT_EQ(reported, c.reported);
    }
}

// With these two sense answers the native maximum is unknown, yet a capacity or value does not
// depend on it. Such a target still goes through the check for 0, and then the status of the read
// is returned.
TEST(MaxAddressSenseDataIncomplete, ATargetGivenOutrightIsCheckedButNeverSet)
{
    const Status logIndex = dravo::core::statuses::senseLogIndexAndLbaUpperNonZero();
    const Status upperOnly = dravo::core::statuses::senseLbaUpperOnlyNonZero();
    // Value 5 ending with the read's status could also mean that the job stopped at once; the rows
    // with 0, refused with 42, show that the target is looked at. Native wins over Value and is
    // refused because its maximum counts as 0. Percent needs the real maximum, so it ends with the
    // read.
    struct Case {
        const char* name;
        Status read;
        std::vector<std::pair<Attribute, std::string>> properties;
        Status expected;
    } cases[] = {
        {"Capacity goes on unchecked", logIndex, {{maxattrs::Capacity(), "100"}}, logIndex},
        {"Value goes on", upperOnly, {{maxattrs::Value(), "5"}}, upperOnly},
        {"Value 0 is still refused", upperOnly, {{maxattrs::Value(), "0"}}, Status(10, 42, "")},
        {"Capacity 0 is still refused", logIndex, {{maxattrs::Capacity(), "0"}}, Status(10, 42, "")},
        {"Native decides with a native maximum of 0", logIndex,
         {{maxattrs::Value(), "5"}, {maxattrs::Native(), "true"}}, Status(10, 42, "")},
        {"Percent alone ends with the read", logIndex, {{maxattrs::Percent(), "50"}}, logIndex},
        {"another failure ends with the read", Status(1, 1117, ""), {{maxattrs::Value(), "5"}}, Status(1, 1117, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<dravo::testsupport::PathScript>();
        auto drive = scriptedDrive("ATA", c.read, script);
        auto job = resizerig::jobFor(drive);
        dravoi::createJobRequest(job->request, "MaxAddress", dravoi::METHOD, "");
        // Set on the request itself, which is where the method looks for its properties.
        for (const auto& [descriptor, text] : c.properties) dravoi::setRequestProperty(*job->request, descriptor, text);
        auto output = xml::createObject();
        EXPECT_EQ(job->runMethod(*output), c.expected);
        // One status object is appended even though every case fails.
        ASSERT_EQ(output->objects.size(), 1u);
        EXPECT_EQ(jobs_doubles::statusOf(*output->objects[0]).code, c.expected.code);
        for (const auto& sent : script->sent) {
            // A cast to a reference throws when the command is not an ATA one, so a command of
            // another kind cannot pass unnoticed.
            const auto& ata = dynamic_cast<const dravo::commands::ata::Command&>(*sent.command);
            // Held as an int so that a failure prints a number and not a character.
            const int opcode = ata.currentTaskFile.command;
            // The two READ NATIVE MAX ADDRESS opcodes, 0x27 being the 48-bit form.
            EXPECT_TRUE(opcode == 0x27 || opcode == 0xF8) << "only native reads, no set: " << opcode;
        }
    }
}

}  // namespace max_address_requests_test_file
