#pragma once

#include <memory>
#include <string>

#include "dravo/core/Attribute.h"
#include "dravo/core/Status.h"
#include "dravo/core/xml/XmlElement.h"

// Building the request objects of the job interface: the job, the request type, the drive
// selector and the properties to read, set or pass on.
namespace dravo::interfaces::dravoi {

// The job names, request types and selector names of the interface.
inline constexpr char METHOD[] = "Method";
inline constexpr char GET_PROPERTIES[] = "GetProperties";
inline constexpr char SET_PROPERTY[] = "SetProperty";
inline constexpr char PROPERTIES[] = "Properties";
inline constexpr char DEVICES[] = "Devices";
inline constexpr char DEVICE[] = "Device";
inline constexpr char OUTPUT[] = "Output";
inline constexpr char SELECT_INDEX[] = "Index";
inline constexpr char SELECT_SERIAL_NUMBER[] = "SerialNumber";
inline constexpr char SELECT_BOOT_DRIVE[] = "BootDrive";
inline constexpr char SELECT_PATH[] = "Path";
// Every job's report lists, in an object of this category, what the latest scan
// could not read: one object of category UNREAD_DEVICE per disk or controller, keyed by its path,
// with the "Category", "Code" and "Message" of why. Reports without such devices do not have it.
inline constexpr char UNREAD_DEVICES[] = "unreadDevices";
inline constexpr char UNREAD_DEVICE[] = "unreadDevice";
// Likewise the disks whose own road failed while their drive is listed through its port: their
// drives are listed, but a position of the list may name another drive than a full read's.
inline constexpr char DISKS_READ_AT_THEIR_PORT[] = "disksReadAtTheirPort";

// A request for the job and type. An empty id means every drive; otherwise one selector: all
// digits an Index, "bootdrive" (any case) the boot drive, an id naming PHYSICALDRIVE or LSI a
// Path (a bare PHYSICALDRIVE name gets the device prefix), anything else a SerialNumber.
void createJobRequest(std::unique_ptr<core::xml::XmlObject>& request, std::string name, std::string type,
                      std::string id);
// Appends the attribute to the request's own properties with the value text given.
void setRequestProperty(core::xml::XmlObject& request, const core::Attribute& attribute, const std::string& value);
// Appends the attribute with its own value to the request's "Properties" object.
void addRequestProperty(core::xml::XmlObject& request, const core::Attribute& attribute);

// The request property that asks for a rescan before the drives are selected.
core::Attribute Scan();
core::Status invalidJobIdentifier();

}  // namespace dravo::interfaces::dravoi
