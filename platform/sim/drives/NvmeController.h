// An NVMe controller's admin command processing: a 64-byte submission queue entry and the
// data buffer in, a 16-byte completion queue entry out. Written from the NVMe base
// specification; the inbox, miniport and RAID stacks of the machine put it behind their IOCTLs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "platform/sim/drives/DriveProfile.h"
#include "platform/sim/tcg/Tper.h"
#include "platform/sim/drives/Engine.h"
#include "platform/sim/drives/Faults.h"
#include "platform/sim/drives/FirmwareStore.h"
#include "platform/sim/drives/Wire.h"

namespace sim::drives {

namespace nvme {
// Status code types and the codes this controller answers.
inline constexpr uint8_t kSctGeneric = 0;
inline constexpr uint8_t kSctCommandSpecific = 1;
inline constexpr uint8_t kScSuccess = 0x00;
inline constexpr uint8_t kScInvalidOpcode = 0x01;
inline constexpr uint8_t kScInvalidField = 0x02;
inline constexpr uint8_t kScDataTransferError = 0x04;
inline constexpr uint8_t kScAbortedByRequest = 0x07;
inline constexpr uint8_t kScInternalError = 0x06;
inline constexpr uint8_t kScInvalidFormat = 0x0A;  // command specific for Format NVM / ns create
inline constexpr uint8_t kScInvalidNamespace = 0x0B;
// Command specific (status code type 1).
inline constexpr uint8_t kScAerLimitExceeded = 0x05;
inline constexpr uint8_t kScInvalidFirmwareSlot = 0x06;
inline constexpr uint8_t kScInvalidFirmwareImage = 0x07;
inline constexpr uint8_t kScInvalidLogPage = 0x09;
inline constexpr uint8_t kScActivationNeedsConventionalReset = 0x0B;
inline constexpr uint8_t kScFeatureNotSaveable = 0x0D;
inline constexpr uint8_t kScFeatureNotChangeable = 0x0E;
inline constexpr uint8_t kScFeatureNotNamespaceSpecific = 0x0F;
inline constexpr uint8_t kScActivationNeedsSubsystemReset = 0x10;
inline constexpr uint8_t kScActivationNeedsReset = 0x11;
inline constexpr uint8_t kScOverlappingRange = 0x14;
inline constexpr uint8_t kScNamespaceInsufficientCapacity = 0x15;
inline constexpr uint8_t kScNamespaceIdUnavailable = 0x16;
inline constexpr uint8_t kScNamespaceAlreadyAttached = 0x18;
inline constexpr uint8_t kScNamespaceIsPrivate = 0x19;
inline constexpr uint8_t kScNamespaceNotAttached = 0x1A;
inline constexpr uint8_t kScThinProvisioningNotSupported = 0x1B;
inline constexpr uint8_t kScControllerListInvalid = 0x1C;
}  // namespace nvme

// The fields of a submission entry that admin commands use, read from the 64 bytes.
struct NvmeCommand {
    uint8_t opcode = 0;
    uint16_t cid = 0;
    uint32_t nsid = 0;
    std::array<uint32_t, 6> cdw{};  // CDW10..CDW15
    uint32_t cdw10() const { return cdw[0]; }
    uint32_t cdw11() const { return cdw[1]; }
    uint32_t cdw12() const { return cdw[2]; }
    uint32_t cdw13() const { return cdw[3]; }
    uint32_t cdw14() const { return cdw[4]; }
    uint32_t cdw15() const { return cdw[5]; }

    static NvmeCommand parse(std::span<const uint8_t> sqe);
    std::array<uint8_t, 64> toBytes() const;  // for tests and stacks that build entries
};

struct NvmeCompletion {
    uint32_t dw0 = 0;
    uint32_t dw1 = 0;
    uint16_t sqHead = 0;
    uint16_t sqId = 0;
    uint16_t cid = 0;
    uint16_t status = 0;  // bit 0 phase, 8:1 SC, 11:9 SCT, 13:12 CRD, 14 More, 15 DNR

    uint8_t sc() const { return static_cast<uint8_t>(status >> 1); }
    uint8_t sct() const { return static_cast<uint8_t>((status >> 9) & 7); }
    bool dnr() const { return (status & 0x8000) != 0; }
    bool ok() const { return (status & 0x0FFE) == 0; }
    std::array<uint8_t, 16> toBytes() const;
};

struct NvmeResult {
    Outcome outcome = Outcome::Completed;
    NvmeCompletion cqe;
    std::size_t bytesTransferred = 0;
    bool ok() const { return outcome == Outcome::Completed && cqe.ok(); }
};

class NvmeController : public EngineBase {
public:
    explicit NvmeController(DriveProfile profile);

    // One admin command. `data` is the host buffer: filled for a controller-to-host command,
    // read for a host-to-controller one.
    NvmeResult submitAdmin(std::span<const uint8_t> sqe, std::span<uint8_t> data);
    NvmeResult submitAdmin(const NvmeCommand& cmd, std::span<uint8_t> data);

    // An event for the host: completes the oldest outstanding Asynchronous Event Request, or
    // is kept until one arrives. type: 0 error, 1 SMART/health, 2 notice, 6 vendor.
    void postAsyncEvent(uint8_t type, uint8_t info, uint8_t logPage);
    // Completions of Asynchronous Event Requests that events have finished since the last call.
    std::vector<NvmeCompletion> takeAsyncCompletions();

    // A reset of the given kind: outstanding requests are dropped, features go back to their
    // saved values, and a committed image whose activation this reset satisfies starts.
    void reset(ResetKind kind);

    FaultInjector& faults() { return faults_; }
    const DriveProfile& profile() const { return profile_; }
    // The controller's TPer; null without the TCG storage protocol.
    tcg::Tper* tper() { return tper_.get(); }
    const DriveState& state() const { return profile_.state; }
    const std::string& runningFirmware() const { return profile_.state.firmware; }
    const std::vector<NvmeNamespace>& namespaces() const { return namespaces_; }

    // The OCP counters that features C1h and C3h clear.
    uint32_t ocpFirmwareUpdateHistory() const;
    uint64_t ocpPcieCorrectableErrors() const;

    Bytes identifyController() const;
    Bytes identifyNamespace(uint32_t nsid) const;  // empty when nsid names no allocated namespace

private:
    NvmeResult dispatch(const NvmeCommand& c, std::span<uint8_t> data);
    NvmeResult identify(const NvmeCommand& c, std::span<uint8_t> data);
    NvmeResult getLogPage(const NvmeCommand& c, std::span<uint8_t> data);
    NvmeResult getFeatures(const NvmeCommand& c, std::span<uint8_t> data);
    NvmeResult setFeatures(const NvmeCommand& c, std::span<uint8_t> data);
    NvmeResult firmwareDownload(const NvmeCommand& c, std::span<uint8_t> data);
    NvmeResult firmwareCommit(const NvmeCommand& c);
    NvmeResult commitBootPackage(const std::string& revision, uint8_t ca);
    // The maker's PPID command: admin C0h, CDW10 80h, CDW12 the controller's target (20h or
    // 27h), CDW13 three characters; kept in the vendor area of Identify Controller.
    NvmeResult setPpid(const NvmeCommand& c);
    NvmeResult namespaceManagement(const NvmeCommand& c, std::span<uint8_t> data);
    NvmeResult namespaceAttachment(const NvmeCommand& c, std::span<uint8_t> data);  // NvmeNamespaces.cpp
    // The maker's latency statistics pages C1h/C2h (NvmeLatencyPages.cpp): nullopt for another page.
    std::optional<NvmeResult> latencyLogPage(const NvmeCommand& c, std::span<uint8_t> data) const;
    NvmeResult asyncEventRequest(const NvmeCommand& c);
    NvmeResult formatNvm(const NvmeCommand& c);
    NvmeResult security(const NvmeCommand& c, std::span<uint8_t> data);
    // The maker's vendor features (NvmeVendorFeatures.cpp): nullopt for a feature that is not one.
    void initVendorFeatures();
    std::optional<NvmeResult> vendorGetFeature(const NvmeCommand& c, std::span<uint8_t> data);
    std::optional<NvmeResult> vendorSetFeature(const NvmeCommand& c, NvmeFeature& f, uint32_t& value);
    NvmeResult vendorAdmin(const NvmeCommand& c, std::span<uint8_t> data);
    uint64_t nativeMaxLba512() const;
    // Standard features with rules of their own (NvmeFeatures.cpp), and the OCP cloud features
    // C0h-C7h of a profile marked OCP (NvmeOcpFeatures.cpp).
    NvmeResult checkFeatureNamespace(uint8_t fid, const NvmeFeature& f, uint32_t nsid, bool set) const;
    std::optional<NvmeResult> temperatureThreshold(const NvmeCommand& c, uint32_t& value, bool set);
    // The composite temperature's over threshold in force, in kelvins.
    uint16_t compositeOverThreshold() const;
    NvmeResult timestamp(const NvmeCommand& c, std::span<uint8_t> data, bool set);
    NvmeResult setLbaRanges(const NvmeCommand& c, NvmeFeature& f, std::span<uint8_t> data);
    void initOcpFeatures();
    bool isOcpFeature(uint8_t fid) const;
    std::optional<NvmeResult> ocpSetFeature(const NvmeCommand& c, NvmeFeature& f, std::span<uint8_t> data,
                                            uint32_t& value);

    std::optional<Bytes> logPage(uint8_t lid, uint32_t nsid) const;
    Bytes healthLog() const;
    Bytes firmwareSlotLog() const;
    Bytes effectsLog() const;
    Bytes namespaceDescriptors(const NvmeNamespace& ns) const;
    std::vector<uint32_t> lbaFormats() const;
    const NvmeNamespace* findNamespace(uint32_t nsid) const;
    uint64_t allocatedBytes() const;
    uint64_t totalCapacityBytes() const;
    void initFeatures();
    void namespacesChanged();
    void postEventCompletion(uint16_t cid, uint32_t dw0);

    DriveProfile profile_;
    std::unique_ptr<tcg::Tper> tper_;
    FaultInjector faults_;
    FirmwareStore download_;
    std::vector<NvmeNamespace> namespaces_;
    std::map<uint8_t, NvmeFeature> features_;
    // Temperature thresholds other than the composite's over threshold (the feature's own
    // value): by TMPSEL << 1 | THSEL.
    std::map<uint8_t, uint16_t> tempThresholds_;
    // The timestamp: the milliseconds it held at a clock reading, and where it came from
    // (0 reset, 1 set by the host).
    uint64_t timestampMs_ = 0;
    uint64_t timestampAtNs_ = 0;
    uint8_t timestampOrigin_ = 0;
    std::deque<uint16_t> outstandingAers_;
    std::deque<uint32_t> pendingEvents_;
    std::vector<NvmeCompletion> asyncCompletions_;
    Bytes vendorAdminData_ = Bytes(4096, 0);  // what EDh last wrote, EEh reads
    uint32_t vendorAdminDword_ = 0;
};

NvmeResult nvmeSuccess(uint32_t dw0 = 0, std::size_t bytes = 0);
NvmeResult nvmeStatus(uint8_t sct, uint8_t sc, bool dnr = true);

}  // namespace sim::drives
