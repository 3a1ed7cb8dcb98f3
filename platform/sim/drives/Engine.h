// What every drive engine shares: how a command ended at the transport level, a drive that can
// vanish from the bus, and a hook that the machine uses to write changed state back.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace sim::drives {

// Completed: the drive answered (with success or an error status, which the answer carries).
// TimedOut: the drive never answered this command. Gone: the drive is no longer on the bus.
// Pending: accepted and held (an NVMe Asynchronous Event Request waiting for an event).
enum class Outcome { Completed, TimedOut, Gone, Pending };

enum class DataDirection { None, In, Out };

class EngineBase {
public:
    bool present() const { return present_; }
    // Called after any change of the persistent state (firmware, slots, max address, saved
    // features, written logs), so that the owner can write it back at once.
    void setStateListener(std::function<void()> listener) { listener_ = std::move(listener); }
    // Called with each firmware chunk the drive takes ("chunk offset=n length=n"), so that the
    // machine's journal shows which drive received firmware, in what order and in how many
    // commands, whatever the transport that carried it.
    void setFirmwareListener(std::function<void(const std::string&)> listener) {
        firmwareListener_ = std::move(listener);
    }

protected:
    void stateChanged() {
        if (listener_) listener_();
    }
    void firmwareChunkTaken(std::size_t offset, std::size_t length) {
        if (firmwareListener_)
            firmwareListener_("chunk offset=" + std::to_string(offset) + " length=" + std::to_string(length));
    }
    bool present_ = true;

private:
    std::function<void()> listener_;
    std::function<void(const std::string&)> firmwareListener_;
};

}  // namespace sim::drives
