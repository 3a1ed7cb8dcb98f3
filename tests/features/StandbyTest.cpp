// STANDBY IMMEDIATE against the simulated SATA drive.
#include <gtest/gtest.h>

#include "dravo/commands/ata/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/features/standbyimmediate/StandbyImmediate.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "tests/features/AtaRig.h"

namespace standby_test_file {

using dravo::core::Status;
using featuretest::AtaRig;
namespace attrs = dravo::core::attributes;
namespace statuses = dravo::features::statuses;

TEST(StandbyImmediate, SentUnderTwentySecondsAndTheTimeoutComesBack)
{
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "rejected" : "accepted");
        nlohmann::json drive = featuretest::ataDrive();
        if (fails) drive["faults"] = {{{"opcode", "0xE0"}}};
        AtaRig rig(featuretest::ataMachine(drive));
        // Any value other than 20 serves here: it lets the test tell the timeout used for the
        // command from the one put back afterwards.
        rig.device->setTimeout(7);
        dravo::features::standby_immediate::StandbyImmediate standby(rig.device);
        const Status result = standby.sendCommand();
        // Checked ahead of the branch on `fails`, since the caller's timeout must come back after
        // a rejected command too.
        EXPECT_EQ(rig.device->getTimeout(), 7);
        // Taken before CHECK POWER MODE goes out below, so that the count of one covers the
        // standby command alone.
        const auto sent = rig.sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].command, 0xE0);
        EXPECT_EQ(sent[0].timeoutSeconds, 20u);
        EXPECT_EQ(standby.getStatus(), result);
        if (fails) {
            EXPECT_EQ(result.code, 10) << result.toString();
            // A drive that rejected the command has not changed its power state, so there is
            // nothing to ask it.
            continue;
        }
        ASSERT_EQ(result, Status());
        // The drive reports standby (count 00h) to CHECK POWER MODE now.
        auto answer = rig.device->sendCommand(dravo::commands::ata::CheckPowerMode());
        // The cast gives null when the answer has no protocol result or one of another protocol,
        // hence the assertion before the registers are read.
        auto* registers = dynamic_cast<const dravo::protocol_results::ata::ProtocolResult*>(answer.protocolResult.get());
        ASSERT_NE(registers, nullptr);
        EXPECT_EQ(registers->currentTaskFile.sectorCount, 0x00);
    }
}

TEST(StandbyImmediate, RefusedDrivesReceiveNothing)
{
    // The second case fails two checks at once, the logical state and the missing command set; the
    // status expected from it fixes which one is reported.
    struct Case {
        const char* name;
        bool quarnell;
        const char* error;
        bool ata;
        Status expected;
    } cases[] = {
        {"another maker's drive", false, "", true, statuses::notQuarnellSsd()},
        {"disabled logical state, before the command-set check", true, "Locked", false,
         statuses::disabledLogicalState()},
        {"no ATA command set", true, "", false, dravo::core::statuses::commandSetNotSupported()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtaRig rig;
        // Assigning a blank device in place drops its command sets and its attributes, so it must
        // come before the attributes of the case are set.
        if (!c.ata) *rig.device = dravo::core::Device();
        rig.device->setAttributeBoolean(attrs::Quarnell(), c.quarnell);
        // An empty string leaves the attribute unset instead of setting it to an empty value.
        if (*c.error) rig.device->setAttributeString(attrs::ErrorString(), c.error);
        dravo::features::standby_immediate::StandbyImmediate standby(rig.device);
        EXPECT_EQ(standby.sendCommand(), c.expected);
        EXPECT_TRUE(rig.sent().empty());
    }
}

}  // namespace standby_test_file
