// The security information feature, its job and the listing's "TCGSecurityState" row, on drives
// the updater's discovery finds on simulated machines with TPers in known states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/features/security_state/SecurityInformation.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/QuarnellSSDJob.h"
#include "dravo/interfaces/dravoi/jobs/SecurityInformationJob.h"
#include "dravo/security/MethodUids.h"
#include "dravo/security/SecurityAttributes.h"
#include "dravo/security/SecurityStatuses.h"
#include "tests/security/SecurityRig.h"
#include "tests/support/DeviceDoubles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/UpdaterConfiguration.h"

namespace security_information_test_file {

using nlohmann::json;
using securitytest::SecurityRig;
using securitytest::Stack;
using dravo::core::Attribute;
using dravo::core::Device;
using dravo::core::Status;
using dravo::features::security_information::SecurityInformation;
namespace attrs = dravo::core::attributes;
namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace security = dravo::security;

const std::string kOwnerPin = "OWNERPIN00000001";

std::string valueOf(const xml::XmlObject& object, const std::string& name) {
    for (const auto& property : object.properties)
        if (property->getAttribute(xml::NAME) == name) return property->getAttribute(xml::VALUE);
    return "<absent>";
}

std::string typeOf(const xml::XmlObject& object, const std::string& name) {
    for (const auto& property : object.properties)
        if (property->getAttribute(xml::NAME) == name) return property->getAttribute(xml::TYPE);
    return "<absent>";
}

std::vector<std::string> namesOf(const xml::XmlObject& object) {
    std::vector<std::string> names;
    for (const auto& property : object.properties) names.push_back(property->getAttribute(xml::NAME));
    return names;
}

// Counts the statuses the feature reports.
struct Reports {
    std::vector<Status> seen;
    static void record(std::uint64_t context, const Status& status) {
        reinterpret_cast<Reports*>(static_cast<std::uintptr_t>(context))->seen.push_back(status);
    }
};

void breakPaths(Device& drive) {
    auto script = std::make_shared<dravo::testsupport::PathScript>();
    script->testAnswer = false;
    drive.addCommandPath(std::make_shared<dravo::testsupport::ScriptedCommandPath>("zz-broken", nullptr, script));
}

TEST(SecurityInformation, RefusalsFlagsAndTcgAnswers) {
    enum class Ask { Frozen, Locked, Edrive, Tcg };
    struct Case {
        const char* label;
        Stack stack;
        json tcg;
        std::function<void(Device&)> prepare;
        Ask ask;
        Status status;
        std::string answer;  // "true"/"false" for flags, the text for the TCG state
    };
    const auto quarnell = [](bool value) { return [value](Device& d) { d.setAttributeBoolean(attrs::Quarnell(), value); }; };
    const auto none = [](Device&) {};
    namespace fs = dravo::features::statuses;
    const std::vector<Case> cases = {
        {"foreign drive", Stack::Ata, json::object(), quarnell(false), Ask::Tcg, fs::notQuarnellSsd(), "Unknown"},
        {"foreign drive, flag", Stack::Ata, json::object(), quarnell(false), Ask::Frozen, fs::notQuarnellSsd(), "unchanged"},
        {"RAID volume", Stack::Ata, json::object(), [](Device& d) { d.setAttributeBoolean(attrs::RAID(), true); }, Ask::Tcg,
         fs::raidVolumeNotAllowed(), "Unknown"},
        {"error string", Stack::Ata, json::object(), [](Device& d) { d.setAttributeString(attrs::ErrorString(), "locked out"); },
         Ask::Edrive, fs::disabledLogicalState(), "unchanged"},
        {"frozen", Stack::Ata, json::object(), [](Device& d) { d.setAttributeBoolean(attrs::SecurityFrozen(), true); }, Ask::Frozen,
         Status(), "true"},
        {"locked not reported", Stack::Ata, json::object(), [](Device& d) { d.removeAttribute(attrs::SecurityLocked()); },
         Ask::Locked, fs::invalidProperty(), "unchanged"},
        {"eDrive attribute 0", Stack::Ata, {{"ieee1667", true}},
         [](Device& d) { d.setAttributeBoolean(attrs::EDriveSupported(), false); }, Ask::Edrive, Status(), "false"},
        {"eDrive from IEEE 1667", Stack::NvmeMiniport, {{"ieee1667", true}}, none, Ask::Edrive, Status(), "true"},
        {"eDrive without IEEE 1667", Stack::NvmeInbox, json::object(), none, Ask::Edrive, Status(), "false"},
        {"eDrive, failing path", Stack::NvmeMiniport, {{"ieee1667", true}}, breakPaths, Ask::Edrive,
         security::statuses::genericTcgSecurityFailure(), "unchanged"},
        {"TCG state, failing path", Stack::NvmeMiniport, json::object(), breakPaths, Ask::Tcg, Status(), "Unsupported"},
        {"no TCG: state", Stack::Ata, json::object(), [](Device& d) { d.setAttributeBoolean(attrs::TCGSupported(), false); },
         Ask::Tcg, Status(), "Unsupported"},
        {"no TCG: eDrive", Stack::NvmeInbox, json::object(),
         [](Device& d) { d.setAttributeBoolean(attrs::TCGSupported(), false); }, Ask::Edrive, fs::invalidProperty(),
         "unchanged"},
        {"factory TPer", Stack::NvmeInbox, json::object(), none, Ask::Tcg, Status(), "Supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SecurityRig rig(c.stack, c.tcg);
        ASSERT_TRUE(rig.device->getAttributeBoolean(attrs::Quarnell()));
        c.prepare(*rig.device);
        rig.tper().forget();
        SecurityInformation feature(dravo::core::AttributeCollection(), rig.device);
        Status status;
        std::string answer = "unchanged";
        if (c.ask == Ask::Tcg) {
            status = feature.getTCGSecurityState(answer);
        } else {
            // A value the getter must leave alone when it fails.
            bool flag = c.ask != Ask::Edrive;
            const bool before = flag;
            status = c.ask == Ask::Frozen   ? feature.getSecurityFrozen(flag)
                     : c.ask == Ask::Locked ? feature.getSecurityLocked(flag)
                                            : feature.getEdriveState(flag);
            if (status == Status() || flag != before) answer = flag ? "true" : "false";
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(status.message, c.status.message);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(feature.getStatus(), c.status);
        if (c.label == std::string("eDrive attribute 0")) {
            EXPECT_TRUE(rig.tper().exchanges().empty());
        }
    }
}

TEST(SecurityInformation, AGetterReportsItsStatusTwice) {
    SecurityRig rig(Stack::NvmeInbox);
    Reports reports;
    SecurityInformation feature(dravo::core::AttributeCollection(), rig.device);
    feature.statusCallback = &Reports::record;
    feature.callbackContext = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&reports));
    std::string state;
    ASSERT_EQ(feature.getTCGSecurityState(state), Status());
    ASSERT_EQ(reports.seen.size(), 2u);
    EXPECT_EQ(reports.seen[0], Status());
    EXPECT_EQ(reports.seen[1], Status());
}

struct Answer {
    Status result;
    std::unique_ptr<xml::XmlObject> output;
};

Answer securityJob(std::vector<std::shared_ptr<Device>> drives, const std::vector<std::string>& names = {}) {
    dravoi::SecurityInformationJob job;
    dravoi::createJobRequest(job.request, "SecurityInformation", "GetProperties", "");
    for (const auto& name : names) dravoi::addRequestProperty(*job.request, Attribute(name, name, "string"));
    job.devices = std::move(drives);
    Answer answer{Status(), xml::createObject()};
    answer.output->attribute(xml::NAME) = "earlier";
    answer.result = job.getProperties(*answer.output);
    EXPECT_EQ(answer.output->getAttribute(xml::NAME), "SecurityInformation");
    EXPECT_EQ(answer.output->getAttribute(xml::TYPE), "GetProperties");
    return answer;
}

const std::vector<std::string> kSix = {"EDriveSupported", "TCGSecurityState", "SecurityEnabled",
                                       "SecurityFrozen",  "SecurityLocked",   "SecuritySupported"};

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// One machine of the stacks' drives in the order given, each TPer as its `tcg` says.
json machineOf(const std::vector<std::pair<Stack, json>>& drives) {
    json doc = {{"controllers", json::array()}, {"disks", json::array()}};
    int port = 0;
    for (const auto& [stack, tcg] : drives) {
        json one = securitytest::tcgMachine(stack, securitytest::tcgDrive(stack, tcg));
        one["controllers"][0]["port"] = port++;
        doc["controllers"].push_back(one["controllers"][0]);
        doc["disks"].push_back(one["disks"][0]);
    }
    return doc;
}

TEST(SecurityInformationJob, DefaultSetsFollowTheDrivesCommandSets) {
    SecurityRig rig(machineOf({{Stack::NvmeInbox, {{"lockingEnabled", true}}}, {Stack::Ata, json::object()}}));
    const auto nvme = rig.manager.findDeviceBySerialNumber("QN760T000103");
    const auto ata = rig.manager.findDeviceBySerialNumber("QN545T000101");
    ASSERT_TRUE(nvme && ata);
    {
        const auto answer = securityJob({ata});
        EXPECT_EQ(sorted(namesOf(*answer.output)), sorted(kSix));
        EXPECT_EQ(valueOf(*answer.output, "TCGSecurityState"), "Supported");
        EXPECT_EQ(typeOf(*answer.output, "SecurityFrozen"), "boolean");
        EXPECT_EQ(answer.result, Status());
    }
    {
        const auto answer = securityJob({nvme});
        EXPECT_EQ(namesOf(*answer.output), std::vector<std::string>{"TCGSecurityState"});
        EXPECT_EQ(valueOf(*answer.output, "TCGSecurityState"), "Activated");
    }
    {
        // NVMe first, then ATA: one flat list, drive after drive.
        const auto answer = securityJob({nvme, ata});
        const auto names = namesOf(*answer.output);
        ASSERT_EQ(names.size(), 7u);
        EXPECT_EQ(names.front(), "TCGSecurityState");
        EXPECT_EQ(answer.output->properties.front()->getAttribute(xml::VALUE), "Activated");
        EXPECT_EQ(sorted({names.begin() + 1, names.end()}), sorted(kSix));
    }
}

TEST(SecurityInformationJob, RequestsFailuresAndEmptyJobs) {
    SecurityRig rig(Stack::Ata);
    auto foreign = std::make_shared<Device>(*rig.device);
    foreign->setAttributeBoolean(attrs::Quarnell(), false);
    {
        const auto answer = securityJob({foreign});
        EXPECT_TRUE(answer.output->properties.empty());
        EXPECT_EQ(answer.result, Status());
    }
    {
        const auto answer = securityJob({rig.device}, {"tcgsecuritystate"});
        EXPECT_EQ(namesOf(*answer.output), std::vector<std::string>{"TCGSecurityState"});
        EXPECT_EQ(valueOf(*answer.output, "TCGSecurityState"), "Supported");
    }
    {
        rig.device->removeAttribute(attrs::SecurityFrozen());
        const auto answer = securityJob({rig.device}, {"SecurityFrozen"});
        EXPECT_EQ(typeOf(*answer.output, "SecurityFrozen"), "string");
        EXPECT_EQ(valueOf(*answer.output, "SecurityFrozen"), "Invalid property specified.");
        EXPECT_EQ(answer.result, dravo::features::statuses::invalidProperty());
    }
    {
        const auto answer = securityJob({rig.device}, {"Temperature", "ModelNumber"});
        EXPECT_TRUE(answer.output->properties.empty());
        EXPECT_EQ(answer.result, Status());
    }
    {
        const auto answer = securityJob({});
        EXPECT_TRUE(answer.output->properties.empty());
        EXPECT_TRUE(answer.output->objects.empty());
        EXPECT_EQ(answer.result, Status());
    }
}

TEST(SecurityInformationJob, AnswersOnlyGetPropertiesAndDescribesItsSix) {
    SecurityRig rig(Stack::Ata);
    for (const char* type : {"Method", "SetProperty"}) {
        SCOPED_TRACE(type);
        dravoi::SecurityInformationJob job;
        dravoi::createJobRequest(job.request, "SecurityInformation", type, "");
        dravoi::addRequestProperty(*job.request, Attribute(attrs::SecurityFrozen(), true));
        job.devices = {rig.device};
        auto output = xml::createObject();
        EXPECT_EQ(job.run(*output), dravo::features::statuses::featureNotSupported());
    }
    const auto description = dravoi::SecurityInformationJob().describe();
    EXPECT_EQ(description->getAttribute(xml::NAME), "SecurityInformation");
    EXPECT_EQ(description->getAttribute(xml::TYPE), "GetProperties");
    EXPECT_EQ(namesOf(*description), kSix);
    EXPECT_EQ(dravoi::SecurityInformationJob().clone()->getName(), "SecurityInformation");
}

// StartSession on the Admin SP as SID with `pin`; true when it opened (and it is closed again).
bool sidLogin(SecurityRig& rig, const std::string& pin) {
    rig.context = std::make_shared<security::TCGContext>();
    rig.context->workPacket = rig.work.packet();
    rig.rebuild();
    if (!rig.discover()) return false;
    namespace args = security::attributes;
    dravo::core::AttributeCollection a;
    a.add(Attribute(args::SecurityProvider(), security::uids::Admin, 8));
    const uint8_t write = 1;
    a.add(Attribute(args::Write(), &write, 1));
    a.add(Attribute(args::HostChallenge(), pin.data(), static_cast<uint32_t>(pin.size())));
    a.add(Attribute(args::HostSigningAuthority(), security::uids::SID, 8));
    security::Session session;
    session.HostSessionID = 1;
    if (!rig.methods->StartSession(session, a)) return false;
    rig.methods->EndSession(session);
    return true;
}

std::unique_ptr<xml::XmlObject> listingNaming(const std::vector<std::shared_ptr<Device>>& drives,
                                              const std::string& property) {
    dravoi::QuarnellSSDJob listing;
    dravoi::createJobRequest(listing.request, "QuarnellSSD", "GetProperties", "");
    dravoi::addRequestProperty(*listing.request, Attribute(property, "", "string"));
    listing.devices = drives;
    auto output = xml::createObject();
    listing.getProperties(*output);
    return output;
}

TEST(SecurityInformationOwnerSafety, AnOwnedDriveWithoutBlockSidIsNeverLoggedInto) {
    SecurityRig rig(Stack::Ata, {{"blockSid", false}, {"sidPin", kOwnerPin}, {"tryLimit", 3}});
    rig.tper().forget();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(valueOf(*securityJob({rig.device}, {"TCGSecurityState"}).output, "TCGSecurityState"), "Unknown");
        const auto listed = listingNaming({rig.device}, "TCGSecurityState");
        ASSERT_EQ(listed->objects.size(), 1u);
        EXPECT_EQ(valueOf(*listed->objects[0], "TCGSecurityState"), "Unknown");
    }
    EXPECT_TRUE(rig.tper().calls().empty());
    EXPECT_EQ(rig.tper().tries(), 0u);
    EXPECT_TRUE(sidLogin(rig, kOwnerPin));
}

TEST(SecurityInformationListing, TheRowIsAnsweredByTheChild) {
    SecurityRig ata(Stack::Ata, {{"sidPin", kOwnerPin}});
    auto foreign = std::make_shared<Device>(*ata.device);
    foreign->setAttributeBoolean(attrs::Quarnell(), false);
    foreign->setAttributeString(attrs::SerialNumber(), "FOREIGN0001");
    const auto listed = listingNaming({ata.device, foreign}, "TCGSecurityState");
    ASSERT_EQ(listed->objects.size(), 2u);
    EXPECT_EQ(valueOf(*listed->objects[0], "TCGSecurityState"), "Peripheral Has Owner");
    EXPECT_EQ(valueOf(*listed->objects[1], "TCGSecurityState"), "Drive is not a Quarnell SSD.");
}

// An ATA drive on the inbox AHCI driver, an NVMe drive on the inbox NVMe driver and one on the
// maker's miniport, each with its TPer in another state.
json threeStackMachine() {
    return machineOf({{Stack::Ata, {{"msid", "MSIDATA000000301"}}},
                      {Stack::NvmeInbox, {{"msid", "MSIDNVMEINBOX302"}, {"lockingEnabled", true}}},
                      {Stack::NvmeMiniport, {{"msid", "MSIDMINIPORT0303"}, {"sidPin", kOwnerPin}}}});
}

TEST(SecurityInformationEndToEnd, AListingGivesEachDriveItsStateAndLogsNoMsid) {
    testsupport::InstalledMachine machine(threeStackMachine());
    dravo::testsupport::LogCapture log;
    dravoi::DRAVOInterface interface;
    dravo::testsupport::configureLikeUpdater(*interface.deviceManager);
    interface.registerJob(dravoi::QuarnellSSDJob());
    std::unique_ptr<xml::XmlObject> request;
    dravoi::createJobRequest(request, "QuarnellSSD", "GetProperties", "");
    dravoi::addRequestProperty(*request, Attribute("TCGSecurityState", "", "string"));
    dravoi::JobIdentity identity = 0;
    interface.submitJob(*request, identity);
    std::unique_ptr<xml::XmlObject> report;
    ASSERT_EQ(interface.getJobReport(identity, report), Status());
    const xml::XmlObject* output = nullptr;
    for (const auto& object : report->objects)
        if (object->getAttribute("category") == "Output") output = object.get();
    ASSERT_TRUE(output);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"QN545T000101", "Supported"}, {"QN760T000103", "Activated"}, {"QN860T000104", "Peripheral Has Owner"}};
    for (const auto& [serial, state] : expected) {
        SCOPED_TRACE(serial);
        const xml::XmlObject* drive = nullptr;
        for (const auto& object : output->objects)
            if (object->getAttribute(xml::KEY).find(serial) != std::string::npos) drive = object.get();
        ASSERT_TRUE(drive);
        EXPECT_EQ(valueOf(*drive, "TCGSecurityState"), state);
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("Level0Discovery"), std::string::npos) << "the debug records were captured";
    for (const char* msid : {"MSIDATA000000301", "MSIDNVMEINBOX302", "MSIDMINIPORT0303", "4D534944", "4d534944", "4D 53 49 44", "4d 53 49 44"}) {
        EXPECT_EQ(text.find(msid), std::string::npos) << msid;
    }
}

}  // namespace security_information_test_file
