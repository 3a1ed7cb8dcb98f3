// The namespace road of the max address job, on OCP drives behind the maker's miniport driver:
// the size it asks for, every refusal before the first command that changes the drive, and the
// drive's state after a failure at each step, as its controller shows it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/interfaces/dravoi/jobs/MaxAddressJob.h"
#include "tests/max_address_job/ResizeRig.h"

namespace namespace_resize_test_file {

namespace attrs = dravo::core::attributes;
namespace maxattrs = dravo::features::max_address::attributes;
using dravo::core::Attribute;
using dravo::core::AttributeCollection;
using dravo::core::Device;
using dravo::core::Status;
using nlohmann::json;
using resizerig::GIB;
using resizerig::NamespaceState;
using Commands = std::vector<std::string>;

constexpr std::uint64_t NATIVE_MAX = 8 * GIB / 512 - 1;  // 8 GiB of 512-byte sectors
const Commands REPLACED = {"detach", "delete", "create", "attach 1"};

AttributeCollection request(const Attribute& descriptor, std::uint64_t value)
{
    AttributeCollection collection;
    Attribute valued = descriptor;
    if (descriptor.getType() == "boolean") {
        valued.setBoolean(true);
    } else {
        valued.setUInt64(value);
    }
    collection.add(valued);
    return collection;
}

struct Outcome {
    Status status;
    Commands sent;
    std::vector<NamespaceState> after;
};

// Resizes the OCP drive of a machine holding only it; `prepare` changes the scanned drive first.
Outcome resize(const json& drive, const AttributeCollection& wanted,
               const std::function<void(Device&)>& prepare = [](Device&) {})
{
    resizerig::Scanned scanned(resizerig::miniportMachine({resizerig::miniportDisk(drive)}));
    auto device = scanned.device(resizerig::OCP_SERIAL);
    EXPECT_NE(device, nullptr);
    if (!device) return {};
    EXPECT_TRUE(device->getAttributeBoolean(attrs::NamespaceManagementSupported()));
    prepare(*device);
    scanned.machine().clearJournal();
    Outcome outcome;
    outcome.status = resizerig::jobFor(device)->namespaceRunner(wanted);
    outcome.sent = resizerig::namespaceCommands(scanned.machine());
    outcome.after = resizerig::namespaces(device);
    return outcome;
}

json ocpDrive(std::uint64_t totalBytes = 8 * GIB, std::uint64_t blocks = 1000000, const json& nvme = json::object())
{
    json patch = {{"ocp", true}};
    patch.merge_patch(nvme);
    return resizerig::nvmeDrive(resizerig::OCP_SERIAL, resizerig::MORDANE_MODEL, totalBytes, blocks, patch);
}

json noNamespace()
{
    json drive = ocpDrive();
    drive["state"]["namespaces"] = json::array();
    return drive;
}

std::function<void(Device&)> granularity(std::uint64_t bytes, std::optional<std::uint32_t> sector = std::nullopt)
{
    return [bytes, sector](Device& device) {
        device.setAttributeUInt64(attrs::DynamicNamespaceGranularity(), bytes);
        if (sector) device.setAttributeUInt32(attrs::SectorDataSize(), *sector);
    };
}

TEST(NamespaceResize, TheSizeAskedForAndTheRefusals)
{
    const std::vector<NamespaceState> untouched = {{1, true, 1000000}};
    const auto replacedBy = [](std::uint64_t size) { return std::vector<NamespaceState>{{1, true, size}}; };
    struct Case {
        const char* name;
        json drive;
        AttributeCollection wanted;
        std::function<void(Device&)> prepare;
        Status status;
        std::string message;  // checked when not empty
        Commands sent;
        std::vector<NamespaceState> after;
    } cases[] = {
        {"two namespaces", ocpDrive(8 * GIB, 1000, {{"namespaces", {{{"nsid", 1}, {"blocks", 1000}}, {{"nsid", 2}, {"blocks", 1000}}}}}),
         request(maxattrs::Native(), 0), granularity(0), Status(10, 242, ""), "", {},
         {{1, true, 1000}, {2, true, 1000}}},
        // Identification reads no sector size off a drive without a namespace; the scan of a
        // drive that has one gives 512.
        {"no namespace: only create and attach", noNamespace(), request(maxattrs::Capacity(), 4), granularity(GIB, 512),
         Status(), "", {"create", "attach 1"}, replacedBy(4 * GIB / 512)},
        {"Capacity of the whole drive", ocpDrive(), request(maxattrs::Capacity(), 8), granularity(GIB), Status(), "",
         REPLACED, replacedBy(NATIVE_MAX + 1)},
        {"Capacity one GiB more", ocpDrive(), request(maxattrs::Capacity(), 9), granularity(GIB), Status(10, 243, ""),
         "Requested LBA resize larger than maximum size of drive. Max size is 8GB.", {}, untouched},
        {"Capacity 0", ocpDrive(), request(maxattrs::Capacity(), 0), granularity(GIB), Status(0, 36, ""), "", {},
         untouched},
        {"Value at the native maximum is not corrected", ocpDrive(), request(maxattrs::Value(), NATIVE_MAX),
         granularity(3 * 4096), Status(), "", REPLACED, replacedBy(NATIVE_MAX + 1)},
        {"Value below one granule", ocpDrive(), request(maxattrs::Value(), 7), granularity(4096), Status(0, 36, ""), "",
         {}, untouched},
        {"Value past the native maximum", ocpDrive(), request(maxattrs::Value(), NATIVE_MAX + 1), granularity(GIB),
         Status(10, 243, ""),
         "Requested LBA resize larger than maximum size of drive. Max size is 16777215 sectors (7GB).", {}, untouched},
        {"rounded up to whole granules", ocpDrive(), request(maxattrs::Value(), 100), granularity(4096), Status(), "",
         REPLACED, replacedBy(104)},
        {"already whole granules", ocpDrive(), request(maxattrs::Value(), 103), granularity(4096), Status(), "",
         REPLACED, replacedBy(104)},
        {"Percent truncates", ocpDrive(2000 * 512, 1000), request(maxattrs::Percent(), 50), granularity(0), Status(), "",
         REPLACED, replacedBy(1000)},
        {"Percent 0", ocpDrive(), request(maxattrs::Percent(), 0), granularity(0), Status(0, 36, ""), "", {}, untouched},
        {"Percent 101", ocpDrive(), request(maxattrs::Percent(), 101), granularity(0), Status(0, 36, ""), "", {},
         untouched},
        {"no sector size counts as 512", ocpDrive(), request(maxattrs::Native(), 0), granularity(GIB, 0), Status(), "",
         REPLACED, replacedBy(NATIVE_MAX + 1)},
        {"none of the four", ocpDrive(), request(attrs::SerialNumber(), 0), granularity(GIB), Status(0, 36, ""), "", {},
         untouched},
        // Where the drive gives no granularity, nothing is divided by it and any size goes.
        {"no granularity", ocpDrive(), request(maxattrs::Value(), 100), granularity(0), Status(), "", REPLACED,
         replacedBy(101)},
        {"rounding up past the drive", ocpDrive(8 * GIB + 100 * 512), request(maxattrs::Value(), NATIVE_MAX + 85),
         granularity(GIB), Status(10, 243, ""), "Requested LBA resize larger than maximum size of drive. Max size is 8GB.",
         {}, untouched},
        {"no total capacity", ocpDrive(8 * GIB, 1000000, {{"identifyFields", {{"TNVMCAP", 0}}}}),
         request(maxattrs::Native(), 0), granularity(GIB), Status(10, 33, ""), "", {}, untouched},
        {"a partitioned drive", ocpDrive(), request(maxattrs::Native(), 0),
         [](Device& device) { device.getPartitions().push_back(AttributeCollection()); }, Status(10, 94, ""), "", {},
         untouched},
        {"a RAID member", ocpDrive(), request(maxattrs::Native(), 0),
         [](Device& device) { device.setAttributeBoolean(attrs::RAIDMember(), true); }, Status(10, 12, ""), "", {},
         untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = resize(c.drive, c.wanted, c.prepare);
        EXPECT_EQ(outcome.status, c.status) << outcome.status.toString();
        if (!c.message.empty()) {
            EXPECT_EQ(outcome.status.message, c.message);
        }
        EXPECT_EQ(outcome.sent, c.sent);
        EXPECT_EQ(outcome.after, c.after);
    }
}

TEST(NamespaceResize, TheNamespaceTheDriveCreatedIsTheOneAttached)
{
    const Outcome outcome = resize(ocpDrive(8 * GIB, 1000000, {{"assignNsid", 3}}), request(maxattrs::Capacity(), 4),
                                   granularity(GIB));
    EXPECT_EQ(outcome.status, Status()) << outcome.status.toString();
    EXPECT_EQ(outcome.sent, (Commands{"detach", "delete", "create", "attach 3"}));
    EXPECT_EQ(outcome.after, (std::vector<NamespaceState>{{3, true, 4 * GIB / 512}}));
}

TEST(NamespaceResize, AFailureAtEachStepLeavesTheDriveWhereThatStepLeftIt)
{
    struct Case {
        const char* step;
        int opcode, select;
        Commands sent;
        std::vector<NamespaceState> after;
    } cases[] = {
        {"Detach", 0x15, 1, {"detach"}, {{1, true, 1000000}}},
        {"Delete", 0x0D, 1, {"detach", "delete"}, {{1, false, 1000000}}},
        {"Create", 0x0D, 0, {"detach", "delete", "create"}, {}},
        {"Attach", 0x15, 0, {"detach", "delete", "create", "attach 1"}, {{1, false, 4 * GIB / 512}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        json drive = ocpDrive();
        drive["faults"] = {{{"opcode", c.opcode}, {"subcode", c.select}, {"action", "status"}, {"sct", 0}, {"sc", 6}}};
        const Outcome outcome = resize(drive, request(maxattrs::Capacity(), 4), granularity(GIB));
        EXPECT_NE(outcome.status, Status());
        EXPECT_EQ(outcome.status.message.rfind(std::string(c.step) + " namespace failed: ", 0), 0u)
            << outcome.status.message;
        EXPECT_EQ(outcome.sent, c.sent);
        EXPECT_EQ(outcome.after, c.after);
    }
}

}  // namespace namespace_resize_test_file
