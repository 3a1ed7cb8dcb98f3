// Finding a listed drive again among the devices of a later scan, by what its listing read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "pemlox/ListedDrive.h"

namespace listed_drive_test_file {

namespace attrs = dravo::core::attributes;
using dravo::core::Device;
using pemlox::ssd::ListedDrive;
using Place = std::vector<std::pair<std::string, std::string>>;

struct Spec {
    std::string serial;
    std::string model;
    std::string path;
    std::string instance;
    int port = -1;  // -1: no SCSI address
    int target = 0;
    std::string sasAddress;  // hexadecimal, "" for none
};

std::shared_ptr<Device> device(int index, const Spec& spec)
{
    auto made = std::make_shared<Device>();
    made->setAttributeUInt32(attrs::Index(), static_cast<uint32_t>(index));
    if (!spec.serial.empty()) made->setAttributeString(attrs::SerialNumber(), spec.serial);
    if (!spec.model.empty()) made->setAttributeString(attrs::ModelNumber(), spec.model);
    made->setAttributeString(attrs::DevicePath(), spec.path);
    if (!spec.instance.empty()) made->setAttributeString(attrs::PNPString(), spec.instance);
    if (spec.port >= 0) {
        made->setAttributeUInt32(attrs::SCSIPortNumber(), static_cast<uint32_t>(spec.port));
        made->setAttributeUInt8(attrs::TargetID(), static_cast<uint8_t>(spec.target));
    }
    if (!spec.sasAddress.empty()) {
        uint8_t bytes[8] = {};
        for (std::size_t i = 0; i < 8; ++i) {
            bytes[i] = static_cast<uint8_t>(std::stoi(spec.sasAddress.substr(2 * i, 2), nullptr, 16));
        }
        made->getAttributes().add(dravo::core::Attribute(attrs::SASAddress(), bytes, 8));
    }
    return made;
}

TEST(ListedDrive, TheDriveIsFoundByWhatItsListingReadAndNeverByItsPosition)
{
    const std::vector<std::shared_ptr<Device>> devices = {
        device(0, {"QNA", "ORVIK A", R"(\\.\PHYSICALDRIVE0)", R"(SCSI\DISK\0)", 0, 0, ""}),
        device(1, {"QNB", "ORVIK A", R"(\\.\PHYSICALDRIVE1)", R"(SCSI\DISK\1)", 0, 1, ""}),
        // Two members of one CSMI port: one path, one SCSI address, two SAS addresses.
        device(2, {"QNR1", "ORVIK R", "CSMI_P", "", 2, 0, "5000C50012345678"}),
        device(3, {"QNR2", "ORVIK R", "CSMI_P", "", 2, 0, "5000C50012345679"}),
        // Another maker's drive that reports the same serial number as the first.
        device(4, {"QNA", "KESTREL", R"(\\.\PHYSICALDRIVE7)", R"(SCSI\DISK\7)", 0, 7, ""}),
        // A register-level drive: no serial number, no model.
        device(5, {"", "", R"(\\.\SCSI5:)", R"(PCI\CTRL\5)", 5, 0, ""}),
    };
    const auto placeOf = [&](std::size_t i) { return ListedDrive::placeOf(*devices[i]); };
    const struct Case {
        const char* label;
        ListedDrive listed;
        int found;           // the index of the device found; -1 for none
        std::string reason;  // a part of why none is
    } cases[] = {
        {"at its own path", {"QNA", "ORVIK A", R"(\\.\PHYSICALDRIVE0)", {}}, 0, ""},
        {"listed through a port, at its disk now", {"QNA", "ORVIK A", R"(\\.\SCSI0:)", {}}, 0, ""},
        {"listed through a port as another model", {"QNA", "ORVIK Z", R"(\\.\SCSI0:)", {}}, -1, "not found"},
        {"listed at a disk that left, its instance and address elsewhere",
         {"QNA", "ORVIK A", R"(\\.\PHYSICALDRIVE9)", placeOf(0)}, 0, ""},
        {"listed at a disk that left", {"QNA", "ORVIK A", R"(\\.\PHYSICALDRIVE9)", {}}, -1,
         R"(The listed drive QNA at \\.\PHYSICALDRIVE9 is not found any more.)"},
        {"a member by its serial number", {"QNR2", "ORVIK R", "CSMI_P", placeOf(3)}, 3, ""},
        {"a member without a serial number, by its SAS address", {"", "", "CSMI_P", placeOf(3)}, 3, ""},
        {"without a serial number, a port's address alone",
         {"", "", "CSMI_P", {{attrs::SCSIPortNumber().getName(), "2"}}}, -1, "More than one drive answers"},
        {"without a serial number, a path alone", {"", "", R"(\\.\SCSI5:)", {}}, -1,
         "Its listing read nothing that tells it from another drive."},
        {"without a serial number, at another position now", {"", "", R"(\\.\SCSI5:)", placeOf(5)}, 5, ""},
        {"without a serial number, its instance gone",
         {"", "", R"(\\.\SCSI5:)", {{attrs::PNPString().getName(), R"(PCI\CTRL\9)"}}}, -1, "is not found any more"},
        {"gone", {"QNGONE", "ORVIK A", "", {}}, -1, "The listed drive QNGONE is not found any more."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ListedDrive::Found found = c.listed.findIn(devices);
        if (c.found < 0) {
            EXPECT_FALSE(found.device);
            EXPECT_NE(found.reason.find(c.reason), std::string::npos) << found.reason;
        } else {
            ASSERT_TRUE(found.device) << found.reason;
            EXPECT_EQ(found.device, devices[c.found]);
            EXPECT_TRUE(found.reason.empty());
        }
    }
}

}  // namespace listed_drive_test_file
