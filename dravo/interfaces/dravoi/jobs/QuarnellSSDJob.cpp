#include "dravo/interfaces/dravoi/jobs/QuarnellSSDJob.h"

#include <exception>

#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceXmlConverter.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/ListingRows.h"

namespace dravo::interfaces::dravoi {

namespace xml = core::xml;
namespace attributes = core::attributes;
using core::Status;

namespace {

constexpr char QUARNELL_SSD_JOB_NAME[] = "QuarnellSSD";
constexpr char LISTING_NAME[] = "Quarnell SSDs";

std::unique_ptr<xml::XmlObject> cloneObject(const xml::XmlObject& object)
{
    return std::unique_ptr<xml::XmlObject>(static_cast<xml::XmlObject*>(object.clone().release()));
}

// The drive's object key: its serial number, and the namespace id where the drive can carry
// several namespaces, so that each namespace of one controller keeps an object of its own.
std::string keyOf(const core::Device& drive)
{
    std::string key = drive.getAttributeString(attributes::SerialNumber());
    if (drive.getAttributeBoolean(attributes::NamespaceManagementSupported()) &&
        drive.hasAttribute(attributes::NamespaceId())) {
        key += " " + core::strings::toString(drive.getAttribute(attributes::NamespaceId()).getUInt32());
    }
    return key;
}

// Runs the child on one drive with a request of its own for one property and takes what it
// answered. A child that throws costs only its property.
void runChild(Job& child, xml::XmlObject& working, const core::Attribute& property,
              const std::shared_ptr<core::Device>& drive, core::AttributeCollection& result)
{
    working.attribute(xml::NAME) = child.getName();
    working.objects.clear();
    addRequestProperty(working, property);
    child.request = cloneObject(working);
    child.devices = {drive};
    auto output = xml::createObject();
    try {
        child.run(*output);
        result.add(*xml::convert::toAttributeCollection(*output));
    } catch (const std::exception& error) {
        DRAVO_LOG(error) << "Job " << child.getName() << " failed on property " << property.getName() << ": "
                         << error.what();
    } catch (const Status& error) {
        DRAVO_LOG(error) << "Job " << child.getName() << " failed on property " << property.getName() << ": "
                         << error.toString();
    } catch (...) {
        DRAVO_LOG(error) << "Job " << child.getName() << " failed on property " << property.getName();
    }
    child.devices.clear();
}

}  // namespace

QuarnellSSDJob::QuarnellSSDJob() : Job(QUARNELL_SSD_JOB_NAME)
{
    for (const auto& row : listingRows()) propertyTable[row.descriptor] = std::shared_ptr<Job>(row.makeChild());
}

QuarnellSSDJob::~QuarnellSSDJob() = default;

std::unique_ptr<Job> QuarnellSSDJob::clone() const { return cloneJob(*this); }

std::unique_ptr<xml::XmlObject> QuarnellSSDJob::describe() const
{
    return describeJob(QUARNELL_SSD_JOB_NAME, METHOD);
}

Status QuarnellSSDJob::getProperties(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    auto working = request ? cloneObject(*request) : xml::createObject();
    auto requested = getRequestedProperties();
    const std::size_t named = requested->size();

    for (const auto& drive : devices) {
        core::AttributeCollection result;
        if (named == 0) {
            // Later drives still see the names earlier drives added; only what a drive has is
            // answered, so the extra names cost nothing but the lookups.
            requested->add(drive->getAttributes());
            for (const auto& row : propertyTable) requested->add(row.first);
        }
        for (const auto& entry : *requested) {
            const core::Attribute& property = entry.second;
            if (property.getName() == attributes::NamespaceId().getName() &&
                !drive->getAttributeBoolean(attributes::QuarnellNVMe())) {
                DRAVO_LOG(info) << "Namespace id hidden for Non-NVMe drive";
                continue;
            }
            const auto row = propertyTable.find(property);
            if (row == propertyTable.end()) {
                const auto own = drive->getAttributes().find(property.getName());
                if (own != drive->getAttributes().end()) result.add(own->second);
            } else {
                runChild(*row->second, *working, property, drive, result);
            }
            if (named != 0 && !result.contains(property.getName())) {
                DRAVO_LOG(info) << "Failed to find property: " << property.getDisplayName();
            }
        }
        auto object = xml::convert::attributesToXml(result);
        object->attribute(xml::KEY) = keyOf(*drive);
        output.objects.push_back(std::move(object));
    }
    return core::statuses::success();
}

Status QuarnellSSDJob::runMethod(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    const Status result = core::statuses::success();
    output.attribute(xml::NAME) = LISTING_NAME;
    output.attribute(xml::KEY) = LISTING_NAME;
    for (const auto& drive : devices) output.objects.push_back(xml::convert::deviceToXml(*drive));
    DRAVO_LOG(info) << result.toString();
    return result;
}

}  // namespace dravo::interfaces::dravoi
