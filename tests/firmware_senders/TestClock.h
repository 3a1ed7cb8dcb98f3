// A manual clock for the sender tests that also writes every sleep into the installed
// machine's journal, so a test can tell how long the toolkit waited before a given command.
#pragma once

#include <memory>
#include <string>

#include "platform/sim/Sim.h"

namespace sendertest {

class JournalClock : public sim::ManualClock {
public:
    void sleep(DWORD milliseconds) override;
};

// Installs a JournalClock while it lives.
class TestClock {
public:
    TestClock();
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    ULONGLONG slept() const { return clock_->slept(); }
    // Milliseconds slept before the first ATA pass-through request with this command name
    // ("standby": E0h); every sleep when there is none.
    ULONGLONG sleptBefore(const sim::Machine& machine, const std::string& command) const;

private:
    std::shared_ptr<JournalClock> clock_;
};

}  // namespace sendertest
