/*
 * Checks the XML that createJobRequest builds from a job name, a type and a drive id, and what the
 * two property helpers add to it. The id becomes at most one selector in a "Devices" list.
 * Properties for the job to work on are collected in a nested object, while options sit directly
 * on the request beside "Scan".
 */
#include <gtest/gtest.h>

#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "tests/jobs/JobDoubles.h"

namespace job_request_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
using dravo::core::Attribute;

// A drive id as a user would give it, and the name and value of the selector it should turn into.
struct SelectorCase {
    std::string id;
    std::string name;
    std::string value;
};

TEST(JobRequest, TheDriveIdChoosesTheSelector)
{
    // Digits alone give an Index. BootDrive matches in any case and keeps the caller's spelling.
    // "PhysicalDrive2" gains the device prefix, while a full path passes unchanged. "-1" and "12A"
    // are not pure digits and "PHYS0001" merely starts like a physical drive, so all three fall
    // through to SerialNumber.
    const std::vector<SelectorCase> cases = {
        {"3", "Index", "3"},
        {"BootDrive", "BootDrive", "BootDrive"},
        {"BOOTDRIVE", "BootDrive", "BOOTDRIVE"},
        {"PhysicalDrive2", "Path", "\\\\.\\PhysicalDrive2"},
        {"\\\\.\\PHYSICALDRIVE1", "Path", "\\\\.\\PHYSICALDRIVE1"},
        {"LSI:0:3", "Path", "LSI:0:3"},
        {"-1", "SerialNumber", "-1"},
        {"12A", "SerialNumber", "12A"},
        {"PHYS0001", "SerialNumber", "PHYS0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Starts out null; createJobRequest fills it.
        std::unique_ptr<xml::XmlObject> request;
        dravoi::createJobRequest(request, "QuarnellSSD", "GetProperties", c.id);
        // The size checks are assertions because the lines after them index into the containers.
        ASSERT_EQ(request->lists.size(), 1u);
        const auto& list = *request->lists[0];
        EXPECT_EQ(list.getAttribute("name"), "Devices");
        ASSERT_EQ(list.items.size(), 1u);
        EXPECT_EQ(list.items[0]->getAttribute("name"), "Device");
        ASSERT_EQ(list.items[0]->properties.size(), 1u);
        const auto& selector = *list.items[0]->properties[0];
        // Comparing the whole attribute map also catches an extra attribute, not just a wrong one.
        EXPECT_EQ(selector.getAttributes(), (std::map<std::string, std::string>{
                                                {"category", "attribute"}, {"name", c.name}, {"type", "string"},
                                                {"value", c.value}}));
    }
}

TEST(JobRequest, AnEmptyIdMeansEveryDriveAndEveryRequestAsksForAScan)
{
    std::unique_ptr<xml::XmlObject> request;
    dravoi::createJobRequest(request, "FirmwareUpdate", "Method", "");
    EXPECT_EQ(request->getAttributes(),
              (std::map<std::string, std::string>{{"name", "FirmwareUpdate"}, {"type", "Method"}}));
    // No list at all, rather than an empty "Devices" list, is how a request addresses every drive.
    EXPECT_TRUE(request->lists.empty());
    EXPECT_TRUE(request->objects.empty());
    ASSERT_EQ(request->properties.size(), 1u);
    const auto& scan = *request->properties[0];
    EXPECT_EQ(scan.getAttribute("name"), "Scan");
    EXPECT_EQ(scan.getAttribute("type"), "boolean");
    EXPECT_EQ(scan.getAttribute("value"), "true");
    // The size is "0" next to the value "true", so it does not count the characters of that text.
    EXPECT_EQ(scan.getAttribute("size"), "0");
}

TEST(JobRequest, PropertiesToReadShareOneObjectAndOptionsStayOnTheRequest)
{
    std::unique_ptr<xml::XmlObject> request;
    dravoi::createJobRequest(request, "QuarnellSSD", "GetProperties", "");
    dravoi::addRequestProperty(*request, Attribute("ModelNumber", "", "string"));
    dravoi::addRequestProperty(*request, Attribute("SerialNumber", "", "string"));
    dravoi::setRequestProperty(*request, Attribute("FirmwareFile", "Firmware File", "string"), "true");

    // The second addRequestProperty call reuses the object the first one made, and the properties
    // keep the order of the calls.
    ASSERT_EQ(request->objects.size(), 1u);
    const auto& properties = *request->objects[0];
    EXPECT_EQ(properties.getAttribute("name"), "Properties");
    ASSERT_EQ(properties.properties.size(), 2u);
    EXPECT_EQ(properties.properties[0]->getAttribute("name"), "ModelNumber");
    EXPECT_EQ(properties.properties[1]->getAttribute("name"), "SerialNumber");

    // The option comes second, after the "Scan" property that createJobRequest already put at
    // index 0.
    ASSERT_EQ(request->properties.size(), 2u);
    const auto& option = *request->properties[1];
    EXPECT_EQ(option.getAttribute("name"), "FirmwareFile");
    EXPECT_EQ(option.getAttribute("value"), "true");
    EXPECT_EQ(option.getAttribute("size"), "0") << "the size stays that of the attribute's own value";
}

}  // namespace job_request_test_file
