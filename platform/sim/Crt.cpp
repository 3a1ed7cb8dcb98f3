// C run-time helpers. Paths here use "/" and have no drive letters, but a Windows-style path
// handed in still splits as Windows splits it.
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/win/crt.h"

namespace {

struct Part {
    char* buffer;
    size_t size;
};

bool given(const Part& part) { return part.buffer != nullptr; }

void clear(const Part& part) {
    if (part.buffer != nullptr && part.size > 0) part.buffer[0] = '\0';
}

}  // namespace

errno_t _splitpath_s(const char* path, char* drive, size_t driveNumberOfElements, char* dir,
                     size_t dirNumberOfElements, char* fname, size_t nameNumberOfElements, char* ext,
                     size_t extNumberOfElements) {
    const Part parts[4] = {{drive, driveNumberOfElements}, {dir, dirNumberOfElements},
                           {fname, nameNumberOfElements}, {ext, extNumberOfElements}};
    auto fail = [&parts](errno_t error) {
        for (const Part& part : parts) clear(part);
        return error;
    };
    if (path == nullptr) return fail(EINVAL);
    for (const Part& part : parts)
        if ((part.buffer == nullptr) != (part.size == 0)) return fail(EINVAL);

    std::string_view rest(path);
    std::string_view pieces[4];
    if (rest.size() >= 2 && rest[1] == ':') {
        pieces[0] = rest.substr(0, 2);
        rest.remove_prefix(2);
    }
    size_t slash = rest.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        pieces[1] = rest.substr(0, slash + 1);
        rest.remove_prefix(slash + 1);
    }
    size_t dot = rest.rfind('.');
    if (dot != std::string_view::npos) {
        pieces[3] = rest.substr(dot);
        rest = rest.substr(0, dot);
    }
    pieces[2] = rest;

    for (int i = 0; i < 4; ++i)
        if (given(parts[i]) && pieces[i].size() >= parts[i].size) return fail(ERANGE);
    for (int i = 0; i < 4; ++i) {
        if (!given(parts[i])) continue;
        if (!pieces[i].empty()) std::memcpy(parts[i].buffer, pieces[i].data(), pieces[i].size());
        parts[i].buffer[pieces[i].size()] = '\0';
    }
    return 0;
}
