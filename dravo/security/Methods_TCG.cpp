#include "dravo/security/Methods_TCG.h"

#include <cstring>
#include <optional>

#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/Strings.h"
#include "dravo/security/MethodUids.h"
#include "dravo/security/SecurityAttributes.h"
#include "dravo/security/TCGInterface.h"

namespace dravo::security {

namespace {

constexpr uint32_t kUidBytes = 8;

std::string statusText(uint8_t status) {
    return GetStatusCodeName(status) + ", 0x" + core::strings::toHex(status, 2);
}

// Points the session at the context's work packet; false when there is none to build in.
bool useWorkPacket(TCGContext& context, Session& session) {
    session.packet = context.workPacket;
    if (session.packet != nullptr) return true;
    DRAVO_LOG(error) << "No packet buffer to build the method in";
    return false;
}

// Byte 4 of a descriptor, when the descriptor has one.
std::optional<uint8_t> descriptorByte4(const Level0Discovery& discovery, uint32_t code) {
    const core::Payload* descriptor = discovery.FindDescriptor(code);
    if (descriptor == nullptr || descriptor->size() < 5) return std::nullopt;
    return *descriptor->at(4);
}

struct TokenListOwner {
    TokenList* list;
    ~TokenListOwner() { FreeTokens(list); }
};

}  // namespace

void BuildComPacket(const Methods& methods, Session& session, const uint8_t* invokingUid, const uint8_t* methodUid) {
    TCGContext& context = methods.Context();
    ExtendedComPacket* packet = session.packet;
    if (packet == nullptr) return;
    packet->info.ComPacketType = 0;
    packet->info.ExtendedComPacketHeaderLength = kExtendedComPacketHeaderLength;
    const uint32_t maxComPacket = context.properties.GetMaxComPacketSize();
    packet->info.MaxPayloadLength = maxComPacket > kExtendedComPacketHeaderLength
                                        ? maxComPacket - kExtendedComPacketHeaderLength
                                        : 0;
    packet->info.MaxExtendedComPacketLength = maxComPacket + kExtendedComPacketHeaderLength;
    packet->info.PayloadLength = 0;
    packet->info.ExtendedComPacketLength = kExtendedComPacketHeaderLength;
    packet->holdsCredential = false;
    packet->appendRefused = false;
    packet->comPacketHeader = ComPacketHeader{};
    packet->packetHeader = PacketHeader{};
    std::memset(packet->extendedHeader, 0, sizeof packet->extendedHeader);
    packet->subPacketHeader = SubPacketHeader{};
    std::memset(packet->payload(), 0, packet->AppendLimit());

    const int32_t comId = SessionComId(context);
    const uint32_t value = comId < 0 ? 0u : static_cast<uint32_t>(comId);
    packet->comPacketHeader.comId.set(static_cast<uint16_t>(value));
    packet->comPacketHeader.comIdExtension.set(static_cast<uint16_t>(value >> 16));
    packet->packetHeader.hostSessionNumber.set(session.HostSessionID);
    packet->packetHeader.tperSessionNumber.set(session.TPerSessionID);
    packet->comPacketHeader.length.set(sizeof(PacketHeader) + sizeof(SubPacketHeader));
    packet->packetHeader.length.set(sizeof(SubPacketHeader));

    if (invokingUid == nullptr) return;
    const uint8_t call = tokens::Call;
    AppendToPayload(packet, &call, 1);
    AppendBytesAtom(packet, invokingUid, kUidBytes);
    AppendBytesAtom(packet, methodUid, kUidBytes);
    const uint8_t startList = tokens::StartList;
    AppendToPayload(packet, &startList, 1);
}

Methods_TCG::Methods_TCG(TCGInterface* t, std::shared_ptr<TCGContext> c) : Methods(methods_types::TCG, t, std::move(c)) {}

Methods_TCG::~Methods_TCG() = default;

int Methods_TCG::Level0DiscoveryMethod(uint8_t* buffer) {
    DRAVO_FUNCTION_TRACE();
    const uint16_t blocks = static_cast<uint16_t>(context->level0DiscoveryBlocks & 0xFFFF);
    const int r = transport->SecurityReceive(buffer, kTcgProtocol, kLevel0ComId, blocks);
    if (r != 0) {
        DRAVO_LOG(error) << "Errored Sending Level 0 Discovery, OSError = " << transport->LastErrorText();
        return r;
    }
    DRAVO_LOG(debug) << "Successfully sent Level 0 Discovery";
    return 0;
}

bool Methods_TCG::ReadRowColumns(Session& session) {
    DRAVO_FUNCTION_TRACE();
    if (!useWorkPacket(*context, session)) return false;
    BuildComPacket(*this, session, uids::C_PIN_MSID, uids::Get);
    // The answer carries a PIN.
    session.packet->holdsCredential = true;
    AppendCellBlock(session.packet);
    AppendMethodStatusList(session.packet);
    DRAVO_LOG(debug) << "Issuing GET Opal Method...";
    const bool sent = transport->TrustedCommand(session);
    const uint8_t status = GetResponseResultCode(session.packet);
    context->lastMethodStatus = status;
    if (!sent) return false;
    if (status == 0) {
        DRAVO_LOG(info) << "Successfully read table row (via GET). Response = " << statusText(status);
        return true;
    }
    DRAVO_LOG(error) << "Failed to read table row(via GET).Response = " << statusText(status);
    return false;
}

bool Methods_TCG::StartSession(Session& session, const core::AttributeCollection& arguments) {
    DRAVO_FUNCTION_TRACE();
    if (!arguments.contains(attributes::SecurityProvider())) {
        DRAVO_LOG(error) << "SP argument not provided...";
        return false;
    }
    if (arguments.getSize(attributes::SecurityProvider()) != kUidBytes) {
        DRAVO_LOG(error) << "SP argument not correct byte count...";
        return false;
    }
    if (!arguments.contains(attributes::Write())) {
        DRAVO_LOG(error) << "Write argument not provided...";
        return false;
    }
    if (!useWorkPacket(*context, session)) return false;

    const uint32_t hostSession = session.HostSessionID;
    session.HostSessionID = 0;
    session.TPerSessionID = 0;
    BuildComPacket(*this, session, uids::SessionManager, uids::StartSession);
    session.HostSessionID = hostSession;

    ExtendedComPacket* packet = session.packet;
    AppendUIntAtom(packet, hostSession);
    AppendBytesAtom(packet, arguments.getBytePointer(attributes::SecurityProvider()), kUidBytes);
    const uint8_t* write = arguments.getBytePointer(attributes::Write());
    AppendUIntAtom(packet, write != nullptr && write[0] == 1 ? 1 : 0);

    struct Optional {
        core::Attribute descriptor;
        bool bytes;
    };
    const Optional optionals[] = {
        {attributes::HostChallenge(), true},  {attributes::HostExchangeAuthority(), true},
        {attributes::HostExchangeCert(), true}, {attributes::HostSigningAuthority(), true},
        {attributes::HostSigningCert(), true}, {attributes::SessionTimeout(), false},
        {attributes::TransTimeout(), false},   {attributes::InitialCredit(), false},
        {attributes::SignedHash(), true}};
    for (uint8_t parameter = 0; parameter < 9; ++parameter) {
        const Optional& argument = optionals[parameter];
        if (!arguments.contains(argument.descriptor)) continue;
        const uint32_t size = arguments.getSize(argument.descriptor);
        const bool challenge = parameter == 0;
        if (argument.bytes && size == 0 && !challenge) continue;
        const uint8_t startName = tokens::StartName;
        AppendToPayload(packet, &startName, 1);
        AppendUIntAtom(packet, parameter);
        if (!argument.bytes) {
            AppendUIntAtom(packet, arguments.getUInt64(argument.descriptor));
        } else if (size == 0) {
            const uint8_t zero = 0;
            AppendBytesAtom(packet, &zero, 1);
        } else {
            AppendBytesAtom(packet, arguments.getBytePointer(argument.descriptor), size);
        }
        const uint8_t endName = tokens::EndName;
        AppendToPayload(packet, &endName, 1);
        if (challenge) packet->holdsCredential = true;
    }
    AppendMethodStatusList(packet);

    DRAVO_LOG(debug) << "Issuing STARTSESSION Opal Method...";
    const bool sent = transport->TrustedCommand(session);
    TokenListOwner tokenList{ParseResponse(packet)};
    const uint8_t status = GetResponseResultCode(packet);
    context->lastMethodStatus = status;
    if (!sent) return false;
    if (status != 0) {
        DRAVO_LOG(error) << "StartSession Response = " << statusText(status);
        return false;
    }
    // Without the token list the TPer's session number cannot be read, and a session whose
    // number is unknown cannot be used or closed.
    if (tokenList.list == nullptr) return false;
    DRAVO_LOG(info) << "Successfully Started Session. Response = " << statusText(status);
    // SyncSession: Call, SessionManager, SyncSession, StartList, host session, SP session, ...
    if (tokenList.list->count >= 6)
        session.TPerSessionID = static_cast<uint32_t>(tokenList.list->tokens[5].value);
    return true;
}

bool Methods_TCG::EndSession(Session& session) {
    DRAVO_FUNCTION_TRACE();
    if (!useWorkPacket(*context, session)) return false;
    BuildComPacket(*this, session, nullptr, nullptr);
    const uint8_t endOfSession = tokens::EndOfSession;
    AppendToPayload(session.packet, &endOfSession, 1);
    DRAVO_LOG(debug) << "Issuing ENDSESSION Opal Method...";
    if (transport->TrustedCommand(session) && CheckResponseForClose(session.packet)) {
        DRAVO_LOG(info) << "Successfully Ended Session";
        return true;
    }
    DRAVO_LOG(error) << "Failed to end session";
    return false;
}

bool Methods_TCG::ReadMSID(Credential& credential) {
    DRAVO_FUNCTION_TRACE();
    if (GetSIDValueState() == 1) return false;

    Session session;
    session.HostSessionID = 1;
    session.TPerSessionID = 0;
    core::AttributeCollection arguments;
    arguments.add(core::Attribute(attributes::SecurityProvider(), uids::Admin, kUidBytes));
    const uint8_t write = 1;
    arguments.add(core::Attribute(attributes::Write(), &write, 1));
    if (!StartSession(session, arguments)) {
        DRAVO_LOG(error) << "Failed to start session";
        return false;
    }

    bool read = false;
    credential.pinLength = 0;
    if (ReadRowColumns(session)) {
        const uint8_t status = GetResponseResultCode(session.packet);
        context->lastMethodStatus = status;
        if (status == 0) {
            uint32_t length = 0;
            const uint8_t* pin = FindByteSequence(session.packet, &length);
            if (pin != nullptr && length != 0 &&
                core::memory::memCopy(credential.pin, sizeof credential.pin, pin, length) == 0) {
                credential.pinLength = length;
                read = true;
            }
        }
    }
    bool ended = true;
    if (!EndSession(session)) {
        DRAVO_LOG(error) << "Failed to end session";
        ended = false;
    }
    return read && ended;
}

bool Methods_TCG::IsLockingSPActivated() {
    DRAVO_FUNCTION_TRACE();
    const auto byte4 = descriptorByte4(context->level0Discovery, features::Locking);
    if (byte4 && (*byte4 & 0x02) != 0) {
        DRAVO_LOG(info) << "Locking SP is activated";
        return true;
    }
    DRAVO_LOG(info) << "Locking SP is NOT activated";
    return false;
}

uint8_t Methods_TCG::GetSIDValueState() {
    const auto byte4 = descriptorByte4(context->level0Discovery, features::BlockSID);
    if (!byte4) return 255;
    return static_cast<uint8_t>(*byte4 & 0x01);
}

}  // namespace dravo::security
