// The partition table of a disk (see DiskLayout.h).
#include "platform/sim/disk/DiskLayout.h"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/Wire.h"
#include "platform/win/errors.h"

namespace sim::disk {

namespace {

using drives::putLe;

// Offsets of the answer fields, written down here for the simulator so that it does not
// borrow the toolkit's structures.
namespace ex {
// In the extended answer the head and the entries keep these fixed sizes for MBR and GPT alike, so
// four entries take 48 + 4 * 144 = 624 bytes. Head fields without an offset here stay zero.
constexpr size_t Style = 0, Count = 4, Signature = 8, Head = 48;
constexpr size_t EntryStyle = 0, Offset = 8, Length = 16, Number = 24, Type = 32, Recognized = 34, Entry = 144;
}  // namespace ex
namespace classic {
// Head is also where the first entry starts: four entries take 8 + 4 * 32 = 136 bytes.
constexpr size_t Count = 0, Signature = 4, Head = 8;
constexpr size_t Offset = 0, Length = 8, Number = 20, Type = 24, Entry = 32;
}  // namespace classic

constexpr DWORD kStyleMbr = 0, kStyleGpt = 1;
constexpr ULONGLONG kMiB = 1048576;

// {E3C9E316-0B5C-4DB8-817D-F92DF00215AE} and {EBD0A0A2-B9E5-4433-87C0-68B6B72699C7} as they lie
// in memory.
constexpr BYTE kReservedType[16] = {0x16, 0xE3, 0xC9, 0xE3, 0x5C, 0x0B, 0xB8, 0x4D,
                                    0x81, 0x7D, 0xF9, 0x2D, 0xF0, 0x02, 0x15, 0xAE};
constexpr BYTE kDataType[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};

// An absent key gives nullopt, which callers keep apart from a given 0.
std::optional<DWORD> optionalDword(const nlohmann::json& layout, const char* key)
{
    auto it = layout.find(key);
    if (it == layout.end()) return std::nullopt;
    // The integer test comes first, because get would convert a fraction silently; the range test
    // then makes the narrowing to DWORD lossless.
    if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 0xFFFFFFFFll)
        throw MachineError(std::string("storage.layout.") + key, "a number from 0 to 4294967295");
    return it->get<DWORD>();
}

}  // namespace

DiskLayout DiskLayout::fromJson(const nlohmann::json& layout, const Disk& disk)
{
    if (!layout.is_object()) throw MachineError("storage.layout", "an object");
    // Unknown keys are refused, so a misspelt setting raises an error instead of leaving the
    // default in force.
    static const char* const known[] = {"style", "entries", "exError", "reportedCount", "bytesReturned"};
    for (const auto& [key, value] : layout.items())
        if (std::find(std::begin(known), std::end(known), key) == std::end(known))
            throw MachineError("storage.layout." + key, "style, entries, exError, reportedCount or bytesReturned");

    DiskLayout l;
    const std::string style = layout.value("style", std::string("mbr"));
    if (style == "mbr") l.style_ = Style::Mbr;
    else if (style == "gpt") l.style_ = Style::Gpt;
    else if (style == "none") l.style_ = Style::None;
    else throw MachineError("storage.layout.style", "mbr, gpt or none");
    l.exError_ = optionalDword(layout, "exError").value_or(0);
    l.reportedCount_ = optionalDword(layout, "reportedCount");
    l.bytesReturned_ = optionalDword(layout, "bytesReturned");
    // The disk number makes signatures differ between disks: disk 2 gets 1234567Ah.
    l.signature_ = 0x12345678u + static_cast<DWORD>(disk.number);

    if (layout.contains("entries")) {
        const nlohmann::json& entries = layout["entries"];
        if (!entries.is_array()) throw MachineError("storage.layout.entries", "an array");
        for (size_t i = 0; i < entries.size(); ++i) {
            const nlohmann::json& e = entries[i];
            Entry entry;
            // GPT entries are names and the others are type bytes, so the style must be settled
            // before the entries are read.
            if (l.style_ == Style::Gpt) {
                const std::string kind = e.is_string() ? e.get<std::string>() : std::string();
                if (kind != "msr" && kind != "data" && kind != "empty")
                    throw MachineError("storage.layout.entries[" + std::to_string(i) + "]", "msr, data or empty");
                entry.gptKind = kind == "msr" ? 1 : kind == "data" ? 2 : 0;
            } else {
                if (!e.is_number_integer() || e.get<long long>() < 0 || e.get<long long>() > 0xFF)
                    throw MachineError("storage.layout.entries[" + std::to_string(i) + "]", "a partition type byte");
                entry.mbrType = e.get<BYTE>();
            }
            l.entries_.push_back(entry);
        }
    } else {
        // Both kinds are filled in, type byte 07h and GPT kind 2 (data), so the same partitions
        // serve either style; the answering method picks the one it needs.
        for (const auto& p : disk.partitions) l.entries_.push_back({0x07, 2, p.offset, p.length});
        if (l.style_ == Style::Mbr)
            while (l.entries_.size() < 4) l.entries_.push_back({});
    }
    // Entries in use need a place on the disk; give the listed ones one of a megabyte each.
    for (size_t i = 0; i < l.entries_.size(); ++i) {
        Entry& e = l.entries_[i];
        // Only entries without a length get a made-up place, so real partitions keep theirs and
        // unused slots stay at zero.
        if (e.length == 0 && (e.mbrType != 0 || e.gptKind != 0)) {
            // The place follows the slot index, so generated entries never overlap each other:
            // slot 0 starts at 1 MiB and slot 2 at 3 MiB, even if slot 1 is empty.
            e.offset = (1 + i) * kMiB;
            e.length = kMiB;
        }
    }
    return l;
}

IoResult DiskLayout::answer(std::span<BYTE> out, size_t need) const
{
    // The override changes only the number reported. With a 1024-byte buffer, 48 is reported as 48
    // and 5000 as 1024.
    const size_t bytes = bytesReturned_ ? std::min<size_t>(*bytesReturned_, out.size()) : need;
    return {ERROR_SUCCESS, static_cast<DWORD>(bytes)};
}

IoResult DiskLayout::extended(std::span<BYTE> out) const
{
    // The configured error wins over the style and the buffer size.
    if (exError_ != 0) return {exError_, 0};
    if (style_ == Style::None) return {ERROR_NOT_READY, 0};
    const size_t need = ex::Head + ex::Entry * entries_.size();
    // The size is checked before the first write, so a refused request leaves the buffer as it
    // was.
    if (out.size() < need) return {ERROR_INSUFFICIENT_BUFFER, 0};
    // Clearing first lets the code below skip unused fields; bytes beyond the needed size are not
    // touched.
    std::fill_n(out.begin(), need, BYTE{0});
    const bool gpt = style_ == Style::Gpt;
    putLe(out, ex::Style, gpt ? kStyleGpt : kStyleMbr, 4);
    // A configured count alters this field alone; the size check and the loop still go by the real
    // entries.
    putLe(out, ex::Count, reportedCount_.value_or(static_cast<DWORD>(entries_.size())), 4);
    if (!gpt) putLe(out, ex::Signature, signature_, 4);
    for (size_t i = 0; i < entries_.size(); ++i) {
        std::span<BYTE> e = out.subspan(ex::Head + i * ex::Entry, ex::Entry);
        const Entry& l = entries_[i];
        putLe(e, ex::EntryStyle, gpt ? kStyleGpt : kStyleMbr, 4);
        putLe(e, ex::Offset, l.offset, 8);
        putLe(e, ex::Length, l.length, 8);
        // Numbers start at 1 and follow the slot, so empty slots use one up too.
        putLe(e, ex::Number, i + 1, 4);
        // The type field differs by style: a 16-byte GUID for GPT, or a type byte with a
        // recognized flag for MBR. An empty GPT entry keeps the zero GUID.
        if (gpt) {
            if (l.gptKind == 1) std::memcpy(e.data() + ex::Type, kReservedType, 16);
            if (l.gptKind == 2) std::memcpy(e.data() + ex::Type, kDataType, 16);
        } else {
            e[ex::Type] = l.mbrType;
            e[ex::Recognized] = l.mbrType != 0 ? 1 : 0;
        }
    }
    return answer(out, need);
}

IoResult DiskLayout::classic(std::span<BYTE> out) const
{
    // This test also covers disks without a table, and exError is not consulted here.
    if (style_ != Style::Mbr) return {ERROR_INVALID_FUNCTION, 0};
    const size_t need = classic::Head + classic::Entry * entries_.size();
    if (out.size() < need) return {ERROR_INSUFFICIENT_BUFFER, 0};
    std::fill_n(out.begin(), need, BYTE{0});
    putLe(out, classic::Count, reportedCount_.value_or(static_cast<DWORD>(entries_.size())), 4);
    putLe(out, classic::Signature, signature_, 4);
    for (size_t i = 0; i < entries_.size(); ++i) {
        std::span<BYTE> e = out.subspan(classic::Head + i * classic::Entry, classic::Entry);
        putLe(e, classic::Offset, entries_[i].offset, 8);
        putLe(e, classic::Length, entries_[i].length, 8);
        // Same numbering as in the extended answer, so a partition has one number in both.
        putLe(e, classic::Number, i + 1, 4);
        e[classic::Type] = entries_[i].mbrType;
    }
    return answer(out, need);
}

}  // namespace sim::disk
