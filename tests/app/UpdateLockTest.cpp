// The machine-wide update lock when the system will not give it: a mutex that this user may not
// open is another user's run holding it; any other failure is logged and the update goes ahead
// without the lock rather than being refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pemlox/UpdateLock.h"
#include "platform/win/windows.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace update_lock_test_file {

TEST(UpdateLock, AMutexThatCannotBeHadCountsAsHeldOnlyWhenAccessIsDenied)
{
    struct Case {
        const char* failing;
        int error;
        bool held;
        const char* logged;  // the one error record, or none
    } cases[] = {
        {"CreateMutexA", ERROR_ACCESS_DENIED, true, nullptr},
        {"CreateMutexA", ERROR_NOT_ENOUGH_MEMORY, false,
         "The firmware update lock could not be created (error 8); the update runs without it"},
        {"WaitForSingleObject", ERROR_INVALID_HANDLE, false,
         "The firmware update lock could not be taken (error 6); the update runs without it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + " error " + std::to_string(c.error));
        nlohmann::json doc = testsupport::oneDiskMachine();
        doc["faults"] = {{{"operation", c.failing}, {"path", "Global\\vantrel.FirmwareUpdate"}, {"error", c.error}}};
        testsupport::InstalledMachine machine(doc);
        dravo::testsupport::LogCapture log;
        {
            const pemlox::ssd::UpdateLock lock;
            EXPECT_EQ(lock.heldElsewhere(), c.held);
        }
        std::vector<std::string> errors;
        for (const auto& record : log.records()) {
            if (record.severity == "error") errors.push_back(record.message);
        }
        if (c.logged == nullptr) {
            EXPECT_TRUE(errors.empty()) << log.text();
        } else {
            ASSERT_EQ(errors.size(), 1u) << log.text();
            EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
        }
    }
}

}  // namespace update_lock_test_file
