// Logins of the SID authority at the simulated TPer through the library's StartSession: the
// factory MSID, wrong PINs and the try limit, power cycles, and a second session.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "dravo/security/MethodUids.h"
#include "dravo/security/SecurityAttributes.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "tests/security/SecurityRig.h"

namespace tper_login_test_file {

using nlohmann::json;
using securitytest::SecurityRig;
using securitytest::Stack;
using dravo::core::Attribute;
namespace security = dravo::security;
namespace args = dravo::security::attributes;

// StartSession on the Admin SP as SID with `pin`; the method status it ended with.
uint8_t loginAsSid(SecurityRig& rig, const std::string& pin, security::Session& session) {
    dravo::core::AttributeCollection a;
    a.add(Attribute(args::SecurityProvider(), security::uids::Admin, 8));
    const uint8_t write = 1;
    a.add(Attribute(args::Write(), &write, 1));
    a.add(Attribute(args::HostChallenge(), pin.data(), static_cast<uint32_t>(pin.size())));
    a.add(Attribute(args::HostSigningAuthority(), security::uids::SID, 8));
    session = security::Session{};
    session.HostSessionID = 1;
    const bool started = rig.methods->StartSession(session, a);
    EXPECT_EQ(started, rig.context->lastMethodStatus == 0);
    return rig.context->lastMethodStatus;
}

uint8_t loginAsSid(SecurityRig& rig, const std::string& pin) {
    security::Session session;
    const uint8_t status = loginAsSid(rig, pin, session);
    if (status == 0) {
        EXPECT_TRUE(rig.methods->EndSession(session));
    }
    return status;
}

void powerCycle(SecurityRig& rig) {
    sim::drives::attachDrive(*rig.machine, rig.machine->disks().front())->powerCycle();
}

TEST(TperLogin, SidWithTheMsidOpensOnAFactoryDrive) {
    for (Stack stack : {Stack::Ata, Stack::Scsi, Stack::NvmeInbox, Stack::NvmeMiniport}) {
        SCOPED_TRACE(securitytest::stackName(stack));
        SecurityRig rig(stack, {{"msid", "FACTORYMSID00042"}});
        ASSERT_TRUE(rig.discover());
        security::Session session;
        ASSERT_EQ(loginAsSid(rig, "FACTORYMSID00042", session), 0x00);
        EXPECT_TRUE(rig.tper().sessionIsSid());
        EXPECT_EQ(session.TPerSessionID, rig.tper().sessionTsn());
        EXPECT_TRUE(rig.methods->EndSession(session));
        EXPECT_FALSE(rig.tper().sessionOpen());
    }
}

TEST(TperLogin, TryLimitLocksOutEvenTheRightPinUntilAPowerCycle) {
    SecurityRig rig(Stack::Ata, {{"sidPin", "OWNERPIN"}, {"tryLimit", 3}});
    ASSERT_TRUE(rig.discover());
    EXPECT_EQ(loginAsSid(rig, "WRONG"), 0x01);
    EXPECT_EQ(rig.tper().tries(), 1u);
    EXPECT_EQ(loginAsSid(rig, "OWNERPIN"), 0x00) << "below the limit the right PIN opens";
    EXPECT_EQ(rig.tper().tries(), 0u) << "a success resets the tries";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(loginAsSid(rig, "WRONG"), 0x01);
    EXPECT_TRUE(rig.tper().lockedOut());
    EXPECT_EQ(loginAsSid(rig, "OWNERPIN"), 0x12);
    EXPECT_EQ(loginAsSid(rig, "WRONG"), 0x12);
    powerCycle(rig);
    EXPECT_FALSE(rig.tper().lockedOut());
    EXPECT_EQ(loginAsSid(rig, "OWNERPIN"), 0x00);
}

TEST(TperLogin, PersistentTriesKeepTheLockoutAndNoLimitNeverLocks) {
    SecurityRig persistent(Stack::Ata, {{"sidPin", "OWNERPIN"}, {"tryLimit", 2}, {"persistence", true}});
    ASSERT_TRUE(persistent.discover());
    EXPECT_EQ(loginAsSid(persistent, "WRONG"), 0x01);
    EXPECT_EQ(loginAsSid(persistent, "WRONG"), 0x01);
    powerCycle(persistent);
    EXPECT_EQ(loginAsSid(persistent, "OWNERPIN"), 0x12);

    SecurityRig unlimited(Stack::Ata, {{"sidPin", "OWNERPIN"}, {"tryLimit", 0}});
    ASSERT_TRUE(unlimited.discover());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(loginAsSid(unlimited, "WRONG"), 0x01);
    EXPECT_EQ(loginAsSid(unlimited, "OWNERPIN"), 0x00);
}

TEST(TperLogin, SecondSessionIsBusy) {
    SecurityRig rig(Stack::Ata);
    ASSERT_TRUE(rig.discover());
    security::Session first;
    ASSERT_EQ(loginAsSid(rig, rig.tper().settings().msid, first), 0x00);
    security::Session second;
    EXPECT_EQ(loginAsSid(rig, rig.tper().settings().msid, second), 0x03);
    EXPECT_EQ(rig.tper().sessionTsn(), first.TPerSessionID);
    EXPECT_TRUE(rig.methods->EndSession(first));
}

}  // namespace tper_login_test_file
