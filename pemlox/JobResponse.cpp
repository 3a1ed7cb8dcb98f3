#include "pemlox/JobResponse.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <utility>

#include "dravo/connections/win/WindowsError.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/cli/cliframework/ResultBase.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "pemlox/OrvikSSDFeature.h"

namespace pemlox::ssd {

namespace xml = dravo::core::xml;
namespace strings = dravo::core::strings;
using cli::framework::ErrorResult;
using cli::framework::stringsIEqual;

namespace {

constexpr char PROPERTY_NOT_FOUND[] = "Property not found";

// A code as the toolkit writes it: decimal, possibly negative, or hexadecimal.
bool isCodeText(const std::string& text)
{
    if (strings::isNumber(text)) {
        return true;
    }
    if (text.size() > 1 && text[0] == '-' && strings::isNumber(text.substr(1))) {
        return true;
    }
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return text.size() > (prefixed ? 2u : 0u) && strings::isHex(text);
}

int32_t codeOf(const std::string& text)
{
    if (!text.empty() && !strings::isNumber(text) && strings::isHex(text)) {
        return static_cast<int32_t>(strings::hexToInt<uint32_t>(text));
    }
    int32_t code = 0;
    std::istringstream(text) >> code;
    return code;
}

std::unique_ptr<ObjectResult> attributeListToResult(const XmlObject& list)
{
    auto node = std::make_unique<ObjectResult>();
    auto copy = list.clone();
    auto attributes = xml::convert::toAttributeCollection(static_cast<XmlObject&>(*copy));
    const auto& hidden = hiddenProperties();
    for (const auto& [key, attribute] : *attributes) {
        // Values are shown as the drive has them: a device path keeps its single backslashes
        // and each output format escapes them itself.
        std::string text = attribute.toString();
        if (!attribute.getDescription().empty()) {
            text += " " + attribute.getDescription();
        }
        if (std::find(hidden.begin(), hidden.end(), attribute.getName()) != hidden.end() || text == PROPERTY_NOT_FOUND) {
            continue;
        }
        node->insert(attribute.getName(), text);
    }
    return node;
}

// The name a JSON reader files a member under. Escaping writes bytes that are no UTF-8 as
// the escape of U+FFFD, which a reader cannot tell from a U+FFFD the drive really sent.
std::string memberName(const std::string& name)
{
    std::string member = cli::framework::jsonEscape(name);
    strings::replaceAll(member, "\xEF\xBF\xBD", "\\uFFFD");
    return member;
}

// A node's children and properties are members of one JSON object, and a JSON reader keeps one
// member per name, while the job keys drives by serial number, which two drives can share or
// both lack. A child whose name an earlier child or a property already has becomes
// "<name>#<n>" with the least n from 2 that is nobody's: not taken by then, and not the own name
// of any child or property, so a drive that really is keyed "DUP1#2" keeps its key.
void makeDistinct(std::vector<std::string>& names, const ObjectResult& node)
{
    std::set<std::string> taken;
    for (const auto& property : node.getProperties()) {
        taken.insert(memberName(property.first));
    }
    std::set<std::string> own = taken;
    for (const auto& name : names) {
        own.insert(memberName(name));
    }
    for (auto& name : names) {
        if (taken.insert(memberName(name)).second) {
            continue;
        }
        for (unsigned n = 2;; ++n) {
            std::string candidate = name + "#" + std::to_string(n);
            const std::string member = memberName(candidate);
            if (own.count(member) == 0 && taken.insert(member).second) {
                name = std::move(candidate);
                break;
            }
        }
    }
}

}  // namespace

JobFailureResult::JobFailureResult(std::string message) : ErrorResult(2, std::move(message), "") {}

std::string JobFailureResult::getErrorString() const { return "Error"; }

const std::vector<std::string>& hiddenProperties()
{
    static const std::vector<std::string> names{dravo::core::attributes::MultiComponentDevice().getName()};
    return names;
}

void getSsdTarget(const cli::framework::ParsedCommand& parsedCommand, std::string& target)
{
    const auto found = parsedCommand.targets.find("-ssd");
    if (found != parsedCommand.targets.end()) {
        target = found->second;
    }
}

std::unique_ptr<ResultBase> jobStatusToResult(const XmlObject& report, dravo::core::Status& status)
{
    CLI_LOG_SCOPE("pemlox::ssd::jobStatusToResult");
    const xml::ElementList found = report.find(xml::OBJECT, xml::CATEGORY, xml::STATUS, 2);
    // A report without exactly one status says nothing about how the job ended; taking that as
    // success would report drives as updated that were never touched.
    if (found.empty()) {
        return std::make_unique<JobFailureResult>("The job report holds no status.");
    }
    if (found.size() > 1) {
        return std::make_unique<JobFailureResult>("The job report holds more than one status.");
    }
    const auto& object = static_cast<const XmlObject&>(*found.front());
    std::string categoryText;
    std::string codeText;
    std::string message;
    for (const auto& property : object.properties) {
        const std::string propertyName = property->getAttribute(xml::NAME);
        if (propertyName == "Category") {
            categoryText = property->getAttribute(xml::VALUE);
        } else if (propertyName == "Code") {
            codeText = property->getAttribute(xml::VALUE);
        } else if (propertyName == "Message") {
            message = property->getAttribute(xml::VALUE);
        }
    }
    if (!isCodeText(codeText)) {
        return std::make_unique<JobFailureResult>("The job report's status code is not a number: " + codeText);
    }
    const auto category = static_cast<int32_t>(strings::toInt<int64_t>(categoryText));
    const auto code = static_cast<int32_t>(strings::toInt<int64_t>(codeText));
    status.set(category, code, message);
    if (code == 0) {
        return nullptr;
    }
    if (message.empty()) {
        message = "Category = " + categoryText + " Code = " + codeText;
    }
    return std::make_unique<JobFailureResult>(message);
}

std::vector<std::unique_ptr<ErrorResult>> unreadDeviceErrors(const XmlObject& report, const char* listCategory)
{
    std::vector<std::unique_ptr<ErrorResult>> errors;
    const int32_t code = dravo::core::statuses::devicesNotRead().code;
    for (const auto& list : report.objects) {
        if (list->getAttribute(xml::CATEGORY) != listCategory) {
            continue;
        }
        for (const auto& device : list->objects) {
            if (device->getAttribute(xml::CATEGORY) != dravo::interfaces::dravoi::UNREAD_DEVICE) {
                continue;
            }
            dravo::core::Status why;
            for (const auto& property : device->properties) {
                const std::string propertyName = property->getAttribute(xml::NAME);
                const std::string value = property->getAttribute(xml::VALUE);
                if (propertyName == "Category") {
                    why.category = static_cast<int32_t>(strings::toInt<int64_t>(value));
                } else if (propertyName == "Code") {
                    why.code = static_cast<int32_t>(strings::toInt<int64_t>(value));
                } else if (propertyName == "Message") {
                    why.message = value;
                }
            }
            const std::string path = device->getAttribute(xml::KEY);
            // Refused for want of rights, the device is there: taking it for absent would let an
            // unelevated run end as if every drive had been seen.
            std::string message = dravo::connections::isAccessDenied(why)
                                      ? path + " could not be opened: administrator rights are needed. " +
                                            dravo::connections::RUN_AS_ADMINISTRATOR
                                      : path + " could not be read" + (why.message.empty() ? "." : ": " + why.message);
            errors.push_back(std::make_unique<ErrorResult>(code, std::move(message), ""));
        }
    }
    return errors;
}

bool findProperty(const std::string& name, const XmlObject& object, std::unique_ptr<xml::XmlElement>& property)
{
    xml::ElementList found = object.find(xml::PROPERTY, xml::NAME, name, 3);
    if (found.size() != 1) {
        return false;
    }
    property = std::move(found.front());
    return true;
}

std::unique_ptr<ResultBase> QuarnellSSDFeature::getJobResponse(dravo::interfaces::dravoi::JobIdentity job,
                                                               std::unique_ptr<XmlObject>& response)
{
    CLI_LOG_SCOPE("pemlox::ssd::QuarnellSSDFeature::getJobResponse");
    dravo::core::Status status;
    const dravo::core::Status fetched = dravoInterface->getJobReport(job, response);
    if (fetched.code != 0 || !response) {
        return std::make_unique<ErrorResult>(
            1,
            "DRAVO Interface failure receiving XML Response. DRAVO Interface error code = " +
                std::to_string(fetched.code),
            "");
    }
    return jobStatusToResult(*response, status);
}

std::unique_ptr<ObjectResult> QuarnellSSDFeature::responseToResult(const std::unique_ptr<XmlObject>& response)
{
    if (response) {
        for (const auto& child : response->objects) {
            if (stringsIEqual(child->getAttribute(xml::CATEGORY), "output")) {
                return xmlToObjectResult(*child);
            }
        }
    }
    return std::make_unique<ObjectResult>();
}

std::unique_ptr<ObjectResult> QuarnellSSDFeature::xmlToObjectResult(const XmlObject& object)
{
    auto result = std::make_unique<ObjectResult>();
    const std::string value = object.getAttribute(xml::VALUE);
    const std::string description = object.getAttribute(xml::DESCRIPTION);
    const bool isStatus = stringsIEqual(object.getAttribute(xml::CATEGORY), xml::STATUS);
    if (!description.empty()) {
        result->insert(description, value);
    }

    for (const auto& property : object.properties) {
        std::string propertyName = property->getAttribute(xml::NAME);
        const std::string propertyDescription = property->getAttribute(xml::DESCRIPTION);
        const std::string propertyValue = property->getAttribute(xml::VALUE);
        strings::replaceAll(propertyName, "\\", "\\\\");
        if (!propertyDescription.empty()) {
            propertyName += " - " + propertyDescription;
        }
        if (!isStatus) {
            result->insert(propertyName, propertyValue);
        } else if (stringsIEqual(propertyName, "Message")) {
            result->insert("Status", propertyValue);
        } else if (stringsIEqual(propertyName, "Code") && propertyValue != "0") {
            result->setErrorCode(codeOf(propertyValue));
        }
    }

    // Converted first, inserted once every child's name is known to be distinct.
    std::vector<std::string> names;
    std::vector<std::unique_ptr<ObjectResult>> children;
    for (const auto& child : object.objects) {
        if (stringsIEqual(child->getAttribute(xml::CATEGORY), xml::ATTRIBUTE_LIST)) {
            names.push_back(child->getAttribute(xml::KEY));
            children.push_back(attributeListToResult(*child));
            continue;
        }
        auto converted = xmlToObjectResult(*child);
        // The first failure stands: a later child's success must not hide it.
        if (result->getErrorCode() == 0) {
            result->setErrorCode(converted->getErrorCode());
        }
        std::string label = child->getAttribute(xml::NAME);
        if (!child->getAttribute(xml::KEY).empty()) {
            label += " " + child->getAttribute(xml::KEY);
        }
        names.push_back(std::move(label));
        children.push_back(std::move(converted));
    }
    makeDistinct(names, *result);
    for (std::size_t i = 0; i < children.size(); ++i) {
        result->insert(names[i], std::move(children[i]));
    }
    return result;
}

}  // namespace pemlox::ssd
