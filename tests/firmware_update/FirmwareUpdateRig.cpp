/*
 * Lets a test run the update feature against scripted answers: SenderInjection installs a maker
 * that builds a RecordingSender for each sender the feature asks for, and these senders take their
 * answers from one shared SenderScript and log their calls into it. The test fills the script
 * before the run and reads it afterwards, and the injection has to be alive when the feature asks
 * for its sender. The remaining functions prepare the drive, the images and the input attributes,
 * and CallbackRecorder collects the reports.
 */
#include "tests/firmware_update/FirmwareUpdateRig.h"

#include <utility>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/DeviceManager.h"
#include "tests/support/UpdaterConfiguration.h"

namespace dravo::testsupport::fwu {

namespace firmware_update = features::firmware_update;

RecordingSender::RecordingSender(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes,
                                 std::shared_ptr<SenderScript> script)
    : SendFirmware(std::move(device), attributes, nullptr), script(std::move(script))
{
}

core::Status RecordingSender::sendFirmware(int stage, int stages)
{
    script->contextSeen = callbackContext;
    // Logged before duringSend runs, so the hook already finds its own stage in the list. An empty
    // image has no byte 0 to read and logs 0.
    script->sent.push_back({stage, stages, firmware.size(), firmware.size() != 0 ? *firmware.at(0) : std::uint8_t{0}, device->getTimeout()});
    if (script->duringSend) {
        script->duringSend(stage);
    }
    const auto index = static_cast<std::size_t>(stage);
    lastAnswerLost = index < script->answerLost.size() && script->answerLost[index];
    if (index < script->revisionsAfter.size() && !script->revisionsAfter[index].empty()) {
        device->setAttributeString(core::attributes::Firmware(), script->revisionsAfter[index]);
    }
    return index < script->sendAnswers.size() ? script->sendAnswers[index] : core::statuses::success();
}

core::Status RecordingSender::canRun()
{
    ++script->canRunCalls;
    return script->canRunAnswer;
}

core::Status RecordingSender::checkImage(const core::Payload&)
{
    // Counts from 0 across the senders that share the script, so the default refuseImage of -1
    // matches no call.
    const int index = script->checkCalls++;
    return index == script->refuseImage ? script->checkAnswer : core::statuses::success();
}

std::string RecordingSender::waitingFirmwareNotice(const std::string& imageRevision)
{
    script->noticeAskedWith.push_back(imageRevision);
    return script->waitingNotice;
}

SenderInjection::SenderInjection(std::shared_ptr<SenderScript> script) : script(std::move(script))
{
    // The plain name script is the constructor's parameter, already moved from. The captured copy
    // of the pointer keeps the script alive for as long as the maker exists.
    auto shared = this->script;
    firmware_update::testing::setSenderMaker(
        [shared](firmware_update::SenderProtocol protocol, const std::shared_ptr<core::Device>& device,
                 const core::AttributeCollection& attributes) {
            shared->built.push_back(protocol);
            return std::make_shared<RecordingSender>(device, attributes, shared);
        });
}

// Sets no maker rather than the previous one, so injections must not overlap.
SenderInjection::~SenderInjection() { firmware_update::testing::setSenderMaker(nullptr); }

std::shared_ptr<core::Device> makerDrive(const std::string& commandSet, const std::string& firmware)
{
    auto device = std::make_shared<core::Device>();
    auto path = std::make_shared<ScriptedCommandPath>("scripted");
    // Differs from the 20 seconds expected during a send, so a test can tell whether it was
    // restored.
    path->setTimeoutSeconds(7);
    device->addCommandPath(path);
    device->setCommandSet(commandSet, "scripted");
    device->setAttributeBoolean(core::attributes::Quarnell(), true);
    device->setAttributeString(core::attributes::Firmware(), firmware);
    return device;
}

std::shared_ptr<core::Device> scanFor(const std::string& serial)
{
    core::DeviceManager manager;
    configureLikeUpdater(manager);
    manager.scan();
    for (const auto& device : manager.devices) {
        if (device->getAttributeString(core::attributes::SerialNumber()) == serial) return device;
    }
    return nullptr;
}

std::vector<core::Payload> images(const std::vector<std::uint32_t>& sizes)
{
    std::vector<core::Payload> list;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        core::Payload image(sizes[i]);
        // The first image is filled with 1, not 0, so it differs from the 0 that the sender logs
        // for an empty image.
        for (std::uint32_t b = 0; b < sizes[i]; ++b) {
            *image.at(b) = static_cast<std::uint8_t>(i + 1);
        }
        list.push_back(image);
    }
    return list;
}

core::AttributeCollection payloadInput(const std::vector<core::Payload>& images)
{
    core::AttributeCollection input;
    std::vector<std::uint8_t> records;
    for (const core::Payload& image : images) {
        const std::uint32_t length = image.size();
        const auto* lengthBytes = reinterpret_cast<const std::uint8_t*>(&length);
        // Each record is a 4-byte length in the machine's byte order, then the image: sizes 10 and
        // 20 give 14 + 24 = 38 bytes. An empty image is its length alone, and an empty list still
        // adds the attribute, with no bytes.
        records.insert(records.end(), lengthBytes, lengthBytes + sizeof length);
        if (length != 0) {
            records.insert(records.end(), image.data(), image.data() + length);
        }
    }
    core::Attribute payloads(firmware_update::attributes::FirmwareBinaryPayloads());
    payloads.setBytes(records.data(), static_cast<std::uint32_t>(records.size()));
    input.add(payloads);
    return input;
}

void CallbackRecorder::onProgress(std::uint64_t context, std::uint8_t percent)
{
    // The context is the address that attach stored, so the recorder must stay in place for as
    // long as the feature may report.
    reinterpret_cast<CallbackRecorder*>(context)->progress.push_back(percent);
}

void CallbackRecorder::onStatus(std::uint64_t context, const core::Status& status)
{
    reinterpret_cast<CallbackRecorder*>(context)->statuses.push_back(status);
}

}  // namespace dravo::testsupport::fwu
