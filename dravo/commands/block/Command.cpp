/*
 * Fills in block transfers and renders them as text and XML. ReadCommand and WriteCommand pass
 * their names through the Command constructor, which files both under the BLOCK command set, and
 * then set the public fields that the two descriptions read back.
 */
#include "dravo/commands/block/Command.h"

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::commands::block {

Command::Command(const std::string& name) : CloneableCommand(core::commandset::BLOCK, name) {}

std::string Command::toString() const
{
    // blockCount and blockSize are 32 bits wide and get 8 digits, firstBlock is 64 bits and gets
    // 16: a count of 8 prints as 00000008 (8). bytesTransferred appears neither here nor in the
    // XML.
    return "Block Command: " + name + "\n" + detail::flagLine("Read: ", read) + detail::flagLine("Write: ", write) +
           detail::flagLine("Asynchronous: ", asynchronous) + detail::valueLine("Block Count: ", blockCount, 8) +
           detail::valueLine("First Block: ", firstBlock, 16) + detail::valueLine("Block Size: ", blockSize, 8);
}

std::unique_ptr<core::xml::XmlObject> Command::toXmlObject() const
{
    DRAVO_FUNCTION_TRACE();
    auto object = detail::commandObject(name, commandSet);
    detail::addText(*object, "read", read ? "true" : "false");
    detail::addText(*object, "write", write ? "true" : "false");
    detail::addText(*object, "asynchronous", asynchronous ? "true" : "false");
    detail::addNumber(*object, "blockCount", "uint32", blockCount);
    detail::addNumber(*object, "firstBlock", "uint64", firstBlock);
    detail::addNumber(*object, "blockSize", "uint32", blockSize);
    return object;
}

// Leaves write false, which alone makes this a read, and blockSize 0.
ReadCommand::ReadCommand(std::uint64_t first, std::uint32_t count, bool async) : CloneableCommand("Read")
{
    read = true;
    asynchronous = async;
    firstBlock = first;
    blockCount = count;
}

WriteCommand::WriteCommand(std::uint64_t first, std::uint32_t count, bool async) : CloneableCommand("Write")
{
    write = true;
    asynchronous = async;
    firstBlock = first;
    blockCount = count;
}

}  // namespace dravo::commands::block
