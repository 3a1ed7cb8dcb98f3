// A simulated machine with one TCG drive on a chosen stack, found by discovery as the updater
// configures it, and the TCG library's pieces for it: context, transport and core methods.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/security/Methods_TCG.h"
#include "dravo/security/TCGContext.h"
#include "dravo/security/TCGInterface.h"
#include "platform/sim/tcg/Tper.h"
#include "tests/support/SimMachine.h"

namespace securitytest {

enum class Stack { Ata, Scsi, NvmeInbox, NvmeMiniport };
const char* stackName(Stack stack);

// A drive of the stack's protocol whose "tcg" object is `tcg`; `extra` is merged into it.
nlohmann::json tcgDrive(Stack stack, const nlohmann::json& tcg = nlohmann::json::object(),
                        const nlohmann::json& extra = nlohmann::json::object());
// The controller of the stack with that drive as its only disk.
nlohmann::json tcgMachine(Stack stack, const nlohmann::json& drive);

// The work buffer the security state probe uses.
inline constexpr uint32_t kWorkBufferBytes = 131280;

struct SecurityRig {
    explicit SecurityRig(Stack stack, const nlohmann::json& tcg = nlohmann::json::object(),
                         const nlohmann::json& extra = nlohmann::json::object());
    explicit SecurityRig(const nlohmann::json& machineDocument);

    // The TPer of the machine's disk `disk` (its first by default).
    sim::tcg::Tper& tper(std::size_t disk = 0) const;
    // Reads Level 0 Discovery as the TCG feature does and loads the property defaults.
    bool discover();
    // A fresh transport and methods on the same context (as a new feature would build them).
    void rebuild();

    testsupport::InstalledMachine machine;
    dravo::core::DeviceManager manager;
    std::shared_ptr<dravo::core::Device> device;
    std::shared_ptr<dravo::security::TCGContext> context;
    std::unique_ptr<dravo::security::TCGInterface> transport;
    std::unique_ptr<dravo::security::Methods_TCG> methods;
    dravo::security::PacketBuffer work{kWorkBufferBytes};
};

// The ATA registers of the TRUSTED commands the driver received, in order.
struct TrustedRegisters {
    uint8_t features, count, lbaLow, lbaMid, lbaHigh, command;
    uint32_t transferLength;
};
std::vector<TrustedRegisters> trustedCommands(const sim::Machine& machine);

}  // namespace securitytest
