// A simulated drive's profile: what the drive is (identity, geometry, feature set, health, logs,
// recorded answers, the firmware family it accepts) and the part of it that changes and persists
// (DriveState). Parsed from a disk's "drive" object of the machine file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/sim/drives/Faults.h"
#include "platform/sim/drives/Wire.h"
#include "platform/sim/tcg/TperSettings.h"

namespace sim::drives {

enum class Protocol { Ata, Scsi, Nvme };
Protocol protocolFromName(const std::string& name);  // "ATA", "SCSI", "NVMe" (any case)
std::string protocolName(Protocol p);

struct SmartAttribute {
    uint8_t id = 0;
    uint16_t flags = 0;
    uint8_t current = 100;
    uint8_t worst = 100;
    uint8_t threshold = 0;
    uint64_t raw = 0;  // 48 bits are stored
};

struct Health {
    int temperatureC = 35;
    uint8_t percentageUsed = 0;
    uint8_t criticalWarning = 0;
    uint8_t availableSpare = 100;
    uint8_t availableSpareThreshold = 10;
    uint64_t powerOnHours = 0;
    uint64_t powerCycles = 0;
    uint64_t unsafeShutdowns = 0;
    uint64_t mediaErrors = 0;
    uint64_t errorLogEntries = 0;
    uint64_t dataUnitsRead = 0;
    uint64_t dataUnitsWritten = 0;
    uint64_t hostReadCommands = 0;
    uint64_t hostWriteCommands = 0;
    // The upper 64 bits of the 128-bit counters of NVMe page 02h, by counter name
    // ("powerOnHours" ...); absent counters have 0 there.
    std::map<std::string, uint64_t> high;
    uint8_t enduranceGroupWarning = 0;       // page 02h byte 6
    uint32_t warningTemperatureTime = 0;     // minutes, bytes 192-195
    uint32_t criticalTemperatureTime = 0;    // minutes, bytes 196-199
    std::vector<int> temperatureSensorsC;    // sensors 1-8; sensor 1 follows temperatureC when absent
    std::vector<uint32_t> thermalManagement; // transition counts 1, 2, then total times 1, 2
    // The maker's temperature statistics page (C5h), 14 little-endian 64-bit fields; without it
    // the page is not there.
    std::optional<std::vector<int64_t>> temperatureStatistics;
    // Shorthands for a drive in a given state, set on whichever fields the protocol has
    // (applyHealthConditions): "failingAttribute", "spareBelowThreshold", "temperatureExceeded",
    // "reliabilityDegraded", "readOnly", "backupFailed", "wornOut", "belowFreezing".
    std::vector<std::string> conditions;
    // The text a drive that failed its self-check reports about itself.
    std::string errorString;
    // ATA: the SMART attribute table (30 entries); NVMe: the maker's attribute page CAh (43).
    std::vector<SmartAttribute> smartAttributes;
};

struct NvmeNamespace {
    uint32_t nsid = 1;
    uint64_t sizeBlocks = 0;      // NSZE
    uint64_t capacityBlocks = 0;  // NCAP
    uint32_t lbaSize = 512;
    Bytes eui64;  // 8 bytes or empty
    Bytes nguid;  // 16 bytes or empty
    bool attached = true;
    uint16_t metadataSize = 0;   // MS of the namespace's LBA format
    bool metadataAtEnd = false;  // FLBAS bit 4: metadata extends each block
    uint8_t dps = 0;             // end-to-end protection type (2:0) and location (bit 3)
    uint8_t dpc = 0;             // protection capabilities
    uint16_t endgid = 0;         // endurance group (1.4)
    Bytes uuid;                  // 16 bytes or empty: the namespace UUID of its descriptor list
    uint8_t nmic = 0;            // multi-path I/O and sharing capabilities
    std::optional<uint64_t> usedBlocks;  // NUSE; default the capacity
    // Other controllers of the NVM subsystem the namespace is attached to (this controller's
    // own attachment is `attached`).
    std::vector<uint16_t> sharedWith;
};

// A feature of Get/Set Features: its values and what the controller allows on it.
struct NvmeFeature {
    uint32_t current = 0;
    uint32_t defaultValue = 0;
    std::optional<uint32_t> saved;
    bool saveable = false;
    bool changeable = true;
    bool namespaceSpecific = false;
    Bytes data;  // the data structure of features that carry one (APST, timestamp, vendor)
};

// An answer that a vendor admin command gets: data for a read, DW0 and status. A command that
// selects its page by CDW12 answers only the selector it has (Invalid Field otherwise).
struct VendorCommand {
    Bytes data;
    std::optional<uint32_t> cdw12;
    uint32_t dw0 = 0;
    uint8_t sct = 0;
    uint8_t sc = 0;
};

// Which reset a committed image needs before it runs.
enum class ResetKind { Controller, Conventional, NvmSubsystem, PowerCycle };

// The maker's vendor features and vendor admin commands (nvme "vendor"): answered when the
// profile names the object or the controller carries the maker's PCI vendor id.
struct NvmeVendor {
    bool enabled = false;
    bool nativeMaxInCompletion = false;  // C2h: in completion dwords 0/1 instead of the data
    std::optional<uint64_t> nativeMaxLba;  // C2h, 512-byte units; default the capacity's last
    uint8_t smbusAddress = 0x6A;         // C8h
    bool dynamicMmio = false;            // CBh
    bool thermalThrottleDisabled = false;  // D9h
    uint32_t crcErrors = 0;              // D5h reads the count, a set of 2 clears it
    // Offered only when the profile gives a starting value: E2h latency tracking (0 off, 1 on)
    // and C6h the power governor mode (0 to 2).
    std::optional<uint32_t> latencyTracking;
    std::optional<uint32_t> powerGovernorMode;
};

// The cloud SSD features C0h-C7h (nvme "ocp"): answered only on a profile marked OCP, where
// C1h and C2h are these features instead of the maker's vendor ones. The counters are what C1h
// and C3h clear.
struct NvmeOcp {
    bool enabled = false;
    uint32_t firmwareUpdateHistory = 0;  // entries of the firmware update history
    uint64_t pcieCorrectableErrors = 0;
};

// The maker's latency statistics pages (C1h reads, C2h writes): a version header and, for each
// statistics group the host selects with the Log Specific Field, the count of each bucket. The
// version decides where bucket n lies: 4.0 has 97 32-bit counters (n = 1..97) from byte 4,
// 1000.0 eight 64-bit ones (n = 0..7) from byte 4 and the average at byte 68, every other
// version the 1216 32-bit counters (n = 1..1216) from byte 4 with the average at byte 4868.
struct LatencyPages {
    uint16_t major = 4;
    uint16_t minor = 9;
    std::map<uint8_t, std::map<uint32_t, uint64_t>> reads;   // group -> bucket -> count
    std::map<uint8_t, std::map<uint32_t, uint64_t>> writes;
    uint64_t readAverage = 0;
    uint64_t writeAverage = 0;
    // A page cut short: the controller moves only this many bytes of it.
    std::optional<uint32_t> bytes;
};

struct NvmeProfile {
    uint16_t vid = 0;
    uint16_t ssvid = 0;
    uint32_t ieeeOui = 0;
    uint16_t controllerId = 1;
    std::vector<uint16_t> subsystemControllers;  // controller ids in the NVM subsystem
    uint32_t version = 0x00010400;
    uint8_t mdts = 5;  // transfers up to 2^mdts pages of 4 KiB
    uint8_t fwug = 0;  // 4 KiB units; 0 none stated, FFh no restriction
    uint8_t firmwareSlots = 1;
    bool slot1ReadOnly = false;
    bool activateWithoutReset = false;       // FRMW bit 4: commit action 3 may run the image at once
    ResetKind activationReset = ResetKind::Controller;  // what a committed image needs before it runs
    uint16_t oacs = 0x0006;  // firmware commit/download, format
    uint16_t oncs = 0x0014;  // DSM, save/select in features
    uint8_t lpa = 0x06;      // command effects log, extended data for Get Log Page
    uint8_t aerl = 3;
    uint8_t vwc = 1;
    uint8_t fna = 0;
    uint32_t sanicap = 0;
    uint32_t maxNamespaces = 1;
    uint32_t ctratt = 0;  // controller attributes (bit 9: UUID list)
    uint32_t rpmbs = 0;   // replay protected memory block support
    uint32_t pels = 0;    // persistent event log size, 64 KiB units
    uint8_t elpe = 63;    // error log page entries, zero-based
    uint64_t totalCapacityBytes = 0;  // TNVMCAP; 0 means derived from the namespaces
    // The identifier a Namespace Management create assigns while it is free (0: the lowest
    // free one), so that a test can meet a drive that does not hand out namespace 1.
    uint32_t assignNsid = 0;
    // Whether a namespace may be created with a capacity below its size.
    bool thinProvisioning = false;
    std::optional<LatencyPages> latency;
    std::string subnqn;
    std::vector<NvmeNamespace> namespaces;
    std::map<uint8_t, NvmeFeature> features;           // vendor and overridden standard features
    std::map<uint8_t, VendorCommand> vendorCommands;   // admin opcodes C0h-FFh
    std::vector<Bytes> uuids;                          // 16 bytes each
    // The UUID that names the maker's vendor log pages (C0h-FFh); a Get Log Page of one of
    // them under another UUID's index is refused.
    Bytes vendorLogUuid{0xB2, 0xBB, 0xF6, 0x87, 0x41, 0x65, 0xAA, 0xAA,
                        0xAD, 0x43, 0x1B, 0xC1, 0x6E, 0x58, 0x19, 0x96};
    std::string marketingName;                         // vendor log DDh, NUL padded to 512 bytes
    std::map<uint8_t, uint32_t> commandEffects;        // admin opcode -> whole entry of log 05h
    Bytes vendorIdentify;                              // bytes 3072..4095 of Identify Controller
    // Identify Controller fields set by their standard names, applied over what the profile
    // derives: (offset, bytes).
    std::vector<std::pair<uint16_t, Bytes>> identifyFields;
    std::vector<Bytes> powerStates;                    // 32-byte descriptors; empty: one of 6 W
    Bytes primaryController;                           // CNS 14h, 4096 bytes; empty: derived
    std::vector<Bytes> secondaryControllers;           // CNS 15h entries, 32 bytes each
    // The maker's PPID command (admin C0h, CDW10 80h) takes its three characters low byte
    // first in CDW13 on most controllers; these take the first character in bits 23:16.
    bool ppidHighByteFirst = false;
    NvmeVendor vendor;
    NvmeOcp ocp;
};

// IDENTIFY DEVICE words of a SATA drive beyond identity and the feature set: link, power
// management, cache, security erase, the maker's vendor-specific words, and the integrity word
// faults a broken drive or bridge shows.
struct AtaIdentity {
    std::vector<uint8_t> sataGenerations{1, 2, 3};  // word 76 bits 1-3
    uint8_t negotiatedSpeed = 3;                    // word 77 bits 3:1
    bool dipmSupported = false;                     // word 78 bit 3
    bool dipmEnabled = false;                       // word 79 bit 3
    bool writeCacheSupported = true;                // word 82 bit 5
    bool writeCacheEnabled = true;                  // word 85 bit 5
    uint16_t eraseTime = 0;                         // word 89 bits 14:0, 2-minute units
    uint16_t enhancedEraseTime = 0;                 // word 90 bits 14:0
    bool eraseTimeExtended = false;                 // bit 15 of words 89 and 90
    bool securityEnabled = false;                   // word 128 bits 1, 2, 3, 5
    bool securityLocked = false;
    bool securityFrozen = true;
    bool enhancedErase = true;
    bool ieee1667 = false;                          // word 69 bit 7
    std::optional<bool> sanitizeCryptoScramble;     // word 59 bits 13, 15; default: features.sanitize
    std::optional<bool> sanitizeBlockErase;
    uint16_t trimMaxBlocks = 8;                     // word 105
    // The maker's vendor-specific area.
    bool sscEnabled = false;                        // word 129 bit 1
    uint16_t phyConfig = 0;                         // word 138
    std::string errorText;                          // words 140-149
    bool digitalFence = false;                      // word 157 bit 0
    bool remoteSecureErase = false;                 // word 157 bit 1
    // Faults of the integrity word and the transfer.
    uint8_t identifySignature = 0xA5;               // byte 510; 0 leaves word 255 zero
    bool identifyBadChecksum = false;               // byte 511 one off
    uint16_t identifyBytes = 512;                   // bytes the drive transfers
};

// The maker's vendor controls behind SCT: feature codes of SCT Feature Control with their
// power-on states, and data tables of SCT Data Tables with their bytes. Which codes may be set,
// and to what, is the drive's own rule (AtaDrive), not the profile's.
struct SctVendor {
    bool featureControl = true;               // word 206 bit 4
    bool dataTables = true;                   // word 206 bit 5
    std::map<uint16_t, uint16_t> features;    // feature code -> state
    std::map<uint16_t, Bytes> tables;         // table id -> bytes (read in 512-byte sectors)
};

struct ScsiProfile {
    std::string vendor;    // T10 vendor identification, 8 characters
    std::string product;   // product identification, 16 characters; default: model
    std::string revision;  // default: the running firmware revision
    uint8_t version = 0x06;  // SPC-4
    bool serialInInquiry = false;  // the first 8 serial characters in standard INQUIRY bytes 36-43
    bool zeroInquiry = false;      // standard INQUIRY answers zero bytes, as a unit still starting up may
    std::vector<uint8_t> writeBufferModes{0x05, 0x07, 0x0D, 0x0E, 0x0F};
    std::map<uint8_t, Bytes> vpd;        // additional or replacing VPD pages (whole page)
    std::map<uint16_t, Bytes> modePages; // page<<8 | subpage -> page bytes (with page header)
    std::map<uint16_t, Bytes> logPages;  // page<<8 | subpage -> parameter bytes (without header)
};

// Answers captured from a real device; the engine answers them as they are, patching only the
// fields its own state owns.
struct Recorded {
    std::optional<Bytes> identifyDevice;          // 512 bytes
    std::optional<Bytes> identifyController;      // 4096 bytes
    std::map<uint32_t, Bytes> identifyNamespace;  // by nsid, 4096 bytes
    std::map<uint8_t, Bytes> identify;            // by CNS, whatever the NSID: hostile or short answers
    std::optional<Bytes> inquiry;
    std::map<uint8_t, Bytes> vpd;
};

// What changes while the drive runs and persists across runs (written back to the machine file).
struct DriveState {
    std::string firmware;                 // the running revision
    std::string pendingFirmware;          // a saved image waiting for its activation (ATA/SCSI deferred)
    std::string bootLoader;               // the boot loader's revision, once a boot package replaced it
    std::string pendingBootLoader;        // a saved boot package waiting for its activation
    std::vector<std::string> slots;       // NVMe firmware slots 1..n ("" empty)
    uint8_t activeSlot = 1;
    uint8_t nextSlot = 0;                 // slot that runs after the next reset, 0 none
    ResetKind nextSlotNeeds = ResetKind::Controller;
    uint64_t maxAddress = 0;              // ATA accessible max address (LBA of the last sector + 1);
                                          // NVMe: the same in 512-byte units, set by feature C1h
    bool maxAddressSet = false;           // a volatile SET MAX has been issued since power-on
    bool smartEnabled = true;
    std::map<uint8_t, uint32_t> savedFeatures;  // NVMe saved feature values
    std::map<uint32_t, Bytes> writtenLogs;       // ATA host logs written by WRITE LOG EXT
    std::string ppid;                            // NVMe: the three characters of the last PPID command
    std::map<uint16_t, uint16_t> sctFeatures;    // SCT feature states set to survive power cycles
    std::optional<std::vector<NvmeNamespace>> namespaces;  // after namespace management
    std::optional<uint32_t> ocpFirmwareUpdateHistory;     // after a clear by feature C1h
    std::optional<uint64_t> ocpPcieCorrectableErrors;     // after a clear by feature C3h

    nlohmann::json toJson() const;
    static DriveState fromJson(const nlohmann::json& j);

    // Where a checked image goes once the drive saves it: a boot package to the boot loader,
    // anything else to the firmware; `deferred` keeps it waiting for its activation.
    void place(const std::string& revision, bool bootPackage, bool deferred);
    // Starts whatever waits for its activation; false when nothing did.
    bool activatePending();
};

struct DriveProfile {
    Protocol protocol = Protocol::Ata;
    std::string model;
    std::string serial;
    std::string firmware;
    uint64_t wwn = 0;
    uint64_t capacityBlocks = 0;
    uint32_t logicalSectorSize = 512;
    uint32_t physicalSectorSize = 512;
    uint16_t rotationRate = 1;  // non-rotating medium
    std::string firmwareFamily;

    // ATA feature set
    bool lba48 = true;
    bool smart = true;
    bool security = false;
    bool tcg = false;
    bool sanitize = false;
    bool trim = true;
    bool sct = true;
    bool hpa = true;
    bool accessibleMaxAddress = false;
    std::vector<uint8_t> downloadMicrocodeModes{0x03, 0x07, 0x0E, 0x0F};
    uint16_t downloadMinBlocks = 1;
    uint16_t downloadMaxBlocks = 0xFFFF;

    AtaIdentity ata;
    SctVendor sctVendor;
    Health health;
    std::map<uint32_t, Bytes> logs;  // ATA: address<<16 | page; NVMe: LID
    NvmeProfile nvme;
    ScsiProfile scsi;
    Recorded recorded;
    std::vector<FaultSpec> faults;
    DriveState state;
    // The TPer, for a drive with the "tcg" feature or a "tcg" object.
    std::optional<tcg::TperSettings> tper;

    bool supportsDownloadMode(uint8_t mode) const;

    // Parses a "drive" object; files named by {"file": ...} are read relative to baseDir.
    // Throws std::invalid_argument with the offending key on bad input.
    static DriveProfile fromJson(const nlohmann::json& j, const std::filesystem::path& baseDir = {});
};

inline uint32_t ataLogKey(uint8_t address, uint16_t page) { return (static_cast<uint32_t>(address) << 16) | page; }

}  // namespace sim::drives
