// The version resource of the system's kernel library, answered from the machine's kernel
// version. Other files carry none.
#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include "platform/sim/Sim.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/win/errors.h"
#include "platform/win/kernel.h"
#include "platform/win/version.h"

namespace {

constexpr DWORD kResourceTypeNotFound = 1813;  // ERROR_RESOURCE_TYPE_NOT_FOUND

// The block as Windows lays it out: a VS_VERSIONINFO header (length, value length, type, the
// UTF-16 key "VS_VERSION_INFO" and padding to 32 bits), then the fixed information.
constexpr size_t kFixedOffset = 40;
constexpr size_t kBlockSize = kFixedOffset + sizeof(VS_FIXEDFILEINFO);

// Matches by name alone: the file must equal the system directory plus "\kernel32.dll", ignoring
// case, and need not exist on the host. A machine without the version resource matches nothing.
// The directory fits dir because readVolumes refuses one of MAX_PATH characters or more.
bool isKernelLibrary(const std::string& file) {
    if (!sim::current()->kernelVersionResource()) return false;
    char dir[MAX_PATH];
    UINT n = GetSystemDirectoryA(dir, sizeof dir);
    std::string expected = std::string(dir, n) + "\\kernel32.dll";
    return sim::kernel::equalsIgnoreCase(file, expected);
}

// Packs up to four dotted fields into two words, 16 bits a field: "6.1.7601.17514" returns
// 0x00060001 and leaves 0x1DB1446A in leastSignificant. Missing fields count as 0 and a fifth is
// ignored. Each field read has to start with a number, since std::stoul throws otherwise.
DWORD parseVersion(const std::string& version, DWORD& leastSignificant) {
    DWORD parts[4] = {0, 0, 0, 0};
    std::stringstream s(version);
    std::string field;
    for (int i = 0; i < 4 && std::getline(s, field, '.'); ++i) parts[i] = static_cast<DWORD>(std::stoul(field));
    leastSignificant = (parts[2] << 16) | parts[3];
    return (parts[0] << 16) | parts[1];
}

void buildBlock(BYTE* block, const std::string& productVersion, const std::string& fileVersion) {
    // Clearing first supplies the zero padding between the key and the fixed information.
    std::memset(block, 0, kBlockSize);
    WORD header[3] = {static_cast<WORD>(kBlockSize), static_cast<WORD>(sizeof(VS_FIXEDFILEINFO)), 0};
    std::memcpy(block, header, sizeof header);
    const char key[] = "VS_VERSION_INFO";
    // sizeof key counts the terminator, so 16 characters fill 32 bytes from offset 6 and end at
    // 38, two bytes short of kFixedOffset.
    for (size_t i = 0; i < sizeof key; ++i) {
        char16_t c = static_cast<char16_t>(key[i]);
        std::memcpy(block + 6 + 2 * i, &c, 2);
    }
    VS_FIXEDFILEINFO info{};
    info.dwSignature = VS_FFI_SIGNATURE;
    info.dwStrucVersion = VS_FFI_STRUCVERSION;
    info.dwProductVersionMS = parseVersion(productVersion, info.dwProductVersionLS);
    info.dwFileVersionMS = parseVersion(fileVersion, info.dwFileVersionLS);
    info.dwFileFlagsMask = 0x3F;
    info.dwFileOS = VOS_NT_WINDOWS32;
    info.dwFileType = VFT_DLL;
    std::memcpy(block + kFixedOffset, &info, sizeof info);
}

// Chooses the error for a name that isKernelLibrary turned down, by whether the host has a file of
// that name.
DWORD noResource(const char* file) {
    struct stat st {};
    return ::stat(file, &st) == 0 ? kResourceTypeNotFound : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
}

}  // namespace

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    // Cleared before the checks, so the handle is 0 on failure too.
    if (lpdwHandle != nullptr) *lpdwHandle = 0;
    if (lptstrFilename == nullptr) return sim::kernel::fail(ERROR_INVALID_PARAMETER, DWORD{0});
    if (!isKernelLibrary(lptstrFilename)) return sim::kernel::fail(noResource(lptstrFilename), DWORD{0});
    return static_cast<DWORD>(kBlockSize);
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    if (lptstrFilename == nullptr || lpData == nullptr) return sim::kernel::fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!isKernelLibrary(lptstrFilename)) return sim::kernel::fail(noResource(lptstrFilename), FALSE);
    // Built whole in a local array, because buildBlock writes kBlockSize bytes however small dwLen
    // is.
    BYTE block[kBlockSize];
    auto machine = sim::current();
    buildBlock(block, machine->kernelVersion(), machine->kernelFileVersion());
    // Windows copies what fits; a short buffer simply holds a truncated block.
    std::memcpy(lpData, block, dwLen < kBlockSize ? dwLen : kBlockSize);
    return TRUE;
}

// Answers the root query "\" alone. The result points into the caller's block and is no copy, so
// it lives only as long as that block.
BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
    if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr || puLen == nullptr) return FALSE;
    const BYTE* block = static_cast<const BYTE*>(pBlock);
    WORD length, valueLength;
    std::memcpy(&length, block, 2);
    std::memcpy(&valueLength, block + 2, 2);
    // The header must carry the lengths that buildBlock writes; otherwise the fixed information
    // could not be expected at kFixedOffset.
    if (std::strcmp(lpSubBlock, "\\") != 0 || length < kBlockSize || valueLength != sizeof(VS_FIXEDFILEINFO)) {
        *puLen = 0;
        return FALSE;
    }
    *lplpBuffer = const_cast<BYTE*>(block + kFixedOffset);
    *puLen = static_cast<UINT>(sizeof(VS_FIXEDFILEINFO));
    return TRUE;
}
