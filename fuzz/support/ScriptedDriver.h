// A driver whose every answer comes from a fuzz input, for the targets that feed drivers' and
// drives' answers to the toolkit's decoders; and the recorder that writes what real simulated
// drivers answered in the same form, which is how the seed corpora were made.
//
// One answer in the input:
//   byte   flags: bits 2:0 the Windows error (an index into kErrors; 7: a 32-bit error follows),
//          bit 3 the output starts as a copy of the request, bits 5:4 how the request completes
//          (Queued, Immediate, Deferred), bit 6 a 32-bit byte count follows (otherwise the
//          count is the bytes written)
//   [u32]  the error, when bits 2:0 are 7
//   u16    where in the output the answer's bytes go
//   u16    how many bytes follow, then the bytes (fewer when the input ends)
//   [u32]  the byte count, when bit 6 is set
//   and for the direct pass-through requests (SCSI and ATA), whose data the driver moves in
//   the caller's own buffer:
//   u16    how many bytes follow, then the bytes, written into that buffer (within its length)
// Numbers are little endian. When the input is used up every request fails with
// ERROR_INVALID_FUNCTION, so each run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/sim/Sim.h"

namespace fuzzsupport {

// Reads numbers and byte runs off the front of an input; past its end it reads zeros.
class FuzzInput {
public:
    FuzzInput() = default;
    FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}

    bool empty() const { return position_ >= size_; }
    uint8_t byte();
    uint16_t u16();
    uint32_t u32();
    // Up to n bytes (fewer at the end of the input).
    std::span<const uint8_t> take(std::size_t n);
    std::string text(std::size_t maximum);

private:
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

// Appends answers in the input's form.
class AnswerWriter {
public:
    void answer(const sim::IoResult& result, std::span<const BYTE> out);
    // The data of a direct pass-through request.
    void run(std::span<const BYTE> data);
    void byte(uint8_t value) { bytes.push_back(value); }
    void u16(uint16_t value);
    void u32(uint32_t value);

    std::vector<uint8_t> bytes;
};

// Answers every request on the paths it is bound to from one shared input; with an inner
// device it forwards instead and writes each answer to `recording`.
class ScriptedDriver : public sim::DeviceObject {
public:
    explicit ScriptedDriver(std::shared_ptr<sim::DeviceObject> inner = nullptr,
                            std::shared_ptr<AnswerWriter> recording = nullptr);

    void script(const FuzzInput& input);

    DWORD open(DWORD desiredAccess, DWORD shareMode) override;
    sim::IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override;
    sim::IoResult read(ULONGLONG offset, std::span<BYTE> out) override;
    sim::IoResult write(ULONGLONG offset, std::span<const BYTE> in) override;

private:
    sim::IoResult scripted(std::span<const BYTE> in, std::span<BYTE> out);
    sim::IoResult recorded(sim::IoResult result, std::span<const BYTE> out);

    std::mutex lock_;
    FuzzInput input_;
    std::shared_ptr<sim::DeviceObject> inner_;
    std::shared_ptr<AnswerWriter> recording_;
};

// Binds the driver to each path of the installed machine.
void bind(sim::Machine& machine, const std::vector<std::string>& paths, const std::shared_ptr<ScriptedDriver>& driver);

// Logging off (the decoders log every answer), once per process.
void quietLogs();

// Writes a seed file; the recorders' only output.
void writeSeed(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace fuzzsupport
