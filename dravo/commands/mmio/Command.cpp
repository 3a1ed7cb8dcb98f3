/*
 * Holds calls to the miniport driver's register functions as plain data and renders them as text
 * or XML. Constructors run base first, so an Identify already has dataIn set by ReadCommand when
 * its own body adds the function number and the length. Nothing is sent from here.
 */
#include "dravo/commands/mmio/Command.h"

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::commands::mmio {

Command::Command(const std::string& name) : CloneableCommand(core::commandset::MMIO, name) {}

std::string Command::toString() const {
    DRAVO_FUNCTION_TRACE();
    return name + "\nControl Code: " + std::to_string(controlCode) + "\nGeneral Purpose: " +
           std::to_string(generalPurpose) + "\nTransfer Bytes: " + std::to_string(transferBytes) + "\n";
}

// The direction flags appear neither here nor in toString; both give only the function number,
// argument and length.
std::unique_ptr<core::xml::XmlObject> Command::toXmlObject() const {
    DRAVO_FUNCTION_TRACE();
    auto object = detail::commandObject(name, commandSet);
    detail::addNumber(*object, "controlCode", "uint16", controlCode);
    detail::addNumber(*object, "generalPurpose", "uint32", generalPurpose);
    detail::addNumber(*object, "transferBytes", "uint64", transferBytes);
    return object;
}

void Command::copyFrom(const Command& other) {
    DRAVO_FUNCTION_TRACE();
    dataIn = other.dataIn;
    dataOut = other.dataOut;
    controlCode = other.controlCode;
    generalPurpose = other.generalPurpose;
    transferBytes = other.transferBytes;
    core::Command::copyFrom(other);
}

ReadCommand::ReadCommand(const std::string& name) : CloneableCommand(name) { dataIn = true; }

Identify::Identify() : CloneableCommand("Identify") {
    // By the header's formula the request's control code is E0000000h + 4 x 806h = E0002018h.
    controlCode = 0x806;
    transferBytes = 4096;
}

}  // namespace dravo::commands::mmio
