// Disks and controllers that the scan knew of and could not read: `show` and `load` name each of
// them, still list and update every drive they found, and end with an error.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"

namespace unread_devices_test_file {

using programrig::jq;
using programrig::Launch;
using programrig::Machine;
using programrig::occurrences;
using programrig::ProgramRun;
using programrig::runByName;
using programrig::Started;
using programrig::xpath;

using programrig::kIncomplete;
using programrig::kUnreadExit;
constexpr char kPortUnread[] = "Error: \\\\.\\SCSI2: could not be read: ";
constexpr char kAdministrator[] = "could not be opened: administrator rights are needed. Run the program as an "
                                  "administrator.";
const char* const kMembers[] = {"QN545R000121", "QN545R000122"};

bool listed(const std::string& out, const std::string& serial)
{
    return occurrences(out, "- " + serial + " -") == 1;
}

// A fault of the RAID driver's CSMI requests; `times` 0 for a fault that stays.
std::unique_ptr<Machine> csmiFault(const char* signature, int controlCode, int times)
{
    nlohmann::json document = programrig::machineFile("app-csmi.json");
    nlohmann::json fault = {{"signature", signature}, {"controlCode", controlCode}, {"error", 1117}};
    if (times != 0) fault["times"] = times;
    document["controllers"][1]["settings"]["csmi"]["faults"] = nlohmann::json::array({fault});
    return Machine::fromDocument(document);
}

nlohmann::json numberFault(int times)
{
    nlohmann::json fault = {{"operation", "ioctl"}, {"ioctl", "0x2D1080"}, {"error", 1117}};
    if (times != 0) fault["times"] = times;
    return fault;
}

std::string textOfTimes(int times)
{
    return times == 0 ? std::string("for good") : std::to_string(times) + " time(s)";
}

// The controller answered the driver request; its PHY, RAID-information or RAID-configuration
// request then fails: asked once more, a request that failed once is read, and the members are
// listed and updated. One that fails again leaves the members missing, which the listing says,
// and the run fails.
TEST(UnreadDevices, ACsmiControllerThatFailsAfterAnsweringIsNamedAndTheRunFails)
{
    const struct Request {
        const char* request;
        const char* signature;
        int controlCode;
    } requests[] = {{"PHY information", "CSMISAS", 20}, {"RAID information", "CSMIARY", 10},
                    {"RAID configuration", "CSMIARY", 11}};
    std::vector<std::pair<const Request*, int>> cells;
    for (const auto& request : requests) {
        for (int times : {1, 2, 0}) cells.emplace_back(&request, times);
    }
    programrig::eachCase(cells, [](const std::pair<const Request*, int>& cell) {
        const Request& request = *cell.first;
        const int times = cell.second;
        SCOPED_TRACE(std::string(request.request) + ", " + textOfTimes(times));
        auto machine = csmiFault(request.signature, request.controlCode, times);
        const ProgramRun show = runByName(*machine, {"show"});
        if (times == 1) {
            EXPECT_EQ(show.code, 0) << show.out;
            EXPECT_EQ(occurrences(show.out, kPortUnread), 0u) << show.out;
            for (const char* member : kMembers) EXPECT_TRUE(listed(show.out, member)) << show.out;
            return;
        }
        EXPECT_EQ(show.code, kUnreadExit) << show.out;
        EXPECT_EQ(occurrences(show.out, kPortUnread), 1u) << show.out;
        EXPECT_NE(show.out.find("I/O device error"), std::string::npos) << show.out;
        EXPECT_TRUE(listed(show.out, "Volume0")) << show.out;
        EXPECT_TRUE(listed(show.out, "K2X000000005")) << show.out;
        for (const char* member : kMembers) EXPECT_FALSE(listed(show.out, member)) << show.out;

        const ProgramRun load = runByName(*machine, {"load", "-force"});
        EXPECT_EQ(load.code, kUnreadExit) << load.out;
        EXPECT_EQ(occurrences(load.out, kPortUnread), 1u) << load.out;
        EXPECT_EQ(occurrences(load.out, kIncomplete), 1u) << load.out;
        // The error stands before the drives' turns and the run's status after them.
        EXPECT_LT(load.out.find(kPortUnread), load.out.find("- Volume0 -")) << load.out;
        EXPECT_GT(load.out.rfind(kIncomplete), load.out.rfind("- Volume0 -")) << load.out;
        for (const char* member : kMembers) {
            EXPECT_EQ(programrig::runningFirmware(machine->document(), member), "ZKS2") << member;
        }
    });
}

// A port whose driver does not know the driver request has no CSMI, and a port that does not
// exist is no controller to read: both stay silent, as on any ordinary machine.
// The port of the storage pool answers no NVMe transport; one of them, the inbox driver's
// Identify through the port, fails there with a failure of its own (the device is not ready).
// Asked once more, a test that failed once finds the port as it is, with nothing unread; one
// that fails again leaves the port unread, and every drive is still listed.
TEST(UnreadDevices, APortWhoseNvmeTransportTestFailsOnceIsTestedAgain)
{
    const char* const drives[] = {"QSATA0000001", "KS000042", "NV0000000001", "QSATA0000002"};
    const char kPoolPortUnread[] = "Error: \\\\.\\SCSI3: could not be read: ";
    std::vector<int> repetitions = {1, 2, 0};
    programrig::eachCase(repetitions, [&](int times) {
        SCOPED_TRACE(textOfTimes(times));
        nlohmann::json document = programrig::machineFile("discovery.json");
        nlohmann::json fault = {{"operation", "ioctl"}, {"ioctl", "0x2D1400"}, {"path", "\\\\.\\SCSI3:"}, {"error", 21}};
        if (times != 0) fault["times"] = times;
        document["faults"] = nlohmann::json::array({fault});
        auto machine = Machine::fromDocument(document);
        const ProgramRun show = runByName(*machine, {"show"});
        for (const char* drive : drives) EXPECT_TRUE(listed(show.out, drive)) << drive << "\n" << show.out;
        EXPECT_EQ(show.code, times == 1 ? 0 : kUnreadExit) << show.out;
        EXPECT_EQ(occurrences(show.out, kPoolPortUnread), times == 1 ? 0u : 1u) << show.out;
    });
}

TEST(UnreadDevices, APortWithoutCsmiOrThatDoesNotExistStaysSilent)
{
    const nlohmann::json refusals[] = {{{"returnCode", 2}}, {{"error", 1}}, {{"error", 50}}};
    programrig::eachCase(refusals, [](const nlohmann::json& refusal) {
        SCOPED_TRACE("the driver request is answered with " + refusal.dump());
        nlohmann::json document = programrig::machineFile("app-csmi.json");
        nlohmann::json fault = {{"signature", "CSMIALL"}, {"controlCode", 1}};
        fault.update(refusal);
        document["controllers"][1]["settings"]["csmi"]["faults"] = nlohmann::json::array({fault});
        auto machine = Machine::fromDocument(document);
        const ProgramRun show = runByName(*machine, {"show"});
        EXPECT_EQ(show.code, 0) << show.out;
        EXPECT_EQ(show.out.find("Error"), std::string::npos) << show.out;
    });
    const int errors[] = {2, 3};
    programrig::eachCase(errors, [](int error) {
        SCOPED_TRACE("the port's open fails with " + std::to_string(error));
        auto machine = programrig::withFaults(
            "app-csmi.json", "", nullptr, {{"operation", "open"}, {"path", "\\\\.\\SCSI2:"}, {"error", error}});
        const ProgramRun show = runByName(*machine, {"show"});
        EXPECT_EQ(show.code, 0) << show.out;
        EXPECT_EQ(show.out.find("Error"), std::string::npos) << show.out;
        EXPECT_TRUE(listed(show.out, "Volume0")) << show.out;
    });
}

TEST(UnreadDevices, APortRefusedForWantOfRightsSaysThatAdministratorRightsAreNeeded)
{
    // Refused once, the open is asked again like any failed request and the port is read.
    const int repetitions[] = {1, 2, 0};
    programrig::eachCase(repetitions, [](int times) {
        SCOPED_TRACE(textOfTimes(times));
        nlohmann::json fault = {{"operation", "open"}, {"path", "\\\\.\\SCSI2:"}, {"error", 5}};
        if (times != 0) fault["times"] = times;
        auto machine = programrig::withFaults("app-csmi.json", "", nullptr, fault);
        const ProgramRun show = runByName(*machine, {"show"});
        EXPECT_EQ(show.code, times == 1 ? 0 : kUnreadExit) << show.out;
        EXPECT_EQ(occurrences(show.out, std::string("Error: \\\\.\\SCSI2: ") + kAdministrator), times == 1 ? 0u : 1u)
            << show.out;
        EXPECT_TRUE(listed(show.out, "Volume0")) << show.out;
        EXPECT_TRUE(listed(show.out, "K2X000000005")) << show.out;
    });
}

// A disk whose device number is not answered twice is left out, and said; once is asked again.
TEST(UnreadDevices, ADiskWithoutItsDeviceNumberIsNamedAndTheOthersAreStillUpdated)
{
    // Each case on a machine of its own, side by side.
    const std::function<void()> cases[] = {[] {
        SCOPED_TRACE("once: asked again");
        auto machine = programrig::withFaults("app-ata.json", "", nullptr, numberFault(1));
        const ProgramRun show = runByName(*machine, {"show"});
        EXPECT_EQ(show.code, 0) << show.out;
        EXPECT_TRUE(listed(show.out, "QN545A000101")) << show.out;
        EXPECT_TRUE(listed(show.out, "K2X000000005")) << show.out;
        EXPECT_EQ(show.out.find("Error"), std::string::npos) << show.out;
    }, [] {
        SCOPED_TRACE("twice: the first disk");
        auto machine = programrig::withFaults("app-ata.json", "", nullptr, numberFault(2));
        const ProgramRun show = runByName(*machine, {"show"});
        EXPECT_EQ(show.code, kUnreadExit) << show.out;
        EXPECT_EQ(occurrences(show.out, "could not be read: "), 1u) << show.out;
        EXPECT_EQ(occurrences(show.out, "- "), 1u) << show.out;
    }, [] {
        SCOPED_TRACE("for good on the foreign disk, while the maker's drive is updated");
        nlohmann::json fault = numberFault(0);
        fault["path"] = R"(\\?\scsi#disk&ven_&prod_kestrel_k2_ssd_2#4&706e293f&0&000100#{53f56307-b6bf-11d0-94f2-00a0c91efb8b})";
        auto machine = programrig::withFaults("app-ata.json", "", nullptr, fault);
        const ProgramRun load = runByName(*machine, {"load", "-force"});
        EXPECT_EQ(load.code, kUnreadExit) << load.out;
        EXPECT_EQ(occurrences(load.out, "Error: \\\\?\\scsi#disk&ven_&prod_kestrel_k2_ssd_2#"), 1u) << load.out;
        EXPECT_NE(load.out.find(programrig::kSuccessBanner), std::string::npos) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), "QN545A000101"), "ZKS3");
        EXPECT_EQ(occurrences(load.out, kIncomplete), 1u) << load.out;
    }, [] {
        SCOPED_TRACE("for good: every disk");
        auto machine = programrig::withFaults("app-ata.json", "", nullptr, numberFault(0));
        const ProgramRun show = runByName(*machine, {"show"});
        EXPECT_EQ(show.code, kUnreadExit) << show.out;
        EXPECT_EQ(occurrences(show.out, "could not be read: "), 2u) << show.out;
        EXPECT_EQ(show.out.find("No results"), std::string::npos) << show.out;
        const ProgramRun load = runByName(*machine, {"load", "-force"});
        EXPECT_EQ(load.code, kUnreadExit) << load.out;
        EXPECT_EQ(occurrences(load.out, "could not be read: "), 2u) << load.out;
        EXPECT_EQ(occurrences(load.out, kIncomplete), 1u) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), "QN545A000101"), "ZKS2");
    }};
    programrig::eachCase(cases, [](const std::function<void()>& run) { run(); });
}

// Each output format the command line offers carries the error in its own form, in one document
// with the drives (the framework's ESX and CSV renderings are tested with the results).
TEST(UnreadDevices, EveryOutputFormatCarriesTheErrorBesideTheDrives)
{
    auto machine = csmiFault("CSMISAS", 20, 0);
    const std::string dir = machine->directory();

    const ProgramRun json = runByName(*machine, {"show", "-output", "json"});
    EXPECT_EQ(json.code, kUnreadExit) << json.out;
    EXPECT_EQ(jq(".Errors | length", json.out, dir), "1") << json.out;
    EXPECT_EQ(jq(".Errors[0].Error_Type", json.out, dir), "1008") << json.out;
    EXPECT_EQ(jq(".Errors[0].Error_Description | startswith(\"Error: \\\\\\\\.\\\\SCSI2: could not be read: \")",
                 json.out, dir),
              "true")
        << json.out;
    EXPECT_EQ(jq(".Volume0.SerialNumber", json.out, dir), "Volume0") << json.out;

    const ProgramRun xml = runByName(*machine, {"show", "-output", "nvmxml"});
    EXPECT_EQ(xml.code, kUnreadExit) << xml.out;
    EXPECT_EQ(xpath("count(/*/Error)", xml.out, dir), "1") << xml.out;
    EXPECT_EQ(xpath("string(/*/Error/@Type)", xml.out, dir), "1008") << xml.out;
    EXPECT_EQ(xpath("starts-with(/*/Error, 'Error: \\\\.\\SCSI2: could not be read: ')", xml.out, dir), "true")
        << xml.out;
    EXPECT_EQ(xpath("string(/*/Volume0/SerialNumber)", xml.out, dir), "Volume0") << xml.out;

    const ProgramRun text = runByName(*machine, {"show"});
    EXPECT_EQ(text.code, kUnreadExit) << text.out;
    EXPECT_EQ(occurrences(text.out, kPortUnread), 1u) << text.out;
}

// Started without elevation, every disk and port is refused: nothing is taken for absent or
// foreign, and the user is told to run the program as an administrator.
TEST(UnreadDevices, EveryDiskAndPortRefusedSaysThatAdministratorRightsAreNeeded)
{
    const char* const names[] = {"app-ata.json", "app-csmi.json", "app-nvme.json"};
    programrig::eachCase(names, [](const char* name) {
        SCOPED_TRACE(name);
        auto machine = programrig::withFaults(name, "", nullptr, {{"operation", "open"}, {"error", 5}});
        // The disks Windows shows; a RAID member behind its driver has no interface of its own.
        std::size_t disks = 0;
        const nlohmann::json document = machine->document();
        for (const auto& disk : document["disks"]) {
            disks += disk.contains("interfaces") && disk["interfaces"].empty() ? 0 : 1;
        }
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"show"}, std::vector<std::string>{"load", "-force"}}) {
            SCOPED_TRACE(arguments.front());
            const ProgramRun run = runByName(*machine, arguments);
            EXPECT_EQ(run.code, kUnreadExit) << run.out;
            EXPECT_GE(occurrences(run.out, kAdministrator), disks) << run.out;
            EXPECT_EQ(run.out.find("No results"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("is not a Quarnell SSD"), std::string::npos) << run.out;
        }
        for (const std::string& serial : programrig::makersDrives(machine->document())) {
            EXPECT_EQ(programrig::runningFirmware(machine->document(), serial),
                      programrig::runningFirmware(programrig::machineFile(name), serial));
        }
    });
}

}  // namespace unread_devices_test_file
