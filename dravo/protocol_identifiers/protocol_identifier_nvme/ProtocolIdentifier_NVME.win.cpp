// Which namespace a disk stands for. Windows shows each namespace of an NVMe controller as a
// disk of its own, and the drivers that translate SCSI to NVMe tell which one only through the
// identifiers of VPD page 83h; the chipset RAID driver carries namespace 1 alone.
#include <algorithm>
#include <cstddef>
#include <string>

#include <boost/multiprecision/cpp_int.hpp>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"

namespace dravo::protocol_identifiers::nvme {

namespace attrs = core::attributes;
using boost::multiprecision::uint128_t;

namespace {

// INQUIRY with EVPD for page 83h, first asking for 511 bytes, which holds the page of every
// translating driver seen so far; a longer page is fetched again at its full length.
constexpr std::uint16_t FIRST_ALLOCATION = 511;
// The page length field does not count the 4-byte page header, so 507 is the largest value whose
// whole page still fits into 511 bytes.
constexpr std::uint16_t LARGEST_PAGE_LENGTH_IN_FIRST = FIRST_ALLOCATION - 4;

// Designator types as they stand in the low four bits of a descriptor's second byte;
// readDescriptor passes over other types.
constexpr std::uint8_t DESIGNATOR_EUI64 = 2;
constexpr std::uint8_t DESIGNATOR_SCSI_NAME = 8;

// The value crosses in two 64-bit halves, high half first, and fromBoost goes back the same way.
uint128_t toBoost(core::uint128 value)
{
    return (uint128_t(static_cast<std::uint64_t>(value >> 64)) << 64) | uint128_t(static_cast<std::uint64_t>(value));
}

std::string toDecimal(core::uint128 value) { return toBoost(value).str(); }

// The first up to 16 bytes little-endian; missing bytes read 0.
core::uint128 fromBoost(const uint128_t& value)
{
    // The high half is widened to 128 bits before the shift, since shifting a 64-bit value by 64
    // is undefined.
    return static_cast<core::uint128>(static_cast<std::uint64_t>(value >> 64)) << 64 |
           static_cast<std::uint64_t>(value & 0xFFFFFFFFFFFFFFFFull);
}

// Byte 0 becomes the lowest byte: 01 02 gives 0x0201. A source shorter than 16 bytes is thereby
// zero-extended, so it can be compared with a full-width value.
core::uint128 readLe128(const std::uint8_t* bytes, std::size_t available)
{
    uint128_t value = 0;
    // Runs from the last byte down to the first. The test happens before the decrement, so the
    // unsigned index never wraps inside the body, and no bytes at all give 0.
    for (std::size_t i = std::min<std::size_t>(available, 16); i-- > 0;) {
        value = (value << 8) | bytes[i];
    }
    return fromBoost(value);
}

core::uint128 readLe128(const core::Payload& data, std::uint32_t offset, std::uint32_t width)
{
    // Must come before the subtraction below, which would wrap for an offset past the end. A field
    // that is only partly there is read as far as it goes.
    if (offset >= data.size()) return 0;
    return readLe128(data.data() + offset, std::min<std::uint32_t>(width, data.size() - offset));
}

// An inactive namespace answers Identify Namespace successfully but with nothing but zeros, so
// success alone does not prove that the namespace exists.
bool isValidNamespaceAnswer(const core::CommandResult& answer)
{
    const core::Payload& data = answer.getOutputPayload();
    return answer.getStatus() == core::statuses::success() && data.size() != 0 &&
           std::any_of(data.data(), data.data() + data.size(), [](std::uint8_t b) { return b != 0; });
}

void setUInt128(core::Device& device, const core::Attribute& descriptor, core::uint128 value)
{
    device.getAttributes().setUInt128(descriptor, value);
}

// The 68-byte form of the translation: PCI vendor id, model, namespace id, serial, in text.
void readNamespaceIdFromNameString(core::Device& device, const std::uint8_t* designator)
{
    DRAVO_LOG(debug) << "Found a descriptor with the v1.0 SCSI name string";
    // Vendor id (4) and model (40) come first, so the namespace id is the four hexadecimal digits
    // at 44 to 47: "0001" gives namespace 1. The caller has checked the length of 68, which keeps
    // this read inside the designator.
    const std::string digits(reinterpret_cast<const char*>(designator) + 44, 4);
    const auto namespaceId = core::strings::hexToInt<std::uint32_t>(digits);
    DRAVO_LOG(info) << "Got the namespace id from SCSI Inquiry 83H via the SCSI Name String (1.0). It is "
                    << static_cast<std::int32_t>(namespaceId);
    // This is the one descriptor form that yields the namespace id itself. The others yield only
    // an NGUID or EUI64, which setupNamespaceId then has to match against the namespaces.
    device.setAttributeUInt32(attrs::NamespaceId(), namespaceId);
}

// Type and length together select the form. A name string is "eui." plus two digits per byte: 36
// characters are 4 + 32, a 16-byte NGUID, and 20 are 4 + 16, an 8-byte EUI64. Other combinations
// are ignored.
void readDescriptor(core::Device& device, std::uint8_t type, std::uint8_t length, const std::uint8_t* designator)
{
    if (type == DESIGNATOR_SCSI_NAME && length == 68) {
        readNamespaceIdFromNameString(device, designator);
    } else if (type == DESIGNATOR_SCSI_NAME && length == 36) {
        DRAVO_LOG(debug) << "Found a descriptor with the NGUID SCSI name string";
        const core::uint128 value = euiNameStringToUInt128(core::Payload(designator, length));
        DRAVO_LOG(debug) << "Found NGUID from SCSI name string: " << toDecimal(value);
        setUInt128(device, attrs::NGUID(), value);
    } else if (type == DESIGNATOR_SCSI_NAME && length == 20) {
        DRAVO_LOG(debug) << "Found a descriptor with the EUI64 SCSI name string";
        const core::uint128 value = euiNameStringToUInt128(core::Payload(designator, length));
        DRAVO_LOG(debug) << "Found EUI64 from SCSI name string: " << toDecimal(value);
        device.setAttributeUInt64(attrs::EUI64(), static_cast<std::uint64_t>(value));
    } else if (type == DESIGNATOR_EUI64 && length == 8) {
        // Read little-endian so that the binary designator gives the same number as the name
        // string, and the same as doesDeviceMatchThisNamespaceId reads from the Identify Namespace
        // data. Changing the byte order in one of these places would break the comparison.
        const auto value = static_cast<std::uint64_t>(readLe128(designator, 8));
        DRAVO_LOG(debug) << "Found EUI64 from EUI64 designator: " << value;
        device.setAttributeUInt64(attrs::EUI64(), value);
    } else if (type == DESIGNATOR_EUI64 && length == 16) {
        const core::uint128 value = readLe128(designator, 16);
        DRAVO_LOG(debug) << "Found NGUID from EUI64 designator: " << toDecimal(value);
        setUInt128(device, attrs::NGUID(), value);
    }
}

}  // namespace

// Tries the sources in order of certainty: a namespace id already recorded, page 83h, then the
// rules below. These depend on NumberOfNamespacesSupported and NamespaceManagementSupported, so
// identify() parses the controller data first.
core::Payload ProtocolIdentifier::setupNamespaceId(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    // A failed inquiry records NO_NAMESPACE, which counts as having the attribute and so skips
    // every rule below. Only a device without SCSI, or a page without the 68-byte name string,
    // goes on to them.
    if (!device.hasAttribute(attrs::NamespaceId())) addAttributesFromInquiry83H(device);

    core::Payload result;
    if (!device.hasAttribute(attrs::NamespaceId())) {
        const std::uint32_t nn = device.getAttributeUInt32(attrs::NumberOfNamespacesSupported());
        const bool chipsetRaid = device.getCommandPath(command_paths::names::NVME_QURX) != nullptr ||
                                 device.getCommandPath(command_paths::names::NVME_QURXE_RAID) != nullptr;
        if (chipsetRaid && nn != 0) {
            DRAVO_LOG(info) << "Setting namespace id to 1 as there is no SCSI command set and QURX and (QURXe RAID) "
                               "only supports one namespace and we had a positive IC.NN value.";
            device.setAttributeUInt32(attrs::NamespaceId(), 1);
        } else if (chipsetRaid) {
            DRAVO_LOG(info) << "Setting namespace id to 0xFFFFFFFF as there is no SCSI command set and IC.NN was 0.";
            // Recording NO_NAMESPACE, rather than leaving the attribute out, makes the Identify at
            // the end return an empty payload without sending a command.
            device.setAttributeUInt32(attrs::NamespaceId(), NO_NAMESPACE);
        } else if (device.hasAttribute(attrs::Lun()) && nn > 1) {
            // LUNs count from 0 and namespace ids from 1, so LUN 0 is first tried as namespace 1.
            // This is only a guess, which the Identify data has to confirm.
            const auto lun = static_cast<std::uint32_t>(device.getAttributeInt32(attrs::Lun()));
            core::Payload scratch;
            std::uint32_t found = 0;
            bool matched = doesDeviceMatchThisNamespaceId(device, lun + 1, scratch);
            if (matched) {
                found = lun + 1;
            } else {
                // The guess fails when namespace ids have gaps. The attached ones are then tried
                // from position LUN onwards, wrapping round: LUN 2 with ids 1, 4, 7 tries 7, 1, 4.
                const auto byIndex = getAttachedNamespaceIdsByIndex(device);
                const auto n = static_cast<std::uint32_t>(byIndex.size());
                if (n == 0) {
                    DRAVO_LOG(error) << "No attached namespaces?";
                }
                for (std::uint32_t i = 0; i < n && !matched; ++i) {
                    // The sum is taken in 64 bits so that a large LUN cannot wrap. The keys run
                    // from 0 to n - 1 without gaps, so at() finds each one, and with n of 0 the
                    // loop body never divides.
                    const std::uint32_t candidate = byIndex.at(static_cast<std::uint32_t>((std::uint64_t{lun} + i) % n));
                    matched = doesDeviceMatchThisNamespaceId(device, candidate, scratch);
                    if (matched) found = candidate;
                }
            }
            // The scratch data is used only on a match, because a namespace that was rejected
            // fills it too. Without a match NamespaceId stays unset.
            if (matched) {
                result = scratch;
                // Recorded so that later readers (and a second identification) know the namespace.
                device.setAttributeUInt32(attrs::NamespaceId(), found);
            }
        } else if (nn >= 2 && device.getAttributeBoolean(attrs::NamespaceManagementSupported())) {
            // Several namespaces are possible and there is no LUN to choose between them, so none
            // is picked.
            DRAVO_LOG(debug)
                << "Non QURX/QURXe command path though we didn't get the NSID... Setting namespace id to 0xFFFFFFFF";
            device.setAttributeUInt32(attrs::NamespaceId(), NO_NAMESPACE);
        } else if (nn == 1) {
            DRAVO_LOG(debug) << "IC.NN == 1. The NSID must be 1.";
            device.setAttributeUInt32(attrs::NamespaceId(), 1);
        } else if (nn == 0) {
            DRAVO_LOG(debug) << "ID.NN == 0... no namespace available.";
            device.setAttributeUInt32(attrs::NamespaceId(), NO_NAMESPACE);
        }
    }
    // Only a LUN match has filled the result by now; reusing it saves sending the same Identify
    // Namespace twice.
    if (result.size() == 0) result = getIdentifyNamespaceForThisDeviceViaNVMeCommands(device);
    return result;
}

// Without SCSI it returns with NamespaceId unset, leaving the caller's other rules open. A failed
// inquiry or a page without descriptors sets NO_NAMESPACE, which closes them.
void addAttributesFromInquiry83H(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    const std::string path = device.getAttributeString(attrs::DevicePath());
    if (!device.supportsCommandSet(core::commandset::SCSI)) {
        DRAVO_LOG(debug) << "SCSI not supported by " << path;
        return;
    }
    DRAVO_LOG(debug) << "Attempting to get device information from 83h for " << path;
    core::CommandResult answer = getInquiry83HCommandResult(device);
    if (answer.getStatus() != core::statuses::success()) {
        DRAVO_LOG(error) << "Unable to ping 83h";
        device.setAttributeUInt32(attrs::NamespaceId(), NO_NAMESPACE);
        return;
    }
    const core::Payload& page = answer.getOutputPayload();
    if (page.size() <= 4) {
        DRAVO_LOG(error) << "Not enough 83h data came back to parse out descriptors";
        device.setAttributeUInt32(attrs::NamespaceId(), NO_NAMESPACE);
        return;
    }
    const std::uint32_t size = page.size();
    std::uint32_t offset = 4;
    // Each descriptor is a 4-byte header plus its designator, so a length of 8 moves the offset
    // from 4 to 16, and even an empty designator advances it. The remaining size is tested against
    // 4 first, which keeps the second subtraction from wrapping and the length byte in range.
    // Descriptors read before a cut keep their effect.
    while (offset < size) {
        // A driver that cut the page short leaves a descriptor whose bytes are not all there.
        if (size - offset < 4 || size - offset - 4 < page.data()[offset + 3]) {
            DRAVO_LOG(error) << "Skipping final descriptor, not enough output data to parse";
            break;
        }
        const std::uint8_t type = page.data()[offset + 1] & 0x0Fu;
        const std::uint8_t length = page.data()[offset + 3];
        readDescriptor(device, type, length, page.data() + offset + 4);
        offset += 4u + length;
    }
}

core::CommandResult getInquiry83HCommandResult(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    commands::scsi::Inquiry inquiry;
    *inquiry.cdb.at(1) = 0x01;
    *inquiry.cdb.at(2) = 0x83;
    *inquiry.cdb.at(3) = static_cast<std::uint8_t>(FIRST_ALLOCATION >> 8);
    *inquiry.cdb.at(4) = static_cast<std::uint8_t>(FIRST_ALLOCATION & 0xFF);
    // Has to agree with the allocation length in bytes 3 and 4 of the CDB, high byte first; both
    // are changed together for the second request.
    inquiry.transferBytes = FIRST_ALLOCATION;
    core::CommandResult answer = device.sendCommand(inquiry);
    const core::Payload& data = answer.getOutputPayload();
    if (answer.getStatus() == core::statuses::success() && data.size() >= 4) {
        // Big-endian, unlike the NVMe structures. Bytes 02 00 mean 512, which exceeds 507 and
        // leads to a second request for 516 bytes.
        const auto pageLength = static_cast<std::uint16_t>((data.data()[2] << 8) | data.data()[3]);
        DRAVO_LOG(debug) << "Raw page length value from inquiry 83h was: " << pageLength;
        if (pageLength > LARGEST_PAGE_LENGTH_IN_FIRST) {
            DRAVO_LOG(debug) << "Sending a new inquiry with a larger xfer bytes";
            // The allocation length field is 16 bits; a page of 65532 bytes or more is read
            // as far as it reaches rather than wrapping to a tiny request.
            const auto allocation = static_cast<std::uint16_t>(std::min<std::uint32_t>(pageLength + 4u, 0xFFFFu));
            *inquiry.cdb.at(3) = static_cast<std::uint8_t>(allocation >> 8);
            *inquiry.cdb.at(4) = static_cast<std::uint8_t>(allocation & 0xFF);
            inquiry.transferBytes = allocation;
            // Replaces the first answer even if it fails, so the caller then sees the failure and
            // not the truncated page.
            answer = device.sendCommand(inquiry);
        }
    }
    return answer;
}

// With zero or one namespace supported the answer is known without a command. Otherwise the ids
// come in the order in which the controller lists them.
std::vector<std::uint32_t> getAllAttachedNamespaceIds(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    const std::uint32_t nn = device.getAttributeUInt32(attrs::NumberOfNamespacesSupported());
    if (nn == 0) return {};
    if (nn == 1) return {1};
    DRAVO_LOG_FORMAT(debug, "Querying %s for attached NSIDs", device.getAttributeString(attrs::DevicePath()));
    commands::nvme::Identify activeList;
    activeList.setCNS(2);
    // The controller lists active ids greater than the one given here, so 0 starts the list at its
    // beginning.
    activeList.setNamespaceId(0);
    core::CommandResult answer = device.sendCommand(activeList);
    if (answer.getStatus() != core::statuses::success()) {
        DRAVO_LOG(error) << "Multiple namespaces supported (via NN > 1).. though Identify with CNS=2 failed... not "
                            "quite sure what to do... assuming default NSID of all F.";
        // The caller gets one entry, not an empty list, so setupNamespaceId will test NO_NAMESPACE
        // as its only candidate.
        return {NO_NAMESPACE};
    }
    std::vector<std::uint32_t> ids;
    const core::Payload& data = answer.getOutputPayload();
    // The size test guards the subtraction, which would wrap for fewer than 4 bytes. In a
    // 4096-byte answer the last entry read is at 4092.
    for (std::uint32_t offset = 0; data.size() >= 4 && offset <= data.size() - 4; offset += 4) {
        const std::uint8_t* entry = data.data() + offset;
        // Little-endian: 02 01 00 00 is 258. The top byte is widened to unsigned before its shift,
        // as a value of 80h or more would not fit a signed int.
        const std::uint32_t id = entry[0] | (entry[1] << 8) | (entry[2] << 16) | (std::uint32_t{entry[3]} << 24);
        // Ids are packed at the front, and 0, which is no valid namespace id, marks the unused
        // rest.
        if (id == 0) break;
        ids.push_back(id);
    }
    return ids;
}

std::map<std::uint32_t, std::uint32_t> getAttachedNamespaceIdsByIndex(core::Device& device)
{
    std::map<std::uint32_t, std::uint32_t> byIndex;
    std::uint32_t position = 0;
    for (std::uint32_t id : getAllAttachedNamespaceIds(device)) byIndex[position++] = id;
    return byIndex;
}

// Compares whichever of NGUID and EUI64 the device already has, and both must agree if both are
// known. With neither, any valid answer counts as a match, so page 83h has to be read before this
// is called.
bool doesDeviceMatchThisNamespaceId(core::Device& device, std::uint32_t namespaceId, core::Payload& data)
{
    DRAVO_FUNCTION_TRACE();
    // A sole namespace cannot be confused with another, so its identifiers are not compared.
    const bool onlyNamespace =
        namespaceId == 1 && device.getAttributeUInt32(attrs::NumberOfNamespacesSupported()) == 1;
    commands::nvme::Identify identifyNamespace;
    identifyNamespace.setCNS(0);
    identifyNamespace.setNamespaceId(namespaceId);
    core::CommandResult answer = device.sendCommand(identifyNamespace);

    bool matches = false;
    if (isValidNamespaceAnswer(answer)) {
        // Handed out before the identifiers are compared, so the caller must check the return
        // value before using it.
        data = answer.getOutputPayload();
        matches = true;
        if (!onlyNamespace) {
            const core::AttributeCollection& attributes = device.getAttributes();
            if (attributes.contains(attrs::NGUID())) {
                const core::uint128 wanted =
                    readLe128(attributes.getBytePointer(attrs::NGUID()), attributes.getSize(attrs::NGUID()));
                // NGUID occupies bytes 104 to 119 of Identify Namespace, and EUI64 follows in
                // bytes 120 to 127.
                matches = matches && readLe128(data, 104, 16) == wanted;
            }
            if (attributes.contains(attrs::EUI64())) {
                const auto reported = static_cast<std::uint64_t>(readLe128(data, 120, 8));
                matches = matches && reported == attributes.getUInt64(attrs::EUI64());
            }
        }
    } else {
        DRAVO_LOG(error) << "Identify namespace failed (or was all 0)... that shouldn't have happened!";
    }
    DRAVO_LOG_FORMAT(debug, "NSIDMatch for %s and NSID==%d: %s", device.getAttributeString(attrs::DevicePath()),
                     static_cast<std::int32_t>(namespaceId), core::strings::boolToString(matches));
    return matches;
}

// "eui.0102" gives 0x0201, the same number that readLe128 makes of the raw bytes 01 02. A
// 20-character string supplies eight pairs and leaves the upper 64 bits zero.
core::uint128 euiNameStringToUInt128(const core::Payload& nameString)
{
    const std::string text = core::strings::fromBuffer(nameString.data(), nameString.size());
    uint128_t value = 0;
    // The first four characters are the "eui." prefix; sixteen bytes fill the value.
    for (std::size_t pair = 0, at = 4; pair < 16 && at < text.size(); ++pair, at += 2) {
        const auto byte = core::strings::hexToInt<std::uint8_t>(text.substr(at, 2));
        // Widened before the shift, which reaches 120 bits for the sixteenth pair.
        value |= uint128_t(byte) << (8 * pair);
    }
    return fromBoost(value);
}

}  // namespace dravo::protocol_identifiers::nvme
