#pragma once

// A device whose "NVME" and "SCSI" command sets go to paths that answer like a drive behind a
// SCSI-translating NVMe driver: Identify by CNS and NSID, INQUIRY of VPD page 83h, each from
// buffers a test fills in. Every command sent is recorded in order.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/Device.h"

namespace idnvme {

using Bytes = std::vector<std::uint8_t>;

// One command as the drive saw it.
struct Sent {
    std::string commandSet;
    std::string name;
    std::uint8_t cns = 0;
    std::uint32_t nsid = 0;
    Bytes cdb;
    std::uint64_t transferBytes = 0;
};

// What the paths answer. An Identify or INQUIRY without an answer here fails with `failure`.
struct FakeDrive {
    std::optional<Bytes> controller;
    std::map<std::uint32_t, Bytes> namespaces;
    std::optional<Bytes> activeList;
    // The whole VPD page 83h; the answer is cut to the allocation length, as a target does.
    std::optional<Bytes> vpd83;
    dravo::core::Status failure{44, "Not supported."};
    std::vector<Sent> sent;

    std::vector<Sent> sentOf(const std::string& commandSet) const;
};

// Identify Controller data: 4096 zero bytes with the text fields blank-padded.
Bytes controllerData(const std::string& model = "Sample NVMe", const std::string& serial = "SN0001",
                     const std::string& firmware = "FW01");
// Identify Namespace data of NSZE blocks in LBA format 0 of 2^lbads bytes.
Bytes namespaceData(std::uint64_t blocks, std::uint8_t lbads = 9);
void putLe(Bytes& b, std::size_t offset, std::uint64_t value, std::size_t width);
void putText(Bytes& b, std::size_t offset, const std::string& text, std::size_t width);

// VPD page 83h from descriptors: each a designator type and its bytes.
struct Designator {
    std::uint8_t type;
    Bytes bytes;
};
Bytes vpd83Page(const std::vector<Designator>& descriptors);
Bytes textBytes(const std::string& text);

// A device with the fake drive behind "nvme::msft" (set "NVME") and, when scsi is set,
// "scsi::msft" (set "SCSI").
std::unique_ptr<dravo::core::Device> makeDevice(const std::shared_ptr<FakeDrive>& drive, bool scsi = true);
// Adds a path of this name that answers nothing (only its name is looked at).
void addStubPath(dravo::core::Device& device, const std::string& name);

}  // namespace idnvme
