// The max address job through the job interface over tests/machines/max-address.json, scanned
// as the updater scans: a SATA drive keeps its new capacity across a reload of the machine, the
// drives that resize only by namespace get a namespace of the size asked for (rounded up to the
// granularity their vendor area gives), and a partitioned one is refused with nothing sent.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/MaxAddressJob.h"
#include "dravo/interfaces/dravoi/jobs/QuarnellSSDJob.h"
#include "tests/jobs/JobDoubles.h"
#include "tests/max_address_job/ResizeRig.h"
#include "tests/support/SimMachine.h"

namespace max_address_end_to_end_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace attrs = dravo::core::attributes;
using dravo::core::Attribute;
using dravo::core::Status;
using resizerig::GIB;
using resizerig::NamespaceState;

// Jobs run here as complete requests: a request is built with scanning switched on, submitted to
// the interface, and its report fetched by the identity the submission filled in. Tests then
// compare the report with the state of the simulated machine, either through the scanned device or
// through the namespace commands it received. Each machine must be installed before the Interface
// that scans it. The reload test works on a private copy of the machine file, because it relies on
// the change being kept in that file.
constexpr char ATA_SERIAL[] = "QN545A000301";
constexpr char PARTITIONED_SERIAL[] = "QN990M000034";

// Returns the text, not a path, so that one test can write its own copy and the others can parse
// it in memory. If the file cannot be opened the text is empty, and parsing it as JSON fails.
std::string machineFile()
{
    std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/tests/machines/max-address.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The interface as the updater builds it, with the two jobs these tests run.
struct Interface {
    // The device manager is configured before any job is submitted, since each submission scans.
    // Only the two registered jobs are needed by these tests.
    Interface()
    {
        resizerig::configure(*interface.deviceManager, {resizerig::OCP_SERIAL, PARTITIONED_SERIAL});
        interface.registerJob(dravoi::MaxAddressJob());
        interface.registerJob(dravoi::QuarnellSSDJob());
    }

    // Two outcomes have to be kept apart. The check here covers only fetching the report; how the
    // job itself ended stands inside the report and is read by the caller with statusOf. The scan
    // flag is set on the request, while the job's own properties are added as a group.
    std::unique_ptr<xml::XmlObject> submit(const std::string& job, const std::string& type, const std::string& serial,
                                           const std::vector<Attribute>& properties)
    {
        std::unique_ptr<xml::XmlObject> request;
        dravoi::createJobRequest(request, job, type, serial);
        dravoi::setRequestProperty(*request, dravoi::Scan(), "true");
        for (const auto& property : properties) dravoi::addRequestProperty(*request, property);
        dravoi::JobIdentity identity = 0;
        interface.submitJob(*request, identity);
        std::unique_ptr<xml::XmlObject> report;
        EXPECT_EQ(interface.getJobReport(identity, report), Status());
        return report;
    }

    std::unique_ptr<xml::XmlObject> maximumLba(const std::string& serial, const std::string& text)
    {
        return submit("MaxAddress", dravoi::SET_PROPERTY, serial, {Attribute(dravoi::MaxAddressJob::MaximumLBA(), text)});
    }

    // Gives null when no device carries the serial number, so callers assert on the result before
    // they use it.
    std::shared_ptr<dravo::core::Device> device(const std::string& serial) const
    {
        for (const auto& device : interface.deviceManager->devices)
            if (device->getAttributeString(attrs::SerialNumber()) == serial) return device;
        return nullptr;
    }

    dravoi::DRAVOInterface interface;
};

TEST(MaxAddressEndToEnd, ASataDriveKeepsItsNewCapacityAfterAReload)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("machine.json");
    // The machine is loaded from this copy and changes it, so the file in the source tree stays as
    // it is for the other tests.
    testsupport::writeFile(file, machineFile());
    {
        // The inner block ends the first machine and its interface before the file is loaded
        // again. What the second machine shows can then come only from the file.
        testsupport::InstalledMachine machine(sim::Machine::fromFile(file));
        Interface jobs;
        auto report = jobs.maximumLba(ATA_SERIAL, "100GB");
        const auto status = jobs_doubles::statusOf(*report);
        EXPECT_EQ(status.code, 0) << status.message;
        EXPECT_EQ(status.message, "Completed successfully. Please power cycle the device.");
    }
    testsupport::InstalledMachine reloaded(sim::Machine::fromFile(file));
    Interface jobs;
    auto listing = jobs.submit("QuarnellSSD", dravoi::GET_PROPERTIES, ATA_SERIAL,
                               {Attribute("MaximumLBA", "", "string"), Attribute("NativeMaxLBA", "", "string")});
    const auto* output = jobs_doubles::childOfCategory(*listing, "Output");
    ASSERT_NE(output, nullptr);
    // The serial number in the request selects one drive, so exactly one object is expected.
    ASSERT_EQ(output->objects.size(), 1u);
    const auto& drive = *output->objects[0];
    // A maximum LBA is the last address, one less than the sector count: 100 GiB is 209715200
    // sectors of 512 bytes, which gives 209715199.
    EXPECT_EQ(jobs_doubles::propertyValue(drive, "MaximumLBA"), std::to_string(100 * GIB / 512 - 1));
    // The native maximum is the max address child's answer, not the drive's own attribute.
    EXPECT_EQ(jobs_doubles::propertyValue(drive, "NativeMaxLBA"), "1000215215");
    // Looks only at the display name. A missing property would pass this loop, but the value check
    // before it would already have failed.
    for (const auto& property : drive.properties) {
        if (property->getAttribute("name") == "NativeMaxLBA") {
            EXPECT_EQ(property->getAttribute(xml::DISPLAY_NAME), "Native Max LBA");
        }
    }
}

TEST(MaxAddressEndToEnd, DrivesThatResizeByNamespaceGetTheSizeAskedFor)
{
    struct Case {
        const char* serial;
        const char* text;
        std::uint64_t size;
    } cases[] = {
        // 5 GiB rounded up to whole granules of 4 GiB.
        {resizerig::OCP_SERIAL, "5GB", 8 * GIB / 512},
        {resizerig::TOVRIN_SERIAL, "3GB", 3 * GIB / 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        // Parsed anew for each drive, so the second case does not start from namespaces the first
        // one changed.
        testsupport::InstalledMachine machine(nlohmann::json::parse(machineFile()));
        Interface jobs;
        auto report = jobs.maximumLba(c.serial, c.text);
        const auto status = jobs_doubles::statusOf(*report);
        EXPECT_EQ(status.code, 0) << status.message;
        // The order matters: the old namespace is detached and deleted before the new one is
        // created, and the new one is then attached as number 1.
        EXPECT_EQ(resizerig::namespaceCommands(*machine),
                  (std::vector<std::string>{"detach", "delete", "create", "attach 1"}));
        auto drive = jobs.device(c.serial);
        ASSERT_NE(drive, nullptr);
        // Exactly one namespace remains, with its size in blocks: 8 GiB is 16777216 and 3 GiB is
        // 6291456.
        EXPECT_EQ(resizerig::namespaces(drive), (std::vector<NamespaceState>{{1, true, c.size}}));
    }
}

TEST(MaxAddressEndToEnd, APartitionedDriveIsRefusedWithNothingSent)
{
    testsupport::InstalledMachine machine(nlohmann::json::parse(machineFile()));
    Interface jobs;
    auto report = jobs.maximumLba(PARTITIONED_SERIAL, "4GB");
    const auto status = jobs_doubles::statusOf(*report);
    EXPECT_EQ(status.category, 10);
    EXPECT_EQ(status.code, 94) << status.message;
    // The 4 GiB asked for equal the 8388608 blocks the namespace already has, so an unchanged size
    // would prove little. The empty command list shows that nothing was done.
    EXPECT_TRUE(resizerig::namespaceCommands(*machine).empty());
    auto drive = jobs.device(PARTITIONED_SERIAL);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(resizerig::namespaces(drive), (std::vector<NamespaceState>{{1, true, 8388608}}));
}

}  // namespace max_address_end_to_end_test_file
