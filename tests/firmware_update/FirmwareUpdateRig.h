#pragma once

// What the firmware-update tests share: a recording sender put under the feature through the
// sender factory, a bare drive of the maker with a scripted path, and the callback recorder.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/firmware_update/SendFirmware.h"
#include "dravo/features/firmware_update/SendFirmwareFactory.h"
#include "tests/support/DeviceDoubles.h"

namespace dravo::testsupport::fwu {

// One sendFirmware call as the sender saw it.
struct SentImage {
    int stage = 0;
    int stages = 0;
    std::uint32_t bytes = 0;
    std::uint8_t firstByte = 0;
    std::int32_t deviceTimeout = 0;
};

// What a RecordingSender answers and what it saw; shared with the test.
struct SenderScript {
    core::Status canRunAnswer;
    // By stage; stages beyond the list succeed.
    std::vector<core::Status> sendAnswers;
    // The revision the drive shows after the stage's send, by stage; empty leaves it.
    std::vector<std::string> revisionsAfter;
    // checkImage refuses the image of this index with checkAnswer; -1 none.
    int refuseImage = -1;
    core::Status checkAnswer{10, 223, "Provided firmware binary is too large."};
    // Runs inside each sendFirmware call, with the stage, before it answers.
    std::function<void(int)> duringSend;
    // What waitingFirmwareNotice answers, and the image revisions it was asked with.
    std::string waitingNotice;
    std::vector<std::string> noticeAskedWith;
    // What runsImageAtOnce answers.
    bool runsImageAtOnce = false;
    // Whether the stage's last command went unanswered by the drive, by stage; later stages: no.
    std::vector<bool> answerLost;
    // What revisionTellsOutcome answers (false: a commit that only stores the image for a reset).
    bool revisionTellsOutcome = true;

    std::vector<SentImage> sent;
    int canRunCalls = 0;
    int checkCalls = 0;
    std::uint64_t contextSeen = 0;
    std::vector<features::firmware_update::SenderProtocol> built;
};

class RecordingSender : public features::firmware_update::SendFirmware {
public:
    RecordingSender(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes,
                    std::shared_ptr<SenderScript> script);

    core::Status sendFirmware(int stage, int stages) override;
    core::Status canRun() override;
    core::Status checkImage(const core::Payload& image) override;
    std::string waitingFirmwareNotice(const std::string& imageRevision) override;
    bool runsImageAtOnce() const override { return script->runsImageAtOnce; }
    bool revisionTellsOutcome() override { return script->revisionTellsOutcome; }

    std::shared_ptr<SenderScript> script;
};

// Puts RecordingSenders under every feature built while it lives.
class SenderInjection {
public:
    explicit SenderInjection(std::shared_ptr<SenderScript> script = std::make_shared<SenderScript>());
    ~SenderInjection();
    SenderInjection(const SenderInjection&) = delete;
    SenderInjection& operator=(const SenderInjection&) = delete;

    std::shared_ptr<SenderScript> script;
};

// A drive of the maker on a scripted path that carries the given command set.
std::shared_ptr<core::Device> makerDrive(const std::string& commandSet = "ATA", const std::string& firmware = "ZKS10000");

// The drive of that serial number as the updater's scan of the installed machine finds and
// identifies it; null when the scan does not find it.
std::shared_ptr<core::Device> scanFor(const std::string& serial);

// n images of the given sizes, each filled with its own index.
std::vector<core::Payload> images(const std::vector<std::uint32_t>& sizes);

// Input attributes that hand the images in directly, so that no module is looked for.
core::AttributeCollection payloadInput(const std::vector<core::Payload>& images);

// Records every progress and status report a feature makes.
struct CallbackRecorder {
    std::vector<int> progress;
    std::vector<core::Status> statuses;

    template <class F>
    void attach(F& feature)
    {
        feature.callbackContext = reinterpret_cast<std::uint64_t>(this);
        feature.progressCallback = &CallbackRecorder::onProgress;
        feature.statusCallback = &CallbackRecorder::onStatus;
    }
    static void onProgress(std::uint64_t context, std::uint8_t percent);
    static void onStatus(std::uint64_t context, const core::Status& status);
};

}  // namespace dravo::testsupport::fwu
