#include "pemlox/OrvikSSDFeature.h"

#include <boost/filesystem.hpp>

#include "dravo/core/Files.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/device/System.win.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_csmi/DeviceFinderExtension_CSMI.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_lsi/DeviceFinderExtension_LSI_Win.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_nvme/DeviceFinderExtension_NVME.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"
#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/jobs/FirmwareActivateJob.h"
#include "dravo/interfaces/dravoi/jobs/FirmwareUpdateJob.h"
#include "dravo/interfaces/dravoi/jobs/QuarnellSSDJob.h"
#include "pemlox/OptionRecords.h"

namespace pemlox::ssd {

namespace attributes = dravo::core::attributes;
namespace fwattributes = dravo::features::firmware_update::attributes;
namespace dravoi = dravo::interfaces::dravoi;
namespace extensions = dravo::device_finder_extensions;
namespace fs = boost::filesystem;
using cli::framework::ErrorResult;

namespace {

dravo::core::Attribute StagedFirmware() { return dravo::core::Attribute("StagedFirmware", "Staged Firmware", "string"); }

}  // namespace

const std::string& lsiLibraryPath()
{
    // Without the program's directory there is no place the library may come from.
    static const std::string path = [] {
        const std::string directory = dravo::core::getModuleDirectory();
        return directory.empty() ? std::string() : directory + extensions::lsi::DeviceFinderExtension::LIBRARY_FILE;
    }();
    return path;
}

void configureDeviceManager(dravo::core::DeviceManager& manager)
{
    manager.identifyDevices = true;
    dravo::features::product_identifiers::quarnell_ssd::ProductIdentifier identifier;
    manager.productIdentifiers.push_back(std::shared_ptr<dravo::core::ProductIdentifier>(identifier.clone()));

    dravo::device_finders::disk_drives::DeviceFinder diskDrives;
    diskDrives.logicalDeviceScan = true;
    manager.addDeviceFinder(diskDrives);
    manager.addDeviceFinderExtension(extensions::csmi::DeviceFinderExtension());
    manager.addDeviceFinderExtension(extensions::lsi::DeviceFinderExtension());

    DRAVO_LOG(info) << "DLL Path String: " << lsiLibraryPath();
    // LSI support is on only where the adapter library was installed beside the program.
    if (!lsiLibraryPath().empty() && dravo::core::files::fileExists(lsiLibraryPath())) {
        DRAVO_LOG(info) << "Valid LSI DLL path found!";
        auto stored = std::dynamic_pointer_cast<extensions::common::lsi::DeviceFinderExtension>(
            manager.getDeviceFinderExtension(extensions::lsi::DeviceFinderExtension::NAME));
        if (stored) {
            stored->lsiLibraryPath = {lsiLibraryPath()};
        }
    }

    extensions::nvme::DeviceFinderExtension nvme;
    nvme.inboxDriverPath = true;
    manager.addDeviceFinderExtension(nvme);
}

QuarnellSSDFeature::QuarnellSSDFeature()
    : displayProperties{attributes::ModelNumber().getName(),
                        attributes::SerialNumber().getName(),
                        attributes::Firmware().getName(),
                        fwattributes::FirmwareUpdateAvailable().getName(),
                        attributes::ProductFamily().getName(),
                        attributes::Index().getName(),
                        attributes::DevicePath().getName(),
                        attributes::Bootloader().getName(),
                        attributes::DeviceStatus().getName(),
                        attributes::MultiComponentDevice().getName(),
                        StagedFirmware().getName()}
{
    name = "QuarnellSSD";
    // Nothing is written until -log names a file.
    dravo::core::logging::initialize();
    dravoInterface = std::make_unique<dravoi::DRAVOInterface>();
    dravoInterface->registerJob(dravoi::QuarnellSSDJob());
    dravoInterface->registerJob(dravoi::FirmwareUpdateJob());
    dravoInterface->registerJob(dravoi::FirmwareActivateJob());
    configureDeviceManager(*dravoInterface->deviceManager);
}

QuarnellSSDFeature::~QuarnellSSDFeature() = default;

void QuarnellSSDFeature::getPaths(std::vector<CommandSpec>& paths)
{
    CommandSpec showSpec(0, "QuarnellSSD", "show", "Get a list of Quarnell SSDs attached to a system.");
    showSpec.addOption(cli::framework::helpOption);
    showSpec.addTarget(ssdTarget);
    showSpec.addTarget(logTarget);
    paths.push_back(showSpec);

    CommandSpec loadSpec(1, "FirmwareUpdate", "load", getLoadHelp());
    loadSpec.addOption(cli::framework::helpOption);
    loadSpec.addOption(cli::framework::forceOption);
    loadSpec.addOption(cli::framework::silentOption);
    loadSpec.addOption(sourceOption);
    loadSpec.addOption(allowPowerTransitionsOption);
    loadSpec.addTarget(ssdTarget);
    loadSpec.addTarget(logTarget);
    for (const NumericProperty* property : {&slotProperty, &actionProperty}) {
        loadSpec.addProperty(property->name, property->valueText, property->help);
    }
    loadSpec.addProperty(fwattributes::NoReset().getName(), "true|false",
                         "Do not reset after applying the firmware update (NVMe only).");
    paths.push_back(loadSpec);
}

std::unique_ptr<ResultBase> QuarnellSSDFeature::run(const CommandSpec& spec, const ParsedCommand& parsedCommand)
{
    CLI_LOG_SCOPE("pemlox::ssd::QuarnellSSDFeature::run");
    silent = parsedCommand.options.count("-silent") != 0;
    if (auto refused = handleLogOption(parsedCommand)) {
        return refused;
    }
    switch (spec.id) {
        case 0: return show("QuarnellSSD", parsedCommand);
        case 1: return loadFirmware(parsedCommand);
        default: return std::make_unique<cli::framework::NotImplementedErrorResult>(spec.id, name);
    }
}

std::unique_ptr<ResultBase> QuarnellSSDFeature::handleLogOption(const ParsedCommand& parsedCommand)
{
    const auto target = parsedCommand.targets.find("-log");
    const std::string value = target == parsedCommand.targets.end() ? std::string() : target->second;
    if (value.empty()) {
        return nullptr;
    }
    const auto refuse = [&] { return std::make_unique<ErrorResult>(3, "Invalid debug LogFile given: " + value, ""); };

    boost::system::error_code error;
    const fs::path path(value);
    const fs::path directory = path.parent_path();
    const std::string fileName = path.filename().string();
    const bool directoryOk = directory.empty() || fs::is_directory(directory, error);
    const fs::file_status status = fs::status(path, error);
    // A device or pipe would take the records somewhere the user did not mean; only a regular
    // file, new or old, is a log.
    const bool regularOrAbsent = !fs::exists(status) || fs::is_regular_file(status);
    const bool nameOk = fs::portable_name(fileName) && fileName != "." && fileName != "..";
    if (!directoryOk || !regularOrAbsent || !nameOk) {
        return refuse();
    }

    namespace logging = dravo::core::logging;
    logging::initialize();
    logging::resetFilter();
    logging::setEnabled(true);
    if (logging::fileOpen) {
        logging::closeLogFile();
    }
    logging::setLogFile(value, false);
    if (!logging::openLogFile()) {
        logging::setEnabled(false);
        return refuse();
    }
    return nullptr;
}

}  // namespace pemlox::ssd
