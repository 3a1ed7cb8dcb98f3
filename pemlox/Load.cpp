#include <iostream>
#include <map>
#include <vector>

#include "dravo/core/Logging.h"
#include "dravo/core/Status.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/cli/cliframework/SimpleResult.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/interface/JobStatuses.h"
#include "pemlox/CloseButtonGuard.h"
#include "pemlox/JobResponse.h"
#include "pemlox/ListedDrive.h"
#include "pemlox/OptionRecords.h"
#include "pemlox/OrvikSSDFeature.h"
#include "pemlox/UpdateLock.h"
#include "pemlox/UpdatePrompt.h"

namespace pemlox::ssd {

namespace xml = dravo::core::xml;
namespace strings = dravo::core::strings;
namespace attributes = dravo::core::attributes;
namespace fwattributes = dravo::features::firmware_update::attributes;
namespace dravoi = dravo::interfaces::dravoi;
using cli::framework::ErrorResult;
using cli::framework::stringsIEqual;

namespace {

constexpr char BANNER_RULE[] = "=================================================";

// The value of the one property of that name among the object's own properties; "" unless
// there is exactly one.
std::string ownProperty(const XmlObject& object, const std::string& name, uint8_t depth = 1)
{
    const xml::ElementList found = object.find(xml::PROPERTY, xml::NAME, name, depth);
    return found.size() == 1 ? found.front()->getAttribute(xml::VALUE) : std::string();
}

bool hasOneOwnProperty(const XmlObject& object, const std::string& name)
{
    return object.find(xml::PROPERTY, xml::NAME, name, 1).size() == 1;
}

std::unique_ptr<XmlObject> wrap(const XmlObject& drive)
{
    auto wrapper = std::make_unique<XmlObject>();
    auto copy = drive.clone();
    wrapper->objects.emplace_back(static_cast<XmlObject*>(copy.release()));
    return wrapper;
}

const XmlObject* outputOf(const XmlObject& response)
{
    for (const auto& child : response.objects) {
        if (stringsIEqual(child->getAttribute(xml::CATEGORY), "output")) {
            return child.get();
        }
    }
    return nullptr;
}

std::string optionValue(const std::map<std::string, std::string>& map, const std::string& key)
{
    const auto found = map.find(key);
    return found == map.end() ? std::string() : found->second;
}

// A turn that the job interface itself failed (the report could not be fetched) carries code 1
// like a foreign drive does; only the kind of result tells them apart.
bool isInterfaceFailure(const ResultBase& result)
{
    return result.getErrorCode() == 1 && dynamic_cast<const ErrorResult*>(&result) != nullptr;
}

// The refusal of a second update is the run's whole answer: its text ends its own line, as the
// text of every drive's turn does.
class UpdateRunningResult : public ErrorResult {
public:
    using ErrorResult::ErrorResult;
    std::string outputText() const override { return ErrorResult::outputText() + "\n"; }
};

// Whether the listed drive is one component of a multi-component card.
bool isCardComponent(const XmlObject& drive)
{
    std::unique_ptr<xml::XmlElement> multiComponent;
    return findProperty(attributes::MultiComponentDevice().getName(), drive, multiComponent) &&
           stringsIEqual(multiComponent->getAttribute(xml::VALUE), "True");
}

// The card a listed component belongs to: its serial number up to the dash that sets the
// components of one card apart.
std::string cardOf(const XmlObject& drive)
{
    const std::string serial = ownProperty(drive, attributes::SerialNumber().getName(), 2);
    return serial.substr(0, serial.find('-'));
}

// Under a banner the warning closes the banner's frame; anywhere else it brings a rule
// of its own above it.
void printCardWarning(bool underBanner)
{
    if (!underBanner) {
        std::cout << BANNER_RULE << "\n";
    }
    std::cout << "FAILED UPDATE ASSOCIATED WITH MULTI-COMPONENT DEVICE.\n"
              << "PLEASE ENSURE ALL COMPONENTS ARE UP TO DATE.\n"
              << BANNER_RULE << "\n";
}

using Selection = QuarnellSSDFeature::Selection;

// A multi-component drive is updated with all its components, which carry the selected serial
// number's prefix and a dash.
void addCardComponents(const XmlObject& output, const std::string& target, Selection& selection)
{
    const XmlObject& wrapper = *selection[target];
    if (ownProperty(wrapper, attributes::MultiComponentDevice().getName(), 2) != "True") {
        return;
    }
    const std::string serial = ownProperty(wrapper, attributes::SerialNumber().getName(), 2);
    const auto dash = serial.find('-');
    if (dash == std::string::npos || dash == 0) {
        return;
    }
    const std::string prefix = serial.substr(0, dash + 1);
    for (const auto& drive : output.objects) {
        if (!hasOneOwnProperty(*drive, attributes::SerialNumber().getName()) ||
            !hasOneOwnProperty(*drive, attributes::Index().getName())) {
            continue;
        }
        const std::string other = ownProperty(*drive, attributes::SerialNumber().getName());
        if (other != serial && other.compare(0, prefix.size(), prefix) == 0) {
            selection[ownProperty(*drive, attributes::Index().getName())] = wrap(*drive);
        }
    }
}

// Every listed drive with an Index for an empty target, else the drive whose Index text is the
// target (and its card's other components, unless a file is flashed).
Selection selectDrives(const XmlObject& response, const std::string& target, const ParsedCommand& parsedCommand)
{
    Selection selection;
    for (const auto& output : response.objects) {
        if (!stringsIEqual(output->getAttribute(xml::CATEGORY), "output")) {
            continue;
        }
        bool selected = false;
        for (const auto& drive : output->objects) {
            if (!hasOneOwnProperty(*drive, attributes::Index().getName())) {
                continue;
            }
            const std::string index = ownProperty(*drive, attributes::Index().getName());
            if (target.empty()) {
                selection[index] = wrap(*drive);
            } else if (index == target) {
                selection[index] = wrap(*drive);
                selected = true;
                break;
            }
        }
        if (selected && parsedCommand.options.count("-source") == 0) {
            addCardComponents(*output, target, selection);
        }
    }
    return selection;
}

std::unique_ptr<ResultBase> statusError(const dravo::core::Status& status)
{
    return std::make_unique<ErrorResult>(status.code, status.message, "");
}

// Refused before the question: no answer could make the value one the drive may be sent.
std::unique_ptr<ResultBase> refusedProperties(const ParsedCommand& parsedCommand)
{
    const std::string slot = optionValue(parsedCommand.properties, slotProperty.name);
    const std::string action = optionValue(parsedCommand.properties, actionProperty.name);
    // A bad action outweighs a bad slot, as the sender itself weighs them.
    const NumericProperty* refused = nullptr;
    if (!slot.empty() && !slotProperty.lists(slot)) {
        refused = &slotProperty;
    }
    if (!action.empty() && !actionProperty.lists(action)) {
        refused = &actionProperty;
    }
    if (refused != nullptr) {
        const dravo::core::Status refusal = refused->refusal();
        DRAVO_LOG(error) << refused->name << " " << (refused == &slotProperty ? slot : action) << ": "
                         << refusal.message;
        return statusError(refusal);
    }
    // The job reads "true" in any case as true and every other text as false: "yes" or "1" would
    // reset a controller that the user asked to leave alone.
    if (const auto noReset = parsedCommand.properties.find(fwattributes::NoReset().getName());
        noReset != parsedCommand.properties.end() && !stringsIEqual(noReset->second, "true") &&
        !stringsIEqual(noReset->second, "false")) {
        const dravo::core::Status refusal = dravo::core::statuses::invalidNoResetValue();
        DRAVO_LOG(error) << "NoReset " << noReset->second << ": " << refusal.message;
        return statusError(refusal);
    }
    return nullptr;
}

// A slot without a file activates what the drive holds; anything else downloads.
std::string firmwareJobName(const ParsedCommand& parsedCommand)
{
    const bool slot = !optionValue(parsedCommand.properties, slotProperty.name).empty();
    const bool source = !optionValue(parsedCommand.options, "-source").empty();
    return slot && !source ? "FirmwareActivate" : "FirmwareUpdate";
}

// The firmware job's request for the drive at that Index, on the devices of the turn's own
// rescan.
std::unique_ptr<XmlObject> firmwareRequest(const std::string& jobName, const std::string& index,
                                           const ParsedCommand& parsedCommand)
{
    const std::string source = optionValue(parsedCommand.options, "-source");
    const std::string slot = optionValue(parsedCommand.properties, slotProperty.name);
    const std::string action = optionValue(parsedCommand.properties, actionProperty.name);
    std::unique_ptr<XmlObject> request;
    dravoi::createJobRequest(request, jobName, dravoi::METHOD, index);
    if (!slot.empty()) {
        dravoi::setRequestProperty(*request, fwattributes::FirmwareSlot(), slot);
    }
    if (!action.empty()) {
        dravoi::setRequestProperty(*request, fwattributes::CommitAction(), action);
    }
    if (!source.empty()) {
        dravoi::setRequestProperty(*request, fwattributes::FirmwareFile(), source);
    }
    if (parsedCommand.options.count("-AllowPowerTransitions") != 0) {
        dravoi::setRequestProperty(*request, fwattributes::AllowPowerTransitions(), "true");
    }
    // load expands multi-component drives itself; the job must not add them a second time.
    dravoi::setRequestProperty(*request, fwattributes::SkipMembers(), "true");
    if (const auto noReset = parsedCommand.properties.find(fwattributes::NoReset().getName());
        noReset != parsedCommand.properties.end()) {
        dravoi::setRequestProperty(*request, fwattributes::NoReset(), noReset->second);
    }
    for (auto& property : request->properties) {
        if (property->getAttribute(xml::NAME) == dravoi::Scan().getName()) {
            property->attribute(xml::VALUE) = "false";
        }
    }
    return request;
}

}  // namespace

std::unique_ptr<ResultBase> QuarnellSSDFeature::loadFirmware(const ParsedCommand& parsedCommand)
{
    CLI_LOG_SCOPE("pemlox::ssd::QuarnellSSDFeature::loadFirmware");
    // Held until the last drive's turn has ended; a second run is turned away before it has
    // looked at a drive.
    const UpdateLock lock;
    if (lock.heldElsewhere()) {
        const dravo::core::Status busy = dravo::core::statuses::firmwareUpdateAlreadyRunning();
        DRAVO_LOG(error) << busy.message;
        return std::make_unique<UpdateRunningResult>(busy.code, busy.message, "");
    }
    std::string target;
    getSsdTarget(parsedCommand, target);

    std::unique_ptr<XmlObject> response;
    if (auto failure = listDrives(response)) {
        return failure;
    }

    // Every run says first which disks and controllers its scan could not read: the drives
    // behind them get no turn, and a drive the user names may be one of them.
    std::vector<std::unique_ptr<ErrorResult>> unread = unreadDeviceErrors(*response);
    sayUnreadDevices(unread, parsedCommand);
    const bool incomplete = !unread.empty();
    // A position is one of this scan's list: a disk that could not be read now may have stood
    // before the drive that the user's own listing showed there, and every later position may
    // hold another drive. A disk whose drive only its port reached moves its drive to the
    // port's place in the list, with the same effect.
    bool positionsMoved = incomplete;
    if (strings::isNumber(target)) {
        std::vector<std::unique_ptr<ErrorResult>> atPort =
            unreadDeviceErrors(*response, dravo::interfaces::dravoi::DISKS_READ_AT_THEIR_PORT);
        sayUnreadDevices(atPort, parsedCommand);
        positionsMoved = positionsMoved || !atPort.empty();
    }
    if (positionsMoved && strings::isNumber(target)) {
        DRAVO_LOG(error) << "Drive " << target << " is not updated: its position may have moved";
        return statusError(dravo::core::statuses::devicesNotRead());
    }
    // A named drive that the scan did not find may be behind what could not be read.
    const auto notFound = [&](std::unique_ptr<ResultBase> refusal) {
        return incomplete ? statusError(dravo::core::statuses::devicesNotRead()) : std::move(refusal);
    };
    if (!target.empty() && !strings::isNumber(target)) {
        if (auto refusal = targetToIndex(target)) {
            return notFound(std::move(refusal));
        }
    }
    Selection selection = selectDrives(*response, target, parsedCommand);
    // A number that names no listed drive is as wrong as an unknown serial number.
    if (!target.empty() && selection.empty()) {
        return notFound(statusError(dravo::core::statuses::deviceNotFound()));
    }

    std::vector<int> codes;
    std::unique_ptr<ResultBase> held = runTurns(selection, parsedCommand, codes);
    return endRun(std::move(held), codes, incomplete, parsedCommand);
}

std::unique_ptr<ResultBase> QuarnellSSDFeature::listDrives(std::unique_ptr<XmlObject>& response)
{
    std::unique_ptr<XmlObject> request;
    dravoi::createJobRequest(request, "QuarnellSSD", dravoi::GET_PROPERTIES, "");
    for (const auto& property : displayProperties) {
        dravoi::addRequestProperty(*request, dravo::core::Attribute(property, "", "string"));
    }
    response = std::make_unique<XmlObject>();
    dravoi::JobIdentity job = 0;
    dravoInterface->submitJob(*request, job);
    auto failure = getJobResponse(job, response);
    // Where each listed drive was reached, from the devices of the listing's own scan: a drive's
    // turn finds it again by that when the drive reads no serial number. The listing does not
    // show it.
    listedPlaces.clear();
    for (const auto& device : dravoInterface->deviceManager->devices) {
        if (device && device->getAttributes().getSize(attributes::Index()) != 0) {
            listedPlaces[std::to_string(device->getAttributes().getInt32(attributes::Index()))] =
                ListedDrive::placeOf(*device);
        }
    }
    return failure;
}

void QuarnellSSDFeature::sayUnreadDevices(std::vector<std::unique_ptr<ErrorResult>>& errors,
                                          const ParsedCommand& parsedCommand) const
{
    for (auto& error : errors) {
        error->setOutputOption(parsedCommand.options);
        const std::string text = error->output();
        if (!silent) {
            std::cout << text << "\n";
        }
        DRAVO_LOG(error) << text;
    }
}

std::unique_ptr<ResultBase> QuarnellSSDFeature::runTurns(Selection& selection, const ParsedCommand& parsedCommand,
                                                         std::vector<int>& codes)
{
    interfaceFailureTurns.clear();
    cardsUpdated.clear();
    cardsDeclined.clear();
    std::unique_ptr<ResultBase> held;
    CloseButtonGuard guard;
    for (auto entry = selection.begin(); entry != selection.end(); entry = selection.erase(entry)) {
        if (held) {
            const std::string text = held->output();
            if (!silent) {
                std::cout << text << "\n";
            }
            DRAVO_LOG(debug) << text;
            held.reset();
        }
        held = updateDrive(entry->first, *entry->second, parsedCommand);
        if (held) {
            if (isInterfaceFailure(*held)) {
                interfaceFailureTurns.insert(codes.size());
            }
            codes.push_back(held->getErrorCode());
        }
    }
    return held;
}

std::unique_ptr<ResultBase> QuarnellSSDFeature::endRun(std::unique_ptr<ResultBase> held, const std::vector<int>& codes,
                                                       bool incomplete, const ParsedCommand& parsedCommand)
{
    if (!codes.empty()) {
        // An ineligible last drive must not swallow an earlier drive's failure.
        if (!held) {
            held = std::make_unique<cli::framework::SimpleResult>("");
        }
        held->setErrorCode(SummarizeReturnCode(codes));
    }
    // The run is incomplete, and says so last, unless a drive's own failure already ends it:
    // that code is the one the user must act on, and the unread devices were named above.
    const int summary = held ? held->getErrorCode() : 0;
    if (!incomplete || (summary != 0 && summary != 1 && summary != 70)) {
        return held;
    }
    if (held) {
        held->setOutputOption(parsedCommand.options);
        const std::string text = held->output();
        if (!silent && !text.empty()) {
            std::cout << text << "\n";
        }
        DRAVO_LOG(debug) << text;
    }
    return statusError(dravo::core::statuses::devicesNotRead());
}

std::unique_ptr<ResultBase> QuarnellSSDFeature::updateDrive(const std::string& index, const XmlObject& drive,
                                                            const ParsedCommand& parsedCommand)
{
    CLI_LOG_SCOPE("pemlox::ssd::QuarnellSSDFeature::updateDrive");
    printListedDrive(drive, parsedCommand);
    if (!isDriveEligible(drive)) {
        return nullptr;
    }
    // Whatever ends a component's turn short of its update (a refused input, a report that
    // could not be fetched, a drive that is no longer the listed one, a job that named no
    // drive), its sibling may already run the new firmware: the card may now run two firmwares
    // side by side.
    const bool component = isCardComponent(drive);
    const auto endedShort = [&](std::unique_ptr<ResultBase> result) {
        if (!silent && component && (!result || isUpdateFailure(result->getErrorCode()))) {
            printCardWarning(false);
        }
        return result;
    };
    if (auto refused = refusedProperties(parsedCommand)) {
        return endedShort(std::move(refused));
    }
    if (auto stopped = confirmTurn(drive, component, parsedCommand)) {
        return endedShort(std::move(stopped));
    }

    // The job selects its drive by Index after a rescan, and the index of every later drive
    // shifts when a drive goes away after the listing or a disk that could not be read answers
    // again: the next drive would be flashed under this drive's header. Rescan here instead, and
    // update only the drive that was listed, wherever it stands now.
    std::string current = index;
    if (auto moved = findListedDrive(current, drive)) {
        return endedShort(std::move(moved));
    }

    const std::string jobName = firmwareJobName(parsedCommand);
    std::unique_ptr<ResultBase> outcome;
    dravo::core::Status status = dravo::core::statuses::notRun();
    if (auto failure = runFirmwareJob(*firmwareRequest(jobName, current, parsedCommand), outcome, status)) {
        return endedShort(std::move(failure));
    }
    if (!outcome) {
        DRAVO_LOG(error) << "The " << jobName << " job for drive " << index << " answered without a drive";
        // No outcome is known, so none can be called a success.
        return endedShort(nullptr);
    }
    printOutcome(*outcome, status, drive, component);
    return outcome;
}

void QuarnellSSDFeature::printListedDrive(const XmlObject& drive, const ParsedCommand& parsedCommand) const
{
    auto listed = xmlToObjectResult(drive);
    listed->setOutputOption(parsedCommand.options);
    if (!silent) {
        std::cout << listed->output() << "\n";
    }
}

std::unique_ptr<ResultBase> QuarnellSSDFeature::confirmTurn(const XmlObject& drive, bool component,
                                                            const ParsedCommand& parsedCommand)
{
    std::unique_ptr<ResultBase> result;
    if (parsedCommand.options.count("-force") == 0) {
        result = confirmUpdate(drive);
    }
    if (!optionValue(parsedCommand.properties, actionProperty.name).empty() &&
        optionValue(parsedCommand.properties, slotProperty.name).empty()) {
        result = std::make_unique<ErrorResult>(6, "Must specify slot number with activate action property.", "");
    }
    // A declined confirmation (code 0) is the user's choice, not a failure; but a card whose
    // other component took the update now runs two firmwares.
    if (result && component && result->getErrorCode() == 0) {
        const std::string card = cardOf(drive);
        cardsDeclined.insert(card);
        if (!silent && cardsUpdated.count(card) != 0) {
            printCardWarning(false);
        }
    }
    return result;
}

std::unique_ptr<ResultBase> QuarnellSSDFeature::runFirmwareJob(const XmlObject& request,
                                                               std::unique_ptr<ResultBase>& outcome,
                                                               dravo::core::Status& status)
{
    if (!silent) {
        std::cout << "Updating firmware...\n\n";
    }
    auto response = std::make_unique<XmlObject>();
    dravoi::JobIdentity job = 0;
    dravoInterface->submitJob(request, job);
    if (auto failure = getJobResponse(job, response)) {
        return failure;
    }
    const XmlObject* output = outputOf(*response);
    if (output == nullptr || output->objects.empty()) {
        return nullptr;
    }
    const XmlObject& drive = *output->objects.front();
    outcome = xmlToObjectResult(drive);
    jobStatusToResult(drive, status);
    return nullptr;
}

void QuarnellSSDFeature::printOutcome(ResultBase& outcome, const dravo::core::Status& status, const XmlObject& drive,
                                      bool component)
{
    const bool success = status == dravo::core::statuses::success();
    if (!silent) {
        if (success) {
            std::cout << outcome.outputText() << "\n"
                      << BANNER_RULE << "\n"
                      << "            S U C C E S S             \n"
                      << BANNER_RULE << "\n";
        } else if (status == dravo::features::statuses::firmwareUpdateFailed()) {
            std::cout << BANNER_RULE << "\n"
                      << "            F A I L E D               \n"
                      << BANNER_RULE << "\n";
        }
        // Whatever stopped this component (a failed download, a failed reset, a drive that
        // could not be identified, an outcome that is unknown), the card may now run two
        // firmwares side by side.
        if (component && !success && isUpdateFailure(status.code)) {
            printCardWarning(status == dravo::features::statuses::firmwareUpdateFailed());
        }
    }
    if (component && success) {
        // Updated after another component of the card was declined: the card is as half updated
        // as after a failure.
        const std::string card = cardOf(drive);
        cardsUpdated.insert(card);
        if (!silent && cardsDeclined.count(card) != 0) {
            printCardWarning(true);
        }
    }
}

std::unique_ptr<ResultBase> QuarnellSSDFeature::findListedDrive(std::string& index, const XmlObject& drive)
{
    dravoInterface->scan();
    ListedDrive listed = ListedDrive::of(drive);
    if (const auto place = listedPlaces.find(index); place != listedPlaces.end() && listed.place.empty()) {
        listed.place = place->second;
    }
    const ListedDrive::Found found = listed.findIn(dravoInterface->deviceManager->devices);
    if (!found.device) {
        DRAVO_LOG(error) << "Drive " << index << " (" << listed.describe() << ") is not updated: " << found.reason;
        const dravo::core::Status notIdentified = dravo::core::statuses::driveNotIdentified();
        return std::make_unique<ErrorResult>(notIdentified.code, notIdentified.message + " " + found.reason, "");
    }
    const std::string now = std::to_string(found.device->getAttributes().getInt32(attributes::Index()));
    if (now != index) {
        DRAVO_LOG(info) << "Drive " << listed.describe() << " listed as " << index << " is drive " << now << " now";
    }
    index = now;
    return nullptr;
}

bool QuarnellSSDFeature::isDriveEligible(const XmlObject&) { return true; }

std::unique_ptr<ResultBase> QuarnellSSDFeature::confirmUpdate(const XmlObject&)
{
    return UpdatePrompt("WARNING! You have selected to update the drives firmware! ", "Proceed with the update?").ask();
}

std::unique_ptr<ResultBase> QuarnellSSDFeature::targetToIndex(std::string& target)
{
    CLI_LOG_SCOPE("pemlox::ssd::QuarnellSSDFeature::targetToIndex");
    const dravo::core::DeviceManager& manager = *dravoInterface->deviceManager;
    std::shared_ptr<dravo::core::Device> device = manager.findDeviceByDriveId(target);
    if (!device) {
        device = manager.findDeviceBySerialNumber(target);
    }
    if (!device) {
        // "port,address": the address typed most significant byte first, as the drive stores
        // its bytes. The manager's own reading refuses an address that is not hexadecimal, which
        // would otherwise read as all ones and could meet a drive whose address is all ones.
        const dravo::core::Attribute kind(dravo::core::lookup::CSMI_IDENTIFIERS, "", "string");
        device = manager.GetDevice(dravo::core::Attribute(kind, target));
    }
    if (!device) {
        const dravo::core::Status notFound = dravo::core::statuses::deviceNotFound();
        return std::make_unique<ErrorResult>(notFound.code, notFound.message, "");
    }
    const dravo::core::Attribute index = device->getAttribute(attributes::Index());
    int32_t value = -1;
    if (index.getSize() > 0) {
        uint32_t raw = 0;
        for (uint32_t i = 0; i < index.getSize() && i < 4; ++i) {
            raw |= static_cast<uint32_t>(index.getValue().data()[i]) << (8 * i);
        }
        value = static_cast<int32_t>(raw);
    }
    target = std::to_string(value);
    return nullptr;
}

std::string QuarnellSSDFeature::getLoadHelp()
{
    return "Update the device's firmware. See the device's FirmwareUpdateAvailable property for any eligible updates\n"
           "By default no parameters are needed, it will automatically update the firmware on all drives that have "
           "update available in the package.\n"
           "Source option allows firmware to be updated directly by binary. Note: Source option must be used with "
           "caution.\n"
           "\n"
           "Examples:\n"
           "  pemlox.exe  (Update the firmware if available)\n"
           "  pemlox.exe show -ssd  (List the drives)\n"
           "  pmelox.exe -log Logfile.txt (Update the firmware if available. Create a log file)\n"
           "  pemlox.exe -silent  (Update the firmware if available. No output to screen)\n"
           "  pmelox.exe -silent -log LogFile.txt  (Update the firmware if available. No outout to screen. Create a "
           "log file)";
}

}  // namespace pemlox::ssd
