/*
 * Routes commands to a drive and gathers what is known about it. A command's set name leads
 * through commandSets to a path name, and that through commandPaths to the path; the result enters
 * the history whether or not a path was found. Identification runs the protocol identifiers, then
 * the product identifiers, and derives health and size from the attributes they leave. A copied
 * device shares command paths and protocol identifiers with its source but gets its own member
 * devices.
 */
#include "dravo/core/device/Device.h"

#include <limits>
#include <utility>

#include <boost/multiprecision/cpp_int.hpp>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/Command.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/ProductIdentifier.h"
#include "dravo/core/device/ProtocolIdentifier.h"

namespace dravo::core {

namespace {

constexpr std::uint32_t DEFAULT_SECTOR_SIZE = 512;

// Both descriptors are set at one place only, so they are built here.
Attribute commandResultQuietXml()
{
    return Attribute("CommandResultQuietXml", "Command Result Quiet Xml", "boolean");
}

Attribute physicalSize()
{
    // Typed as signed although identify writes it with setUInt64, which is why the value is held
    // to the signed maximum there.
    return Attribute("PhysicalSize", "Physical Size", "sint64");
}

}  // namespace

Device::Device() = default;

Device::Device(const Device& other) : Device()
{
    *this = other;
}

Device::~Device() = default;

Device& Device::operator=(const Device& other)
{
    if (&other == this) {
        return *this;
    }
    // Held apart first: the source may itself be one of the members about to be released.
    DeviceList sourceMembers = other.memberDevices;
    attributes = other.attributes;
    // Copies the pointers, not the paths: a timeout set through one device also applies to the
    // other.
    commandPaths = other.commandPaths;
    commandSets = other.commandSets;
    protocolIdentifiers = other.protocolIdentifiers;
    productIdentifiers = other.productIdentifiers;
    partitions = other.partitions;
    commandHistory = other.commandHistory;
    identification = other.identification;
    memberDevices.clear();
    for (const auto& member : sourceMembers) {
        if (member) {
            // Copies members recursively through the copy constructor. Null members are dropped,
            // so the list can end up shorter than the source's.
            addMemberDevice(*member);
        }
    }
    return *this;
}

bool Device::supportsCommandSet(const std::string& commandSetName) const
{
    DRAVO_FUNCTION_TRACE();
    // Looks at the mapping only. The path behind it may be absent, and sendCommand then still
    // answers that the set is not supported.
    return commandSets.find(commandSetName) != commandSets.end();
}

CommandResult Device::sendCommand(const Command& command, const Payload& payload)
{
    DRAVO_FUNCTION_TRACE();
    CommandResult result;
    auto set = commandSets.find(command.getCommandSet());
    if (set != commandSets.end()) {
        auto path = commandPaths.find(set->second);
        if (path != commandPaths.end() && path->second) {
            result = path->second->sendCommand(command, payload, attributes);
            // The result owns its path, so it gets a clone while the device goes on using the
            // original.
            result.commandPath = path->second->clone();
            result.quietToXml = attributes.getBoolean(commandResultQuietXml());
            commandHistory.push(result);
            return result;
        }
    }
    // No path has filled in the result, so the command and its input are recorded here; the
    // history then also shows what was refused.
    result.command = command.clone();
    result.inputPayload = payload;
    result.status = statuses::commandSetNotSupported();
    commandHistory.push(result);
    return result;
}

CommandResult Device::sendCommand(const Command& command)
{
    return sendCommand(command, Payload());
}

std::shared_ptr<CommandPath> Device::getCommandPath(const std::string& pathName) const
{
    auto path = commandPaths.find(pathName);
    return path == commandPaths.end() ? nullptr : path->second;
}

void Device::addCommandPath(const std::shared_ptr<CommandPath>& path)
{
    DRAVO_FUNCTION_TRACE();
    if (path) {
        // Keyed by the path's own name, which setCommandSet must use too. A second path of the
        // same name replaces the first.
        commandPaths[path->getName()] = path;
    }
}

void Device::setCommandSet(const std::string& commandSetName, const std::string& pathName)
{
    DRAVO_FUNCTION_TRACE();
    commandSets[commandSetName] = pathName;
}

void Device::addProtocolIdentifier(const ProtocolIdentifier& identifier)
{
    DRAVO_FUNCTION_TRACE();
    protocolIdentifiers.push_back(std::shared_ptr<ProtocolIdentifier>(identifier.clone()));
}

void Device::addMemberDevice(const Device& member)
{
    DRAVO_FUNCTION_TRACE();
    // The copy is finished before the list grows, so a device added to itself becomes a snapshot
    // without the new entry.
    memberDevices.push_back(std::make_shared<Device>(member));
}

std::int32_t Device::getTimeout() const
{
    DRAVO_FUNCTION_TRACE();
    if (commandPaths.empty()) {
        // Distinct from 0, which a map holding only null paths gives. Handing -1 back to
        // setTimeout changes nothing.
        return -1;
    }
    // The longest, so that saving and restoring around a long operation never cuts a path
    // that needs more (the chipset-RAID path's 60 s) down to another path's 5 s.
    std::uint64_t longest = 0;
    for (const auto& [name, path] : commandPaths) {
        if (path) {
            longest = std::max(longest, timeoutToSeconds(path->getTimeout()));
        }
    }
    // Clamped before narrowing, since a larger value could come out negative and be taken for the
    // "no paths" answer.
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::min(longest, limit));
}

void Device::setTimeout(std::int32_t seconds)
{
    DRAVO_FUNCTION_TRACE();
    if (seconds < 0) {
        DRAVO_LOG(warning) << "Ignoring negative timeout of " << seconds << " seconds";
        return;
    }
    const std::uint64_t nanoseconds = static_cast<std::uint64_t>(seconds) * NANOSECONDS_PER_SECOND;
    // Every path gets the same value: with paths at 5 s and 60 s, restoring the 60 read by
    // getTimeout leaves both at 60.
    for (const auto& [name, path] : commandPaths) {
        if (path) {
            path->setTimeout(nanoseconds);
        }
    }
}

Status Device::isPartitioned() const
{
    DRAVO_FUNCTION_TRACE();
    if (!partitions.empty()) {
        return Status(2, "Device has one or more partitions.");
    }
    const Status partitioned(2, "");
    for (const auto& [name, path] : commandPaths) {
        if (!path) {
            continue;
        }
        Status answer = path->isPartitioned();
        if (answer == partitioned) {
            return answer;
        }
    }
    return Status(3, "Device has no partitions.");
}

Status Device::identify()
{
    DRAVO_FUNCTION_TRACE();
    for (const auto& member : memberDevices) {
        // A device listed as its own member would otherwise recurse without end.
        if (!member || member.get() == this) {
            continue;
        }
        // Replaces the member's own list before it identifies itself, so the parent's product
        // identifiers run on the member too.
        member->productIdentifiers = productIdentifiers;
        member->identify();
    }
    Status result = statuses::success();
    // A starting value that the identifiers below can overwrite; the size calculation uses it when
    // none of them does.
    attributes.setUInt32(attributes::SectorSize(), DEFAULT_SECTOR_SIZE);
    // Each identifier writes over what the ones before it wrote, so the last one that could run
    // says whether the identity is the drive's own.
    identification = statuses::success();
    for (const auto& identifier : protocolIdentifiers) {
        if (identifier) {
            Status outcome = identifier->identify(*this);
            // An identifier that did not run must not hide an earlier outcome: a failure followed
            // by "not run" stays a failure.
            if (outcome != statuses::notRun()) {
                identification = std::move(outcome);
            }
        }
    }
    for (const auto& identifier : productIdentifiers) {
        if (identifier) {
            identifier->identify(*this);
        }
    }
    // Read only after the identifiers have run, so that an error text left by one of them becomes
    // the device status.
    const std::string errorText = attributes.getString(attributes::ErrorString());
    attributes.setString(attributes::DeviceStatus(), errorText.empty() ? std::string("Healthy") : errorText);

    if (attributes.contains(attributes::MaximumLBA())) {
        using boost::multiprecision::uint128_t;
        // The highest address counts from zero, hence the + 1: 999 with 512-byte sectors gives
        // 1000 blocks and 512000 bytes. In 128 bits neither the sum nor the product can wrap, even
        // with both inputs at the 64-bit maximum.
        const uint128_t blocks = uint128_t(attributes.getUInt64(attributes::MaximumLBA())) + 1;
        const uint128_t bytes = blocks * attributes.getUInt64(attributes::SectorSize());
        const uint128_t largest = uint128_t(std::numeric_limits<std::int64_t>::max());
        // Blocks are checked on their own because a sector size of 0 makes the product 0 and would
        // hide a huge block count.
        if (blocks > largest || bytes > largest) {
            // A drive reporting all ones (or a garbled identify) must not show a wrapped size.
            DRAVO_LOG(warning) << "Physical size not set: " << blocks << " blocks of "
                               << attributes.getUInt64(attributes::SectorSize())
                               << " bytes exceed the signed 64-bit range";
        } else {
            attributes.setUInt64(physicalSize(), static_cast<std::uint64_t>(bytes));
        }
    }
    // Stays success whatever the identifiers answered; the protocol outcome is kept in
    // identification.
    return result;
}

bool Device::hasAttribute(const Attribute& descriptor) const
{
    return attributes.contains(descriptor);
}

Attribute Device::getAttribute(const Attribute& descriptor) const
{
    return attributes.get(descriptor);
}

void Device::removeAttribute(const Attribute& descriptor)
{
    attributes.remove(descriptor);
}

std::string Device::getAttributeString(const Attribute& descriptor) const
{
    return attributes.getString(descriptor);
}

bool Device::getAttributeBoolean(const Attribute& descriptor) const
{
    return attributes.getBoolean(descriptor);
}

std::int8_t Device::getAttributeInt8(const Attribute& descriptor) const
{
    const Attribute stored = attributes.get(descriptor);
    const Payload value = stored.getValue();
    // A missing value reads as -1, the same as a stored byte of 0xFF. Of a longer value only the
    // first byte counts.
    if (value.size() == 0 || value.data() == nullptr) {
        return -1;
    }
    return static_cast<std::int8_t>(value.data()[0]);
}

std::int32_t Device::getAttributeInt32(const Attribute& descriptor) const
{
    return attributes.getInt32(descriptor);
}

std::uint32_t Device::getAttributeUInt32(const Attribute& descriptor) const
{
    return attributes.getUInt32(descriptor);
}

std::uint64_t Device::getAttributeUInt64(const Attribute& descriptor) const
{
    return attributes.getUInt64(descriptor);
}

// Attributes written by the setters reach a path with the next sendCommand, which passes the whole
// collection along.
void Device::setAttributeString(const Attribute& descriptor, const std::string& text)
{
    attributes.setString(descriptor, text);
}

void Device::setAttributeBoolean(const Attribute& descriptor, bool value)
{
    attributes.setBoolean(descriptor, value);
}

void Device::setAttributeUInt8(const Attribute& descriptor, std::uint8_t value)
{
    attributes.setUInt8(descriptor, value);
}

void Device::setAttributeUInt16(const Attribute& descriptor, std::uint16_t value)
{
    attributes.setUInt16(descriptor, value);
}

void Device::setAttributeUInt32(const Attribute& descriptor, std::uint32_t value)
{
    attributes.setUInt32(descriptor, value);
}

void Device::setAttributeUInt64(const Attribute& descriptor, std::uint64_t value)
{
    attributes.setUInt64(descriptor, value);
}

}  // namespace dravo::core
