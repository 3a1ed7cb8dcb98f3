/*
 * Turns a wanted size into a last LBA and sets it on the one selected drive, and reports the
 * native maximum of the selected drives. Requests for a change meet in runner: runMethod passes on
 * the request attributes, while setProperty first parses its text into a request of one entry. The
 * runner reads the native maximum, has chosen and runnerTarget work out the target, and calls
 * setMaxAddress only after a successful read and with a nonzero target. If it answers
 * maxAddressNotSupported, setProperty goes on to namespaceRunner with the same request. A target
 * of 0 stands for a refusal throughout.
 */
#include "dravo/interfaces/dravoi/jobs/MaxAddressJob.h"

#include <optional>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/features/max_address/MaxAddress.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/MaxAddressTargets.h"

namespace dravo::interfaces::dravoi {

// Named, not anonymous: the library builds as unity sources.
namespace max_address_job_detail {

namespace xml = core::xml;
namespace maxattrs = features::max_address::attributes;
namespace targets = max_address_targets;
using core::Attribute;
using core::Status;

constexpr char MAX_ADDRESS_JOB_NAME[] = "MaxAddress";
using targets::DEFAULT_SECTOR;
using targets::succeeded;

// The runner's answer whenever the target comes out as 0, which includes a request that names none
// of the four properties.
Status invalidMaxAddressValue()
{
    return Status(10, 42,
                  "Invalid max address value. Please select a positive value less than or equal to the native max LBA.");
}

Status invalidMaxAddressParameter()
{
    return Status(10, 43,
                  "Invalid parameter for max address feature. Supported parameters are capacity, native, percent, and "
                  "value.");
}

// The sense outcomes of a READ NATIVE MAX whose return registers could not be read in full: the
// drive may well have answered, so a request that names its target outright is still checked.
bool senseDataIncomplete(const Status& status)
{
    return status == core::statuses::senseLogIndexAndLbaUpperNonZero() ||
           status == core::statuses::senseLbaUpperOnlyNonZero();
}

std::string withoutGB(std::string text)
{
    core::strings::replaceAll(text, "GB", "");
    return text;
}

// A sector size of 0 would make lastLbaOfCapacity return 0, and so have every Capacity request
// refused.
std::uint64_t defaultedSector(std::uint64_t sector)
{
    if (sector != 0) return sector;
    DRAVO_LOG(error) << "FAILED TO RETRIEVE SECTOR DATA SIZE !!!!, SETTING TO DEFAULT - 512";
    return DEFAULT_SECTOR;
}

// The target LBA of the runner, 0 when the request is refused.
std::uint64_t runnerTarget(const targets::Request& request, std::uint64_t native, std::uint64_t sector,
                           bool unchecked)
{
    // The native maximum is the last LBA, so the sector count is one more; 128 bits keep the sum
    // and the product from wrapping. For native 1953525167 and 512-byte sectors this gives 931
    // whole GiB, the fraction being cut off.
    const core::uint128 nativeGiB = ((static_cast<core::uint128>(native) + 1) * sector) >> 30;
    switch (request.choice) {
    case targets::Choice::Capacity:
        DRAVO_LOG(info) << "Capacity parameter selected with value of: " << request.number;
        // A capacity equal to the whole GiB count is accepted. When unchecked is set there is no
        // native maximum to compare with, so the number goes straight to the arithmetic.
        if (!unchecked && (request.number == 0 || request.number > nativeGiB)) return 0;
        // For example, 931 GiB in 512-byte sectors is 1952448512 sectors, so the target is LBA
        // 1952448511.
        return targets::lastLbaOfCapacity(request.number, sector);
    case targets::Choice::Native:
        DRAVO_LOG(info) << "Native parameter selected with value: " << native;
        return native;
    case targets::Choice::Percent:
        DRAVO_LOG(info) << "Percent parameter selected with value: " << request.number;
        if (request.number == 0 || request.number > 100) return 0;
        // The share is taken of the last LBA, not of the sector count: 50 percent of 1953525167
        // gives 976762583. A share below 1, such as 1 percent of 99, truncates to 0 and is
        // refused.
        return targets::percentOf(request.number, native);
    case targets::Choice::Value:
        DRAVO_LOG(info) << "Value parameter selected with value of: " << request.number;
        return request.number;
    case targets::Choice::None:
        break;
    }
    return 0;
}

}  // namespace max_address_job_detail

using namespace max_address_job_detail;

MaxAddressJob::MaxAddressJob() : Job(MAX_ADDRESS_JOB_NAME) {}

MaxAddressJob::~MaxAddressJob() = default;

std::unique_ptr<Job> MaxAddressJob::clone() const { return cloneJob(*this); }

std::unique_ptr<xml::XmlObject> MaxAddressJob::describe() const
{
    return describeJob(MAX_ADDRESS_JOB_NAME, METHOD,
                       {maxattrs::Capacity(), maxattrs::Value(), maxattrs::Native(), maxattrs::Percent()});
}

Attribute MaxAddressJob::MaximumLBA()
{
    return Attribute("MaximumLBA", "Maximum LBA", core::attribute_types::string());
}

// The virtual call is made by getProperties. The runner constructs its feature directly, so an
// override changes what is reported, not how a drive is resized.
std::shared_ptr<features::max_address::MaxAddressInterface> MaxAddressJob::createMaxAddress(
    const std::shared_ptr<core::Device>& drive) const
{
    // The constructor has already chosen the ATA or NVMe implementation.
    return std::make_shared<features::max_address::MaxAddress>(drive);
}

Status MaxAddressJob::runMethod(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    const Status result = runner(output, getRequestAttributes());
    DRAVO_LOG(info) << result.toString();
    return result;
}

Status MaxAddressJob::runner(xml::XmlObject& output, const core::AttributeCollection& request)
{
    DRAVO_FUNCTION_TRACE();
    // Returns before the status object is made, so the output stays as it was.
    if (devices.size() != 1) return features::statuses::noDeviceSelected();
    const std::shared_ptr<core::Device>& drive = devices.front();
    const std::string family = drive->getAttributeString(core::attributes::ProductFamily());
    const std::string serial = drive->getAttributeString(core::attributes::SerialNumber());
    DRAVO_LOG(debug) << "Device SN = " << serial;

    features::max_address::MaxAddress feature(drive);
    installCallbacks(feature);
    core::AttributeCollection read;
    Status status = feature.readNativeMaxLBA();
    if (succeeded(status)) status = feature.getProperties(read);

    const targets::Request wanted = targets::chosen(request);
    // Native and Percent are derived from the native maximum and cannot go on without it. Capacity
    // and Value bring their own number, so their target can still be worked out after an
    // incomplete read.
    const bool unchecked = senseDataIncomplete(status) && (request.contains(maxattrs::Capacity()) ||
                                                           request.contains(maxattrs::Value()));
    if (succeeded(status) || unchecked) {
        const std::uint64_t native = read.getUInt64(maxattrs::NativeMaxLBA());
        // In the unchecked case the drive is not asked for its sector size and the default of 512
        // applies.
        const std::uint64_t sector =
            defaultedSector(unchecked ? 0 : drive->getAttributeUInt32(core::attributes::SectorDataSize()));
        const std::uint64_t target = runnerTarget(wanted, native, sector, unchecked);
        // In the unchecked case this replaces the sense status. With a nonzero target the sense
        // status stays and is what the caller gets back.
        if (target == 0) status = invalidMaxAddressValue();
        DRAVO_LOG(info) << "Current max LBA value desired: " << target;
        // Without a native read that succeeded the new maximum is never set.
        if (succeeded(status)) {
            status = feature.setMaxAddress(target);
            if (succeeded(status)) status = Status(0, 0, "Completed successfully. Please power cycle the device.");
        }
    }

    // Reached whether or not the maximum was set, so the output also tells of a failed read or a
    // refused value.
    auto object = xml::convert::statusToXml(status);
    object->attribute(xml::NAME) = family;
    object->attribute(xml::KEY) = serial;
    output.objects.push_back(std::move(object));
    return status;
}

Status MaxAddressJob::setProperty(const Attribute& attribute)
{
    DRAVO_FUNCTION_TRACE();
    Status status;
    if (!(attribute == MaximumLBA())) {
        status = features::statuses::invalidProperty();
    } else {
        const std::string text = attribute.getString();
        std::optional<Attribute> choice;
        std::string number;
        // The forms are tried in turn: "50%" becomes Percent 50, "100GB" Capacity 100 and "123456"
        // Value 123456. Text that fits none leaves choice empty and is refused without touching
        // the drive.
        if (core::strings::equals(text, "Native", true)) {
            choice = maxattrs::Native();
            // The value has no effect on the target, since chosen looks only at whether Native is
            // present.
            choice->setBoolean(true);
        } else if (core::strings::endsWith(text, "%") &&
                   core::strings::isDecimalNumber(text.substr(0, text.size() - 1))) {
            choice = maxattrs::Percent();
            number = text.substr(0, text.size() - 1);
        } else if (core::strings::endsWith(text, "GB", true) && core::strings::isDecimalNumber(withoutGB(text))) {
            // Only the upper-case unit is taken off: "100gb" stays no number.
            choice = maxattrs::Capacity();
            number = withoutGB(text);
        } else if (core::strings::isDecimalNumber(text)) {
            choice = maxattrs::Value();
            number = text;
        }
        if (!choice) {
            status = invalidMaxAddressParameter();
        } else {
            // A number the attribute cannot read leaves it empty, which reads as 0 and is
            // refused by the runner.
            if (choice->getName() != maxattrs::Native().getName()) choice->setValueFromString(number);
            core::AttributeCollection request;
            request.add(*choice);
            // The runner needs somewhere to put its status object; a property change has no
            // output, so the object is discarded and only the status is kept.
            auto scratch = xml::createObject();
            status = runner(*scratch, request);
            // Only this one status leads to the namespace being replaced. Other failures, such as
            // a refused value, are returned as they are.
            if (status == features::statuses::maxAddressNotSupported()) status = namespaceRunner(request);
        }
    }
    DRAVO_LOG(info) << status.toString();
    return status;
}

Status MaxAddressJob::getProperties(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    Status status;
    auto requested = getRequestedProperties();
    if (requested->empty()) requested->add(maxattrs::NativeMaxLBA());
    const auto asked = requested->find(maxattrs::NativeMaxLBA());
    for (const auto& drive : devices) {
        // A request that names only other properties adds nothing to the output.
        if (asked == requested->end()) continue;
        const Attribute& wanted = asked->second;
        core::AttributeCollection reported;
        // The try block is inside the loop so that a status thrown for one drive does not keep the
        // following drives from being asked.
        try {
            auto feature = createMaxAddress(drive);
            core::AttributeCollection read;
            status = feature->readNativeMaxLBA();
            if (succeeded(status)) status = feature->getProperties(read);
            if (succeeded(status) && read.contains(wanted.getName())) reported.add(read.get(maxattrs::NativeMaxLBA()));
        } catch (const Status& thrown) {
            status = thrown;
        }
        // A drive without the feature, or whose controller does not know the vendor feature,
        // simply has nothing to report.
        if (!succeeded(status) && status != features::statuses::featureNotSupportedByDrive() &&
            status != Status(23, 2, "")) {
            // The descriptor is rebuilt under the same names but as a string, because its value is
            // now the text of the failure.
            reported.add(Attribute(Attribute(wanted.getName(), wanted.getDisplayName(), core::attribute_types::string()),
                                   status.message));
        }
        auto properties = xml::convert::attributesToXml(reported);
        // Moved over one by one so that the properties of all drives lie flat in the output
        // instead of in an object for each drive.
        for (auto& property : properties->properties) output.properties.push_back(std::move(property));
    }
    // The status of the last drive asked, even if its failure was left out of the output above.
    return status;
}

}  // namespace dravo::interfaces::dravoi
