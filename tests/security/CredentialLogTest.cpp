// An MSID read at debug level: the PIN appears nowhere in the log (neither as text nor as the
// packet dump's hex) and in none of the context's copies of the exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dravo/core/Payload.h"
#include "dravo/core/TestSeams.h"
#include "tests/security/SecurityRig.h"
#include "tests/support/LogCapture.h"

namespace credential_log_test_file {

using securitytest::SecurityRig;
using securitytest::Stack;

const std::string kSecret = "MSIDSECRET012345";
int releasedHoldingTheSecret = 0;
int released = 0;

void watchRelease(const uint8_t* data, uint32_t size) {
    ++released;
    if (std::search(data, data + size, kSecret.begin(), kSecret.end()) != data + size) ++releasedHoldingTheSecret;
}

bool holds(const dravo::core::Payload& payload, const std::string& secret) {
    const uint8_t* begin = payload.data();
    if (begin == nullptr) return false;
    return std::search(begin, begin + payload.size(), secret.begin(), secret.end()) != begin + payload.size();
}

TEST(Credentials, MsidNeverReachesTheLogOrTheCopies) {
    const std::string secret = kSecret;
    SecurityRig rig(Stack::Ata, {{"msid", secret}});
    ASSERT_TRUE(rig.discover());
    dravo::testsupport::LogCapture log;
    dravo::security::Credential credential;
    released = releasedHoldingTheSecret = 0;
    dravo::core::testing::setReleaseObserver(watchRelease);
    const bool read = rig.methods->ReadMSID(credential);
    dravo::core::testing::setReleaseObserver(nullptr);
    ASSERT_TRUE(read);
    EXPECT_GT(released, 0) << "the exchange's buffers were released";
    EXPECT_EQ(releasedHoldingTheSecret, 0) << "every buffer that held the PIN was wiped first";
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(credential.pin), credential.pinLength), secret);

    const std::string text = log.text();
    EXPECT_NE(text.find("IFSEND"), std::string::npos) << "the exchange was logged at all";
    EXPECT_NE(text.find("Successfully read table row (via GET). Response = SUCCESS, 0x00"), std::string::npos);
    EXPECT_EQ(text.find(secret), std::string::npos);
    EXPECT_EQ(text.find("4D 53 49 44 53 45 43 52"), std::string::npos);
    EXPECT_EQ(text.find("4D53494453454352"), std::string::npos);
    for (const auto* copy : {&rig.context->sentRequest, &rig.context->lastRequest, &rig.context->lastResponse})
        EXPECT_FALSE(holds(*copy, secret));
}

}  // namespace credential_log_test_file
