#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/CommandHistory.h"
#include "dravo/core/device/CommandResult.h"

namespace dravo::core {

class Command;
class CommandPath;
class ProductIdentifier;
class ProtocolIdentifier;

// One drive (or one RAID member) as the toolkit sees it. The device holds no handle of its
// own: handles live in the connections of its command paths, which copies share.
class Device {
public:
    using CommandPathMap = std::map<std::string, std::shared_ptr<CommandPath>>;
    using CommandSetMap = std::map<std::string, std::string>;
    using ProtocolIdentifierList = std::vector<std::shared_ptr<ProtocolIdentifier>>;
    using ProductIdentifierList = std::vector<std::shared_ptr<ProductIdentifier>>;
    using DeviceList = std::vector<std::shared_ptr<Device>>;
    using PartitionList = std::vector<AttributeCollection>;

    Device();
    Device(const Device& other);
    Device& operator=(const Device& other);
    virtual ~Device();

    // Whether a path is mapped to the set; the path itself may not be registered.
    virtual bool supportsCommandSet(const std::string& commandSetName) const;
    virtual CommandResult sendCommand(const Command& command, const Payload& payload);
    virtual CommandResult sendCommand(const Command& command);

    std::shared_ptr<CommandPath> getCommandPath(const std::string& pathName) const;
    void addCommandPath(const std::shared_ptr<CommandPath>& path);
    void setCommandSet(const std::string& commandSetName, const std::string& pathName);
    void addProtocolIdentifier(const ProtocolIdentifier& identifier);
    // Stores a deep copy: a shared member could end up a member of itself.
    void addMemberDevice(const Device& member);
    DeviceList& getMemberDevices() { return memberDevices; }
    const DeviceList& getMemberDevices() const { return memberDevices; }

    // The longest path timeout in whole seconds (rounded up); -1 without paths.
    std::int32_t getTimeout() const;
    // Sets every path; negative seconds change nothing.
    void setTimeout(std::int32_t seconds);

    Status isPartitioned() const;
    // Identifies members, then runs protocol and product identifiers; always success.
    Status identify();
    // What the latest identification read: the status of the last protocol identifier that ran
    // ("Not run." does not count), success before any identification. A failed one leaves the
    // identity of an earlier, lower layer (the storage stack's padded revision, its vendor and
    // product run together), which no firmware judgement may rest on.
    const Status& getIdentificationStatus() const { return identification; }

    bool hasAttribute(const Attribute& descriptor) const;
    Attribute getAttribute(const Attribute& descriptor) const;
    void removeAttribute(const Attribute& descriptor);
    std::string getAttributeString(const Attribute& descriptor) const;
    bool getAttributeBoolean(const Attribute& descriptor) const;
    std::int8_t getAttributeInt8(const Attribute& descriptor) const;
    std::int32_t getAttributeInt32(const Attribute& descriptor) const;
    std::uint32_t getAttributeUInt32(const Attribute& descriptor) const;
    std::uint64_t getAttributeUInt64(const Attribute& descriptor) const;
    void setAttributeString(const Attribute& descriptor, const std::string& text);
    void setAttributeBoolean(const Attribute& descriptor, bool value);
    void setAttributeUInt8(const Attribute& descriptor, std::uint8_t value);
    void setAttributeUInt16(const Attribute& descriptor, std::uint16_t value);
    void setAttributeUInt32(const Attribute& descriptor, std::uint32_t value);
    void setAttributeUInt64(const Attribute& descriptor, std::uint64_t value);

    AttributeCollection& getAttributes() { return attributes; }
    const AttributeCollection& getAttributes() const { return attributes; }
    const CommandPathMap& getCommandPaths() const { return commandPaths; }
    const CommandSetMap& getCommandSets() const { return commandSets; }
    const ProtocolIdentifierList& getProtocolIdentifiers() const { return protocolIdentifiers; }
    ProductIdentifierList& getProductIdentifiers() { return productIdentifiers; }
    const ProductIdentifierList& getProductIdentifiers() const { return productIdentifiers; }
    PartitionList& getPartitions() { return partitions; }
    const PartitionList& getPartitions() const { return partitions; }
    CommandHistory& getCommandHistory() { return commandHistory; }
    const CommandHistory& getCommandHistory() const { return commandHistory; }

private:
    AttributeCollection attributes;
    CommandPathMap commandPaths;
    CommandSetMap commandSets;
    ProtocolIdentifierList protocolIdentifiers;
    ProductIdentifierList productIdentifiers;
    DeviceList memberDevices;
    PartitionList partitions;
    CommandHistory commandHistory;
    Status identification;
};

}  // namespace dravo::core
