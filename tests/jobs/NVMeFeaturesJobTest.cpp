// The NVMe features job on drives found as the updater finds them: what each request type sends
// to which drive (read back from the driver's journal) and what the output holds per drive.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_features/NVMeFeature.h"
#include "dravo/features/nvme_features/NVMeFeature_AsyncEventConfig.h"
#include "dravo/features/nvme_features/NVMeFeature_InterruptCoalescing.h"
#include "dravo/features/nvme_features/NVMeFeature_LBARangeType.h"
#include "dravo/features/nvme_features/NVMeFeature_OCP.h"
#include "dravo/features/nvme_features/NVMeFeature_Standard.h"
#include "dravo/features/nvme_features/NVMeFeature_TempThreshold.h"
#include "dravo/features/nvme_features/NVMeFeature_Timestamp.h"
#include "dravo/features/nvme_features/NVMeFeature_Vendor.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "dravo/interfaces/dravoi/jobs/NVMeFeaturesJob.h"
#include "tests/jobs/JobDoubles.h"
#include "tests/jobs/NVMeFeaturesRig.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace nvme_features_job_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace nf = dravo::features::nvme_features;
namespace attrs = dravo::core::attributes;
namespace fattrs = dravo::features::nvme_features::attributes;
namespace rig = nvmefeatures_rig;
using dravo::core::Attribute;
using dravo::core::Device;
using dravo::core::Status;
using nlohmann::json;

// ---- The factory ------------------------------------------------------------------------------

struct FactoryCase {
    // Wider than the one byte a feature identifier takes, so that a row can hold a value such as
    // 1C2h.
    int id;
    bool ocp;
    const std::type_info& made;
    // The drive's namespace (7) or the controller's (0); a class with a constructor of its
    // own chooses for itself.
    std::optional<std::uint32_t> nsid;
    // An absent value means the row does not check this input. Rows that give `std::nullopt` for
    // the namespace and stop there check neither of the two.
    std::optional<std::uint32_t> dword11 = std::nullopt;
};

// Each row builds a bare device with the mark on or off, asks the static factory for a feature and
// compares its dynamic type and prepared inputs. No machine is involved, because creating a
// feature sends nothing here.
TEST(NVMeFeaturesJobFactory, IdentifierAndOcpMarkChooseTheClassAndItsInputs)
{
    // C2h appears with and without the mark because both are features of their own, whereas the
    // other cloud SSD identifiers fall back to the base class when the mark is missing. The two
    // clearing features C1h and C3h must come with bit 31 of DWORD11 already set, and D5h with the
    // value 2.
    const std::vector<FactoryCase> cases = {
        {0x01, false, typeid(nf::NVMeFeature_Arbitration), 0, 0},
        {0x02, false, typeid(nf::NVMeFeature_PowerManagement), 0, 0},
        {0x03, false, typeid(nf::NVMeFeature_LBARangeType), 7, 0},
        {0x04, false, typeid(nf::NVMeFeature_TempThreshold), 0, 0},
        {0x05, false, typeid(nf::NVMeFeature_ErrorRecovery), 7, 0},
        {0x06, false, typeid(nf::NVMeFeature_VolatileWriteCache), 0, 0},
        {0x07, false, typeid(nf::NVMeFeature_NumberOfQueues), 0, 0},
        {0x08, false, typeid(nf::NVMeFeature_InterruptCoalescing), 0, 0},
        {0x09, false, typeid(nf::NVMeFeature_InterruptVectorConfig), 0, 0},
        {0x0A, false, typeid(nf::NVMeFeature_WriteAtomicity), 0, 0},
        {0x0B, false, typeid(nf::NVMeFeature_AsyncEventConfig), 7, 0},
        {0x0E, false, typeid(nf::NVMeFeature_Timestamp), std::nullopt},
        {0xC2, false, typeid(nf::NVMeFeature_NativeMaxLBA), std::nullopt},
        {0xC2, true, typeid(nf::NVMeFeature_OCPReadOnlyWriteMode), std::nullopt},
        {0xC8, true, typeid(nf::NVMeFeature_SMBus), 0, 0},
        {0xCB, false, typeid(nf::NVMeFeature_DynamicMMIO), 7, 0},
        {0xD5, false, typeid(nf::NVMeFeature_ResetCRCError), 0, 2},
        {0xD9, false, typeid(nf::NVMeFeature_DisableThermalThrottle), 0, 0},
        {0xC0, true, typeid(nf::NVMeFeature_OCPErrorInjection), std::nullopt},
        {0xC1, true, typeid(nf::NVMeFeature_OCPClearFirmwareUpdateHistory), 0, 0x80000000u},
        {0xC3, true, typeid(nf::NVMeFeature_OCPClearPCIeCorrectable), 0, 0x80000000u},
        {0xC4, true, typeid(nf::NVMeFeature_OCPIEEE1667Silo), std::nullopt},
        {0xC6, true, typeid(nf::NVMeFeature_OCPPLPCheck), std::nullopt},
        {0xC7, true, typeid(nf::NVMeFeature_OCPDSSDPowerState), std::nullopt},
        // Without the mark the cloud SSD identifiers are nobody's feature in particular.
        {0xC0, false, typeid(nf::NVMeFeature), 0, 0},
        {0xC1, false, typeid(nf::NVMeFeature), 0, 0},
        {0xC3, false, typeid(nf::NVMeFeature), 0, 0},
        {0xC4, false, typeid(nf::NVMeFeature), 0, 0},
        {0xC6, false, typeid(nf::NVMeFeature), 0, 0},
        {0xC7, false, typeid(nf::NVMeFeature), 0, 0},
        {0x00, false, typeid(nf::NVMeFeature), 0, 0},
        {0xE2, true, typeid(nf::NVMeFeature), 0, 0},
        // Matched whole: only the low byte is C2h.
        {0x1C2, true, typeid(nf::NVMeFeature), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << std::hex << c.id << (c.ocp ? " OCP" : ""));
        auto drive = std::make_shared<Device>();
        // A namespace other than 0 makes the two choices distinguishable: a feature showing 7 took
        // the drive's own, one showing 0 took the controller's.
        drive->setAttributeUInt32(attrs::NamespaceId(), 7);
        drive->setAttributeBoolean(attrs::OCPSupported(), c.ocp);
        auto feature = dravoi::NVMeFeaturesJob::createFeature(c.id, drive);
        ASSERT_TRUE(feature);
        const auto& made = *feature;
        EXPECT_EQ(typeid(made), c.made) << typeid(made).name();
        // The attribute is a single byte. For 1C2h the factory picks the base class by the whole
        // number, yet the feature still carries C2h, which is 1C2h & FFh.
        EXPECT_EQ(feature->attributes.getUInt8(fattrs::FeatureId()), c.id & 0xFF);
        if (c.nsid) {
            EXPECT_EQ(feature->attributes.getUInt32(attrs::NamespaceId()), *c.nsid);
        }
        if (c.dword11) {
            EXPECT_EQ(feature->attributes.getUInt32(fattrs::DWORD11()), *c.dword11);
        }
    }

    // The LBA range table is always read whole.
    auto drive = std::make_shared<Device>();
    auto ranges = dravoi::NVMeFeaturesJob::createFeature(0x03, drive);
    // 4096 bytes is the full table of the NVMe standard, 64 entries of 64 bytes. The device here
    // has no attributes at all, so the size cannot come from the drive.
    EXPECT_EQ(ranges->attributes.getUInt64(fattrs::TransferBytes()), 4096u);
}

// Lookup by name has to end at the same classes as lookup by identifier, including the split of
// C2h by the OCP mark.
TEST(NVMeFeaturesJobFactory, PropertyNamesFindTheirFeatureInAnyCase)
{
    dravoi::NVMeFeaturesJob job;
    auto plain = std::make_shared<Device>();
    auto ocp = std::make_shared<Device>();
    ocp->setAttributeBoolean(attrs::OCPSupported(), true);
    // The attribute carries a name with no value and the type "string", whatever type the row has,
    // so the type must not take part in the match.
    auto byName = [&job](const std::string& name, const std::shared_ptr<Device>& drive) {
        return job.createFeatureByName(Attribute(name, "", "string"), drive);
    };
    // The class made, void for none. Through a plain pointer: clang reports a typeid operand
    // that calls a function, as a smart pointer's dereference does.
    auto madeByName = [&byName](const std::string& name,
                                const std::shared_ptr<Device>& drive) -> const std::type_info& {
        const auto feature = byName(name, drive);
        const auto* made = feature.get();
        // The null check comes first because `typeid` on a dereferenced null pointer to a
        // polymorphic class throws `std::bad_typeid`.
        return made ? typeid(*made) : typeid(void);
    };
    EXPECT_EQ(madeByName("aggregationtime", plain), typeid(nf::NVMeFeature_InterruptCoalescing));
    EXPECT_EQ(madeByName("NATIVEMAXLBA", plain), typeid(nf::NVMeFeature_NativeMaxLBA));
    // The same name as in the line above, but on a marked drive: the mark decides the class after
    // the name has been found, so a caller may get a feature that does not have the property it
    // asked for.
    EXPECT_EQ(madeByName("NativeMaxLBA", ocp), typeid(nf::NVMeFeature_OCPReadOnlyWriteMode));
    EXPECT_EQ(madeByName("NumberOfErrorInjections", ocp), typeid(nf::NVMeFeature_OCPErrorInjection));
    EXPECT_EQ(madeByName("enable", ocp), typeid(nf::NVMeFeature_OCPIEEE1667Silo));
    // A real attribute of the features, but not one that can be addressed by name, so the result
    // is null.
    EXPECT_FALSE(byName("DWORD11", plain));

    // The two rows whose descriptors the job makes itself.
    const auto& table = job.getPropertyTable();
    // The key is built with an empty display name and type and still finds the row. The row's own
    // key then supplies the descriptor's full details.
    const auto injections = table.find(Attribute("NumberOfErrorInjections", "", ""));
    ASSERT_NE(injections, table.end());
    EXPECT_EQ(injections->first.getDisplayName(), "Number of Error Injections");
    EXPECT_EQ(injections->first.getType(), "uint32");
    const auto enable = table.find(Attribute("Enable", "", ""));
    ASSERT_NE(enable, table.end());
    EXPECT_EQ(enable->first.getType(), "boolean");
}

// ---- The job on simulated drives --------------------------------------------------------------

struct Answer {
    // The outcome of the run as a whole. What happened on a single drive is reported inside
    // `output`, so this can be a success while a drive refused its command.
    Status result;
    std::unique_ptr<xml::XmlObject> output;
};

// The tests fill this by position as type, options, properties; changing the order of the members
// changes what those lists mean.
struct Request {
    std::string type = "Method";
    // Request attributes: descriptor and value text.
    std::vector<std::pair<Attribute, std::string>> options;
    // Names for "GetProperties", or the one attribute to set.
    std::vector<Attribute> properties;
};

// Runs the job directly, without the interface: the request names no serial number and the drives
// are handed over instead. A new job is made for each call, so anything that lasts from one run to
// the next is in the drives or the devices, not in the job.
Answer runJob(const Request& request, std::vector<std::shared_ptr<Device>> drives)
{
    dravoi::NVMeFeaturesJob job;
    dravoi::createJobRequest(job.request, "NVMeFeatures", request.type, "");
    for (const auto& [descriptor, value] : request.options) dravoi::setRequestProperty(*job.request, descriptor, value);
    for (const auto& property : request.properties) dravoi::addRequestProperty(*job.request, property);
    job.devices = std::move(drives);
    // The output object has to exist before the run, which writes into it by reference.
    Answer answer{Status(), xml::createObject()};
    answer.result = job.run(*answer.output);
    return answer;
}

std::pair<Attribute, std::string> setGet(const std::string& direction)
{
    return {dravoi::NVMeFeaturesJob::SetGetType(), direction};
}
// Identifiers travel as decimal text, so 0x0E is sent as "14".
std::pair<Attribute, std::string> featureId(unsigned id) { return {fattrs::FeatureId(), std::to_string(id)}; }

Attribute named(const std::string& name) { return Attribute(name, name, "string"); }

std::string value(const xml::XmlObject& object, const std::string& name)
{
    return jobs_doubles::propertyValue(object, name);
}

// Holds one simulated machine with the rig's two drives. Tests pass `plain` and `ocp` to `runJob`
// in the order they expect in the output, then compare the objects with the commands in the
// driver's journal.
class NVMeFeaturesJobOnDrives : public ::testing::Test {
protected:
    // Runs before each test with the faultless machine, and again from tests that want faults. A
    // second call replaces `plain` and `ocp`, so device pointers copied earlier must not be used
    // afterwards. The journal is cleared last, which keeps commands sent while scanning out of the
    // tests' counts.
    void start(const json& document = rig::machine())
    {
        // One machine at a time: the old one goes before the next is installed.
        manager.reset();
        // The explicit reset matters: assigning the new machine directly would construct it while
        // the old one still existed.
        installed.reset();
        installed = std::make_unique<testsupport::InstalledMachine>(document);
        manager = std::make_unique<dravo::core::DeviceManager>();
        // The configuration must be in place before the scan, since the scan is what finds and
        // identifies the devices.
        dravo::testsupport::configureLikeUpdater(*manager);
        manager->scan();
        plain = bySerial(rig::PLAIN_SERIAL);
        ocp = bySerial(rig::OCP_SERIAL);
        // A fatal assertion leaves only this function, but it also keeps the lines below from
        // using a null device.
        ASSERT_TRUE(plain && ocp);
        ASSERT_TRUE(plain->getAttributeBoolean(attrs::QuarnellNVMe())) << "product identification";
        // Identification does not recognise cloud SSDs; the drive's profile is one.
        ocp->setAttributeBoolean(attrs::OCPSupported(), true);
        (*installed)->clearJournal();
    }
    void SetUp() override { start(); }

    // Gives null when no scanned device has the serial number; `start` checks this for the two
    // drives of the rig.
    std::shared_ptr<Device> bySerial(const std::string& serial) const
    {
        for (const auto& device : manager->devices)
            if (device->getAttributeString(attrs::SerialNumber()) == serial) return device;
        return nullptr;
    }
    // Covers both drives in journal order; `target` tells whose command it was. Only Get or only
    // Set Features are returned, depending on the opcode.
    std::vector<rig::FeatureCommand> sent(unsigned opcode) const { return rig::featureCommands(**installed, opcode); }

    // Members are destroyed in reverse order, so the devices and the manager are released before
    // the machine they were found on. Keep this one declared first.
    std::unique_ptr<testsupport::InstalledMachine> installed;
    std::unique_ptr<dravo::core::DeviceManager> manager;
    std::shared_ptr<Device> plain, ocp;
};

// The default list has 15 features, so two drives give 30 objects, the first 15 for the first
// drive. Each object carries its drive's serial number as key, which is how a reader tells them
// apart.
TEST_F(NVMeFeaturesJobOnDrives, GetWithoutIdentifierReadsTheDefaultListPerDrive)
{
    auto answer = runJob({"Method", {setGet("get")}, {}}, {plain, ocp});
    ASSERT_EQ(answer.output->objects.size(), 30u);
    for (std::size_t i = 0; i < answer.output->objects.size(); ++i) {
        const auto& object = *answer.output->objects[i];
        EXPECT_EQ(object.getAttribute("name"), "NVMeFeatures") << i;
        EXPECT_EQ(object.getAttribute("key"), i < 15 ? rig::PLAIN_SERIAL : rig::OCP_SERIAL) << i;
    }
    // Dynamic MMIO (3rd) and thermal throttling (13th) are not this product's: they answer
    // without a command, so the order shows in the objects and in what the drives received.
    for (std::size_t at : {2u, 12u}) {
        EXPECT_EQ(answer.output->objects[at]->getAttribute("category"), "status");
        EXPECT_EQ(value(*answer.output->objects[at], "Code"), "3");
    }
    // The list's order without the two features that send nothing: 15 - 2 = 13 commands per drive,
    // 26 in all.
    const std::vector<unsigned> received = {0x01, 0x0B, 0x05, 0x08, 0x09, 0xE2, 0xC2,
                                            0x07, 0x02, 0xC8, 0x04, 0x06, 0x0A};
    const auto gets = sent(rig::GET_FEATURES);
    ASSERT_EQ(gets.size(), 2 * received.size());
    std::vector<unsigned> first(received.size()), second(received.size());
    // Splits the commands into two halves of 13. Differing targets show that one drive is finished
    // before the next begins, rather than the two being interleaved feature by feature.
    for (std::size_t i = 0; i < received.size(); ++i) {
        first[i] = gets[i].featureId();
        second[i] = gets[received.size() + i].featureId();
        EXPECT_EQ(gets[i].target, gets[0].target);
        EXPECT_NE(gets[received.size() + i].target, gets[0].target);
    }
    EXPECT_EQ(first, received);
    EXPECT_EQ(second, received);
    // A feature that read well is the feature's own object, renamed.
    EXPECT_EQ(answer.output->objects[0]->getAttribute("category"), "attributeList");
    EXPECT_NE(value(*answer.output->objects[0], "ArbitrationBurst"), "<absent>");
}

// A bad direction is refused for the request as a whole: the status comes back from the run, the
// output stays empty and neither drive receives a command.
TEST_F(NVMeFeaturesJobOnDrives, TheDirectionIsSetOrGetInAnyCase)
{
    struct Case {
        std::optional<std::string> direction;
        bool runs;
    };
    // Absent and empty are separate cases because one leaves the property out and the other sends
    // it without text. "gets" and "se" would pass if the word were compared only by its beginning.
    const std::vector<Case> cases = {{"GET", true}, {"gEt", true}, {"Get", true},  {std::nullopt, false},
                                     {"", false},   {"put", false}, {"gets", false}, {"se", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction.value_or("<absent>"));
        (*installed)->clearJournal();
        Request request{"Method", {featureId(0x08)}, {}};
        if (c.direction) request.options.push_back(setGet(*c.direction));
        auto answer = runJob(request, {plain, ocp});
        if (c.runs) {
            EXPECT_EQ(answer.output->objects.size(), 2u);
            EXPECT_EQ(sent(rig::GET_FEATURES).size(), 2u);
        } else {
            EXPECT_TRUE(answer.output->objects.empty());
            EXPECT_EQ(answer.result, Status(0, 36, "")) << answer.result.toString();
            EXPECT_TRUE((*installed)->journal().empty()) << "nothing sent";
        }
    }
}

// Unlike "get", a "set" without an identifier does not walk the default list. It sends a single
// command with identifier 0 and leaves the refusal to the drive.
TEST_F(NVMeFeaturesJobOnDrives, SetWithoutIdentifierSendsFeatureZero)
{
    auto answer = runJob({"Method", {setGet("SET")}, {}}, {plain});
    const auto sets = sent(rig::SET_FEATURES);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].featureId(), 0u);
    EXPECT_EQ(sets[0].nsid, 0u);
    ASSERT_EQ(answer.output->objects.size(), 1u);
    const auto& object = *answer.output->objects[0];
    EXPECT_EQ(object.getAttribute("category"), "status");
    EXPECT_EQ(object.getAttribute("key"), rig::PLAIN_SERIAL);
    // The drive's own answer for a feature it does not have.
    const Status invalidField = dravo::protocol_results::nvme::invalidFieldStatus();
    EXPECT_EQ(value(object, "Category"), std::to_string(invalidField.category));
    EXPECT_EQ(value(object, "Code"), std::to_string(invalidField.code));
}

// A refusal must neither stop the loop over the drives nor leak into the next drive's status
// object.
TEST_F(NVMeFeaturesJobOnDrives, AFailedSetLeavesTheNextDriveItsOwnOutcome)
{
    // The first drive refuses the temperature threshold with Invalid Field.
    start(rig::machine(json::array({rig::invalidField(rig::SET_FEATURES, 0x04)})));
    // The threshold is sent in kelvins: 80 + 273 = 353.
    const unsigned eightyCelsius = 353;
    const auto dword11 = std::make_pair(fattrs::DWORD11(), std::to_string(eightyCelsius));
    auto answer = runJob({"Method", {setGet("set"), featureId(0x04), dword11}, {}}, {plain, ocp});
    const auto sets = sent(rig::SET_FEATURES);
    ASSERT_EQ(sets.size(), 2u) << "the second drive is still sent its command";
    EXPECT_NE(sets[0].target, sets[1].target);
    for (const auto& set : sets) EXPECT_EQ(set.dword11, eightyCelsius);
    ASSERT_EQ(answer.output->objects.size(), 2u);
    EXPECT_EQ(answer.output->objects[0]->getAttribute("key"), rig::PLAIN_SERIAL);
    // The 2 is the status code that the rig's fault answers with, passed through from the drive.
    EXPECT_EQ(value(*answer.output->objects[0], "Code"), "2");
    EXPECT_EQ(answer.output->objects[1]->getAttribute("key"), rig::OCP_SERIAL);
    EXPECT_EQ(value(*answer.output->objects[1], "Code"), "0");
    EXPECT_EQ(value(*answer.output->objects[1], "Category"), "0");

    // The fault matches the Set Features opcode alone, so reading still works on the first drive.
    // The second returns 353 - 273 = 80.
    auto reread = runJob({"Method", {setGet("get"), featureId(0x04)}, {}}, {plain, ocp});
    ASSERT_EQ(reread.output->objects.size(), 2u);
    EXPECT_EQ(value(*reread.output->objects[0], "TempThreshold"), "70") << "unchanged";
    EXPECT_EQ(value(*reread.output->objects[1], "TempThreshold"), "80");
}

// A file is sent whole or not at all. Anything that is empty, too long, missing or not a regular
// file is reported in the drive's status object, and no command may go out with partial data or
// none.
TEST_F(NVMeFeaturesJobOnDrives, AnInputFileIsTheDataOnlyWhenARequestCanCarryItWhole)
{
    testsupport::TempDir dir;
    // The length is given because the text contains zero bytes, at which the string would
    // otherwise end after two characters. Read as little-endian, 10 27 is 2710h, which is 10000.
    const std::string timestamp("\x10\x27\x00\x00\x00\x00\x00\x00", 8);  // 10000 ms
    testsupport::writeFile(dir.file("timestamp.bin"), timestamp);
    testsupport::writeFile(dir.file("empty.bin"), "");
    testsupport::writeFile(dir.file("largest.bin"), std::string(nf::MAX_SET_FEATURES_BYTES, '\x5A'));
    testsupport::writeFile(dir.file("too-large.bin"), std::string(nf::MAX_SET_FEATURES_BYTES + 1, '\x5A'));
    std::filesystem::create_directory(dir.file("directory"));
    // Nobody writes to this fifo, and a blocking open for reading waits for a writer. A job that
    // simply opened the path would hang the test.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);

    struct Case {
        std::string file;
        unsigned id;
        std::size_t sentBytes;  // 0: nothing sent, 54 reported
        std::string data = "";
    };
    // The two large files straddle the limit: exactly the maximum is sent, one byte more is
    // refused. `/dev/zero` never reaches an end, so its size cannot be found by reading it
    // through.
    const std::vector<Case> cases = {
        {dir.file("timestamp.bin"), 0x0E, 8, timestamp},
        {dir.file("largest.bin"), 0x80, nf::MAX_SET_FEATURES_BYTES},
        {dir.file("empty.bin"), 0x0E, 0},
        {dir.file("missing.bin"), 0x0E, 0},
        {dir.file("too-large.bin"), 0x80, 0},
        {dir.file("directory"), 0x0E, 0},
        {dir.file("fifo"), 0x0E, 0},
        {"/dev/zero", 0x0E, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        (*installed)->clearJournal();
        auto answer =
            runJob({"Method", {setGet("set"), featureId(c.id), {fattrs::InputFile(), c.file}}, {}}, {plain});
        ASSERT_EQ(answer.output->objects.size(), 1u);
        const auto& object = *answer.output->objects[0];
        const auto sets = sent(rig::SET_FEATURES);
        if (c.sentBytes == 0) {
            EXPECT_EQ(value(object, "Category"), "10");
            EXPECT_EQ(value(object, "Code"), "54");
            EXPECT_TRUE(sets.empty());
        } else {
            ASSERT_EQ(sets.size(), 1u);
            EXPECT_EQ(sets[0].featureId(), c.id);
            EXPECT_EQ(sets[0].data.size(), c.sentBytes);
            // Contents are compared just for the timestamp; for the largest file the length is the
            // point.
            if (!c.data.empty()) {
                EXPECT_EQ(std::string(sets[0].data.begin(), sets[0].data.end()), c.data);
            }
        }
    }
}

// Both names lead to C2h, and what the drive's answer means depends on the OCP mark. Asking for
// the name that belongs to the other meaning is no error: the run succeeds and the output has no
// property.
TEST_F(NVMeFeaturesJobOnDrives, ReadOnlyWriteModeAndNativeMaxShareAnIdentifier)
{
    struct Case {
        const char* drive;
        const char* name;
        bool answered;
    };
    const std::vector<Case> cases = {
        {rig::PLAIN_SERIAL, "NativeMaxLBA", true},
        {rig::PLAIN_SERIAL, "Mode", false},
        {rig::OCP_SERIAL, "Mode", true},
        {rig::OCP_SERIAL, "NativeMaxLBA", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.drive) + " " + c.name);
        auto answer = runJob({"GetProperties", {}, {named(c.name)}}, {bySerial(c.drive)});
        EXPECT_EQ(answer.result, Status());
        if (c.answered) {
            ASSERT_EQ(answer.output->properties.size(), 1u);
            EXPECT_EQ(answer.output->properties[0]->getAttribute("name"), c.name);
        } else {
            EXPECT_TRUE(answer.output->properties.empty());
        }
    }
    // The highest address the rig gives the drive, one less than its 1953525168 blocks because
    // addresses start at 0.
    EXPECT_EQ(value(*runJob({"GetProperties", {}, {named("NativeMaxLBA")}}, {plain}).output, "NativeMaxLBA"),
              "1953525167");

    // A read that fails leaves its message under the name as the request wrote it.
    start(rig::machine(json::array({rig::invalidField(rig::GET_FEATURES, 0xC2)})));
    // "Mode" is the name an unmarked drive stays silent about when the read succeeds. When the
    // read fails there are no attributes to compare with, so the message appears even for this
    // name.
    auto failed = runJob({"GetProperties", {}, {named("mode")}}, {plain});
    ASSERT_EQ(failed.output->properties.size(), 1u);
    EXPECT_EQ(failed.output->properties[0]->getAttribute("name"), "mode");
    // The entry holds a message instead of a value, so its type is text whatever the property's
    // own type is.
    EXPECT_EQ(failed.output->properties[0]->getAttribute("type"), "string");
    EXPECT_NE(failed.output->properties[0]->getAttribute("value"), "");
}

// An answered property appears in the feature's spelling, a refusal in the request's. A caller
// matching names in the output therefore has to ignore case.
TEST_F(NVMeFeaturesJobOnDrives, NamesMatchInAnyCaseAndUnsupportedOnesSpeakOnlyWhenNamed)
{
    const std::vector<Attribute> asked = {named("aggregationtime"), named("disablethermalthrottle"), named("Bogus")};
    auto answer = runJob({"GetProperties", {}, asked}, {plain});
    EXPECT_EQ(value(*answer.output, "AggregationTime"), "0") << "the feature's own spelling";
    EXPECT_EQ(value(*answer.output, "disablethermalthrottle"), "The selected drive does not support this feature.");
    // Three names are asked for: one is answered, one is refused with a message, and "Bogus"
    // leaves no trace.
    EXPECT_EQ(answer.output->properties.size(), 2u) << "nothing for a name outside the table";

    // Unnamed, the same refusal stays silent.
    auto all = runJob({"GetProperties", {}, {}}, {plain});
    const auto names = jobs_doubles::propertyNames(*all.output);
    for (const char* expected : {"AggregationThreshold", "ArbitrationBurst", "NVMePowerState", "TempThreshold",
                                 "Timestamp", "NativeMaxLBA", "SMBusAddress", "IOCompletionQueuesRequested"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    // These have rows in the table but do not apply to the plain drive. Listing refusals for them
    // would bury the real values when no name was given.
    for (const char* silent : {"DisableThermalThrottle", "DynamicMMIOEnabled", "ClearHistory"}) {
        EXPECT_EQ(std::find(names.begin(), names.end(), silent), names.end()) << silent;
    }
}

// The second device is built by hand with a serial number and the maker's mark but without the
// NVMe mark. Properties carry no key that would show their drive, so repeating the first drive's
// values for it would go unnoticed by a reader.
TEST_F(NVMeFeaturesJobOnDrives, UnnamedPropertiesAreEachDrivesOwn)
{
    auto other = std::make_shared<Device>();
    other->setAttributeString(attrs::SerialNumber(), "K2X000000301");
    other->setAttributeBoolean(attrs::Quarnell(), true);

    // The baseline comes from the same machine rather than a fixed list, so the comparison holds
    // when features are added to the table. Without the check that it is not empty, two empty
    // lists would also agree.
    const auto alone = runJob({"GetProperties", {}, {}}, {plain});
    ASSERT_FALSE(alone.output->properties.empty());
    (*installed)->clearJournal();
    const auto after = runJob({"GetProperties", {}, {}}, {plain, other});
    EXPECT_EQ(jobs_doubles::propertyNames(*after.output), jobs_doubles::propertyNames(*alone.output));
    const auto onlyOther = runJob({"GetProperties", {}, {}}, {other});
    EXPECT_TRUE(onlyOther.output->properties.empty());
    EXPECT_EQ(onlyOther.result, Status());
}

// The refusals must come before anything is sent, which the empty lists of identifiers check; the
// one valid property must give exactly one command.
TEST_F(NVMeFeaturesJobOnDrives, SetPropertyGoesToTheRowsFeature)
{
    struct Case {
        Attribute property;
        Status expected;
        std::vector<unsigned> sent;
    };
    Attribute clear = fattrs::ClearHistory();
    clear.setBoolean(true);
    Attribute bogus("NoSuchProperty", "", "uint32");
    bogus.setUInt32(1);
    Attribute threshold = fattrs::TempThreshold();
    ASSERT_EQ(threshold.setValueFromString("75"), Status());
    // The two refusals differ in their code: 34 for a name that has a row but whose feature this
    // drive lacks, 36 for a name with no row at all.
    const std::vector<Case> cases = {
        {clear, Status(10, 34, ""), {}},
        {bogus, Status(10, 36, ""), {}},
        {threshold, Status(), {0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property.getName());
        (*installed)->clearJournal();
        auto answer = runJob({"SetProperty", {}, {c.property}}, {plain});
        EXPECT_EQ(answer.result, c.expected) << answer.result.toString();
        const auto sets = sent(rig::SET_FEATURES);
        EXPECT_EQ(rig::featureIds(sets), c.sent);
        if (!sets.empty()) {
            // 75 degrees Celsius is sent as 75 + 273 = 348 in the low 16 bits. The mask leaves out
            // the bits above, where the standard puts the sensor and threshold type selection.
            EXPECT_EQ(sets[0].dword11 & 0xFFFF, 75u + 273u);
        }
    }
}

// Needs no fixture, since no drive is touched. With an empty device list a "Method" request fails
// with a status of its own, while "GetProperties" succeeds with nothing to show, so callers cannot
// take success as proof that a drive was there.
TEST(NVMeFeaturesJobWithoutDrives, MethodHasNoDeviceAndPropertiesAreEmpty)
{
    auto method = runJob({"Method", {setGet("get")}, {}}, {});
    EXPECT_EQ(method.result, Status(10, 5, ""));
    EXPECT_TRUE(method.output->objects.empty());
    auto properties = runJob({"GetProperties", {}, {}}, {});
    EXPECT_EQ(properties.result, Status());
    EXPECT_TRUE(properties.output->properties.empty());
    EXPECT_TRUE(properties.output->objects.empty());
}

}  // namespace nvme_features_job_test_file
