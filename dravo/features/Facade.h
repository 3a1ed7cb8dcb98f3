#pragma once

#include <initializer_list>
#include <memory>
#include <utility>

#include "dravo/core/Logging.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::features {

// The shape that the features offered for both ATA and NVMe drives share: an interface, a
// facade that chooses and owns the ATA or the NVMe implementation of it once, by the drive's
// command sets, and the two implementations. A family's facade derives Facade<ItsInterface>,
// calls select() from its own selection step, and writes each of its operations as a drive
// operation or a plain forwarder. Callers only ever see the interface.
template <class Interface>
class Facade : public Interface {
public:
    using Interface::Interface;

    // Null when the drive offered neither protocol.
    Interface* implementation() const { return implementation_.get(); }

protected:
    // The selection step's body: ATA wins when the drive offers both. Without either the facade
    // stays empty and its status says 35. The facade's own step opens the trace.
    template <class MakeAta, class MakeNvme>
    core::Status select(bool ata, bool nvme, MakeAta&& makeAta, MakeNvme&& makeNvme)
    {
        core::Status result;
        implementation_.reset();
        if (ata) {
            DRAVO_LOG(info) << "Drive has ATA protocol.";
            implementation_ = std::forward<MakeAta>(makeAta)();
        } else if (nvme) {
            DRAVO_LOG(info) << "Drive has NVMe protocol.";
            implementation_ = std::forward<MakeNvme>(makeNvme)();
        } else {
            result = core::statuses::commandSetNotSupported();
        }
        return finishCheck(result);
    }

    // The implementation's own check, or 35 without one: the facade check of the families whose
    // facade adds no preconditions of its own.
    core::Status implementationCanRun()
    {
        return implementation_ ? implementation_->canRun() : core::statuses::commandSetNotSupported();
    }

    // Store and report, then the status log: how a facade's canRun and selection step end.
    core::Status finishCheck(const core::Status& result)
    {
        this->reportStatus(result);
        Feature::logStatus(result);
        return result;
    }

    // An operation that sends commands: the facade's canRun (through the table, so the family's
    // ladder runs and reports), then the implementation when the check allowed it. A refusal
    // leaves output arguments as the caller gave them: only the implementation writes them.
    template <class Operation>
    core::Status driveOperation(Operation&& operation, std::initializer_list<core::Status> alsoAccepted = {})
    {
        core::Status result = this->canRun();
        if (implementation_ && accepts(result, alsoAccepted)) {
            result = std::forward<Operation>(operation)(*implementation_);
        }
        this->reportStatus(result);
        return result;
    }

    // An operation that only hands back what an earlier drive operation read: no check, no
    // report; the family's default answers for a facade without implementation.
    template <class Operation, class Result>
    Result forward(Operation&& operation, Result fallback) const
    {
        return implementation_ ? std::forward<Operation>(operation)(*implementation_) : std::move(fallback);
    }

    std::unique_ptr<Interface> implementation_;

private:
    static bool accepts(const core::Status& result, std::initializer_list<core::Status> alsoAccepted)
    {
        if (result == core::statuses::success()) return true;
        for (const core::Status& accepted : alsoAccepted) {
            if (result == accepted) return true;
        }
        return false;
    }
};

}  // namespace dravo::features
