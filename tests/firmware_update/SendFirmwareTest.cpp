// The sender base's own answers and the choice of a sender by the drive's command sets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/firmware_update/SendFirmware.h"
#include "dravo/features/firmware_update/SendFirmwareFactory.h"

namespace send_firmware_test_file {

using dravo::core::AttributeCollection;
using dravo::core::Device;
using dravo::core::Payload;
using dravo::core::Status;
namespace fwu = dravo::features::firmware_update;
namespace commandset = dravo::core::commandset;

// Overrides just sendFirmware and canRun, so the other operations called in these tests run the
// base's own code. It also remembers the protocol it was made for, which lets the factory test see
// the choice.
class BareSender : public fwu::SendFirmware {
public:
    BareSender(std::shared_ptr<Device> device, fwu::SenderProtocol protocol)
        : SendFirmware(std::move(device), AttributeCollection(), nullptr), protocol(protocol)
    {
    }
    Status sendFirmware(int, int) override { return Status(); }
    Status canRun() override { return Status(); }

    fwu::SenderProtocol protocol;
};

TEST(SendFirmwareBase, UnimplementedOperationsAnswer127AndAnyImagePasses)
{
    auto device = std::make_shared<Device>();
    BareSender sender(device, fwu::SenderProtocol::SCSI);
    EXPECT_EQ(sender.firmware.size(), 0u);
    EXPECT_EQ(sender.firmware.data(), nullptr);
    // Both operations must give the same full status, so code, category and message are compared
    // for each.
    for (const Status& answer : {sender.activateFirmware(), sender.setCommitAction(3)}) {
        EXPECT_EQ(answer.code, 127);
        EXPECT_EQ(answer.category, 10);
        EXPECT_EQ(answer.message, "Feature is not implemented.");
    }
    // Even an empty payload passes the base's check; a sender that cares about the image has to
    // override it.
    EXPECT_EQ(sender.checkImage(Payload()), dravo::core::statuses::success());
    EXPECT_EQ(sender.device, device);
}

TEST(SendFirmwareBase, FirmwareSharesTheOwnersBuffer)
{
    BareSender sender(std::make_shared<Device>(), fwu::SenderProtocol::ATA);
    Payload image(16);
    // The assignment comes before the write, so the new byte can only show up in the sender if
    // both payloads use one buffer.
    sender.firmware = image;
    *image.at(3) = 0x5A;
    EXPECT_EQ(sender.firmware.data(), image.data());
    EXPECT_EQ(*sender.firmware.at(3), 0x5A);
}

// The protocol is compared only when a sender is built; otherwise its value is a filler.
struct ChoiceCase {
    std::vector<std::string> sets;
    bool built;
    fwu::SenderProtocol protocol;
};

TEST(SendFirmwareFactory, AtaBeforeNvmeBeforeScsiAndNothingForOtherSets)
{
    // The maker replaces the real senders, so the test sees the choice without sending anything to
    // a drive.
    fwu::testing::setSenderMaker([](fwu::SenderProtocol protocol, const std::shared_ptr<Device>& device,
                                    const AttributeCollection&) { return std::make_shared<BareSender>(device, protocol); });
    // The first case registers SCSI ahead of ATA and still expects ATA, so the order of
    // registration must not decide.
    const std::vector<ChoiceCase> cases = {
        {{commandset::SCSI, commandset::ATA}, true, fwu::SenderProtocol::ATA},
        {{commandset::NVME, commandset::SCSI}, true, fwu::SenderProtocol::NVMe},
        {{commandset::SCSI}, true, fwu::SenderProtocol::SCSI},
        {{commandset::SMART, commandset::BLOCK}, false, fwu::SenderProtocol::ATA},
    };
    for (const auto& c : cases) {
        auto device = std::make_shared<Device>();
        for (const auto& set : c.sets) {
            device->setCommandSet(set, "path");
        }
        auto sender = fwu::makeSendFirmwareForDevice(device, AttributeCollection());
        // This must hold before the cast below, and it also covers the case where null is the
        // right answer.
        ASSERT_EQ(sender != nullptr, c.built) << c.sets.front();
        if (sender) {
            // The cast is valid because the maker set above builds nothing but BareSender.
            EXPECT_EQ(static_cast<BareSender&>(*sender).protocol, c.protocol) << c.sets.front();
            EXPECT_EQ(sender->device, device);
        }
    }
    // The maker outlives this test's scope, so it is cleared for the tests that run later in the
    // same process.
    fwu::testing::setSenderMaker(nullptr);
}

}  // namespace send_firmware_test_file
