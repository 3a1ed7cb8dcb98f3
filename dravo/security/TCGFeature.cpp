#include "dravo/security/TCGFeature.h"

#include <algorithm>

#include "dravo/core/Logging.h"
#include "dravo/core/Payload.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/Device.h"
#include "dravo/security/Methods_TCG.h"
#include "dravo/security/TCGInterface.h"

namespace dravo::security {

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint8_t kProtocolList = 0x00;
constexpr uint8_t kIeee1667Protocol = 0xEE;

bool listHolds(const uint8_t (&list)[512], uint8_t protocol) {
    const uint32_t count = list[7];
    const uint8_t* first = list + 8;
    return std::find(first, first + count, protocol) != first + count;
}

bool everyPathAnswers(const core::Device& device) {
    const auto& paths = device.getCommandPaths();
    if (paths.empty()) return false;
    for (const auto& [name, path] : paths) {
        if (!path || !path->test(device.getAttributes())) return false;
    }
    return true;
}

}  // namespace

TCGFeature::TCGFeature(core::Device* device_)
    : device(device_),
      context(std::make_shared<TCGContext>()),
      transport(std::make_unique<TCGInterface>(device_, context, 1, 0, 0)) {
    DRAVO_LOG(debug) << "Creating TCGFeature Object.";
}

TCGFeature::~TCGFeature() {
    transport.reset();
    methods.clear();
    context.reset();
}

bool TCGFeature::Initialize() {
    DRAVO_FUNCTION_TRACE();
    core::Payload buffer(kBlock);
    if (device == nullptr || !everyPathAnswers(*device)) {
        DRAVO_LOG(error) << "Not connected to device";
        return false;
    }
    if (transport->SecurityReceive(buffer.data(), kTcgProtocol, kLevel0ComId, 1) != 0) {
        DRAVO_LOG(error) << "Errored Sending initial Level 0 Discovery, OSError = " << transport->LastErrorText();
        return false;
    }
    Methods_TCG discovery(transport.get(), context);

    const uint8_t* head = buffer.data();
    const uint32_t length = (static_cast<uint32_t>(head[0]) << 24) | (static_cast<uint32_t>(head[1]) << 16) |
                            (static_cast<uint32_t>(head[2]) << 8) | head[3];
    // The Length field counts the bytes after itself, so the whole response is Length + 4 bytes.
    // Refusing before the sum is formed keeps the wrapping lengths out as well.
    const uint64_t blocks = (static_cast<uint64_t>(length) + 4 + kBlock - 1) / kBlock;
    if (blocks > kMaxLevel0DiscoveryBlocks) {
        DRAVO_LOG(error) << "Level 0 Discovery length too large: " << length;
        return false;
    }
    context->level0DiscoveryBlocks = static_cast<int32_t>(blocks);
    buffer = core::Payload(static_cast<uint32_t>(blocks) * kBlock);
    if (buffer.size() < kLevel0HeaderBytes) {
        DRAVO_LOG(error) << "level0DiscoveryBufferSize is less than the size of the Level 0 Discovery Header.";
        return false;
    }
    DRAVO_LOG(debug) << "Issuing Level0Discovery";
    if (discovery.Level0DiscoveryMethod(buffer.data()) != 0) {
        DRAVO_LOG(error) << "Level0DiscoveryMethod failed";
        return false;
    }
    context->level0Discovery = Level0Discovery(buffer.size());
    DRAVO_LOG(debug) << "Attempting to initialize Level0Discovery class";
    if (!context->level0Discovery.Initialize(buffer.data())) {
        DRAVO_LOG(error) << "Failed to initialize Level0Discovery class";
        return false;
    }
    context->properties.SetDefaults();
    context->sentRequest = core::Payload();
    context->lastRequest = core::Payload();
    context->lastResponse = core::Payload();

    AddMethods(new Methods_TCG(transport.get(), context));
    for (const uint32_t ssc : context->level0Discovery.sscTypes) {
        Methods* family = nullptr;
        switch (ssc) {
            case methods_types::Opal1:
                DRAVO_LOG(info) << "Adding methods for Opal 1";
                family = new Methods_Opal1(transport.get(), context);
                break;
            case methods_types::Opal2:
                DRAVO_LOG(info) << "Adding methods for Opal 2";
                family = new Methods_Opal2(transport.get(), context);
                break;
            case methods_types::Brivel:
                DRAVO_LOG(info) << "Adding methods for Brivel";
                family = new Methods_Brivel(transport.get(), context);
                break;
            case methods_types::EnterpriseSSC:
                DRAVO_LOG(info) << "Adding methods for Enterprise SSC";
                family = new Methods_EnterpriseSSC(transport.get(), context);
                break;
            default:
                continue;
        }
        AddMethods(family);
        if (primaryMethodsType == 0) primaryMethodsType = static_cast<int32_t>(ssc);
    }
    if (IsIEEE1667Supported()) {
        DRAVO_LOG(info) << "Adding methods for IEEE1667";
        AddMethods(new Methods_IEEE1667(transport.get(), context));
    }
    DRAVO_LOG(info) << "Primary Methods Type: " << primaryMethodsType;
    return true;
}

void TCGFeature::AddMethods(Methods* family) {
    if (family == nullptr) return;
    std::unique_ptr<Methods> owned(family);
    const int type = static_cast<int>(owned->GetMethodsType());
    DRAVO_LOG(info) << "Adding MDTYpe " << type << " to TCGFeature Methods";
    methods.erase(type);
    methods.emplace(type, std::move(owned));
}

bool TCGFeature::readProtocolList(uint8_t (&list)[512]) {
    std::fill(std::begin(list), std::end(list), uint8_t{0});
    return transport->SecurityReceive(list, kProtocolList, 0, 1) == 0;
}

bool TCGFeature::IsIEEE1667Supported() {
    uint8_t list[512];
    return readProtocolList(list) && listHolds(list, kIeee1667Protocol);
}

std::string TCGFeature::GetSecurityState() {
    DRAVO_FUNCTION_TRACE();
    uint8_t list[512];
    if (!readProtocolList(list) || !listHolds(list, 0x01) || !listHolds(list, 0x02)) return "Unsupported";
    const auto found = methods.find(static_cast<int>(methods_types::TCG));
    if (found == methods.end()) return "Unsupported";
    auto& tcg = static_cast<Methods_TCG&>(*found->second);
    if (tcg.IsLockingSPActivated()) return "Activated";
    switch (tcg.GetSIDValueState()) {
        case 1: return "Peripheral Has Owner";
        // The SID PIN is still the MSID: no owner has taken the drive.
        case 0: return "Supported";
        // Without Block SID the TPer does not say whether SID was taken, and finding out would
        // mean a login that counts against the SID try limit.
        default: return "Unknown";
    }
}

}  // namespace dravo::security
