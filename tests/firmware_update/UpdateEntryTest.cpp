// The update entry: the system held awake and console events held off for exactly the sending
// of the images, read back from the machine's journal; a console event that arrives during an
// update; the module's custom message on success only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/System.win.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "platform/sim/Sim.h"
#include "tests/firmware_update/FirmwareUpdateRig.h"
#include "tests/support/SimMachine.h"

namespace update_entry_test_file {

using dravo::core::AttributeCollection;
using dravo::core::Status;
using dravo::features::firmware_update::FirmwareUpdate;
namespace fw_attributes = dravo::features::firmware_update::attributes;
namespace rig = dravo::testsupport::fwu;

std::string handlerAddress()
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR,
                  reinterpret_cast<std::uintptr_t>(&dravo::core::consoleControlHandler));
    return text;
}

// The execution-state and console-handler calls, in their order.
std::vector<std::string> guardCalls(const sim::Machine& machine)
{
    std::vector<std::string> calls;
    for (const auto& entry : machine.journal()) {
        if (entry.action == "execution-state") {
            calls.push_back("state " + entry.detail);
        } else if (entry.action == "console.handler") {
            calls.push_back("handler " + entry.target + " " + entry.detail);
        }
    }
    return calls;
}

TEST(FirmwareUpdateEntry, SystemHeldAwakeAndConsoleHandledForTheSendOnly)
{
    const std::vector<std::string> held = {"state 0x80000041", "handler add " + handlerAddress()};
    const std::vector<std::string> heldAndReleased = {held[0], held[1], "handler remove " + handlerAddress(),
                                                      "state 0x80000000"};
    struct Case {
        const char* name;
        const char* allowPowerTransitions;  // nullptr: absent
        bool refused;
        std::vector<std::string> duringSend;  // the calls journaled when the stages are sent
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {"by default", nullptr, false, held, heldAndReleased},
        {"power transitions allowed", "true", false, {}, {}},
        {"power transitions given as false", "false", false, {}, {}},
        {"refused before the first stage", nullptr, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testsupport::InstalledMachine machine(::testsupport::oneDiskMachine());
        auto script = std::make_shared<rig::SenderScript>();
        if (c.refused) {
            script->canRunAnswer = Status(10, 99, "sender refused");
        }
        std::vector<std::vector<std::string>> seen;
        std::vector<int> counts;
        script->duringSend = [&](int) {
            seen.push_back(guardCalls(*machine));
            counts.push_back(dravo::core::KeepSystemAwake::count());
        };
        rig::SenderInjection injection(script);
        AttributeCollection input = rig::payloadInput(rig::images({16, 16}));
        if (c.allowPowerTransitions != nullptr) {
            input.setBoolean(fw_attributes::AllowPowerTransitions(), std::string(c.allowPowerTransitions) == "true");
        }
        FirmwareUpdate update(rig::makerDrive(), input);

        const Status result = update.updateFirmware();

        EXPECT_EQ(result.code, c.refused ? 99 : 0);
        EXPECT_EQ(guardCalls(*machine), c.after);
        EXPECT_EQ(dravo::core::KeepSystemAwake::count(), 0);
        if (c.refused) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        // Both stages run under the one guard: it is not dropped and taken again between them.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], c.duringSend);
        EXPECT_EQ(seen[1], c.duringSend);
        EXPECT_EQ(counts, (std::vector<int>(2, c.duringSend.empty() ? 0 : 1)));
    }
}

// The last thing the update does under its guard is to report 100 %.
void printFullProgress(std::uint64_t, std::uint8_t percent)
{
    if (percent == 100) std::fprintf(stderr, "progress 100\n");
}

// In a child process, as an operator would see it: the event comes while the first stage is
// being sent; the handler holds it (its one-second naps run on the manual clock) until the
// update has ended, and then the program ends the default way, at once: what the update does
// after its guard may or may not still happen.
void consoleEventDuringTheUpdate(int signal)
{
    auto clock = std::make_shared<sim::ManualClock>();
    sim::setClock(clock);
    ::testsupport::InstalledMachine machine(::testsupport::oneDiskMachine());
    auto script = std::make_shared<rig::SenderScript>();
    script->duringSend = [&](int stage) {
        if (stage != 0) return;
        ::kill(::getpid(), signal);
        for (int i = 0; i < 100000 && clock->slept() < 3000; ++i) {
            ::usleep(100);
        }
        std::fprintf(stderr, "held for %llu ms during the send\n", static_cast<unsigned long long>(clock->slept()));
    };
    rig::SenderInjection injection(script);
    FirmwareUpdate update(rig::makerDrive(), rig::payloadInput(rig::images({16, 16})));
    update.callbackContext = 1;
    update.progressCallback = &printFullProgress;
    update.updateFirmware();
    ::sleep(5);
    std::fprintf(stderr, "not ended\n");
    std::_Exit(0);
}

class FirmwareUpdateConsoleEventDeathTest : public ::testing::TestWithParam<int> {};

TEST_P(FirmwareUpdateConsoleEventDeathTest, HeldUntilTheUpdateEndsThenTheProgramEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(consoleEventDuringTheUpdate(GetParam()), ::testing::KilledBySignal(GetParam()),
                "held for [0-9]+ ms during the send\n(.|\n)*progress 100\nprogress 100\n");
}

// Ctrl-C and closing the console window.
INSTANTIATE_TEST_SUITE_P(CtrlCAndClose, FirmwareUpdateConsoleEventDeathTest, ::testing::Values(SIGINT, SIGHUP));

TEST(FirmwareUpdateEntry, CustomMessageReplacesTheTextOfASuccessOnly)
{
    struct Case {
        const char* name;
        Status sendAnswer;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"success", Status(), 0, "Flash complete, ORVIK says thanks."},
        {"success without a reset", Status(10, 211, "No reset applied due to system limitations."), 0,
         "Flash complete, ORVIK says thanks."},
        {"failure", Status(10, 99, "sender failed"), 53, "Firmware update failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<rig::SenderScript>();
        script->sendAnswers = {c.sendAnswer};
        rig::SenderInjection injection(script);
        FirmwareUpdate update(rig::makerDrive(), rig::payloadInput(rig::images({16})));
        update.mappingAttributes->setString(fw_attributes::CustomMessage(), "Flash complete, ORVIK says thanks.");
        rig::CallbackRecorder recorder;
        recorder.attach(update);

        const Status result = update.updateFirmware();

        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.category, c.code == 0 ? 0 : 10);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(update.status.message, c.message);
        ASSERT_FALSE(recorder.statuses.empty());
        EXPECT_EQ(recorder.statuses.back().message, c.message);
    }
}

}  // namespace update_entry_test_file
