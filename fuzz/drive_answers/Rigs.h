// The ways the toolkit reads a drive that the drive-answers target feeds: each rig builds a
// device on one command path over "\\.\PHYSICALDRIVE0" (and "\\.\SCSI0:" where the path wants
// the adapter), identifies it as the device manager does and sends the commands whose answers
// the path unwraps. Whatever answers those paths, scripted or simulated, is the drive.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace fuzzdrive {

inline constexpr const char* DISK_PATH = "\\\\.\\PHYSICALDRIVE0";
inline constexpr const char* PORT_PATH = "\\\\.\\SCSI0:";

enum class Rig : uint8_t {
    AtaMsft,       // ATA pass-through: IDENTIFY, SMART READ DATA
    AtaScsiMsft,   // ATA PASS-THROUGH in SCSI pass-through: the status-return descriptor
    SmartMsft,     // the SMART interface
    ScsiMsft,      // INQUIRY, VPD pages, READ CAPACITY
    NvmeMsft,      // Identify Controller and Namespace, a log page, a vendor read
    NvmeMsft81,    // the miniport firmware requests: driver return codes
    GenericIoctl,  // the NVMe miniport's private request: its return code
    Count,
};

const char* nameOf(Rig rig);
// A simulated machine whose drive answers the rig's requests as a real one would.
nlohmann::json machineFor(Rig rig);
// Identifies the device and sends the rig's commands; every outcome is acceptable. Returns the
// model, serial number and firmware it read and the status of each command, for the recorder.
std::string run(Rig rig);

}  // namespace fuzzdrive
