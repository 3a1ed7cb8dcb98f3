// Where the images of an update come from: a file, the caller's payloads, or the firmware
// module that answers best for the drive.
#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstring>
#include <utility>

#include "dravo/connections/win/connection_dll_win/Connection_DLL_Win.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Files.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "dravo/features/firmware_update/FirmwareUpdateConstants.h"

namespace dravo::features::firmware_update {

namespace fw_attributes = firmware_update::attributes;
namespace filesystem = boost::filesystem;

namespace {

constexpr std::uint32_t moduleStatusSuccess = 0;
constexpr std::uint32_t moduleStatusInvalidArguments = 36;
constexpr std::uint32_t moduleStatusBufferTooSmall = 37;
constexpr std::uint32_t firstAnswerBytes = 1024;
// No configuration or mapping text comes near this; a module asking for more is broken, and
// allocating what it asks would let it take the program's memory.
constexpr std::uint32_t maxAttributeAnswerBytes = 1024 * 1024;

// An attribute export's answer, with whether it came whole as XML: a mapping that failed must
// not be mistaken for a module that maps the drive to nothing.
std::unique_ptr<core::AttributeCollection> askModule(FirmwareModuleFunction function, const std::uint8_t* input,
                                                     std::uint32_t inputLength, bool& answered)
{
    answered = false;
    std::uint32_t size = firstAnswerBytes;
    core::Payload buffer(firstAnswerBytes);
    std::uint32_t status = function(input, inputLength, buffer.data(), &size);
    if (status == moduleStatusBufferTooSmall) {
        if (size > maxAttributeAnswerBytes) {
            DRAVO_LOG(info) << "Module asked for " << size << " bytes of attributes; at most "
                            << maxAttributeAnswerBytes << " are accepted.";
            return std::make_unique<core::AttributeCollection>();
        }
        buffer = core::Payload(size);
        status = function(input, inputLength, buffer.data(), &size);
    }
    // A size beyond the buffer is the module's mistake; only what was handed over is read.
    const bool overran = size > buffer.size();
    const std::string text = core::strings::fromBuffer(buffer.data(), std::min(size, buffer.size()));
    if (status == moduleStatusSuccess && !overran) {
        if (auto element = core::xml::convert::toXml(text)) {
            if (auto* object = dynamic_cast<core::xml::XmlObject*>(element.get())) {
                answered = true;
                return core::xml::convert::toAttributeCollection(*object);
            }
        }
    }
    DRAVO_LOG(info) << "Failed to retrieve attributes from the module";
    return std::make_unique<core::AttributeCollection>();
}

// The date a module was built, of which only the low 32 bits count.
std::uint32_t moduleDate(const core::AttributeCollection& configuration)
{
    const core::Attribute date = configuration.get(fw_attributes::Date());
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    const std::uint32_t count = std::min<std::uint32_t>(date.getSize(), 4);
    if (count > 0) {
        std::memcpy(bytes, date.getValue().data(), count);
    }
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

void FirmwareUpdate::initialize()
{
    DRAVO_FUNCTION_TRACE();
    mappingAttributes = std::make_unique<core::AttributeCollection>();
    mappingAttributes->setUInt64(fw_attributes::Status(), statuses::noFirmwareModuleFound().code);

    if (attributes.contains(fw_attributes::FirmwareFile())) {
        mode = FirmwareFile;
    }
    if (attributes.contains(fw_attributes::FirmwareBinaryPayloads())) {
        mode = FirmwareBinaryPayloads;
    }

    if (mode == Modules) {
        // A module is code run with the rights of the updater: it is only ever taken from a
        // directory named by an absolute path, never from the working directory.
        std::vector<std::string> directories;
        if (const std::string programDirectory = core::getModuleDirectory(); !programDirectory.empty()) {
            directories.push_back(programDirectory + FIRMWARE_MODULES_DIRECTORY);
        }
        if (attributes.contains(fw_attributes::AdditionalModuleDirs())) {
            for (const std::string& directory : attributes.getVectorOfStrings(fw_attributes::AdditionalModuleDirs())) {
                if (core::files::isAbsolutePath(directory)) {
                    directories.push_back(directory);
                } else {
                    DRAVO_LOG(error) << "Module directory " << directory << " is not an absolute path; it is skipped";
                }
            }
        }
        std::shared_ptr<connections::dll::Connection> kept = setAttributesFromModule(directories);
        if (mappingAttributes->getInt32(fw_attributes::Status()) != statuses::noFirmwareModuleFound().code) {
            for (const std::string& name : mappingAttributes->getVectorOfStrings(fw_attributes::Package())) {
                DRAVO_LOG(info) << "Reading firmware binary: " << name;
                core::Payload image = getTargetFirmwareFromModules(name, kept);
                DRAVO_LOG(info) << "FW Binary size = " << image.size();
                binaries.push_back(image);
            }
        }
        kept.reset();
    } else if (mode == FirmwareFile) {
        const std::string file = attributes.getString(fw_attributes::FirmwareFile());
        DRAVO_LOG(info) << "Loading firmware binary from file: " << file;
        // No drive takes an image beyond the limit, and a file of gigabytes must not be read
        // whole only to be refused.
        const core::files::FileContents image = core::files::readFile(file, MAX_FIRMWARE_IMAGE_BYTES);
        if (image.outcome == core::files::ReadOutcome::Read) {
            DRAVO_LOG(debug) << "Successfully loaded firmware binary.";
            binaries.push_back(image.data);
        } else {
            imageFileTooLarge = image.outcome == core::files::ReadOutcome::TooLarge;
            DRAVO_LOG(debug) << "Failed to load firmware binary.";
        }
    } else {
        binaries = attributes.getVectorOfPayloads(fw_attributes::FirmwareBinaryPayloads());
    }
}

std::shared_ptr<connections::dll::Connection> FirmwareUpdate::setAttributesFromModule(
    const std::vector<std::string>& directories)
{
    DRAVO_FUNCTION_TRACE();
    std::shared_ptr<connections::dll::Connection> keptConnection;
    std::uint64_t keptDate = 0;
    bool moduleKept = false;
    bool oemModuleSeen = false;

    const std::string driveText =
        core::xml::convert::toXmlString(*core::xml::convert::attributesToXml(device->getAttributes()));
    const bool driveHasOem = device->hasAttribute(core::attributes::OEM());
    const std::string driveOem = device->getAttributeString(core::attributes::OEM());
    const std::string targetAudience = attributes.getString(fw_attributes::TargetModuleAudience());

    for (const std::string& directory : directories) {
        DRAVO_LOG(debug) << "Module Directory = " << directory;
        boost::system::error_code error;
        if (!filesystem::is_directory(directory, error)) {
            continue;
        }
        // An entry that cannot be listed or looked at is passed over like a non-library file.
        for (filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
             entry.increment(error)) {
            boost::system::error_code statusError;
            if (!filesystem::is_regular_file(entry->path(), statusError)) {
                continue;
            }
            const std::string path = (filesystem::path(directory) / entry->path().filename()).string();
            core::Status verdict = core::statuses::success();
            DRAVO_LOG(debug) << "Firmware Module path: " << path;

            auto connection = std::make_shared<connections::dll::Connection>(path);
            connection->open();
            if (!connection->isOpen()) {
                continue;
            }
            void* configurationExport = connection->loadFunction("GetFirmwareConfigurationAttributes");
            void* mappingExport = connection->loadFunction("GetTargetFirmwareMappingAttributes");
            if (configurationExport == nullptr || mappingExport == nullptr) {
                continue;
            }
            DRAVO_LOG(debug) << "Found module: " << path;
            if (!moduleKept) {
                mappingAttributes->setUInt32(fw_attributes::Status(), statuses::firmwareIsCurrent().code);
            }

            FirmwareModuleFunction configurationFunction = nullptr;
            FirmwareModuleFunction mappingFunction = nullptr;
            std::memcpy(&configurationFunction, &configurationExport, sizeof configurationFunction);
            std::memcpy(&mappingFunction, &mappingExport, sizeof mappingFunction);

            bool answered = false;
            std::unique_ptr<core::AttributeCollection> configuration =
                askModule(configurationFunction, nullptr, 0, answered);
            const std::string audience = configuration->getString(fw_attributes::Audience());
            if (!configuration->contains(fw_attributes::ModuleType())) {
                verdict = statuses::noFirmwareModuleFound();
            } else if (configuration->getUInt8(fw_attributes::ModuleType()) != 0) {
                verdict = core::Status(10, 73, "Invalid firmware module type.");
            } else if (!targetAudience.empty() && audience != targetAudience) {
                DRAVO_LOG(debug) << "Invalid Audience";
                verdict = core::Status(10, 72, "Invalid target audience.");
            }
            if (verdict != core::statuses::success()) {
                continue;
            }

            const std::uint32_t date = moduleDate(*configuration);
            const bool oemModule = driveHasOem && core::strings::contains(audience, driveOem, true);
            if (oemModule) {
                DRAVO_LOG(info) << "OEM Module Found";
                oemModuleSeen = true;
            }

            std::unique_ptr<core::AttributeCollection> mapping = askModule(
                mappingFunction, reinterpret_cast<const std::uint8_t*>(driveText.data()),
                static_cast<std::uint32_t>(driveText.size()), answered);
            // A module whose mapping failed has told nothing about the drive; its empty mapping
            // must not win by date and make an available update look current.
            if (!answered) {
                continue;
            }
            const std::uint64_t mappingStatus = mapping->getUInt64(fw_attributes::Status());
            DRAVO_LOG(info) << "Temp FW Mapping Attribute Status = " << mappingStatus;

            if ((oemModule || !oemModuleSeen) && mappingStatus != static_cast<std::uint64_t>(statuses::firmwareIsCurrent().code) &&
                date > keptDate) {
                mappingAttributes = std::move(mapping);
                keptDate = date;
                keptConnection = connection;
                moduleKept = true;
                DRAVO_LOG(info) << "Found module with build date: " << keptDate;
                DRAVO_LOG(info) << "Loaded firmware update mapping attributes: ";
            } else if (oemModule && mappingStatus == static_cast<std::uint64_t>(statuses::firmwareUpdateAvailable().code) &&
                       moduleKept) {
                mappingAttributes = std::move(mapping);
                keptDate = date;
                keptConnection = connection;
            }
        }
    }
    return keptConnection;
}

std::unique_ptr<core::AttributeCollection> FirmwareUpdate::retrieveMappingAttributes(FirmwareModuleFunction function,
                                                                                  const std::uint8_t* input,
                                                                                  std::uint32_t inputLength)
{
    bool answered = false;
    return askModule(function, input, inputLength, answered);
}

core::Payload FirmwareUpdate::getTargetFirmwareFromModules(const std::string& name,
                                                           const std::shared_ptr<connections::dll::Connection>& connection)
{
    DRAVO_FUNCTION_TRACE();
    core::Payload result;
    if (!connection || !connection->isOpen()) {
        return result;
    }
    void* imageExport = connection->loadFunction("GetTargetFirmwareBinary");
    if (imageExport == nullptr) {
        return result;
    }
    FirmwareModuleFunction function = nullptr;
    std::memcpy(&function, &imageExport, sizeof function);

    const auto* nameBytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto nameLength = static_cast<std::uint32_t>(name.size());
    std::uint32_t size = firstAnswerBytes;
    std::uint32_t status = function(nameBytes, nameLength, nullptr, &size);
    // Asked without a buffer, a module answers 37 with the size of a large image, and 36 with
    // the size of one that would have fit: both need a second call to deliver the bytes.
    const bool fits = status == moduleStatusInvalidArguments && size >= 1 && size <= firstAnswerBytes;
    if (status != moduleStatusBufferTooSmall && !fits) {
        return result;
    }
    if (size > MAX_FIRMWARE_IMAGE_BYTES) {
        DRAVO_LOG(info) << "Module announced an image of " << size << " bytes; at most " << MAX_FIRMWARE_IMAGE_BYTES
                        << " are accepted.";
        return result;
    }
    core::Payload image(size);
    const std::uint32_t capacity = size;
    status = function(nameBytes, nameLength, image.data(), &size);
    // Only an image the module says it delivered whole is kept: a zero-filled buffer would go
    // to the drive as firmware.
    if (status != moduleStatusSuccess || size > capacity) {
        return result;
    }
    DRAVO_LOG(info) << "Retrieved firmware binary. " << size << " bytes.";
    return image;
}

}  // namespace dravo::features::firmware_update
