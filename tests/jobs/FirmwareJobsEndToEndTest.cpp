// The firmware jobs as "load" submits them: through the job interface, the updater's discovery
// and the real module beside the test program, over the built-in machine kept in a file, so that
// what the drives keep can be read back from it.
#include <gtest/gtest.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/FirmwareActivateJob.h"
#include "dravo/interfaces/dravoi/jobs/FirmwareUpdateJob.h"
#include "dravo/interfaces/dravoi/jobs/QuarnellSSDJob.h"
#include "tests/jobs/JobDoubles.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace firmware_jobs_end_to_end_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace fwattributes = dravo::features::firmware_update::attributes;
using nlohmann::json;
using Strings = std::vector<std::string>;

constexpr const char* kAtaSerial = "QN545A000001";
constexpr const char* kInboxNvmeSerial = "QN760B000002";
constexpr const char* kMakersNvmeSerial = "QN860C000003";

json builtInWith(const std::string& serial, const json& patch)
{
    json document = json::parse(sim::Machine::builtInDocument());
    for (auto& disk : document["disks"]) {
        if (disk["drive"]["serial"] == serial) disk["drive"].merge_patch(patch);
    }
    return document;
}

struct FirmwareJobsEndToEnd : ::testing::Test {
    testsupport::TempDir dir;
    std::string file = dir.file("machine.json");
    std::optional<testsupport::InstalledMachine> machine;
    dravoi::DRAVOInterface interface;

    void SetUp() override
    {
        dravo::testsupport::configureLikeUpdater(*interface.deviceManager);
        interface.registerJob(dravoi::QuarnellSSDJob());
        interface.registerJob(dravoi::FirmwareUpdateJob());
        interface.registerJob(dravoi::FirmwareActivateJob());
    }

    void install(const json& document)
    {
        machine.reset();
        testsupport::writeFile(file, document.dump(2));
        machine.emplace(sim::Machine::fromFile(file));
    }

    // What the machine file says the drive keeps.
    json stateOnFile(const std::string& serial) const
    {
        const json document = json::parse(testsupport::readFile(file));
        for (const auto& disk : document["disks"]) {
            const json& drive = disk.at("drive");
            if (drive.value("serial", "") != serial) continue;
            return drive.contains("state") ? drive.at("state") : json{{"firmware", drive.value("firmware", "")}};
        }
        return json();
    }

    std::unique_ptr<xml::XmlObject> submit(const xml::XmlObject& request)
    {
        return jobs_doubles::submitForReport(interface, request);
    }

    // A "Method" request of the job for the drives of these serial numbers, rescanning first.
    std::unique_ptr<xml::XmlObject> methodRequest(const std::string& job, const Strings& serials)
    {
        auto request = jobs_doubles::bareRequest(job, "Method");
        dravoi::setRequestProperty(*request, dravoi::Scan(), "TRUE");
        std::vector<std::pair<std::string, std::string>> selectors;
        for (const auto& serial : serials) selectors.emplace_back("SerialNumber", serial);
        jobs_doubles::addSelectors(*request, selectors);
        return request;
    }

    // The listing's object of the drive, as "show" asks for it.
    std::unique_ptr<xml::XmlObject> listed(const std::string& serial)
    {
        std::unique_ptr<xml::XmlObject> request;
        dravoi::createJobRequest(request, "QuarnellSSD", "GetProperties", serial);
        dravoi::setRequestProperty(*request, dravoi::Scan(), "TRUE");
        for (const char* name : {"SerialNumber", "Firmware", "FirmwareUpdateAvailable"}) {
            dravoi::addRequestProperty(*request, dravo::core::Attribute(name, "", "string"));
        }
        auto report = submit(*request);
        const auto* output = jobs_doubles::childOfCategory(*report, "Output");
        if (!output || output->objects.size() != 1) return nullptr;
        return std::unique_ptr<xml::XmlObject>(static_cast<xml::XmlObject*>(output->objects[0]->clone().release()));
    }
};

TEST_F(FirmwareJobsEndToEnd, UpdateTakesDrivesToTheTargetAndAFaultMidDownloadKeepsTheOldFirmware)
{
    // The maker's NVMe drive fails its second image chunk: the download is never whole.
    install(builtInWith(kMakersNvmeSerial,
                        {{"faults", {{{"opcode", "0x11"}, {"after", 1}, {"action", "status"}, {"sc", "0x06"}}}}}));
    const Strings serials = {kAtaSerial, kMakersNvmeSerial, kInboxNvmeSerial};
    const Strings before = {stateOnFile(kAtaSerial)["firmware"], stateOnFile(kMakersNvmeSerial)["firmware"],
                            stateOnFile(kInboxNvmeSerial)["firmware"]};

    auto report = submit(*methodRequest("FirmwareUpdate", serials));
    EXPECT_EQ(jobs_doubles::propertyValue(*report, "State"), "7");
    // The job's own status says little: each drive's outcome is in its own object.
    EXPECT_EQ(jobs_doubles::statusOf(*report).code, 0);
    const auto* output = jobs_doubles::childOfCategory(*report, "Output");
    ASSERT_TRUE(output);
    ASSERT_EQ(output->objects.size(), 3u);
    for (std::size_t i = 0; i < serials.size(); ++i) {
        SCOPED_TRACE(serials[i]);
        const auto& object = *output->objects[i];
        EXPECT_EQ(object.getAttribute("key"), serials[i]);
        const auto status = jobs_doubles::statusOf(object);
        const bool failing = serials[i] == kMakersNvmeSerial;
        if (failing) {
            EXPECT_NE(status.code, 0) << status.message;
            // The old firmware still runs, on the drive and in the machine file.
            EXPECT_EQ(stateOnFile(serials[i])["firmware"], before[i]);
            auto drive = listed(serials[i]);
            ASSERT_TRUE(drive);
            EXPECT_EQ(jobs_doubles::propertyValue(*drive, "Firmware"), before[i]);
        } else {
            EXPECT_EQ(status.code, 0) << status.message;
            EXPECT_EQ(stateOnFile(serials[i])["firmware"], "ZKS3");
            auto drive = listed(serials[i]);
            ASSERT_TRUE(drive);
            EXPECT_EQ(jobs_doubles::propertyValue(*drive, "Firmware"), "ZKS3");
            EXPECT_EQ(jobs_doubles::propertyValue(*drive, "FirmwareUpdateAvailable"),
                      dravo::features::statuses::firmwareIsCurrent().message);
        }
    }
}

TEST_F(FirmwareJobsEndToEnd, ActivationCommitsTheSlotOnAnNvmeDrive)
{
    install(builtInWith(kInboxNvmeSerial, {{"nvme", {{"frmw", {{"slots", 2}}}}},
                                           {"state", {{"firmware", "ZKS1"}, {"slots", {"ZKS1", "ZKS3"}}, {"activeSlot", 1}}}}));
    auto request = methodRequest("FirmwareActivate", {kInboxNvmeSerial});
    dravoi::setRequestProperty(*request, fwattributes::FirmwareSlot(), "2");
    auto report = submit(*request);
    const auto* output = jobs_doubles::childOfCategory(*report, "Output");
    ASSERT_TRUE(output);
    ASSERT_EQ(output->objects.size(), 1u);
    EXPECT_EQ(output->objects[0]->getAttribute("name"), "FirmwareActivate");
    EXPECT_EQ(output->objects[0]->getAttribute("key"), kInboxNvmeSerial);
    EXPECT_EQ(jobs_doubles::statusOf(*output->objects[0]).code, 0) << jobs_doubles::statusOf(*output->objects[0]).message;
    // The inbox driver resets the controller after the commit: the image of slot 2 runs now.
    const json state = stateOnFile(kInboxNvmeSerial);
    EXPECT_EQ(state.value("activeSlot", 0), 2) << state.dump();
    EXPECT_EQ(state.value("firmware", ""), "ZKS3");
    auto drive = listed(kInboxNvmeSerial);
    ASSERT_TRUE(drive);
    EXPECT_EQ(jobs_doubles::propertyValue(*drive, "Firmware"), "ZKS3");
}

}  // namespace firmware_jobs_end_to_end_test_file
