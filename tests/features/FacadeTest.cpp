// The family shape on a toy family: selection, the canRun gate of drive operations, forwarders
// and what the callbacks see.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/Facade.h"

namespace facade_test_file {

using dravo::core::Device;
using dravo::core::Status;
namespace attributes = dravo::core::attributes;
namespace commandset = dravo::core::commandset;
namespace statuses = dravo::features::statuses;

// Both fields of status default to success, so a test sets just the answer it wants to differ. The
// implementations keep a reference to this object and write to the log from their destructor, so
// it has to be declared before the facade that owns them.
struct Calls {
    std::vector<std::string> log;
    Status check;   // what the implementations' canRun answers
    Status answer;  // what their read answers
};

class ToyInterface : public dravo::features::Feature {
public:
    explicit ToyInterface(std::shared_ptr<Device> device) : Feature(std::move(device)) {}
    virtual Status canRun() = 0;
    virtual Status read(int& out) = 0;
    virtual int value() const = 0;
};

class ToyImplementation : public ToyInterface {
public:
    ToyImplementation(std::shared_ptr<Device> device, std::string protocol, Calls& calls)
        : ToyInterface(std::move(device)), protocol(std::move(protocol)), calls(calls)
    {
    }
    ~ToyImplementation() override { calls.log.push_back("delete " + protocol); }
    Status canRun() override
    {
        calls.log.push_back("canRun " + protocol);
        return calls.check;
    }
    Status read(int& out) override
    {
        calls.log.push_back("read " + protocol);
        // Written before the answer is returned, so a value of 42 shows that the read ran whatever
        // status it gives back.
        out = 42;
        return calls.answer;
    }
    int value() const override { return 7; }

    std::string protocol;
    Calls& calls;
};

// A facade with a ladder of its own in front of the implementation's check, and one status
// besides success that lets its read through (as the max-address read does for RAID members).
class Toy : public dravo::features::Facade<ToyInterface> {
public:
    // The reference to the record is initialised before the body runs, which matters because the
    // factories in setObject hand it to the new implementation. The parameter has been moved from
    // by then; setObject works on the base's device.
    Toy(std::shared_ptr<Device> device, Calls& calls) : Facade(std::move(device)), calls(calls) { setObject(); }

    Status setObject()
    {
        DRAVO_FUNCTION_TRACE();
        // Support for each protocol is asked from the device at the moment of the call, so a later
        // call can come to a different choice than the constructor did.
        return select(
            device->supportsCommandSet(commandset::ATA), device->supportsCommandSet(commandset::NVME),
            [&] { return std::make_unique<ToyImplementation>(device, "ATA", calls); },
            [&] { return std::make_unique<ToyImplementation>(device, "NVMe", calls); });
    }
    Status canRun() override
    {
        DRAVO_FUNCTION_TRACE();
        Status result = implementationCanRun();
        // The drive flag is looked at after the implementation has agreed, so a refusal from the
        // implementation, or the lack of one, is never replaced by notQuarnellSsd.
        if (result == dravo::core::statuses::success() && !device->getAttributeBoolean(attributes::Quarnell())) {
            result = statuses::notQuarnellSsd();
        }
        return finishCheck(result);
    }
    Status read(int& out) override
    {
        DRAVO_FUNCTION_TRACE();
        // The list names refusals of canRun that do not stop the operation. With
        // raidMemberNotAllowed the lambda still runs, and the result is then the read's own
        // status: the gate test gets success and 42.
        return driveOperation([&](ToyInterface& i) { return i.read(out); }, {statuses::raidMemberNotAllowed()});
    }
    int value() const override
    {
        // The second argument is the answer when no implementation was selected.
        return forward([](const ToyInterface& i) { return i.value(); }, -1);
    }

    Calls& calls;
};

// The command sets point to a path name that was never added to the device. That is enough here,
// because selection asks for the command set and the toy implementations send no commands.
std::shared_ptr<Device> drive(std::vector<std::string> sets, bool quarnell = true)
{
    auto device = std::make_shared<Device>();
    for (const auto& set : sets) device->setCommandSet(set, "path");
    device->setAttributeBoolean(attributes::Quarnell(), quarnell);
    return device;
}

struct Reports {
    std::vector<Status> seen;
    static void record(std::uint64_t context, const Status& status)
    {
        // The context is a plain integer that carries the address of the Reports object, so the
        // test must set it from exactly that type.
        reinterpret_cast<Reports*>(context)->seen.push_back(status);
    }
};

TEST(FacadeSelection, PicksByProtocolAtaFirst)
{
    struct Case {
        std::vector<std::string> sets;
        const char* chosen;
    } cases[] = {
        {{"ATA"}, "ATA"}, {{"NVME"}, "NVMe"}, {{"ATA", "NVME"}, "ATA"}, {{"SMART"}, nullptr}, {{}, nullptr},
    };
    for (const auto& c : cases) {
        Calls calls;
        Toy toy(drive(c.sets), calls);
        // Both factories of Toy build a ToyImplementation, so the static cast holds; a null
        // pointer stays null through it.
        auto* chosen = static_cast<ToyImplementation*>(toy.implementation());
        if (c.chosen == nullptr) {
            EXPECT_EQ(chosen, nullptr);
            EXPECT_EQ(toy.getStatus(), dravo::core::statuses::commandSetNotSupported());
        } else {
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(chosen->protocol, c.chosen);
            EXPECT_EQ(chosen->device, toy.device) << "one device for facade and implementation";
            EXPECT_EQ(toy.getStatus(), dravo::core::statuses::success());
        }
    }
}

TEST(FacadeSelection, RunningItAgainReplacesTheImplementation)
{
    Calls calls;
    auto device = drive({"ATA"});
    Toy toy(device, calls);
    Device bare;
    *device = bare;  // the drive lost both protocols
    // The assignment changed the device object in place, so the facade still shares it and sees
    // the loss when the selection runs again.
    EXPECT_EQ(toy.setObject(), dravo::core::statuses::commandSetNotSupported());
    EXPECT_EQ(toy.implementation(), nullptr);
    // The facade is still alive at this point, so the entry comes from the replacement and not
    // from its destructor. The lack of a canRun entry also shows that selecting does not ask the
    // implementation for its check.
    EXPECT_EQ(calls.log, std::vector<std::string>{"delete ATA"});
}

TEST(FacadeDriveOperation, GateDecidesWhetherTheImplementationRuns)
{
    struct Case {
        const char* name;
        std::vector<std::string> sets;
        bool quarnell;
        Status check;
        Status expected;
        bool reaches;
    } cases[] = {
        {"allowed", {"ATA"}, true, Status(), Status(), true},
        {"facade ladder refuses", {"ATA"}, false, Status(), statuses::notQuarnellSsd(), false},
        {"implementation refuses", {"NVME"}, true, statuses::featureNotSupportedByDrive(),
         statuses::featureNotSupportedByDrive(), false},
        {"accepted refusal", {"ATA"}, true, statuses::raidMemberNotAllowed(), Status(), true},
        {"no implementation", {}, true, Status(), dravo::core::statuses::commandSetNotSupported(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        calls.check = c.check;
        Toy toy(drive(c.sets, c.quarnell), calls);
        Reports reports;
        toy.callbackContext = reinterpret_cast<std::uint64_t>(&reports);
        toy.statusCallback = &Reports::record;
        // Any value other than 42 would do; it shows whether the implementation wrote to the
        // output.
        int out = -5;
        EXPECT_EQ(toy.read(out), c.expected);
        EXPECT_EQ(out, c.reaches ? 42 : -5) << "output untouched on a refusal";
        EXPECT_EQ(toy.getStatus(), c.expected);
        // Once by the facade's check, once at the end of the operation.
        ASSERT_EQ(reports.seen.size(), 2u);
        // The first report may differ from the last: for the accepted refusal the check ends with
        // raidMemberNotAllowed while the operation ends with success.
        EXPECT_EQ(reports.seen.back(), c.expected);
        // Forwarders do not pass the gate, so a refused drive still answers 7 as long as it has an
        // implementation.
        EXPECT_EQ(toy.value(), c.sets.empty() ? -1 : 7);
    }
}

TEST(FacadeDriveOperation, ImplementationFailureIsTheResult)
{
    Calls calls;
    // The check stays at its default, so the gate is open and the failure can come only from the
    // read itself.
    calls.answer = statuses::failedToRetrieveData();
    Toy toy(drive({"ATA"}), calls);
    int out = 0;
    EXPECT_EQ(toy.read(out), statuses::failedToRetrieveData());
    EXPECT_EQ(toy.getStatus(), statuses::failedToRetrieveData());
}

TEST(FacadeDriveOperation, WithoutContextNothingIsCalled)
{
    Calls calls;
    Toy toy(drive({"ATA"}), calls);
    Reports reports;
    // The callback is set but callbackContext is left at its default, and that alone keeps it from
    // being called. The status is still stored on the facade.
    toy.statusCallback = &Reports::record;
    int out = 0;
    toy.read(out);
    EXPECT_TRUE(reports.seen.empty());
    EXPECT_EQ(toy.getStatus(), Status());
}

}  // namespace facade_test_file
