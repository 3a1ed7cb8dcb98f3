#pragma once

#include <memory>
#include <string>

#include "dravo/device_finder_extensions/common/device_finder_extension_lsi/DeviceFinderExtension_LSI.h"

namespace dravo::device_finder_extensions::lsi {

// "LSI::Win": the adapter library loaded with the Windows loader, the three LSI paths tried
// ATA, SCSI, NVMe, and logical drives found by the disk number of "\\.\PHYSICALDRIVEn".
class DeviceFinderExtension : public common::lsi::DeviceFinderExtension {
public:
    static constexpr const char* NAME = "LSI::Win";
    // The adapter library's file name; support is on only when it lies beside the program.
    static constexpr const char* LIBRARY_FILE = "LSI.AdapterAPI.4.02.dll";

    DeviceFinderExtension();
    ~DeviceFinderExtension() override;

    std::unique_ptr<core::DeviceFinderExtension> clone() const override;
    using common::lsi::DeviceFinderExtension::copyFrom;
    virtual void copyFrom(const DeviceFinderExtension& other);

    core::Status initialize(const std::shared_ptr<core::Connection>& connection) override;
    void detectCommandPath(const std::shared_ptr<core::Connection>& connection, core::Device& device) override;
    void matchLogicalDevices(core::DeviceList& devices, core::DeviceList& controllerDevices) override;
    std::shared_ptr<core::Connection> createConnection(const std::string& libraryPath) override;
};

}  // namespace dravo::device_finder_extensions::lsi
