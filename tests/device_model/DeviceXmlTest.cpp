#include <gtest/gtest.h>

#include "tests/support/DeviceDoubles.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceXmlConverter.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::core::xml::convert {
namespace device_xml_test_file {

using testsupport::ScriptedCommandPath;

std::string text(const XmlElement& element)
{
    std::string out;
    element.write(out);
    return out;
}

TEST(DeviceXml, AnEmptyDeviceHoldsThreeEmptyListsBeforeItsAttributes)
{
    EXPECT_EQ(text(*deviceToXml(Device())),
              "<Object category=\"device\"><List category=\"commandSetList\"></List>"
              "<List category=\"commandPathList\"></List><List category=\"partitionList\"></List>"
              "<Object category=\"attributeList\"></Object></Object>");
}

TEST(DeviceXml, PathTimeoutsAreWholeSecondsRoundedUp)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {1500000000ULL, "2"}, {0, "0"}, {5000000000ULL, "5"}};
    for (const auto& [nanoseconds, seconds] : cases) {
        ScriptedCommandPath path("ata::msft");
        path.setTimeout(nanoseconds);
        EXPECT_EQ(text(*commandPathToXml(path)),
                  std::string("<Object category=\"commandPath\"><Property name=\"name\" value=\"ata::msft\"/>"
                              "<Property name=\"timeout\" value=\"") +
                      seconds + "\"/></Object>");
    }
}

TEST(DeviceXml, DeviceFormListsSetsAndPathsInByteOrder)
{
    Device device;
    for (const auto& [set, path] : {std::pair{commandset::SCSI, "scsi::msft"}, std::pair{commandset::NVME, "nvme::a"},
                                    std::pair{commandset::ATA, "ata::msft"}}) {
        device.addCommandPath(std::make_shared<ScriptedCommandPath>(path));
        device.setCommandSet(set, path);
    }
    AttributeCollection partition;
    partition.setString(Attribute("Path", "Path", "string"), "C:");
    device.getPartitions().push_back(partition);
    device.setAttributeString(attributes::SerialNumber(), "S1");

    const std::string written = text(*deviceToXml(device));
    const std::string sets =
        "<List category=\"commandSetList\">"
        "<Object category=\"commandSet\"><Property name=\"name\" value=\"ATA\"/>"
        "<Property name=\"commandPathName\" value=\"ata::msft\"/></Object>"
        "<Object category=\"commandSet\"><Property name=\"name\" value=\"NVME\"/>"
        "<Property name=\"commandPathName\" value=\"nvme::a\"/></Object>"
        "<Object category=\"commandSet\"><Property name=\"name\" value=\"SCSI\"/>"
        "<Property name=\"commandPathName\" value=\"scsi::msft\"/></Object></List>";
    EXPECT_EQ(written.find(sets), std::string("<Object category=\"device\">").size()) << written;

    const auto ata = written.find("value=\"ata::msft\"/><Property name=\"timeout\"");
    const auto nvme = written.find("value=\"nvme::a\"/><Property name=\"timeout\"");
    const auto scsi = written.find("value=\"scsi::msft\"/><Property name=\"timeout\"");
    EXPECT_LT(ata, nvme);
    EXPECT_LT(nvme, scsi);
    EXPECT_NE(scsi, std::string::npos);

    EXPECT_NE(written.find("<List category=\"partitionList\"><Object category=\"partition\"><Property category="
                           "\"attribute\" displayName=\"Path\" name=\"Path\" size=\"3\" type=\"string\" value=\"C:\"/>"
                           "</Object></List>"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("<Object category=\"attributeList\"><Property category=\"attribute\" "
                           "displayName=\"Serial Number\" name=\"SerialNumber\""),
              std::string::npos)
        << written;
}

}  // namespace device_xml_test_file
}  // namespace dravo::core::xml::convert
