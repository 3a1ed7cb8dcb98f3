// Reading back the inbox NVMe driver's requests from the machine's journal (see NvmeInbox.h).
// The fields come from the driver's own offset tables, so a test that checks a request checks
// it as the driver reads it, not as the toolkit meant to write it.
#include <algorithm>
#include <stdexcept>

#include "platform/sim/inbox/Inbox.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"

namespace sim::nvme_inbox {

namespace {

// Turns the ioctl records in a machine's journal into Request values whose fields a test looks up
// by name. requests() moves each record's input into a Request, and decode() picks the field table
// and payload rule for its control code. read() fills the shared map r.fields, and area() cuts the
// payload into r.data. The lengths and offsets given to area() are mostly looked up in that map,
// so a table has to be read before the payload is cut.
struct Field {
    const char* name;
    size_t offset;
    size_t width;
};

using namespace codes;

// Row names are keys: decode() looks up "DataLength" by this spelling, so a renamed row would make
// fieldOr() return 0 and leave r.data empty.
const std::vector<Field> kQueryFields = {
    {"PropertyId", query::PropertyId, 4},   {"QueryType", query::QueryType, 4},
    {"ProtocolType", query::ProtocolType, 4}, {"DataType", query::DataType, 4},
    {"RequestValue", query::RequestValue, 4}, {"RequestSubValue", query::RequestSubValue, 4},
    {"DataOffset", query::DataOffset, 4},   {"DataLength", query::DataLength, 4},
    {"FixedReturn", query::FixedReturn, 4}, {"SubValue2", query::SubValue2, 4},
    {"SubValue3", query::SubValue3, 4},     {"SubValue4", query::SubValue4, 4},
};

// The rows from Opcode on reach into the embedded NVMe command, where dword n starts at byte 4n:
// CDW10 is at 40 and CDW15 at 60. The opcode is just the low byte of dword 0, hence its width of
// 1.
const std::vector<Field> kProtocolFields = {
    {"Version", protocolCommand::Version, 4},
    {"Length", protocolCommand::Length, 4},
    {"ProtocolType", protocolCommand::ProtocolType, 4},
    {"Flags", protocolCommand::Flags, 4},
    {"ReturnStatus", protocolCommand::ReturnStatus, 4},
    {"ErrorCode", protocolCommand::ErrorCode, 4},
    {"CommandLength", protocolCommand::CommandLength, 4},
    {"ErrorInfoLength", protocolCommand::ErrorInfoLength, 4},
    {"ToDeviceLength", protocolCommand::ToDeviceLength, 4},
    {"FromDeviceLength", protocolCommand::FromDeviceLength, 4},
    {"TimeOut", protocolCommand::TimeOut, 4},
    {"ErrorInfoOffset", protocolCommand::ErrorInfoOffset, 4},
    {"ToDeviceOffset", protocolCommand::ToDeviceOffset, 4},
    {"FromDeviceOffset", protocolCommand::FromDeviceOffset, 4},
    {"CommandSpecific", protocolCommand::CommandSpecific, 4},
    {"FixedReturn", protocolCommand::FixedReturn, 4},
    {"Opcode", protocolCommand::Command, 1},
    {"NSID", protocolCommand::Command + 4, 4},
    {"CDW10", protocolCommand::Command + 40, 4},
    {"CDW11", protocolCommand::Command + 44, 4},
    {"CDW12", protocolCommand::Command + 48, 4},
    {"CDW13", protocolCommand::Command + 52, 4},
    {"CDW14", protocolCommand::Command + 56, 4},
    {"CDW15", protocolCommand::Command + 60, 4},
};

const std::vector<Field> kSetFields = {
    {"PropertyId", setProperty::PropertyId, 4},  {"SetType", setProperty::SetType, 4},
    {"ProtocolType", setProperty::ProtocolType, 4}, {"DataType", setProperty::DataType, 4},
    {"Value", setProperty::Value, 4},            {"SubValue", setProperty::SubValue, 4},
    {"DataOffset", setProperty::DataOffset, 4},  {"DataLength", setProperty::DataLength, 4},
    {"FixedReturn", setProperty::FixedReturn, 4}, {"SubValue2", setProperty::SubValue2, 4},
    {"SubValue3", setProperty::SubValue3, 4},    {"SubValue4", setProperty::SubValue4, 4},
    {"SubValue5", setProperty::SubValue5, 4},
};

const std::vector<Field> kTemperatureFields = {
    {"Version", temperature::Version, 4},     {"Size", temperature::Size, 4},
    {"Flags", temperature::Flags, 2},         {"Index", temperature::Index, 2},
    {"Threshold", temperature::Threshold, 2}, {"OverThreshold", temperature::OverThreshold, 1},
};

const std::vector<Field> kHwDownloadFields = {
    {"Version", hwDownload::Version, 4}, {"Size", hwDownload::Size, 4},
    {"Flags", hwDownload::Flags, 4},     {"Slot", hwDownload::Slot, 1},
    {"Offset", hwDownload::Offset, 8},   {"BufferSize", hwDownload::BufferSize, 8},
};

const std::vector<Field> kHwActivateFields = {
    {"Version", hwActivate::Version, 4},
    {"Size", hwActivate::Size, 4},
    {"Flags", hwActivate::Flags, 4},
    {"Slot", hwActivate::Slot, 1},
};

const std::vector<Field> kSrbFields = {
    {"HeaderLength", srb::HeaderLength, 4},
    {"Timeout", srb::Timeout, 4},
    {"ControlCode", srb::ControlCode, 4},
    {"ReturnCode", srb::ReturnCode, 4},
    {"Length", srb::Length, 4},
    {"BlockVersion", srb::BlockVersion, 4},
    {"BlockSize", srb::BlockSize, 4},
    {"Function", srb::Function, 4},
    {"BlockFlags", srb::BlockFlags, 4},
    {"DataBufferOffset", srb::DataBufferOffset, 4},
    {"DataBufferLength", srb::DataBufferLength, 4},
};

// These offsets count from the start of the data buffer, so read() needs DataBufferOffset as its
// base. The prefix keeps the names apart from the header fields, which share the same map.
const std::vector<Field> kFwDownloadFields = {
    {"Download.Version", fwDownload::Version, 4},
    {"Download.Size", fwDownload::Size, 4},
    {"Download.Offset", fwDownload::Offset, 8},
    {"Download.BufferSize", fwDownload::BufferSize, 8},
};

const std::vector<Field> kFwActivateFields = {
    {"Activate.Version", fwActivate::Version, 4},
    {"Activate.Size", fwActivate::Size, 4},
    {"Activate.SlotToActivate", fwActivate::SlotToActivate, 1},
};

const std::vector<Field> kResetFields = {{"PathId", resetBus::PathId, 1}};

// Fields that lie wholly inside the bytes (a short request simply lacks the rest).
void read(Request& r, const std::vector<Field>& table, size_t base = 0) {
    for (const Field& f : table) {
        const size_t at = base + f.offset;
        // A four-byte field at offset 8 needs 12 bytes; in an 11-byte request its name stays out
        // of the map.
        if (at + f.width <= r.input.size()) r.fields[f.name] = inbox::getLe(r.input, at, f.width);
    }
}

// The bytes [offset, offset + length) that the request holds.
std::vector<BYTE> area(const std::vector<BYTE>& bytes, uint64_t offset, uint64_t length) {
    // This test has to come before the subtraction below, which would wrap for an offset past the
    // end.
    if (offset >= bytes.size()) return {};
    // A length that runs past the end is clipped: offset 40 and length 80 in a 100-byte request
    // give 60 bytes.
    const uint64_t n = std::min<uint64_t>(length, bytes.size() - offset);
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return {first, first + static_cast<std::ptrdiff_t>(n)};
}

// Unlike Request::operator[], a missing field is no error here, so a request too short to hold its
// length field decodes to an empty payload instead of throwing.
uint64_t fieldOr(const Request& r, const char* name, uint64_t fallback = 0) {
    auto it = r.fields.find(name);
    return it == r.fields.end() ? fallback : it->second;
}

void decode(Request& r) {
    switch (r.code) {
        case kQueryProperty:
            read(r, kQueryFields);
            // The payload is cut at the fixed offset query::Data; DataLength decides only how much
            // of it is taken.
            r.data = area(r.input, query::Data, fieldOr(r, "DataLength"));
            break;
        case kProtocolCommand:
            read(r, kProtocolFields);
            // A command that sends nothing to the device keeps r.data empty, whatever its
            // ToDeviceOffset says.
            if (fieldOr(r, "ToDeviceLength") != 0)
                r.data = area(r.input, fieldOr(r, "ToDeviceOffset"), fieldOr(r, "ToDeviceLength"));
            break;
        case kSetProperty:
            read(r, kSetFields);
            r.data = area(r.input, setProperty::Data, fieldOr(r, "DataLength"));
            break;
        case kTemperature: read(r, kTemperatureFields); break;
        case kFwDownload:
            read(r, kHwDownloadFields);
            r.data = area(r.input, hwDownload::Image, fieldOr(r, "BufferSize"));
            break;
        case kFwActivate: read(r, kHwActivateFields); break;
        case kResetBus: read(r, kResetFields); break;
        case kScsiMiniport: {
            read(r, kSrbFields);
            // The signature is the eight bytes just before Timeout, so a request that reaches that
            // offset holds it whole. The explicit length matters, because the bytes carry no
            // terminator.
            if (r.input.size() >= srb::Timeout)
                r.signature.assign(reinterpret_cast<const char*>(r.input.data() + srb::Signature), 8);
            const uint64_t offset = fieldOr(r, "DataBufferOffset");
            const uint64_t function = fieldOr(r, "Function");
            // Functions 2 and 3 are download and activation. Each puts its own structure at the
            // start of the data buffer, and the function number alone tells which table fits.
            if (function == 2) read(r, kFwDownloadFields, offset);
            if (function == 3) read(r, kFwActivateFields, offset);
            // For a download r.data is the image alone, without the structure in front of it; for
            // other functions it is the whole data buffer.
            if (function == 2)
                r.data = area(r.input, offset + fwDownload::Image, fieldOr(r, "Download.BufferSize"));
            else
                r.data = area(r.input, offset, fieldOr(r, "DataBufferLength"));
            break;
        }
        // An unlisted code keeps its target, code, sizes and raw input, but has no named fields.
        default: break;
    }
}

}  // namespace

// Throws for a name that the code's table lacks or that the request was too short to hold, so a
// test cannot mistake an absent field for a zero.
uint64_t Request::operator[](const std::string& field) const {
    auto it = fields.find(field);
    if (it == fields.end()) throw std::out_of_range("the request has no field " + field);
    return it->second;
}

std::vector<Request> requests(const Machine& machine, DWORD code) {
    std::vector<Request> found;
    for (auto& record : inbox::ioctls(machine, code)) {
        Request r;
        r.target = record.target;
        r.code = record.code;
        r.inSize = record.inSize;
        r.outSize = record.outSize;
        // The input has to be in place before decode(), which reads from r.input and not from the
        // record.
        r.input = std::move(record.input);
        decode(r);
        found.push_back(std::move(r));
    }
    return found;
}

}  // namespace sim::nvme_inbox
