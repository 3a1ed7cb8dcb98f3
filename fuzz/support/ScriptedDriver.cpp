/*
 * Plays a fuzz input as a device's answers, and records the answers of an inner device in the same
 * byte form. A replaying driver must be given its input through script() first; each request then
 * moves one shared cursor past one answer, so the order of requests decides which bytes each gets.
 * The recorder and the replay have to write and read the same fields in the same order, since one
 * field out of step shifts everything after it.
 */
#include "fuzz/support/ScriptedDriver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "dravo/core/Logging.h"
#include "platform/win/errors.h"
#include "platform/win/storage.h"

namespace fuzzsupport {

namespace {

// The errors a storage driver gives most; index 7 escapes to any other.
constexpr std::array<DWORD, 7> kErrors = {ERROR_SUCCESS,     ERROR_INVALID_FUNCTION,    ERROR_GEN_FAILURE,
                                          ERROR_IO_DEVICE,   ERROR_INSUFFICIENT_BUFFER, ERROR_MORE_DATA,
                                          ERROR_INVALID_PARAMETER};
// Equals the size of kErrors: three bits give 0 to 6 for the table and 7 for the escape, so the
// table cannot grow without changing the format.
constexpr uint8_t kEscape = 7;
constexpr uint8_t kEcho = 0x08;
constexpr uint8_t kCount = 0x40;

// The unassigned value 3 also means Queued, so every flags byte decodes.
sim::IoCompletion completionOf(uint8_t flags) {
    switch ((flags >> 4) & 3) {
    case 1: return sim::IoCompletion::Immediate;
    case 2: return sim::IoCompletion::Deferred;
    default: return sim::IoCompletion::Queued;
    }
}

uint8_t completionBits(sim::IoCompletion completion) {
    switch (completion) {
    case sim::IoCompletion::Immediate: return 1 << 4;
    case sim::IoCompletion::Deferred: return 2 << 4;
    default: return 0;
    }
}

// The caller's data buffer of a direct pass-through request, which the driver fills in place.
template <typename Request>
std::span<BYTE> bufferOf(std::span<const BYTE> in) {
    // Copied out instead of cast, because the request bytes need not be aligned for the structure.
    Request request{};
    if (in.size() < sizeof request) {
        return {};
    }
    std::memcpy(&request, in.data(), sizeof request);
    if (request.DataBuffer == nullptr) {
        return {};
    }
    return std::span<BYTE>(static_cast<BYTE*>(request.DataBuffer), request.DataTransferLength);
}

std::span<BYTE> directData(DWORD code, std::span<const BYTE> in) {
    if (code == IOCTL_SCSI_PASS_THROUGH_DIRECT) {
        return bufferOf<SCSI_PASS_THROUGH_DIRECT>(in);
    }
    if (code == IOCTL_ATA_PASS_THROUGH_DIRECT) {
        return bufferOf<ATA_PASS_THROUGH_DIRECT>(in);
    }
    return {};
}

bool isDirect(DWORD code) { return code == IOCTL_SCSI_PASS_THROUGH_DIRECT || code == IOCTL_ATA_PASS_THROUGH_DIRECT; }

// Zeros at the end of a buffer need not be written: the callers clear their buffers.
std::size_t usedLength(std::span<const BYTE> bytes) {
    // The cap keeps the length within the u16 that carries it.
    std::size_t length = std::min<std::size_t>(bytes.size(), 0xFFFF);
    while (length > 0 && bytes[length - 1] == 0) {
        --length;
    }
    return length;
}

}  // namespace

// ---- FuzzInput

uint8_t FuzzInput::byte() { return empty() ? 0 : data_[position_++]; }

// The low byte is read in its own statement because C++ does not fix the order in which the
// operands of | are evaluated. Bytes 34 12 give 0x1234.
uint16_t FuzzInput::u16() {
    const uint16_t low = byte();
    return static_cast<uint16_t>(low | (byte() << 8));
}

uint32_t FuzzInput::u32() {
    const uint32_t low = u16();
    return low | (static_cast<uint32_t>(u16()) << 16);
}

// Returns a view into the input's memory, not a copy. Testing empty() first keeps the subtraction
// from wrapping.
std::span<const uint8_t> FuzzInput::take(std::size_t n) {
    const std::size_t count = empty() ? 0 : std::min(n, size_ - position_);
    std::span<const uint8_t> run(data_ + position_, count);
    position_ += count;
    return run;
}

// When the length byte exceeds maximum, the surplus characters stay in the input for the next
// read.
std::string FuzzInput::text(std::size_t maximum) {
    const auto run = take(std::min<std::size_t>(byte(), maximum));
    return std::string(run.begin(), run.end());
}

// ---- AnswerWriter

void AnswerWriter::u16(uint16_t value) {
    byte(static_cast<uint8_t>(value));
    byte(static_cast<uint8_t>(value >> 8));
}

void AnswerWriter::u32(uint32_t value) {
    u16(static_cast<uint16_t>(value));
    u16(static_cast<uint16_t>(value >> 16));
}

// A successful Queued answer of 512 bytes whose last nonzero byte is at index 9 becomes flags 40,
// offset 00 00, length 0A 00, ten bytes, then count 00 02 00 00.
void AnswerWriter::answer(const sim::IoResult& result, std::span<const BYTE> out) {
    const auto known = std::find(kErrors.begin(), kErrors.end(), result.error);
    const auto errorIndex = static_cast<uint8_t>(known == kErrors.end() ? kEscape : known - kErrors.begin());
    const std::size_t length = usedLength(out);
    // Replay reports offset plus bytes written, which is the trimmed length here, so any other
    // count must be stored.
    const bool count = result.bytes != length;
    byte(static_cast<uint8_t>(errorIndex | completionBits(result.completion) | (count ? kCount : 0)));
    if (errorIndex == kEscape) {
        u32(result.error);
    }
    u16(0);
    u16(static_cast<uint16_t>(length));
    bytes.insert(bytes.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length));
    if (count) {
        u32(result.bytes);
    }
}

// Empty data still writes a zero length, which the replay expects after every direct request.
void AnswerWriter::run(std::span<const BYTE> data) {
    const std::size_t length = usedLength(data);
    u16(static_cast<uint16_t>(length));
    bytes.insert(bytes.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
}

// ---- ScriptedDriver

ScriptedDriver::ScriptedDriver(std::shared_ptr<sim::DeviceObject> inner, std::shared_ptr<AnswerWriter> recording)
    : inner_(std::move(inner)), recording_(std::move(recording)) {}

// Copies the cursor, not the bytes: the input's memory must outlive the requests, and replay
// starts where the caller stopped reading.
void ScriptedDriver::script(const FuzzInput& input) {
    std::lock_guard<std::mutex> guard(lock_);
    input_ = input;
}

DWORD ScriptedDriver::open(DWORD desiredAccess, DWORD shareMode) {
    return inner_ ? inner_->open(desiredAccess, shareMode) : ERROR_SUCCESS;
}

sim::IoResult ScriptedDriver::deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) {
    if (inner_) {
        // The answer goes before the direct data, the order in which the replay reads them.
        const auto result = recorded(inner_->deviceIoControl(code, in, out), out);
        if (isDirect(code)) {
            recording_->run(directData(code, in));
        }
        return result;
    }
    const auto result = scripted(in, out);
    if (isDirect(code)) {
        // Locked only after scripted() has returned, since it takes the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(lock_);
        const auto data = directData(code, in);
        const auto bytes = input_.take(input_.u16());
        const std::size_t written = std::min(bytes.size(), data.size());
        if (written > 0) {
            std::memcpy(data.data(), bytes.data(), written);
        }
    }
    return result;
}

sim::IoResult ScriptedDriver::read(ULONGLONG offset, std::span<BYTE> out) {
    if (inner_) {
        return recorded(inner_->read(offset, out), out);
    }
    return scripted({}, out);
}

sim::IoResult ScriptedDriver::write(ULONGLONG offset, std::span<const BYTE> in) {
    if (inner_) {
        // A write has no output, so a successful 512-byte write is stored as length 0 with an
        // explicit count of 512.
        return recorded(inner_->write(offset, in), {});
    }
    return scripted(in, {});
}

sim::IoResult ScriptedDriver::recorded(sim::IoResult result, std::span<const BYTE> out) {
    // A held request completes later; the recorders run drivers that answer at once.
    const std::size_t written = std::min<std::size_t>(result.bytes, out.size());
    // A failed request records only the bytes it reported, limited to the buffer because first()
    // must not exceed it.
    recording_->answer(result, result.error == ERROR_SUCCESS ? out : out.first(written));
    return result;
}

sim::IoResult ScriptedDriver::scripted(std::span<const BYTE> in, std::span<BYTE> out) {
    std::lock_guard<std::mutex> guard(lock_);
    // Checked only between answers; an input that ends inside one supplies zeros for the rest.
    if (input_.empty()) {
        return sim::IoResult(ERROR_INVALID_FUNCTION, 0, sim::IoCompletion::Immediate);
    }
    const uint8_t flags = input_.byte();
    const uint8_t errorIndex = flags & 7;
    const DWORD error = errorIndex == kEscape ? input_.u32() : kErrors[errorIndex];
    // Done before the scripted bytes are placed, so they can overwrite parts of the echoed
    // request.
    if ((flags & kEcho) != 0 && !in.empty() && !out.empty()) {
        std::memcpy(out.data(), in.data(), std::min(in.size(), out.size()));
    }
    const std::size_t offset = input_.u16();
    const auto bytes = input_.take(input_.u16());
    std::size_t written = 0;
    // With a 16-byte output, offset 12 and 8 bytes, 4 are written and the count is 16. An offset
    // past the end writes nothing, yet its run is still consumed.
    if (offset < out.size()) {
        written = std::min(bytes.size(), out.size() - offset);
        if (written > 0) {
            std::memcpy(out.data() + offset, bytes.data(), written);
        }
    }
    const DWORD count = (flags & kCount) != 0 ? input_.u32() : static_cast<DWORD>(offset + written);
    return sim::IoResult(error, count, completionOf(flags));
}

// All paths share one driver and so one cursor.
void bind(sim::Machine& machine, const std::vector<std::string>& paths, const std::shared_ptr<ScriptedDriver>& driver) {
    for (const auto& path : paths) {
        machine.addDevice(path, driver);
    }
}

void quietLogs() {
    // A function-local static is initialised once, even with concurrent callers.
    static const bool quiet = (dravo::core::logging::setEnabled(false), true);
    (void)quiet;
}

void writeSeed(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Binary mode stops Windows from expanding 0A bytes into 0D 0A.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzzsupport
