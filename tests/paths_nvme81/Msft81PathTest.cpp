// The firmware-only NVMe path against the simulated inbox NVMe driver: requests as the driver
// decodes them, refusals that send nothing, the driver's verdicts, and whole updates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/command_paths/win/generic_ioctl/command_path_generic_ioctl/CommandPath_Generic_IOCTL.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_msft/CommandPath_NVME_MSFT.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_msft_8_1/CommandPath_NVME_MSFT_8_1.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "platform/host/ImageFormat.h"
#include "platform/sim/Sim.h"
#include "platform/sim/inbox/Inbox.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"
#include "platform/win/windows.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace msft81_path_test_file {

namespace nvme = dravo::commands::nvme;
namespace srb = sim::nvme_inbox::srb;
using dravo::command_paths::nvme::msft_8_1::CommandPath;
using dravo::core::AttributeCollection;
using dravo::core::Payload;

// IOCTL_SCSI_MINIPORT, the control code that carries the firmware requests of this path. sent()
// filters by it, so the property queries and bus resets that some tests also issue are not
// counted.
constexpr DWORD kMiniport = 0x4D008;
const char* const kPort = "\\\\.\\SCSI0:";

// The settings go to the controller and change how the simulated driver answers, for example the
// byte count it reports. Without any, the key is left out. The drive has two firmware slots, which
// the test with slot 7 relies on.
nlohmann::json machineDoc(const nlohmann::json& settings = nlohmann::json::object())
{
    auto doc = nlohmann::json::parse(R"({
      "controllers": [{"name": "nvme0", "pci": {"vendor": "F2B0", "device": "174A"}, "service": "stornvme",
                       "mode": "nvme", "personality": "inbox-nvme"}],
      "disks": [{"controller": "nvme0", "stack": "inbox-nvme", "sectors": 2097152,
                 "drive": {"protocol": "NVMe", "model": "Saldrick NVMe 1TB", "serial": "NV81", "firmware": "BRZKS1",
                           "firmwareFamily": "Saldrick", "nvme": {"vid": 62128, "frmw": {"slots": 2}}}}]
    })");
    if (!settings.empty()) doc["controllers"][0]["settings"] = settings;
    return doc;
}

// Makes an image with a header for the given family and revision and a patterned body, so a chunk
// taken from the wrong place does not compare equal by being all zeros. size must be at least
// kHeaderSize. The header comes last because writeHeader is given the whole buffer, body included.
std::vector<std::uint8_t> imageBytes(const std::string& family, const std::string& revision, size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (size_t i = fwimage::kHeaderSize; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    fwimage::writeHeader(bytes.data(), bytes.size(), fwimage::Kind::Firmware, family, revision, "");
    return bytes;
}

// Takes a slice of the image; the caller keeps at + length within it, as nothing is checked here.
Payload chunkOf(const std::vector<std::uint8_t>& image, size_t at, size_t length)
{
    return Payload(image.data() + at, static_cast<std::uint32_t>(length));
}

nvme::FirmwareImageDownload download(std::uint32_t cdw11, std::uint64_t bytes)
{
    nvme::FirmwareImageDownload command;
    // The dword count is zero-based: 1024 bytes give 255 and 4096 give 1023. bytes has to be a
    // multiple of 4 and not 0, because 0 would wrap to FFFFFFFFh. cdw11 is the offset, also
    // counted in dwords.
    command.submissionEntry.cdw10 = static_cast<std::uint32_t>(bytes / 4 - 1);
    command.submissionEntry.cdw11 = cdw11;
    command.transferBytes = bytes;
    return command;
}

nvme::FirmwareCommit commit(std::uint8_t slot, std::uint8_t action)
{
    nvme::FirmwareCommit command;
    // The slot has to be set first, since this assignment replaces the whole dword and would wipe
    // out an action already there. Slot 2 with action 1 ends as 2 | (1 << 3) = 0Ah.
    command.submissionEntry.cdw10 = slot;
    command.setCommitAction(action);
    return command;
}

// Reads a little-endian number of width bytes, so expected values can be written as plain numbers
// whatever the field's size.
std::uint64_t field(const std::vector<BYTE>& bytes, size_t offset, size_t width)
{
    return sim::inbox::getLe(bytes, offset, width);
}

// A machine loaded from a file, so that drive state is written back, with the controller's
// port handle open as the path's connection.
struct Msft81 : ::testing::Test {
    // The lambda uses file, which is ready by then because dir and file are declared ahead of
    // built. It writes the document first and loads the machine from that file, which ties the
    // drive's later state to it.
    explicit Msft81(const nlohmann::json& doc = machineDoc())
        : built([&] {
              testsupport::writeFile(file, doc.dump(2));
              return sim::Machine::fromFile(file);
          }()),
          machine(built)
    {
        // Comes after the machine is installed, since the port exists in that machine alone. path
        // holds the same connection and can be used from here on.
        port->open();
    }

    std::vector<sim::inbox::IoctlRecord> sent() const { return sim::inbox::ioctls(*machine, kMiniport); }

    // Reads the file anew at each call, so it shows what was written back and not what the machine
    // in memory says.
    std::string firmwareOnFile() const
    {
        auto doc = nlohmann::json::parse(testsupport::readFile(file));
        const auto& drive = doc["disks"][0]["drive"];
        // No state is written while the drive runs what its profile says.
        return drive.contains("state") ? drive["state"].value("firmware", "") : drive.value("firmware", "");
    }

    // Identify Controller through the driver's own property query, read at the standard offsets.
    std::vector<BYTE> identifyController() const
    {
        // Zero-filled, so fields not set below, such as the query type, are 0. The first 48 bytes
        // are the query and its protocol data, the rest receives the answer.
        std::vector<BYTE> query(48 + 4096);
        const auto put = [&](size_t at, std::uint32_t v) { std::memcpy(query.data() + at, &v, 4); };
        put(sim::nvme_inbox::query::PropertyId, 49);
        put(sim::nvme_inbox::query::ProtocolType, 3);
        put(sim::nvme_inbox::query::DataType, 1);
        put(sim::nvme_inbox::query::RequestValue, 1);
        // Counted from the protocol data at byte 8 and not from the start of the buffer: 8 + 40 =
        // 48, the place from which the answer is copied out.
        put(sim::nvme_inbox::query::DataOffset, 40);
        put(sim::nvme_inbox::query::DataLength, 4096);
        DWORD bytes = 0;
        // One buffer serves as input and output, so the answer overwrites the query. The call goes
        // straight to the port handle and does not depend on the path under test.
        EXPECT_TRUE(DeviceIoControl(port->getHandle(), 0x2D1400, query.data(), static_cast<DWORD>(query.size()),
                                    query.data(), static_cast<DWORD>(query.size()), &bytes, nullptr));
        return std::vector<BYTE>(query.begin() + 48, query.end());
    }

    // Cuts the blanks that pad Identify text. The range must lie within b; the callers read from
    // the 4096 bytes of identifyController().
    static std::string text(const std::vector<BYTE>& b, size_t at, size_t n)
    {
        std::string s(reinterpret_cast<const char*>(b.data() + at), n);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    // The order of these members matters. Each one is built from those above it, and they are
    // destroyed in reverse: path and port go before the machine, and the directory with its file
    // goes last.
    testsupport::TempDir dir;
    std::string file = dir.file("machine.json");
    std::shared_ptr<sim::Machine> built;
    testsupport::InstalledMachine machine;
    std::shared_ptr<dravo::connections::path::Connection> port =
        std::make_shared<dravo::connections::path::Connection>(kPort);
    CommandPath path{port};
};

TEST_F(Msft81, DownloadRequestAsTheDriverDecodesIt)
{
    const auto image = imageBytes("Saldrick", "BRZKS2", 8192);
    // The first chunk has to be accepted before the second is sent, because the drive refuses a
    // download that leaves a gap. Its 1024 bytes also make the offset of the second chunk differ
    // from 0.
    ASSERT_EQ(path.sendCommand(download(0, 1024), chunkOf(image, 0, 1024), {}).status.code, 0);
    // Dword offset 100h is byte 1024: the chunk that follows the first one.
    auto result = path.sendCommand(download(0x100, 4096), chunkOf(image, 1024, 4096), {});
    EXPECT_EQ(result.status.code, 0) << result.status.message;
    EXPECT_EQ(result.outputPayload.size(), 0u);

    const auto requests = sent();
    ASSERT_EQ(requests.size(), 2u);
    const auto& r = requests[1];
    // 28 bytes of SRB header, 24 of firmware block, 24 of download head and 4096 of image make
    // 4172. The smaller lengths below follow from that: 4144 is the total without the header, 52
    // is where the data buffer starts, and 4120 is the download head plus the image.
    EXPECT_EQ(r.inSize, 4172u);
    EXPECT_EQ(r.outSize, 4172u);
    EXPECT_EQ(field(r.input, srb::HeaderLength, 4), 28u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.input.data() + srb::Signature), 8), "FIRMWARE");
    EXPECT_EQ(field(r.input, srb::Timeout, 4), 60u);
    EXPECT_EQ(field(r.input, srb::ControlCode, 4), 0x1B0780u);
    EXPECT_EQ(field(r.input, srb::ReturnCode, 4), 0u);
    EXPECT_EQ(field(r.input, srb::Length, 4), 4144u);
    EXPECT_EQ(field(r.input, srb::BlockVersion, 4), 1u);
    EXPECT_EQ(field(r.input, srb::BlockSize, 4), 24u);
    EXPECT_EQ(field(r.input, srb::Function, 4), 2u);
    EXPECT_EQ(field(r.input, srb::BlockFlags, 4), 1u);
    EXPECT_EQ(field(r.input, srb::DataBufferOffset, 4), 52u);
    EXPECT_EQ(field(r.input, srb::DataBufferLength, 4), 4120u);
    // STORAGE_FIRMWARE_DOWNLOAD: Version, Size, Offset, BufferSize, then the image.
    EXPECT_EQ(field(r.input, srb::Head + 0, 4), 1u);
    EXPECT_EQ(field(r.input, srb::Head + 4, 4), 24u);
    // The driver counts this offset in bytes while the NVMe command counts dwords: 100h * 4 =
    // 1024. Passed on without the factor, the chunk would land inside the first one.
    EXPECT_EQ(field(r.input, srb::Head + 8, 8), 1024u);
    EXPECT_EQ(field(r.input, srb::Head + 16, 8), 4096u);
    EXPECT_TRUE(std::equal(image.begin() + 1024, image.begin() + 5120, r.input.begin() + srb::Head + 24));
}

TEST_F(Msft81, CommitSendsOnlyTheSlot)
{
    const auto image = imageBytes("Saldrick", "BRZKS2", 4096);
    // The download gives the commit something to activate.
    ASSERT_EQ(path.sendCommand(download(0, 4096), chunkOf(image, 0, 4096), {}).status.code, 0);
    // Commit action 1, slot 2 (dword 10 = 0Ah); the driver picks the action itself.
    auto result = path.sendCommand(commit(2, 1), Payload(), {});
    EXPECT_EQ(result.status.code, 0) << result.status.message;

    const auto r = sent().back();
    // 28 bytes of SRB header, 24 of firmware block and 12 of activate head. Length leaves out the
    // header: 64 - 28 = 36.
    EXPECT_EQ(r.inSize, 64u);
    EXPECT_EQ(field(r.input, srb::Length, 4), 36u);
    EXPECT_EQ(field(r.input, srb::Function, 4), 3u);
    EXPECT_EQ(field(r.input, srb::DataBufferLength, 4), 12u);
    EXPECT_EQ(field(r.input, srb::Head + 0, 4), 1u);
    EXPECT_EQ(field(r.input, srb::Head + 4, 4), 12u);
    // Reading four bytes also covers those behind the slot, so a commit action of 1 that slipped
    // into the request would show up here.
    EXPECT_EQ(field(r.input, srb::Head + 8, 4), 2u);  // SlotToActivate, then three zero bytes
}

TEST_F(Msft81, TimeoutReachesTheDriverInWholeSeconds)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*set)(CommandPath&);
        std::uint64_t seconds;
    } const cases[] = {
        {"default", [](CommandPath&) {}, 60},
        {"five seconds", [](CommandPath& p) { p.setTimeoutSeconds(5); }, 5},
        {"1.5 s rounds up", [](CommandPath& p) { p.setTimeout(1500000000ULL); }, 2},
    };
    for (const auto& c : cases) {
        // Each row has its own path, so a timeout set in one does not carry over to the next, and
        // the cleared journal leaves one request to look at.
        CommandPath own(port);
        c.set(own);
        machine->clearJournal();
        // The request is sent by a clone, so the row also fails if cloning loses the timeout.
        EXPECT_TRUE(own.clone()->test({})) << c.what;
        ASSERT_EQ(sent().size(), 1u) << c.what;
        EXPECT_EQ(field(sent()[0].input, srb::Timeout, 4), c.seconds) << c.what;
    }
}

TEST_F(Msft81, RefusalsSendNothing)
{
    nvme::Identify identify;
    identify.setCNS(1);
    identify.transferBytes = 4096;
    dravo::commands::ata::IdentifyDevice ata;
    auto blocks = download(0, 4096);
    // With bytes at 0 the length comes from the blocks. 2^20 blocks of 2^12 bytes are 2^32, whose
    // low 32 bits are 0, so a truncated product would pass for an empty transfer.
    blocks.transferBytes = 0;
    blocks.transferBlocks = 0x100000;  // × 4096 is 2^32
    AttributeCollection big;
    big.setUInt32(dravo::core::attributes::SectorSize(), 4096);
    const auto whole = download(0, 4096);
    const AttributeCollection none;
    // 4092 and 4100 bytes are one dword below and above the 4096-byte transfer: this path wants an
    // exact match and neither pads a short chunk nor cuts a long one.
    const Payload empty, chunk(4096), shorter(4092), longer(4100);

    // The rows hold references, so the commands, payloads and attributes are named locals that
    // outlive the table; a temporary in a row would not do for the commands of different classes,
    // which would be sliced if held by value.
    struct Case {
        const char* what;
        const dravo::core::Command& command;
        const Payload& payload;
        const AttributeCollection& attributes;
        int code;
    } const cases[] = {
        {"Identify", identify, empty, none, 46},
        {"ATA command", ata, empty, none, 24},
        {"chunk shorter than the transfer", whole, shorter, none, 36},
        {"chunk longer than the transfer", whole, longer, none, 36},
        {"blocks beyond 32 bits", blocks, chunk, big, 36},
    };
    for (const auto& c : cases) {
        auto result = path.sendCommand(c.command, c.payload, c.attributes);
        // Category 0 marks the library's own verdicts, in contrast to category 1 for Windows
        // errors.
        EXPECT_EQ(result.status.category, 0) << c.what;
        EXPECT_EQ(result.status.code, c.code) << c.what;
    }
    EXPECT_TRUE(sent().empty());
}

TEST(Msft81Length, ImageLengthFromBlocksOrBytes)
{
    AttributeCollection sector4k;
    sector4k.setUInt32(dravo::core::attributes::SectorSize(), 4096);
    // A block count is multiplied by the sector size, 512 unless the attribute says otherwise: 2
    // blocks give 1024. A byte count is taken as it is, whatever the sector size. 100000010h bytes
    // keep their low 32 bits, 16, and log a warning; the block product in the last row becomes 0
    // without one.
    struct Case {
        std::uint32_t blocks;
        std::uint64_t bytes;
        bool sector4096;
        std::uint32_t length;
        bool warns;
    } const cases[] = {
        {2, 0, false, 1024, false},
        {8, 0, true, 32768, false},
        {0, 4096, true, 4096, false},
        {0, 0x100000000ULL, false, 0, true},
        {0, 0x100000010ULL, false, 16, true},
        {0x100000, 0, true, 0, false},  // refused by sendCommand
    };
    for (const auto& c : cases) {
        dravo::testsupport::LogCapture log;
        // The length given here does not matter, as both transfer fields are replaced right after.
        auto command = download(0, 4);
        command.transferBlocks = c.blocks;
        command.transferBytes = c.bytes;
        EXPECT_EQ(CommandPath::getDataLength(command, c.sector4096 ? sector4k : AttributeCollection()), c.length)
            << c.blocks << " " << c.bytes;
        EXPECT_EQ(log.hasMessageContaining("Chopping it down."), c.warns) << c.blocks << " " << c.bytes;
    }
}

nlohmann::json failingMachine()
{
    auto doc = machineDoc();
    // The fault is tied to the port and the miniport code, so each firmware request fails with
    // error 1117 while opening the port still works.
    doc["faults"] = {{{"operation", "ioctl"}, {"path", kPort}, {"ioctl", "0x4D008"}, {"error", 1117}}};
    return doc;
}

struct Msft81Failing : Msft81 {
    // The base constructor builds and installs the machine, so the fault has to be in the document
    // it is given; adding it afterwards would be too late.
    Msft81Failing() : Msft81(failingMachine()) {}
};

TEST_F(Msft81Failing, WindowsErrorIsCategoryOneWithTheSystemText)
{
    const auto image = imageBytes("Saldrick", "BRZKS2", 4096);
    // A braced list is evaluated from left to right, so the download is sent before the commit.
    // Both results live until the loop ends.
    for (const auto& result : {path.sendCommand(download(0, 4096), chunkOf(image, 0, 4096), {}),
                               path.sendCommand(commit(2, 1), Payload(), {})}) {
        EXPECT_EQ(result.status.category, 1);
        EXPECT_EQ(result.status.code, 1117);
        EXPECT_EQ(result.status.message, dravo::core::getOSErrorMessage(1117));
        EXPECT_EQ(result.outputPayload.size(), 0u);
        // A start time without an end time marks a request that was handed to Windows and failed
        // there. A refusal by the path sends nothing at all.
        EXPECT_FALSE(result.startTime.is_not_a_date_time());
        EXPECT_TRUE(result.endTime.is_not_a_date_time());
    }
    EXPECT_FALSE(path.test({}));
}

TEST_F(Msft81, DriverRefusalInTheReturnCodeIsAFailure)
{
    dravo::testsupport::LogCapture log;
    const auto image = imageBytes("Saldrick", "BRZKS2", 8192);
    // A chunk that leaves a gap after nothing was downloaded: the call goes through, the drive
    // refuses, and only the SRB says so.
    auto gap = path.sendCommand(download(0x400, 4096), chunkOf(image, 4096, 4096), {});
    EXPECT_EQ(gap.status, dravo::core::statuses::driverRefusedFirmwareRequest());
    EXPECT_EQ(gap.status.message, "The driver refused the firmware request.");
    // The status has a general text, so the log is where the driver's return code can be found.
    EXPECT_TRUE(log.hasMessageContaining("SRB ReturnCode = 1"));
    // Slot 7 does not exist on a two-slot drive.
    auto slot = path.sendCommand(commit(7, 1), Payload(), {});
    // Again the call itself succeeds and the refusal is in the return code, so the category stays
    // 0 and no Windows error is reported.
    EXPECT_EQ(slot.status.code, 1001);
    EXPECT_EQ(slot.status.category, 0);
}

TEST(Msft81Test, PassesWithTheWholeInformationHeadOnly)
{
    // The information request is 68 bytes: 28 of SRB header, 24 of firmware block and 16 of
    // information head. An answer of 68 bytes is just enough, and with 67 the head is incomplete
    // and the test must fail.
    struct Case {
        nlohmann::json settings;
        bool passes;
    } const cases[] = {
        {nlohmann::json::object(), true},
        {{{"bytesReturned", {{"0x4D008", 68}}}}, true},
        {{{"bytesReturned", {{"0x4D008", 67}}}}, false},
    };
    for (const auto& c : cases) {
        // Each row needs its own machine because the reported byte count is part of the document,
        // which is why this test does without the fixture.
        testsupport::InstalledMachine machine(machineDoc(c.settings));
        auto connection = std::make_shared<dravo::connections::path::Connection>(kPort);
        connection->open();
        CommandPath path(connection);
        // Has to exist before test() runs, as the result line is logged during that call.
        dravo::testsupport::LogCapture log;
        EXPECT_EQ(path.test({}), c.passes) << c.settings.dump();
        EXPECT_TRUE(log.hasMessageContaining(c.passes ? "Test result: True" : "Test result: False"));
        const auto requests = sim::inbox::ioctls(*machine, kMiniport);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].inSize, 68u);
        // Function 1 asks for firmware information, against 2 for a download and 3 for an
        // activation, so testing the path does not alter the drive.
        EXPECT_EQ(field(requests[0].input, srb::Function, 4), 1u);
        EXPECT_EQ(field(requests[0].input, srb::DataBufferLength, 4), 16u);
    }
}

TEST_F(Msft81, CloneSharesTheConnectionAndKeepsTheTimeout)
{
    path.setTimeoutSeconds(7);
    auto copy = path.clone();
    EXPECT_EQ(copy->getName(), "nvme::msft_8_1");
    // The same pointer, so the clone works on the port that the fixture opened and needs no open()
    // of its own.
    EXPECT_EQ(copy->getConnection(), port);
    EXPECT_EQ(copy->getTimeout(), 7000000000ULL);
}

// ---- Whole updates ---------------------------------------------------------------------------

// IOCTL_STORAGE_RESET_BUS through the generic path on the port handle, as the update sends it.
dravo::core::Status busReset(const std::shared_ptr<dravo::core::Connection>& port)
{
    dravo::core::Device device;
    dravo::command_paths::generic_ioctl::CommandPath::addConnection(
        device, dravo::command_paths::generic_ioctl::HandleType::Scsi, port);
    dravo::commands::generic_ioctl::Reset reset;
    // The device was given a Scsi connection and no physical one, so the reset has to go to the
    // former.
    reset.physicalHandle = false;
    return device.sendCommand(reset).status;
}

// The image in 4096-byte chunks, then the commit of slot 2 and a bus reset; the first failing
// status, or success.
dravo::core::Status update(dravo::core::CommandPath& through, const std::shared_ptr<dravo::core::Connection>& port,
                           const std::vector<std::uint8_t>& image)
{
    // Offsets advance in bytes and are sent in dwords, and the last chunk may be shorter: 13312
    // bytes go out as three chunks of 4096 and one of 1024, at dword offsets 0, 400h, 800h and
    // C00h. The image size must be a multiple of 4 for the dword counts to be right.
    for (size_t at = 0; at < image.size(); at += 4096) {
        const size_t length = std::min<size_t>(4096, image.size() - at);
        auto result =
            through.sendCommand(download(static_cast<std::uint32_t>(at / 4), length), chunkOf(image, at, length), {});
        // Stopping here keeps an incomplete image from being committed.
        if (result.status.code != 0) return result.status;
    }
    auto committed = through.sendCommand(commit(2, 1), Payload(), {});
    // The reset follows an accepted commit only. After a failure the bus is left alone, and a
    // caller that wants a reset has to send it.
    return committed.status.code != 0 ? committed.status : busReset(port);
}

TEST_F(Msft81, UpdateStartsTheNewRevisionAfterTheBusReset)
{
    auto before = identifyController();
    // The standard offsets are 0 for the vendor id, 4 for the serial number, 24 for the model and
    // 64 for the firmware revision. 62128 is F2B0h, the same vendor as in the controller's PCI
    // entry.
    EXPECT_EQ(field(before, 0, 2), 62128u);
    EXPECT_EQ(text(before, 4, 20), "NV81");
    EXPECT_EQ(text(before, 24, 40), "Saldrick NVMe 1TB");
    EXPECT_EQ(text(before, 64, 8), "BRZKS1");

    // The size is not a multiple of 4096, so the short last chunk is tested along with the full
    // ones.
    ASSERT_EQ(update(path, port, imageBytes("Saldrick", "BRZKS2", 3 * 4096 + 1024)).code, 0);
    // Asked for again after the reset, as the buffer read before the update still has the old
    // revision. The file is checked too, to show that the new one was stored and is not just
    // reported.
    EXPECT_EQ(text(identifyController(), 64, 8), "BRZKS2");
    EXPECT_EQ(firmwareOnFile(), "BRZKS2");
    EXPECT_EQ(sent().size(), 5u);  // four chunks and the commit, all on the miniport interface
}

TEST_F(Msft81, SameDriveStateAsThroughTheFullInboxPath)
{
    const auto image = imageBytes("Saldrick", "BRZKS2", 2 * 4096);
    ASSERT_EQ(update(path, port, image).code, 0);
    // Taken from the first drive's file before the second machine is built, so it is the result of
    // the firmware-only path alone.
    const auto state = nlohmann::json::parse(testsupport::readFile(file))["disks"][0]["drive"]["state"];

    // A directory and file of its own keep the second drive's state apart from the first; with a
    // shared file the comparison would set the state against itself.
    testsupport::TempDir otherDir;
    const std::string otherFile = otherDir.file("machine.json");
    testsupport::writeFile(otherFile, machineDoc().dump(2));
    testsupport::InstalledMachine other(sim::Machine::fromFile(otherFile));
    auto otherPort = std::make_shared<dravo::connections::path::Connection>(kPort);
    // Opened after the second machine is installed, so that the handle belongs to that machine.
    otherPort->open();
    dravo::command_paths::nvme::msft::CommandPath full(otherPort);
    ASSERT_EQ(update(full, otherPort, image).code, 0);
    EXPECT_EQ(nlohmann::json::parse(testsupport::readFile(otherFile))["disks"][0]["drive"]["state"], state);
    // Two equal states could both be wrong, so the revision is checked as well.
    EXPECT_EQ(state.value("firmware", ""), "BRZKS2");
}

TEST_F(Msft81, DriveRefusesATruncatedOrForeignImage)
{
    // The header is written for 8192 bytes and the image cut afterwards, so it describes more data
    // than the drive receives. An image built with 4096 bytes from the start would be complete.
    auto truncated = imageBytes("Saldrick", "BRZKS2", 8192);
    truncated.resize(4096);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
    } const cases[] = {
        {"truncated", truncated},
        {"foreign", imageBytes("Otherco", "X2", 8192)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(update(path, port, c.image).code, 1001) << c.what;
        // update() returned early on the failure and sent no reset. This one shows that the old
        // revision survives a restart, and it also leaves the drive reset for the next row, which
        // uses the same machine.
        ASSERT_EQ(busReset(port).code, 0) << c.what;
        EXPECT_EQ(text(identifyController(), 64, 8), "BRZKS1") << c.what;
        EXPECT_EQ(firmwareOnFile(), "BRZKS1") << c.what;
    }
}

}  // namespace msft81_path_test_file
