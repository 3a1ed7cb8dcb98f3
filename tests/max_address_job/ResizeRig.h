// The drives the max address job is tried on: the maker's NVMe drives behind its own miniport
// driver (one marked OCP, one of the product that never changes its maximum address), scanned
// as the updater scans, and what their controllers were sent, read from the journal.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/device/ProductIdentifier.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/interfaces/dravoi/jobs/MaxAddressJob.h"
#include "tests/features/AtaRig.h"
#include "tests/support/SimMachine.h"

namespace resizerig {

inline constexpr char OCP_SERIAL[] = "QN990M000031";
inline constexpr char TOVRIN_SERIAL[] = "QN990M000032";
// Models the product rules know: one of the NVMe products, and one of the product that declines a new
// maximum address whatever it is marked.
inline constexpr char MORDANE_MODEL[] = "ORVIK MRD0100128G";
inline constexpr char TOVRIN_MODEL[] = "ORVIK TVP01031T0";
inline constexpr std::uint64_t GIB = 1ull << 30;

// A drive on the miniport with namespace management, one attached namespace of `blocks`
// 512-byte sectors and `totalBytes` of NVM; `nvme` is merged into its "nvme" object.
nlohmann::json nvmeDrive(const std::string& serial, const std::string& model, std::uint64_t totalBytes,
                         std::uint64_t blocks, const nlohmann::json& nvme = nlohmann::json::object());
// A vendor area of Identify Controller whose granularity byte is `granules` GiB.
std::string vendorAreaWithGranularity(std::uint8_t granules);
// The identify suite's controllers with the disks on the miniport controller (nvme1).
nlohmann::json miniportMachine(const std::vector<nlohmann::json>& disks);
// One miniport disk entry holding the drive; `extra` is merged into the disk.
nlohmann::json miniportDisk(const nlohmann::json& drive, const nlohmann::json& extra = nlohmann::json::object());

// Marks the drives whose serial numbers it holds as OCP drives, as the identification of such
// a drive would; it runs after the updater's own identifier.
class OcpMark : public dravo::core::ProductIdentifier {
public:
    explicit OcpMark(std::set<std::string> serials);
    dravo::core::Status identify(dravo::core::Device& device) override;
    std::unique_ptr<dravo::core::ProductIdentifier> clone() const override;

private:
    std::set<std::string> serials_;
};
// The updater's configuration and the OCP mark for `serials`.
void configure(dravo::core::DeviceManager& manager, const std::set<std::string>& serials = {OCP_SERIAL});

// A machine scanned once, as the updater scans it.
class Scanned {
public:
    explicit Scanned(const nlohmann::json& document);
    std::shared_ptr<dravo::core::Device> device(const std::string& serial) const;
    sim::Machine& machine() const { return *installed_; }

private:
    testsupport::InstalledMachine installed_;
    dravo::core::DeviceManager manager_;
};

// One admin command as the miniport passed it down.
struct AdminCommand {
    std::uint8_t opcode = 0;
    std::uint32_t nsid = 0, cdw10 = 0, cdw11 = 0, cdw12 = 0;
};
std::vector<AdminCommand> adminCommands(const sim::Machine& machine);
// The namespace commands the miniport passed down, in order: "detach", "delete", "create",
// "attach" (with the NSID of an attachment: "attach 3").
std::vector<std::string> namespaceCommands(const sim::Machine& machine);

// The drive's namespaces as its controller keeps them: allocated ids, and for each whether it
// is attached and its size (NSZE).
struct NamespaceState {
    std::uint32_t nsid = 0;
    bool attached = false;
    std::uint64_t size = 0;
    bool operator==(const NamespaceState&) const = default;
};
std::vector<NamespaceState> namespaces(const std::shared_ptr<dravo::core::Device>& device);

// The LBA of every SET MAX ADDRESS EXT the SATA drive received.
std::vector<std::uint64_t> setMaxAddresses(const featuretest::AtaRig& rig);

// A job with the one drive, as the interface hands it over.
std::unique_ptr<dravo::interfaces::dravoi::MaxAddressJob> jobFor(const std::shared_ptr<dravo::core::Device>& drive);

}  // namespace resizerig
