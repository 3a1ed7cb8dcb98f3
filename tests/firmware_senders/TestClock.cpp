#include "tests/firmware_senders/TestClock.h"

#include <cstdio>

#include "platform/sim/drives/Wire.h"
#include "platform/sim/inbox/Inbox.h"

namespace sendertest {

void JournalClock::sleep(DWORD milliseconds)
{
    sim::current()->record("sleep", "clock", std::to_string(milliseconds));
    sim::ManualClock::sleep(milliseconds);
}

TestClock::TestClock() : clock_(std::make_shared<JournalClock>()) { sim::setClock(clock_); }

TestClock::~TestClock() { sim::setClock(nullptr); }

ULONGLONG TestClock::sleptBefore(const sim::Machine& machine, const std::string& command) const
{
    const unsigned wanted = command == "standby" ? 0xE0 : 0x00;
    ULONGLONG total = 0;
    for (const auto& entry : machine.journal()) {
        if (entry.action == "sleep") {
            total += std::stoull(entry.detail);
            continue;
        }
        if (entry.action != "ioctl") continue;
        unsigned long code = 0;
        int used = 0;
        if (std::sscanf(entry.detail.c_str(), "code=%lX in=%*u out=%*u data=%n", &code, &used) < 1 || code != 0x4D030)
            continue;
        const auto input = sim::drives::parseHex(entry.detail.substr(static_cast<std::size_t>(used)));
        if (input.size() > sim::inbox::aptd::CurrentTaskFile + 6 && input[sim::inbox::aptd::CurrentTaskFile + 6] == wanted)
            return total;
    }
    return total;
}

}  // namespace sendertest
