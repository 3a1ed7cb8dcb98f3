#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/CommandSpec.h"
#include "dravo/interfaces/cli/cliframework/FeatureBase.h"
#include "dravo/interfaces/cli/cliframework/ObjectResult.h"
#include "dravo/interfaces/cli/cliframework/ResultBase.h"
#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::core {
class DeviceManager;
namespace xml {
class XmlObject;
}
}  // namespace dravo::core
namespace dravo::core {
class Status;
}
namespace dravo::interfaces::dravoi {
class DRAVOInterface;
}
namespace cli::framework {
class ErrorResult;
}

namespace pemlox::ssd {

using cli::framework::CommandSpec;
using cli::framework::ObjectResult;
using cli::framework::ParsedCommand;
using cli::framework::ResultBase;
using dravo::core::xml::XmlObject;

// The program's command-line feature: `show` lists the maker's drives, `load` updates their
// firmware drive by drive, both through the toolkit's job interface, which it owns.
class QuarnellSSDFeature : public cli::framework::FeatureBase {
public:
    // The drives a load updates, by Index text; the text order of the keys is the update order.
    using Selection = std::map<std::string, std::unique_ptr<XmlObject>>;

    // Configures the toolkit for the whole run; touches no drive.
    QuarnellSSDFeature();
    ~QuarnellSSDFeature() override;
    QuarnellSSDFeature(const QuarnellSSDFeature&) = delete;
    QuarnellSSDFeature& operator=(const QuarnellSSDFeature&) = delete;

    std::unique_ptr<ResultBase> run(const CommandSpec& spec, const ParsedCommand& parsedCommand) override;
    void getPaths(std::vector<CommandSpec>& paths) override;

    // The run's exit code from the drives' codes, in update order.
    virtual int SummarizeReturnCode(const std::vector<int>& codes);
    // Whether a drive's code counts as a failed update: anything but success, current firmware
    // and the no-update verdicts (66, 67, 68, 70). A foreign drive's 1 counts only where the
    // summary does not skip it.
    static bool isUpdateFailure(int code);
    // The drive passed to these is its wrapper from the selection.
    virtual bool isDriveEligible(const XmlObject& drive);
    // Rescans and finds the listed drive again by what its listing read (`ListedDrive`); the
    // index becomes its place now. A result of 1006 with the reason when no drive is exactly
    // that one: then nothing may be sent.
    std::unique_ptr<ResultBase> findListedDrive(std::string& index, const XmlObject& drive);
    virtual std::unique_ptr<ResultBase> updateDrive(const std::string& index, const XmlObject& drive,
                                                    const ParsedCommand& parsedCommand);
    // No result to proceed.
    virtual std::unique_ptr<ResultBase> confirmUpdate(const XmlObject& drive);
    virtual std::string getLoadHelp();

    // An error result only when the -log value is refused.
    std::unique_ptr<ResultBase> handleLogOption(const ParsedCommand& parsedCommand);
    std::unique_ptr<ResultBase> show(std::string jobName, const ParsedCommand& parsedCommand);
    std::unique_ptr<ResultBase> loadFirmware(const ParsedCommand& parsedCommand);

    // Fetches the job's report into response; an error result when that fails or the job failed.
    std::unique_ptr<ResultBase> getJobResponse(dravo::interfaces::dravoi::JobIdentity job,
                                               std::unique_ptr<XmlObject>& response);
    static std::unique_ptr<ObjectResult> responseToResult(const std::unique_ptr<XmlObject>& response);
    static std::unique_ptr<ObjectResult> xmlToObjectResult(const XmlObject& object);
    // Replaces a drive id, serial number or "port,SAS address" by the drive's Index text.
    std::unique_ptr<ResultBase> targetToIndex(std::string& target);

    std::string name;
    std::vector<std::string> displayProperties;
    std::unique_ptr<dravo::interfaces::dravoi::DRAVOInterface> dravoInterface;
    bool silent = false;

protected:
    // The steps of load, in the order a run takes them.
    // The listing of every drive into response; an error result when it could not be fetched.
    std::unique_ptr<ResultBase> listDrives(std::unique_ptr<XmlObject>& response);
    // Prints and logs each error, in the command's output type.
    void sayUnreadDevices(std::vector<std::unique_ptr<cli::framework::ErrorResult>>& errors,
                          const ParsedCommand& parsedCommand) const;
    // Every selected drive's turn, in key order; the last turn's result, and each turn's code.
    std::unique_ptr<ResultBase> runTurns(Selection& selection, const ParsedCommand& parsedCommand,
                                         std::vector<int>& codes);
    // The run's result: the last turn's with the summary of every code, or the incomplete
    // listing's 1008 when no drive's own failure outweighs it.
    std::unique_ptr<ResultBase> endRun(std::unique_ptr<ResultBase> held, const std::vector<int>& codes, bool incomplete,
                                       const ParsedCommand& parsedCommand);

    // The steps of one drive's turn.
    void printListedDrive(const XmlObject& drive, const ParsedCommand& parsedCommand) const;
    // The confirmation and the activation's own check; a result when the turn stops there.
    std::unique_ptr<ResultBase> confirmTurn(const XmlObject& drive, bool component, const ParsedCommand& parsedCommand);
    // Submits the firmware job; an error result when its report could not be fetched or the job
    // failed, else the drive's outcome (none when the job named no drive) and its status.
    std::unique_ptr<ResultBase> runFirmwareJob(const XmlObject& request, std::unique_ptr<ResultBase>& outcome,
                                               dravo::core::Status& status);
    // The banner of the outcome and what it means for the drive's card.
    void printOutcome(ResultBase& outcome, const dravo::core::Status& status, const XmlObject& drive, bool component);

    // Where each drive of the current load's listing was reached (`ListedDrive::placeOf`), by
    // its Index text.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> listedPlaces;
    // Turns of the current load whose job report could not be fetched, by position in the code
    // list: their code 1 is the job interface's failure, not a foreign drive.
    std::set<std::size_t> interfaceFailureTurns;
    // The multi-component cards of the current load, by the serial number's text before its
    // dash, that had a component updated and that had one declined at the prompt: with both, the
    // card runs two firmwares side by side.
    std::set<std::string> cardsUpdated;
    std::set<std::string> cardsDeclined;
};

// The edition the program's entry runs: only drives with an update are offered, and the prompt
// names the firmware change.
class ZkQuarnellSSDFeature : public QuarnellSSDFeature {
public:
    bool isDriveEligible(const XmlObject& drive) override;
    std::unique_ptr<ResultBase> confirmUpdate(const XmlObject& drive) override;
    std::string getLoadHelp() override;

    // The value text of the first listed attribute of that name (any case); "" when none.
    static std::string getPropertyValue(const XmlObject& drive, const std::string& propertyName);
};

// How the program sets up the device manager of its job interface; the tests' updater-like
// managers are configured by the same function.
void configureDeviceManager(dravo::core::DeviceManager& manager);
// The adapter library's place beside the program, fixed on first use.
const std::string& lsiLibraryPath();

}  // namespace pemlox::ssd
