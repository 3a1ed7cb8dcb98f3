#include "platform/sim/drives/NvmeNamedFields.h"

#include <array>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/JsonFields.h"

namespace sim::drives {

namespace {

constexpr std::array kIdentifyController{
    NamedField{"VID", 0, 2},         NamedField{"SSVID", 2, 2},       NamedField{"SN", 4, 20, 0, 0, true},
    NamedField{"MN", 24, 40, 0, 0, true}, NamedField{"FR", 64, 8, 0, 0, true}, NamedField{"RAB", 72, 1},
    NamedField{"IEEE", 73, 3},       NamedField{"CMIC", 76, 1},       NamedField{"MDTS", 77, 1},
    NamedField{"CNTLID", 78, 2},     NamedField{"VER", 80, 4},        NamedField{"RTD3R", 84, 4},
    NamedField{"RTD3E", 88, 4},      NamedField{"OAES", 92, 4},       NamedField{"CTRATT", 96, 4},
    NamedField{"RRLS", 100, 2},      NamedField{"CNTRLTYPE", 111, 1}, NamedField{"FGUID", 112, 16},
    NamedField{"CRDT1", 128, 2},     NamedField{"CRDT2", 130, 2},     NamedField{"CRDT3", 132, 2},
    NamedField{"NVMSR", 253, 1},     NamedField{"VWCI", 254, 1},      NamedField{"MEC", 255, 1},
    NamedField{"OACS", 256, 2},      NamedField{"ACL", 258, 1},       NamedField{"AERL", 259, 1},
    NamedField{"FRMW", 260, 1},      NamedField{"LPA", 261, 1},       NamedField{"ELPE", 262, 1},
    NamedField{"NPSS", 263, 1},      NamedField{"AVSCC", 264, 1},     NamedField{"APSTA", 265, 1},
    NamedField{"WCTEMP", 266, 2},    NamedField{"CCTEMP", 268, 2},    NamedField{"MTFA", 270, 2},
    NamedField{"HMPRE", 272, 4},     NamedField{"HMMIN", 276, 4},     NamedField{"TNVMCAP", 280, 16},
    NamedField{"UNVMCAP", 296, 16},  NamedField{"RPMBS", 312, 4},     NamedField{"EDSTT", 316, 2},
    NamedField{"DSTO", 318, 1},      NamedField{"FWUG", 319, 1},      NamedField{"KAS", 320, 2},
    NamedField{"HCTMA", 322, 2},     NamedField{"MNTMT", 324, 2},     NamedField{"MXTMT", 326, 2},
    NamedField{"SANICAP", 328, 4},   NamedField{"HMMINDS", 332, 4},   NamedField{"HMMAXD", 336, 2},
    NamedField{"NSETIDMAX", 338, 2}, NamedField{"ENDGIDMAX", 340, 2}, NamedField{"ANATT", 342, 1},
    NamedField{"ANACAP", 343, 1},    NamedField{"ANAGRPMAX", 344, 4}, NamedField{"NANAGRPID", 348, 4},
    NamedField{"PELS", 352, 4},      NamedField{"SQES", 512, 1},      NamedField{"CQES", 513, 1},
    NamedField{"MAXCMD", 514, 2},    NamedField{"NN", 516, 4},        NamedField{"ONCS", 520, 2},
    NamedField{"FUSES", 522, 2},     NamedField{"FNA", 524, 1},       NamedField{"VWC", 525, 1},
    NamedField{"AWUN", 526, 2},      NamedField{"AWUPF", 528, 2},     NamedField{"NVSCC", 530, 1},
    NamedField{"NWPC", 531, 1},      NamedField{"ACWU", 532, 2},      NamedField{"SGLS", 536, 4},
    NamedField{"MNAN", 540, 4},      NamedField{"SUBNQN", 768, 256, 0, 0, true},
};

// Within one 32-byte descriptor.
constexpr std::array kPowerState{
    NamedField{"MP", 0, 2},         NamedField{"MXPS", 3, 1, 0, 1}, NamedField{"NOPS", 3, 1, 1, 1},
    NamedField{"ENLAT", 4, 4},      NamedField{"EXLAT", 8, 4},      NamedField{"RRT", 12, 1, 0, 5},
    NamedField{"RRL", 13, 1, 0, 5}, NamedField{"RWT", 14, 1, 0, 5}, NamedField{"RWL", 15, 1, 0, 5},
    NamedField{"IDLP", 16, 2},      NamedField{"IPS", 18, 1, 6, 2}, NamedField{"ACTP", 20, 2},
    NamedField{"APW", 22, 1, 0, 3}, NamedField{"APS", 22, 1, 6, 2},
};

constexpr std::array kPrimaryController{
    NamedField{"CNTLID", 0, 2},  NamedField{"PORTID", 2, 2},  NamedField{"CRT", 4, 1},
    NamedField{"VQFRT", 32, 4},  NamedField{"VQRFA", 36, 4},  NamedField{"VQRFAP", 40, 2},
    NamedField{"VQPRT", 42, 2},  NamedField{"VQFRSM", 44, 2}, NamedField{"VQGRAN", 46, 2},
    NamedField{"VIFRT", 64, 4},  NamedField{"VIRFA", 68, 4},  NamedField{"VIRFAP", 72, 2},
    NamedField{"VIPRT", 74, 2},  NamedField{"VIFRSM", 76, 2}, NamedField{"VIGRAN", 78, 2},
};

// Within one 32-byte entry.
constexpr std::array kSecondaryController{
    NamedField{"SCID", 0, 2}, NamedField{"PCID", 2, 2}, NamedField{"SCS", 4, 1},
    NamedField{"VFN", 8, 2},  NamedField{"NVQ", 10, 2}, NamedField{"NVI", 12, 2},
};

}  // namespace

std::span<const NamedField> identifyControllerFields() { return kIdentifyController; }
std::span<const NamedField> powerStateFields() { return kPowerState; }
std::span<const NamedField> primaryControllerFields() { return kPrimaryController; }
std::span<const NamedField> secondaryControllerFields() { return kSecondaryController; }

const NamedField* findNamedField(std::span<const NamedField> fields, const std::string& name) {
    for (const auto& f : fields)
        if (name == f.name) return &f;
    return nullptr;
}

uint64_t namedFieldMax(const NamedField& field) {
    if (field.bits != 0) return (uint64_t{1} << field.bits) - 1;
    if (field.length >= 8) return ~uint64_t{0};
    return (uint64_t{1} << (8 * field.length)) - 1;
}

void putNamedFields(Bytes& out, std::size_t base, const nlohmann::json& values, std::span<const NamedField> fields,
                    const std::string& what) {
    for (const auto& [name, value] : values.items()) {
        const NamedField* f = findNamedField(fields, name);
        if (!f) throw std::invalid_argument(what + ": unknown field \"" + name + "\"");
        const std::size_t at = base + f->offset;
        if (f->text) {
            if (!value.is_string() || value.get<std::string>().size() > f->length)
                throw std::invalid_argument(what + "." + name + ": text of at most " + std::to_string(f->length) + " characters");
            putAscii(out, at, value.get<std::string>(), f->length);
            continue;
        }
        const uint64_t v = parseUnsigned(value, what + "." + name);
        if (v > namedFieldMax(*f)) throw std::invalid_argument(what + "." + name + ": too large for the field");
        if (f->bits != 0) {
            const uint64_t mask = namedFieldMax(*f) << f->shift;
            putLe(out, at, (getLe(out, at, f->length) & ~mask) | (v << f->shift), f->length);
        } else {
            // A 16-byte field takes the number in its low 8 bytes.
            for (std::size_t i = 0; i < f->length; ++i) out[at + i] = 0;
            putLe(out, at, v, f->length < 8 ? f->length : 8);
        }
    }
}

}  // namespace sim::drives
