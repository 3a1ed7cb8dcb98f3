#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/DeviceFinderExtension.h"

namespace dravo::core {
class Connection;
class Device;
}  // namespace dravo::core

namespace dravo::device_finder_extensions::common::lsi {

// The answers of the adapter library this extension reads, with the room each buffer has.
namespace answer {
inline constexpr std::uint32_t CONTROLLER_LIST_SIZE = 260;
inline constexpr std::uint32_t CONTROLLER_IDS = 4;
inline constexpr std::uint32_t MAX_CONTROLLERS = 64;

inline constexpr std::uint32_t PHYSICAL_LIST_SIZE = 6152;
inline constexpr std::uint32_t PHYSICAL_COUNT = 4;
inline constexpr std::uint32_t PHYSICAL_RECORDS = 8;
inline constexpr std::uint32_t PHYSICAL_RECORD_SIZE = 24;
inline constexpr std::uint32_t PHYSICAL_TYPE = 6;
inline constexpr std::uint32_t MAX_PHYSICAL = 256;
inline constexpr std::uint8_t TYPE_DISK = 0;

inline constexpr std::uint32_t DRIVER_VERSION_SIZE = 112;

inline constexpr std::uint32_t LOGICAL_LIST_SIZE = 4104;
inline constexpr std::uint32_t LOGICAL_RECORDS = 8;
inline constexpr std::uint32_t LOGICAL_RECORD_SIZE = 16;
inline constexpr std::uint32_t MAX_LOGICAL = 256;

inline constexpr std::uint32_t DISTRIBUTION_SIZE = 10804;
inline constexpr std::uint32_t DISTRIBUTION_RECORDS = 8;
inline constexpr std::uint32_t DISTRIBUTION_RECORD_SIZE = 36;
inline constexpr std::uint32_t DISTRIBUTION_NAME = 12;
inline constexpr std::uint32_t DISTRIBUTION_NAME_SIZE = 16;
inline constexpr std::uint32_t MAX_DISTRIBUTION = 300;

inline constexpr std::uint32_t MAPPING_SIZE = 516;
inline constexpr std::uint32_t MAPPING_IDS = 4;
inline constexpr std::uint32_t MAX_MAPPING = 256;
}  // namespace answer

// The six texts of the driver-version answer, each at its full width.
struct DriverVersionTexts {
    std::string signature, osName, osVersion, driverName, driverVersion, releaseDate;
};
DriverVersionTexts readDriverVersion(const core::Payload& answer);

// Drives behind LSI adapters, reached through the adapter library: one device per physical
// disk of every controller, and the logical drives tied to the disks Windows shows for them.
// The platform hooks are the Windows class's.
class DeviceFinderExtension : public core::DeviceFinderExtension {
public:
    explicit DeviceFinderExtension(std::string name);
    ~DeviceFinderExtension() override;

    void scan(core::DeviceList& devices) override;
    using core::DeviceFinderExtension::copyFrom;
    virtual void copyFrom(const DeviceFinderExtension& other);

    virtual core::Status initialize(const std::shared_ptr<core::Connection>& connection) = 0;
    virtual void detectCommandPath(const std::shared_ptr<core::Connection>& connection, core::Device& device) = 0;
    virtual void matchLogicalDevices(core::DeviceList& devices, core::DeviceList& controllerDevices) = 0;
    virtual std::shared_ptr<core::Connection> createConnection(const std::string& libraryPath) = 0;

    void scanController(const std::shared_ptr<core::Connection>& connection, std::uint32_t controllerId,
                        core::DeviceList& devices);
    void scanPhysicalDevices(const std::shared_ptr<core::Connection>& connection, std::uint32_t controllerId,
                             core::DeviceList& controllerDevices);
    core::Payload getPhysicalList(const std::shared_ptr<core::Connection>& connection, std::uint32_t controllerId);

    void scanLogicalDevices(const std::shared_ptr<core::Connection>& connection, std::uint32_t controllerId,
                            core::DeviceList& devices, core::DeviceList& controllerDevices);
    bool getLogicalList(const std::shared_ptr<core::Connection>& connection, std::uint32_t controllerId,
                        core::Payload& answer);
    bool getDriveDistribution(const std::shared_ptr<core::Connection>& connection, std::uint32_t controllerId,
                              core::Payload& answer);
    bool getLogicalToPhysicalMapping(const std::shared_ptr<core::Connection>& connection, std::uint32_t controllerId,
                                     std::uint8_t targetId, core::Payload& answer);
    void mergeLogicalDevice(core::Device& osDisk, core::Device& lsiDevice);

    // Full paths of the adapter libraries to use, in order; empty finds nothing.
    std::vector<std::string> lsiLibraryPath;

protected:
    DeviceFinderExtension(const DeviceFinderExtension&) = default;

    // One request for the controller into `answer`; the library's code (28 without a routine).
    static std::int32_t request(const std::shared_ptr<core::Connection>& connection, std::uint8_t commandType,
                                std::uint8_t command, std::uint32_t controllerId, core::Payload& answer,
                                std::uint8_t targetId = 0);
};

// A return code of the adapter library as a status (category 6).
core::Status libraryFailure(std::int32_t code);
// How a controller of the adapter is named where it could not be read.
std::string controllerName(std::uint32_t controllerId);
// A return code as the log writes it: unsigned 32 bits.
std::uint32_t codeText(std::int32_t code);

// Whether a count read from an answer is one its buffer holds (a count past it, or below
// zero, is logged): an answer whose count and length disagree is no answer to read.
bool countFits(std::int64_t stated, std::uint32_t room, const char* what);

}  // namespace dravo::device_finder_extensions::common::lsi
