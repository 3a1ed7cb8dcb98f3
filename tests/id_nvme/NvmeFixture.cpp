/*
 * Commands sent through a device from makeDevice end in FakePath::sendCommand, which takes the
 * request fields out of the command, records them in the FakeDrive and answers from the buffer
 * that fits, or with the drive's failure status. The test and both paths share one FakeDrive, so a
 * buffer changed between two calls counts from the next command on, and NVMe and SCSI commands
 * land in one list in the order sent. The free functions build those buffers in the byte layout
 * that the code under test decodes.
 */
#include "tests/id_nvme/NvmeFixture.h"

#include <algorithm>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/CommandSet.h"

namespace idnvme {

namespace core = dravo::core;

// Returns copies, so the result stays valid when the test clears or extends sent.
std::vector<Sent> FakeDrive::sentOf(const std::string& commandSet) const
{
    std::vector<Sent> out;
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(out),
                 [&](const Sent& s) { return s.commandSet == commandSet; });
    return out;
}

// Least significant byte first: 0x00010300 in four bytes becomes 00 03 01 00. at() throws if the
// field runs past the buffer. width must not exceed 8, because a shift by 64 or more is undefined.
void putLe(Bytes& b, std::size_t offset, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) b.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// Text longer than width is cut, and shorter text is filled with blanks: "FW01" in eight bytes
// gets four of them.
void putText(Bytes& b, std::size_t offset, const std::string& text, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) b.at(offset + i) = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

Bytes controllerData(const std::string& model, const std::string& serial, const std::string& firmware)
{
    Bytes b(4096, 0);
    // The three text fields adjoin, at bytes 4 to 23, 24 to 63 and 64 to 71, so a wrong width
    // would write into the next one.
    putText(b, 4, serial, 20);
    putText(b, 24, model, 40);
    putText(b, 64, firmware, 8);
    putLe(b, 80, 0x00010300, 4);
    // NN is 1 unless a test writes these four bytes again.
    putLe(b, 516, 1, 4);
    return b;
}

Bytes namespaceData(std::uint64_t blocks, std::uint8_t lbads)
{
    Bytes b(4096, 0);
    // Size and capacity get the same count, so the namespace reads as fully allocated.
    putLe(b, 0, blocks, 8);
    putLe(b, 8, blocks, 8);
    // The exponent of the block size in LBA format 0: 9 means 512 bytes. Being nonzero, it also
    // keeps the data apart from the all-zero answer of an inactive namespace.
    b[130] = lbads;
    return b;
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes vpd83Page(const std::vector<Designator>& descriptors)
{
    // The length bytes stay zero until the descriptors are in, since only then is the total known.
    Bytes page{0x00, 0x83, 0, 0};
    for (const auto& d : descriptors) {
        // The length field is one byte, so a designator must not be longer than 255 bytes.
        page.insert(page.end(), {0x03, d.type, 0x00, static_cast<std::uint8_t>(d.bytes.size())});
        page.insert(page.end(), d.bytes.begin(), d.bytes.end());
    }
    // The page length leaves out the 4-byte header: one EUI-64 designator gives 4 + 8 = 12 in a
    // page of 16 bytes.
    const std::size_t length = page.size() - 4;
    page[2] = static_cast<std::uint8_t>(length >> 8);
    page[3] = static_cast<std::uint8_t>(length);
    return page;
}

namespace {

class FakePath : public core::CommandPath {
public:
    // Inside the initialiser the name drive means the parameter, which is moved into the member of
    // the same name.
    FakePath(std::string name, std::shared_ptr<FakeDrive> drive)
        : CommandPath(nullptr, std::move(name)), drive(std::move(drive))
    {
    }

    // The copy keeps the same drive, so commands sent through it appear in the same record.
    std::unique_ptr<core::CommandPath> clone() const override { return std::make_unique<FakePath>(name, drive); }
    bool test(const core::AttributeCollection&) override { return true; }

    // Does not throw for a refused command; the failure is told by the status of the result.
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection&) override
    {
        core::CommandResult result;
        // Set before the outcome is known, so a failed result also names its command and input.
        result.setCommand(command);
        result.inputPayload = payload;
        // CNS and NSID stay 0 for a command that is not NVMe, so filter by command set before
        // reading them.
        Sent sent{command.getCommandSet(), command.getName(), 0, 0, {}, 0};
        std::optional<Bytes> answer;
        if (const auto* nvme = dynamic_cast<const dravo::commands::nvme::Command*>(&command)) {
            // CNS is the low byte of CDW10. The opcode is not looked at, so the answer depends on
            // CNS and NSID alone.
            sent.cns = static_cast<std::uint8_t>(nvme->submissionEntry.cdw10 & 0xFF);
            sent.nsid = nvme->submissionEntry.nsid;
            sent.transferBytes = nvme->transferBytes;
            if (sent.cns == 1) answer = drive->controller;
            if (sent.cns == 2) answer = drive->activeList;
            if (sent.cns == 0) {
                auto it = drive->namespaces.find(sent.nsid);
                // An inactive namespace answers zeros, as the controller does.
                answer = it != drive->namespaces.end() ? it->second : Bytes(4096, 0);
            }
        } else if (const auto* scsi = dynamic_cast<const dravo::commands::scsi::Command*>(&command)) {
            sent.cdb.assign(scsi->cdb.data(), scsi->cdb.data() + scsi->cdb.size());
            sent.transferBytes = scsi->transferBytes;
            if (drive->vpd83 && sent.cdb.size() == 6 && sent.cdb[0] == 0x12 && sent.cdb[2] == 0x83) {
                // Bytes 3 and 4 are big-endian: 02 00 is 512. Taking the smaller of this and the
                // page size keeps the copy within the page.
                const std::size_t allocation = (sent.cdb[3] << 8) | sent.cdb[4];
                answer = Bytes(drive->vpd83->begin(),
                               drive->vpd83->begin() + static_cast<std::ptrdiff_t>(std::min(allocation, drive->vpd83->size())));
            }
        }
        // Recorded before the status is decided, so refused commands count too.
        drive->sent.push_back(sent);
        // Reached when the buffer is not set, for a CNS above 2, and for SCSI commands other than
        // the INQUIRY of page 83h.
        if (!answer) {
            result.setStatus(drive->failure);
            return result;
        }
        result.setStatus(core::statuses::success());
        result.outputPayload = core::Payload(answer->data(), static_cast<std::uint32_t>(answer->size()));
        return result;
    }

    std::shared_ptr<FakeDrive> drive;
};

}  // namespace

std::unique_ptr<core::Device> makeDevice(const std::shared_ptr<FakeDrive>& drive, bool scsi)
{
    auto device = std::make_unique<core::Device>();
    device->addCommandPath(std::make_shared<FakePath>(dravo::command_paths::names::NVME_MSFT, drive));
    device->setCommandSet(core::commandset::NVME, dravo::command_paths::names::NVME_MSFT);
    if (scsi) {
        // Uses the same drive as the NVMe path, which keeps the order between the two command sets
        // visible.
        device->addCommandPath(std::make_shared<FakePath>(dravo::command_paths::names::SCSI_MSFT, drive));
        device->setCommandSet(core::commandset::SCSI, dravo::command_paths::names::SCSI_MSFT);
    }
    return device;
}

void addStubPath(core::Device& device, const std::string& name)
{
    // The stub gets a drive of its own and is not assigned to a command set, so it leaves the
    // test's record alone.
    device.addCommandPath(std::make_shared<FakePath>(name, std::make_shared<FakeDrive>()));
}

}  // namespace idnvme
