// Opens each file by the names given in turn, without reading or writing, and closes it again:
// the Wine runner's own tests make it reach for drives to see that the runner stops the run.
#include <windows.h>

#include <cstdio>

int main(int count, char** arguments) {
    if (count < 2) {
        std::fprintf(stderr, "usage: drive_probe <name>...\n");
        return 2;
    }
    for (int index = 1; index < count; ++index) {
        HANDLE file = CreateFileA(arguments[index], 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        std::printf("%s: %s\n", arguments[index], file == INVALID_HANDLE_VALUE ? "not opened" : "opened");
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    return 0;
}
