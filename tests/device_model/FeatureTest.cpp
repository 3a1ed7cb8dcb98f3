#include <gtest/gtest.h>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/features/Feature.h"

namespace dravo::features {
namespace feature_test_file {

// A feature that reports as the real ones do.
class ReportingFeature : public Feature {
public:
    using Feature::Feature;
    void finish(const core::Status& outcome, std::uint8_t percent)
    {
        reportProgress(percent);
        reportStatus(outcome);
    }
};

struct Heard {
    int progressCalls = 0;
    int statusCalls = 0;
    std::uint8_t percent = 0;
    core::Status status;
};

void onProgress(std::uint64_t context, std::uint8_t percent)
{
    auto* heard = reinterpret_cast<Heard*>(context);
    ++heard->progressCalls;
    heard->percent = percent;
}

void onStatus(std::uint64_t context, const core::Status& status)
{
    auto* heard = reinterpret_cast<Heard*>(context);
    ++heard->statusCalls;
    heard->status = status;
}

TEST(Feature, ANewFeatureAnswersSuccessAndOwnsACopyOfItsInputs)
{
    core::AttributeCollection input;
    input.setString(core::attributes::SerialNumber(), "S1");
    auto device = std::make_shared<core::Device>();
    Feature feature(device, input);
    input.setString(core::attributes::SerialNumber(), "S2");

    EXPECT_EQ(feature.getStatus(), core::statuses::success());
    EXPECT_EQ(feature.getStatus().getMessage(), "Completed successfully.");
    EXPECT_EQ(feature.attributes.getString(core::attributes::SerialNumber()), "S1");
    EXPECT_EQ(feature.device, device);
    EXPECT_EQ(feature.callbackContext, 0u);
    EXPECT_EQ(feature.progressCallback, nullptr);
    EXPECT_EQ(feature.statusCallback, nullptr);
    EXPECT_EQ(feature.cancelCallback, nullptr);
    EXPECT_EQ(feature.progress, 0);
}

TEST(Feature, EveryConstructorHasASystem)
{
    core::AttributeCollection input;
    auto device = std::make_shared<core::Device>();
    auto system = core::System::create();
    const Feature made[] = {Feature(),
                            Feature(input),
                            Feature(input, device),
                            Feature(device),
                            Feature(device, input),
                            Feature(device, input, nullptr),
                            Feature(input, std::shared_ptr<core::System>())};
    for (const auto& feature : made) {
        EXPECT_NE(feature.system, nullptr);
    }
    EXPECT_EQ(Feature(device, input, system).system, system);
    EXPECT_EQ(Feature(input, system).system, system);
}

TEST(Feature, CallbacksNeedAContext)
{
    Heard heard;
    ReportingFeature feature(core::AttributeCollection{});
    feature.progressCallback = onProgress;
    feature.statusCallback = onStatus;

    feature.finish(core::Status(10, 3, "failed"), 40);
    EXPECT_EQ(heard.statusCalls, 0);
    EXPECT_EQ(heard.progressCalls, 0);
    EXPECT_EQ(feature.getStatus(), core::Status(10, 3, ""));
    EXPECT_EQ(feature.progress, 40);

    feature.callbackContext = reinterpret_cast<std::uint64_t>(&heard);
    feature.finish(core::statuses::success(), 100);
    EXPECT_EQ(heard.statusCalls, 1);
    EXPECT_EQ(heard.status, core::statuses::success());
    EXPECT_EQ(heard.progressCalls, 1);
    EXPECT_EQ(heard.percent, 100);
}

TEST(Feature, DestroyingItReleasesItsShareOfTheDevice)
{
    auto device = std::make_shared<core::Device>();
    {
        Feature feature(device);
        EXPECT_EQ(device.use_count(), 2);
    }
    EXPECT_EQ(device.use_count(), 1);
}

}  // namespace feature_test_file
}  // namespace dravo::features
